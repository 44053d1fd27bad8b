// SPDX-License-Identifier: MIT
#include "float_values.h"

#include <cstdio>
#include <limits>

namespace zelk_test {

std::string describe(float f) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g (0x%08x)", static_cast<double>(f), bits(f));
  return text;
}

float FloatSource::next() {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  if (unit(rng_) >= special_rate_) {
    // Small integers and short fractions make exact cancellations and ties
    // likely; the uniform part makes rounding matter everywhere else.
    switch (rng_() % 3) {
      case 0: return static_cast<float>(static_cast<int>(rng_() % 17) - 8);
      case 1: return static_cast<float>(static_cast<int>(rng_() % 2049) - 1024) / 64.0f;
      default: return static_cast<float>(unit(rng_) * 4.0 - 2.0);
    }
  }
  using limits = std::numeric_limits<float>;
  const float sign = (rng_() & 1) ? -1.0f : 1.0f;
  switch (rng_() % 7) {
    case 0: return sign * 0.0f;
    case 1: return sign * limits::denorm_min() * static_cast<float>(1 + rng_() % 1000);
    case 2: return from_bits((rng_() & 0x807fffffu) | 1u);  // subnormal, random pattern
    case 3: return sign * limits::infinity();
    case 4: return from_bits(0x7fc00000u | (rng_() & 0x803fffffu));  // NaN, random sign and payload
    case 5: return sign * limits::max() / static_cast<float>(1 + rng_() % 4);
    default: return sign * limits::min();
  }
}

}  // namespace zelk_test
