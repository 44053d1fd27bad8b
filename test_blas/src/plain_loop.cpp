// SPDX-License-Identifier: MIT
// The reference kernel: the loop nest element by element. Every other
// kernel reproduces its bits; the dispatch runs it itself where storage
// overlaps, whose result only this order fixes, and where K <= 0.
#include "sgemm_kernel.h"

namespace zelk {

void plain_loop(const SgemmArgs &a) {
  for (int i = 0; i < a.M; ++i) {
    float *c_row = a.C + i * a.ldc;
    for (int j = 0; j < a.N; ++j) {
      // C may share storage with A or B, so each element is read, summed and
      // written before the next one is begun, and A and B are read afresh.
      const float c = c_row[j];
      float s = 0.0f;
      // Addresses in A and B only for the terms there are: with K <= 0
      // they may be null.
      for (int k = 0; k < a.K; ++k) s += a.A[i * a.lda + k] * a.B[k * a.ldb + j];
      c_row[j] = a.beta * s + a.alpha * c;
    }
  }
}

}  // namespace zelk
