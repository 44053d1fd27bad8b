// SPDX-License-Identifier: MIT
// Compiled by clang after float_semantics_check.h with the value-changing
// flags that clang shows by no macro: the sum and its products must come out
// as plain IEEE operations, without fast-math flags on any of them.
float sum_then_scale(const float *x, const float *y, int n, float alpha, float c) {
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s += x[i] * y[i];
  return s / alpha + c;
}
