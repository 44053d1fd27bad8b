/* SPDX-License-Identifier: MIT */
// Ordinary finite test values.
#ifndef ZELK_TESTS_TEST_BLAS_UNIT_VALUES_H
#define ZELK_TESTS_TEST_BLAS_UNIT_VALUES_H

#include <random>

#include "strided_matrix.h"

namespace zelk_test {

// Values in [-1, 1) with full significands: nearly every product and sum
// rounds, and long chains of updates (overlapping storage) stay finite.
inline float unit_value(std::mt19937 &rng) {
  return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
}

inline void fill_unit_values(StridedMatrix &m, std::mt19937 &rng) {
  m.for_each_element([&](float &e) { e = unit_value(rng); });
}

}  // namespace zelk_test

#endif
