/* SPDX-License-Identifier: MIT */
// Bit-level helpers and random values that reach the corners of IEEE 754
// single precision.
#ifndef ZELK_TEST_SUPPORT_FLOAT_VALUES_H
#define ZELK_TEST_SUPPORT_FLOAT_VALUES_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace zelk_test {

inline std::uint32_t bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

inline float from_bits(std::uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// Same result as far as the routines promise: identical bits, or both NaN
// (a NaN's payload and sign are not fixed).
inline bool same_result(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || bits(a) == bits(b);
}

std::string describe(float f);  // value and bit pattern, for failure messages

// Mostly ordinary values of moderate size (so that sums stay interesting),
// with signed zeros, subnormals, infinities, NaNs and huge values mixed in at
// `special_rate`.
class FloatSource {
 public:
  explicit FloatSource(std::uint32_t seed, double special_rate = 0.05)
      : rng_(seed), special_rate_(special_rate) {}
  float next();
  std::mt19937 &rng() { return rng_; }

 private:
  std::mt19937 rng_;
  double special_rate_;
};

}  // namespace zelk_test

#endif
