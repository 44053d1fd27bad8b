/* SPDX-License-Identifier: MIT */
// The contract every sgemm kernel keeps.
//
// A kernel computes, for every 0 <= i < M and 0 <= j < N,
//   C(i,j) := beta * (A(i,0)*B(0,j) + ... + A(i,K-1)*B(K-1,j)) + alpha * C(i,j)
// bit-identical to plain_loop: each lane does one rounded single-precision
// multiply and one rounded add per k, in increasing k, starting from +0.0;
// then beta*s and alpha*c are rounded separately and added. It reads only the
// addressed elements of A, B and C (prefetch hints, which cannot fault, aside)
// and writes only C(i,j). It runs in the caller's floating-point environment
// and changes nothing in it, allocates nothing and keeps its stack use to a
// fixed bound.
//
// Kernels other than plain_loop may assume M > 0, N > 0 and that C overlaps
// neither A, B nor itself (distinct rows of C share no element); the caller
// routes every other case to plain_loop, whose element-by-element order is
// what fixes the result when storage overlaps.
#ifndef ZELK_TEST_BLAS_SGEMM_KERNEL_H
#define ZELK_TEST_BLAS_SGEMM_KERNEL_H

#include <cstddef>

#include "float_semantics_check.h"

namespace zelk {

struct SgemmArgs {
  int M, N, K;
  float alpha;
  const float *A;
  std::ptrdiff_t lda;
  const float *B;
  std::ptrdiff_t ldb;
  float beta;
  float *C;
  std::ptrdiff_t ldc;
};

using SgemmKernel = void (*)(const SgemmArgs &);

namespace {

// Whether rows ld floats apart, a multiple of 2 KiB, fall into at most two
// sets of the L1 (its 64 sets of 64-byte lines repeat every 4 KiB): then more
// of them read at the same column than a set has ways evict each other's
// lines, and the kernels block around that. Internal linkage, like the
// kernels' bodies.
constexpr bool rows_share_l1_sets(std::ptrdiff_t ld) { return ld % 512 == 0; }

// Whether rows ld floats apart, a multiple of 4 KiB, fall into one set.
constexpr bool rows_share_one_l1_set(std::ptrdiff_t ld) { return ld % 1024 == 0; }

// Whether rows ld floats apart crowd a few sets of the L1: a multiple of
// 2 KiB apart, or within 3 floats of a multiple of 4 KiB, where 16 rows'
// elements at one column span at most 180 bytes. One column staggers such
// rows: at 1023 and 1025 floats 1.9 to 2.1 times as fast as in passes, at
// 1022 and 1026 1.16 to 1.19, at 1027 level and from 1028 slower (Zen 5;
// docs/performance.md#avx512-row-stagger).
constexpr bool rows_crowd_l1_sets(std::ptrdiff_t ld) {
  const std::ptrdiff_t from_4k = (ld % 1024 + 1024) % 1024;
  return rows_share_l1_sets(ld) || from_4k <= 3 || from_4k >= 1024 - 3;
}

// Whether M rows ld floats apart span 16 MiB or more, beyond what the L3
// keeps of them on common hosts, so that A streams from memory
// (docs/performance.md#avx512-row-stagger). ld comes from an int, so the
// product cannot overflow.
constexpr bool a_streams_from_memory(int M, std::ptrdiff_t ld) {
  return std::ptrdiff_t{M} * (ld < 0 ? -ld : ld) >= std::ptrdiff_t{1} << 22;
}

}  // namespace

// The reference: the loop nest exactly as specified, element by element.
void plain_loop(const SgemmArgs &args);

// Vector lanes across columns, register blocks of rows
// (kernels/column_lanes.h). sse2_column_kernel runs on every x86-64 CPU; the
// others need the CPU and the OS to support their registers (cpu_features.h).
void sse2_column_kernel(const SgemmArgs &args);
void avx_column_kernel(const SgemmArgs &args);
void avx512_column_kernel(const SgemmArgs &args);
// AVX in 4-float vectors, for CPUs that split 256-bit operations
// (kernels/avx_xmm/column_lanes.cpp): needs AVX.
void avx_xmm_column_kernel(const SgemmArgs &args);

// Vector lanes across rows, transposed blocks of A (kernels/row_lanes.h): for
// narrow C, where lanes across columns would mostly hold nothing.
// avx_row_kernel needs only AVX (no AVX2).
void sse2_row_kernel(const SgemmArgs &args);
void avx_row_kernel(const SgemmArgs &args);
void avx512_row_kernel(const SgemmArgs &args);
// avx512_row_kernel as it runs where A streams from memory, at any size
// (for the tests).
void avx512_streamed_row_kernel(const SgemmArgs &args);
// AVX in 4-float vectors (kernels/avx_xmm/row_lanes.cpp): needs AVX.
void avx_xmm_row_kernel(const SgemmArgs &args);

// The columns of a row-lane kernel's widest pass: the kernels' Ops take
// them from here, and the dispatch sends narrow C to the row lanes as far as
// one or two passes cover it (sgemm_dispatch.cpp).
constexpr int kAvx512RowPassColumns = 12;
constexpr int kAvxRowPassColumns = 12;

}  // namespace zelk

#endif
