/* SPDX-License-Identifier: MIT */
// Operand storage for the benchmarks: every library gets cache-line aligned
// arrays filled with the same values, so no one gains or loses by alignment.
#ifndef ZELK_BENCH_ALIGNED_FLOATS_H
#define ZELK_BENCH_ALIGNED_FLOATS_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace zelk_bench {

struct FreeDeleter {
  void operator()(float *p) const { std::free(p); }
};

class AlignedFloats {
 public:
  // Values in [-1, 1) from a fixed seed: sums of products stay far from
  // overflow and from subnormals, which would time the slow path of the FPU.
  AlignedFloats(std::size_t count, std::uint32_t seed) {
    constexpr std::size_t kAlign = 64;
    const std::size_t bytes = ((count * sizeof(float) + kAlign - 1) / kAlign) * kAlign;
    data_.reset(static_cast<float *>(std::aligned_alloc(kAlign, bytes == 0 ? kAlign : bytes)));
    if (!data_) throw std::bad_alloc();
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < count; ++i) {
      state = state * 1664525u + 1013904223u;  // LCG: cheap and the same everywhere
      data_[i] = static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
  }
  float *data() { return data_.get(); }

 private:
  std::unique_ptr<float[], FreeDeleter> data_;
};

}  // namespace zelk_bench

#endif
