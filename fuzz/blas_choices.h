/* SPDX-License-Identifier: MIT */
// Choices shared by the BLAS fuzzers: float contents, scalars, the
// floating-point mode, and where operands lie in storage.
#ifndef ZELK_FUZZ_BLAS_CHOICES_H
#define ZELK_FUZZ_BLAS_CHOICES_H

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "fp_environment.h"
#include "fuzz_input.h"
#include "guarded_memory.h"

namespace zelk_fuzz {

// Fills `count` floats in one of three encodings that the input picks: a
// seeded FloatSource (ordinary values mixed with specials, whatever the
// input's length), raw bit patterns (every float the fuzzer can spell), or
// small signed integers (exact cancellations and ties).
void fill_values(FuzzInput &in, float *out, std::size_t count);

// A scalar: one of the values that matter most (0, -0, 1, -1, 2, 0.5, inf,
// NaN), or raw bits.
float scalar(FuzzInput &in);

// Mostly the default environment; sometimes another rounding mode and
// flushing setting, which the routines must follow and leave unchanged.
zelk_test::FpMode fp_mode(FuzzInput &in);

// Offsets, from an operand's element 0, of the lowest and the highest
// element it addresses; empty when it addresses none.
struct Extent {
  std::ptrdiff_t low = 0, high = -1;
  bool empty() const { return high < low; }
};
Extent vector_extent(int n, int inc);
Extent matrix_extent(int rows, int cols, std::ptrdiff_t ld);

// Where each operand lies: either every operand in a buffer of its own that
// it spans exactly, or all in one buffer at offsets that the input picks, so
// that they may overlap. Each buffer touches an inaccessible page at the end
// the input picks.
struct Layout {
  bool shared = false;
  std::vector<std::size_t> buffer_sizes;
  std::vector<zelk_test::Edge> edges;
  std::vector<std::size_t> buffer_of;      // per operand
  std::vector<std::ptrdiff_t> origin_of;   // per operand: index of element 0
  std::vector<bool> addresses_nothing;     // per operand
};
Layout choose_layout(FuzzInput &in, const std::vector<Extent> &operands);

// An element where the routine under test and the reference disagree.
// Elements that the call writes may differ in a NaN's payload and sign only;
// all others must keep every bit.
struct Mismatch {
  std::size_t buffer, index;  // or row and column
  float got, want;
  bool written;
};

// The buffers of a layout twice: guarded ones for the routine under test and
// plain ones for the reference, with the same contents and offsets.
class Buffers {
 public:
  explicit Buffers(const Layout &layout);
  float *guarded(std::size_t operand);    // element 0, or a guarded empty spot
  float *reference(std::size_t operand);  // element 0, or null
  std::vector<std::vector<float>> &reference_buffers() { return reference_; }
  // Sets the guarded buffers to the given contents (the same shapes as the
  // reference buffers).
  void load_guarded(const std::vector<std::vector<float>> &contents);
  // The first element of the guarded buffers that differs from `want`;
  // `written` marks the elements the call may change (none if empty).
  std::optional<Mismatch> compare(const std::vector<std::vector<float>> &want,
                                  const std::vector<std::vector<char>> &written);

 private:
  const Layout &layout_;
  std::vector<std::unique_ptr<zelk_test::GuardedFloats>> guarded_;
  std::vector<std::vector<float>> reference_;
  zelk_test::GuardedFloats empty_;
};

// A guarded matrix and its packed (leading dimension = columns) copies.
void load_rows(zelk_test::GuardedMatrix &matrix, const std::vector<float> &packed);
std::optional<Mismatch> compare_rows(zelk_test::GuardedMatrix &got, const std::vector<float> &want, bool written);

// Prints the case and the finding to stderr, then aborts: the fuzzer keeps
// the input, and a replay test fails.
[[noreturn]] void fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zelk_fuzz

#endif
