// SPDX-License-Identifier: MIT
#include "blas_choices.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "float_values.h"

namespace zelk_fuzz {

// Turns fuzzer bytes into operand contents, scalars, floating-point modes and memory layouts, then
// holds a tested routine's memory to a reference's. Extents give the lowest and highest offset an
// operand touches from its pointer; choose_layout places them in one shared buffer or one buffer
// each, and Buffers allocates a guarded and a reference copy of every buffer with the same
// offsets. Contents are loaded before the routine runs and compared afterwards. Choices are read
// from the input in sequence, so reordering the reads changes what a saved input means.
void fill_values(FuzzInput &in, float *out, std::size_t count) {
  switch (in.byte() % 3) {
    case 0: {
      // Also what an input that has run out gets: varied values, not zeros.
      zelk_test::FloatSource source(in.take<std::uint32_t>(), 0.02 + (in.byte() % 64) / 256.0);
      for (std::size_t i = 0; i < count; ++i) out[i] = source.next();
      break;
    }
    // Raw bit patterns reach NaNs, infinities and subnormals, at four input bytes per element.
    case 1:
      for (std::size_t i = 0; i < count; ++i) out[i] = zelk_test::from_bits(in.take<std::uint32_t>());
      break;
    default:
      // Integers from -128 to 127 are exact as floats.
      for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(in.take<std::int8_t>());
  }
}

float scalar(FuzzInput &in) {
  const float inf = std::numeric_limits<float>::infinity();
  const float table[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, 0.5f, inf, std::numeric_limits<float>::quiet_NaN()};
  const std::uint8_t pick = in.byte();
  // Each of the eight table entries owns two picks, so 13 gives table[6], infinity; picks from 16
  // up take raw bits instead.
  if (pick < 2 * sizeof table / sizeof table[0]) return table[pick / 2];
  return zelk_test::from_bits(in.take<std::uint32_t>());
}

zelk_test::FpMode fp_mode(FuzzInput &in) {
  static const std::vector<zelk_test::FpMode> modes = zelk_test::all_fp_modes();
  const std::uint8_t pick = in.byte();
  // modes[0] is round to nearest without flushing: most cases run there.
  return pick < 192 ? modes[0] : modes[pick % modes.size()];
}

// The pointer addresses element 0 and a negative increment walks down from it: n = 3, inc = -2
// gives {-4, 0}. An increment of zero gives {0, 0}, a single element.
Extent vector_extent(int n, int inc) {
  if (n <= 0) return {};
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(n - 1) * inc;
  return last < 0 ? Extent{last, 0} : Extent{0, last};
}

Extent matrix_extent(int rows, int cols, std::ptrdiff_t ld) {
  if (rows <= 0 || cols <= 0) return {};
  // Widened before multiplying, so a large stride cannot overflow int. With 3 rows of 4 columns,
  // ld = 5 gives {0, 13} and ld = -5 gives {-10, 3}.
  const std::ptrdiff_t last_row = static_cast<std::ptrdiff_t>(rows - 1) * ld;
  return {last_row < 0 ? last_row : 0, (last_row > 0 ? last_row : 0) + cols - 1};
}

Layout choose_layout(FuzzInput &in, const std::vector<Extent> &operands) {
  Layout layout;
  layout.shared = in.flag();
  const std::size_t buffers = layout.shared ? 1 : operands.size();
  layout.buffer_sizes.assign(buffers, 0);
  for (std::size_t b = 0; b < buffers; ++b)
    layout.edges.push_back(in.flag() ? zelk_test::Edge::high : zelk_test::Edge::low);
  for (std::size_t op = 0; op < operands.size(); ++op) {
    const Extent &e = operands[op];
    const std::size_t b = layout.shared ? 0 : op;
    // In a shared buffer each operand's lowest element starts at a small
    // offset of its own: equal offsets alias, nearby ones overlap.
    const std::ptrdiff_t shift = layout.shared ? in.in_range(0, 31) : 0;
    // Puts the lowest element at index shift: extent {-4, 0} with shift 3 has origin 7, covers
    // indices 3 to 7 and needs 8 floats.
    const std::ptrdiff_t origin = e.empty() ? 0 : shift - e.low;
    layout.buffer_of.push_back(b);
    layout.origin_of.push_back(origin);
    layout.addresses_nothing.push_back(e.empty());
    if (!e.empty() && static_cast<std::size_t>(origin + e.high + 1) > layout.buffer_sizes[b])
      layout.buffer_sizes[b] = static_cast<std::size_t>(origin + e.high + 1);
  }
  return layout;
}

Buffers::Buffers(const Layout &layout) : layout_(layout), empty_(0, zelk_test::Edge::high) {
  for (std::size_t b = 0; b < layout.buffer_sizes.size(); ++b) {
    guarded_.push_back(std::make_unique<zelk_test::GuardedFloats>(layout.buffer_sizes[b], layout.edges[b]));
    reference_.emplace_back(layout.buffer_sizes[b]);
  }
}

// An operand that addresses nothing gets a pointer at an inaccessible page:
// any read through it faults.
float *Buffers::guarded(std::size_t op) {
  // Tested first because such an operand's origin is 0, which in a shared buffer would point at
  // another operand's data.
  if (layout_.addresses_nothing[op]) return empty_.data();
  return guarded_[layout_.buffer_of[op]]->data() + layout_.origin_of[op];
}

float *Buffers::reference(std::size_t op) {
  if (layout_.addresses_nothing[op]) return nullptr;
  return reference_[layout_.buffer_of[op]].data() + layout_.origin_of[op];
}

// Contents are indexed by buffer, not by operand, and may not be longer than the buffers of the
// layout.
void Buffers::load_guarded(const std::vector<std::vector<float>> &contents) {
  for (std::size_t b = 0; b < contents.size(); ++b)
    for (std::size_t i = 0; i < contents[b].size(); ++i) (*guarded_[b])[i] = contents[b][i];
}

namespace {

bool matches(float got, float want, bool written) {
  // Elements the routine should leave alone must match bit for bit, so even a change from 0.0 to
  // -0.0 counts.
  return written ? zelk_test::same_result(got, want) : zelk_test::bits(got) == zelk_test::bits(want);
}

}  // namespace

std::optional<Mismatch> Buffers::compare(const std::vector<std::vector<float>> &want,
                                         const std::vector<std::vector<char>> &written) {
  for (std::size_t b = 0; b < want.size(); ++b)
    for (std::size_t i = 0; i < want[b].size(); ++i) {
      const float got = (*guarded_[b])[i];
      // An empty mask means nothing may have changed. Whole buffers are scanned, so stray writes
      // into the gaps between strided elements show up too.
      const bool w = !written.empty() && written[b][i];
      if (!matches(got, want[b][i], w)) return Mismatch{b, i, got, want[b][i], w};
    }
  return std::nullopt;
}

void load_rows(zelk_test::GuardedMatrix &matrix, const std::vector<float> &packed) {
  // The packed side has no row padding: row 2, column 1 of a 4-column matrix is packed[9].
  for (int r = 0; r < matrix.rows(); ++r)
    for (int c = 0; c < matrix.cols(); ++c) matrix.at(r, c) = packed[static_cast<std::size_t>(r) * matrix.cols() + c];
}

std::optional<Mismatch> compare_rows(zelk_test::GuardedMatrix &got, const std::vector<float> &want, bool written) {
  for (int r = 0; r < got.rows(); ++r)
    for (int c = 0; c < got.cols(); ++c) {
      const float g = got.at(r, c), w = want[static_cast<std::size_t>(r) * got.cols() + c];
      // One flag covers the whole matrix, and the mismatch carries row and column where
      // Buffers::compare puts buffer and index.
      if (!matches(g, w, written))
        return Mismatch{static_cast<std::size_t>(r), static_cast<std::size_t>(c), g, w, written};
    }
  return std::nullopt;
}

void fail(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  // Aborting makes the fuzzer record the current input as a crash.
  std::abort();
}

}  // namespace zelk_fuzz
