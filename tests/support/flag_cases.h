/* SPDX-License-Identifier: MIT */
// Operands for the exception-flag tests. Ordinary elements are small
// multiples of 1/2 and the ordinary scalars 1/2 and 2, so that every product
// and sum of them is exact and the plain loop raises no flag on them: any
// flag then comes from the case's special value, put at the first and last
// element of the operands it names (or in a scalar).
#ifndef ZELK_TEST_SUPPORT_FLAG_CASES_H
#define ZELK_TEST_SUPPORT_FLAG_CASES_H

#include <vector>

#include "strided_matrix.h"

namespace zelk_test {

enum Operand : unsigned { kInA = 1, kInB = 2, kInC = 4 };

constexpr float kOrdinaryAlpha = 0.5f, kOrdinaryBeta = 2.0f;

struct FlagCase {
  const char *name;
  unsigned in;  // Operand bits: where `value` goes
  float value;
  float alpha, beta;
  // Operands of `in` that take the value at their first element only, at
  // their last only (else both), and as -value.
  unsigned first_only = 0, last_only = 0, negated = 0;
};

// Infinities, NaNs, huge values (products overflow), subnormal operands and
// tiny ones (products underflow) in A, B and C; alpha and beta zero,
// infinite, NaN, huge and subnormal; and pairs where a zero or an infinite
// scalar meets a special element or sum.
const std::vector<FlagCase> &flag_cases();

// Sets every element of m to an ordinary value and, when `operand` is among
// the case's, its first and last elements (or one of them) to the case's
// value.
void fill_for(const FlagCase &c, Operand operand, StridedMatrix &m);

}  // namespace zelk_test

#endif
