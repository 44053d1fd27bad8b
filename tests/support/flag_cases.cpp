// SPDX-License-Identifier: MIT
#include "flag_cases.h"

#include <limits>

namespace zelk_test {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kSignallingNaN = std::numeric_limits<float>::signaling_NaN();
constexpr float kHuge = 3.0e38f;          // times an ordinary value of 1 or more: overflow
constexpr float kSubnormal = 0x1p-140f;   // a denormal operand; products stay exact
constexpr float kTiny = 0x1.8p-100f;      // normal, but tiny times tiny underflows
constexpr float kAlpha = kOrdinaryAlpha, kBeta = kOrdinaryBeta;

}  // namespace

const std::vector<FlagCase> &flag_cases() {
  static const std::vector<FlagCase> cases = {
      {"ordinary", 0, 0, kAlpha, kBeta},
      {"inf_in_a", kInA, kInf, kAlpha, kBeta},
      {"inf_in_b", kInB, -kInf, kAlpha, kBeta},
      {"inf_in_c", kInC, kInf, kAlpha, kBeta},
      {"nan_in_a", kInA, kNaN, kAlpha, kBeta},
      {"nan_in_b", kInB, kNaN, kAlpha, kBeta},
      {"nan_in_c", kInC, kNaN, kAlpha, kBeta},
      {"signalling_nan_in_a", kInA, kSignallingNaN, kAlpha, kBeta},
      {"huge_in_a", kInA, kHuge, kAlpha, kBeta},
      {"huge_in_b", kInB, -kHuge, kAlpha, kBeta},
      {"huge_in_c", kInC, kHuge, kAlpha, kBeta},
      {"subnormal_in_a", kInA, kSubnormal, kAlpha, kBeta},
      {"subnormal_in_b", kInB, -kSubnormal, kAlpha, kBeta},
      {"subnormal_in_c", kInC, kSubnormal, kAlpha, kBeta},
      {"tiny_in_a_and_b", kInA | kInB, kTiny, kAlpha, kBeta},
      {"alpha_zero", 0, 0, 0.0f, kBeta},
      {"beta_zero", 0, 0, kAlpha, 0.0f},
      {"alpha_inf", 0, 0, kInf, kBeta},
      {"alpha_minus_inf", 0, 0, -kInf, kBeta},
      {"alpha_nan", 0, 0, kNaN, kBeta},
      {"beta_inf", 0, 0, kAlpha, kInf},
      {"beta_minus_inf", 0, 0, kAlpha, -kInf},
      {"beta_nan", 0, 0, kAlpha, kNaN},
      {"alpha_inf_beta_minus_inf", 0, 0, kInf, -kInf},
      {"alpha_huge", 0, 0, kHuge, kBeta},
      {"alpha_subnormal", 0, 0, kSubnormal, kBeta},
      {"beta_subnormal", 0, 0, kAlpha, kSubnormal},
      {"alpha_zero_inf_in_c", kInC, kInf, 0.0f, kBeta},
      {"beta_zero_huge_in_a", kInA, kHuge, kAlpha, 0.0f},
      {"beta_inf_subnormal_in_a", kInA, kSubnormal, kAlpha, kInf},
      // Infinities of opposite signs in different rows of A and C: they meet
      // only in a lane that takes A's row from one row of C and C's element
      // from another, as a lane past the last row could (it must repeat the
      // last row, both of A and of C).
      {"inf_in_a_first_minus_inf_in_c_last", kInA | kInC, kInf, kAlpha, kBeta, kInA, kInC, kInC},
      {"inf_in_a_last_minus_inf_in_c_first", kInA | kInC, kInf, kAlpha, kBeta, kInC, kInA, kInC},
  };
  return cases;
}

void fill_for(const FlagCase &c, Operand operand, StridedMatrix &m) {
  for (int r = 0; r < m.rows(); ++r)
    for (int col = 0; col < m.cols(); ++col) m.at(r, col) = 0.5f * static_cast<float>(1 + (3 * r + col) % 4);
  if ((c.in & operand) != 0 && m.rows() > 0 && m.cols() > 0) {
    const float value = (c.negated & operand) != 0 ? -c.value : c.value;
    if ((c.last_only & operand) == 0) m.at(0, 0) = value;
    if ((c.first_only & operand) == 0) m.at(m.rows() - 1, m.cols() - 1) = value;
  }
}

}  // namespace zelk_test
