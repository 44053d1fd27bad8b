// SPDX-License-Identifier: MIT
// zelk_test_cblas_sdot against the plain sequential reference, bit for bit
// (NaN matches any NaN), for counts, strides, overlap, values and
// floating-point modes that the input picks. The vectors lie in guarded
// buffers that end exactly at their first or last element, so a read outside
// them faults; afterwards both buffers must be unchanged.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "blas_choices.h"
#include "float_values.h"
#include "fp_environment.h"
#include "reference_blas.h"
#include "zelk_test_cblas.h"

using zelk_fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzInput in(data, size);
  int n = in.in_range(-3, 300);
  // A very negative count must still be empty, not a huge unsigned one.
  if (n < 0 && in.flag()) n = INT_MIN - n - 1;
  // Strides mostly small, sometimes 0, sometimes negative, sometimes wide
  // (for a few elements: the buffers span every stride's gaps).
  int inc_x = in.in_range(-9, 9);
  if (in.byte() >= 240) {
    inc_x *= 57;
    if (n > 12) n = 12;
  }
  const int inc_y = in.flag() ? inc_x : in.in_range(-9, 9);
  const zelk_test::FpMode mode = zelk_fuzz::fp_mode(in);

  const zelk_fuzz::Layout layout = zelk_fuzz::choose_layout(
      in, {zelk_fuzz::vector_extent(n, inc_x), zelk_fuzz::vector_extent(n, inc_y)});
  zelk_fuzz::Buffers buffers(layout);
  for (auto &b : buffers.reference_buffers()) zelk_fuzz::fill_values(in, b.data(), b.size());
  const std::vector<std::vector<float>> initial = buffers.reference_buffers();
  buffers.load_guarded(initial);

  // An empty count reads nothing, so null pointers must do.
  const float *x = n > 0 ? buffers.guarded(0) : nullptr;
  const float *y = n > 0 ? buffers.guarded(1) : nullptr;
  float got, want;
  unsigned controls_before, controls_after;
  {
    zelk_test::ScopedFpMode scoped(mode);
    want = zelk_test::reference_sdot(n, buffers.reference(0), inc_x, buffers.reference(1), inc_y);
    controls_before = zelk_test::mxcsr_controls();
    got = zelk_test_cblas_sdot(n, x, inc_x, y, inc_y);
    controls_after = zelk_test::mxcsr_controls();
  }

  const char *shape = layout.shared ? "shared" : "separate";
  if (!zelk_test::same_result(got, want))
    zelk_fuzz::fail("sdot(N=%d, incX=%d, incY=%d, %s storage, mode %s) = %s, reference %s", n, inc_x,
                    inc_y, shape, mode.name().c_str(), zelk_test::describe(got).c_str(),
                    zelk_test::describe(want).c_str());
  if (n <= 0 && zelk_test::bits(got) != 0)
    zelk_fuzz::fail("sdot(N=%d) = %s, not +0.0", n, zelk_test::describe(got).c_str());
  if (controls_before != controls_after)
    zelk_fuzz::fail("sdot(N=%d, mode %s) changed MXCSR controls %#x to %#x", n, mode.name().c_str(),
                    controls_before, controls_after);
  if (const auto m = buffers.compare(initial, {}))
    zelk_fuzz::fail("sdot(N=%d, incX=%d, incY=%d) wrote element %zu of buffer %zu", n, inc_x, inc_y, m->index,
                    m->buffer);
  return 0;
}
