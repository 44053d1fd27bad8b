/* SPDX-License-Identifier: MIT */
// The row-lane operations on AVX-512F, shared by row_lanes.cpp (the kernel),
// one_column.cpp (one column over rows that share L1 sets) and
// row_finish.cpp (C by whole rows), each compiled apart: in one file with
// the passes they change how GCC 12 compiles the passes, which then run
// slower (docs/performance.md#avx512-row-files). Include it inside the target
// region for "avx512f", after vectors.h and row_lanes.h
// (row_kernel_opening.h does); internal linkage.
#ifndef ZELK_TEST_BLAS_KERNELS_AVX512_ROW_OPS_H
#define ZELK_TEST_BLAS_KERNELS_AVX512_ROW_OPS_H

#include <immintrin.h>

#include <cstddef>

namespace zelk {
namespace {

struct Avx512RowOps : Avx512Vectors {
  // Tuning.
  static constexpr int columns = kAvx512RowPassColumns, group_blocks = 2;
  static constexpr int blocks(int cols) { return cols < 4 ? 2 : 1; }
  static constexpr int transposes_per_step = 1;
  static constexpr auto one_column = row_lanes::OneColumn::half_transposes;
  // Where every row starts on a line (rows not a multiple of 2 KiB apart),
  // one column forms products of whole lines and transposes them, a line of
  // each row a step: 2 to 25 % faster than half transposes, which read each
  // line in halves 8 values of k apart; where rows start inside lines, up to
  // 12 % slower, as whole-line loads span two lines (Zen 5;
  // docs/performance.md#avx512-one-column-lines).
  static constexpr bool products_first_on_lines = true;
  // Not used: products first only where rows are not a multiple of 2 KiB
  // apart.
  static constexpr int lag_lines = 0;
  // Where rows share one L1 set, passes of one block transpose its halves of
  // rows a step of k apart (transposed_blocks, row_lanes.h).
  static constexpr bool skewed_halves = true;
  // From 7 columns, C's rows moved whole and transposed in registers
  // (finish_transposed), whose cost does not grow with the columns: 96x7 to
  // 96x11 (K = 16, 100) 0.83 to 0.98 of the time of C a column at a time
  // through the stack; 96x2 to 96x5 1.05 to 1.3 (Zen 5;
  // docs/performance.md#avx512-row-finish).
  static constexpr bool transposed_finish(int cols) { return cols >= 7; }
  static void finish_transposed(const SgemmArgs &a, const Vec *sums, int blocks, int cols, int real,
                                int i0, int j0);
  // Rows that start inside a line go by Avx512OffsetRowOps (offset_rows.cpp).
  static constexpr bool from_line_boundary(int) { return false; }
  // staggered_column: one block at a time where A is read from the caches
  // (where it streams from memory, two: one_column.cpp), in two classes of
  // 8 rows (row_classes below), 12 lines of k apart: 1024x1x1024 at lda 1024
  // 0.89-0.94 of OpenBLAS's sgemv against 0.80-0.82 for four classes of 4
  // rows 4 lines apart; 8 and 16 lines 1-3 % slower. Measured on Zen 5
  // (docs/performance.md#avx512-row-stagger).
  static constexpr int stagger_blocks = 1, stagger_lines = 12;

  // Operations.
  static Vec unpack_lo(Vec x, Vec y) { return _mm512_unpacklo_ps(x, y); }
  static Vec unpack_hi(Vec x, Vec y) { return _mm512_unpackhi_ps(x, y); }
  static Vec low_halves(Vec x, Vec y) { return _mm512_shuffle_ps(x, y, _MM_SHUFFLE(1, 0, 1, 0)); }
  static Vec high_halves(Vec x, Vec y) { return _mm512_shuffle_ps(x, y, _MM_SHUFFLE(3, 2, 3, 2)); }

  // Eight floats at lo in the low 256 bits, eight at hi in the high ones.
  static Vec pair(const float *lo, const float *hi) {
    const __m512d low = _mm512_castps_pd(_mm512_zextps256_ps512(_mm256_loadu_ps(lo)));
    return _mm512_castpd_ps(_mm512_insertf64x4(low, _mm256_castps_pd(_mm256_loadu_ps(hi)), 1));
  }

  // t[e] = rows 0-15 at k+e for e < 8: half of a 16 x 16 transpose.
  static void half_transpose(const float *const *rows, int k, Vec *t) {
    Vec x[4], y[4];
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) {
      x[g] = pair(rows[g] + k, rows[g + 4] + k);
      y[g] = pair(rows[g + 8] + k, rows[g + 12] + k);
    }
    row_lanes::transpose_lanes_4x4<Avx512RowOps>(x[0], x[1], x[2], x[3]);
    row_lanes::transpose_lanes_4x4<Avx512RowOps>(y[0], y[1], y[2], y[3]);
    // The 128-bit lanes of x[e] hold rows 0-3 at k+e, rows 0-3 at k+4+e,
    // rows 4-7 at k+e and rows 4-7 at k+4+e; y[e] rows 8-15.
#pragma GCC unroll 4
    for (int e = 0; e < 4; ++e) {
      t[e] = _mm512_shuffle_f32x4(x[e], y[e], _MM_SHUFFLE(2, 0, 2, 0));
      t[4 + e] = _mm512_shuffle_f32x4(x[e], y[e], _MM_SHUFFLE(3, 1, 3, 1));
    }
  }

  // With skewed_halves: half_rows transposes rows 0-7 (or 8-15) at k ..
  // k+15 within 128-bit lanes, and join_halves puts the two halves' results
  // together as transpose() would. Both always inlined: left to GCC they are
  // called out of line, and 1024x4x1024 runs at 0.93 of the speed (Zen 5).
  __attribute__((always_inline)) static void half_rows(const float *const *rows, int k, Vec *x) {
#pragma GCC unroll 2
    for (int h = 0; h < 8; h += 4) {
#pragma GCC unroll 4
      for (int g = 0; g < 4; ++g) x[h + g] = pair(rows[g] + k + 2 * h, rows[g + 4] + k + 2 * h);
      row_lanes::transpose_lanes_4x4<Avx512RowOps>(x[h], x[h + 1], x[h + 2], x[h + 3]);
    }
  }
  __attribute__((always_inline)) static void join_halves(const Vec *x, const Vec *y, Vec *t) {
#pragma GCC unroll 2
    for (int h = 0; h < 8; h += 4)
#pragma GCC unroll 4
      for (int e = 0; e < 4; ++e) {
        t[2 * h + e] = _mm512_shuffle_f32x4(x[h + e], y[h + e], _MM_SHUFFLE(2, 0, 2, 0));
        t[2 * h + 4 + e] = _mm512_shuffle_f32x4(x[h + e], y[h + e], _MM_SHUFFLE(3, 1, 3, 1));
      }
  }

  // One column where rows crowd L1 sets (staggered_column, row_lanes.h):
  // class g holds rows 8g to 8g+7 of a block, so that a set of the L1 holds
  // the lines of 8 rows at a time, of its 12 ways; products of whole lines,
  // 16 values of k a step, then a 16 x 16 transpose of the products.
  static constexpr int row_classes = 2, class_vectors = 8;
  // A whole line of k a step, for staggered_column and products_first_on_lines.
  static constexpr int product_steps = 16;
  static unsigned class_lanes(int g) { return ((1u << class_vectors) - 1) << (class_vectors * g); }
  static Vec masked_add(Vec s, unsigned lanes, Vec u) {
    return _mm512_mask_add_ps(s, static_cast<__mmask16>(lanes), s, u);
  }
  static Vec clear_lanes(Vec s, unsigned lanes) {
    return _mm512_mask_mov_ps(s, static_cast<__mmask16>(lanes), zero());
  }
  // C of class g's rows, c[8g] .. c[8g+7] of a block's contiguous column
  // at c, := beta*s + alpha*c in those lanes, as 8-float vectors: the other
  // class's lanes hold partial sums, which must not be computed with (they
  // could raise flags the plain loop does not), and masked operations do
  // not keep them out (clang computes every lane, then blends).
  static void finish_class(float *c, Vec s, int g, float alpha, float beta) {
    static_assert(class_vectors == 8, "a class is half a vector");
    const __m256 half = g == 0 ? _mm512_castps512_ps256(s)
                               : _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(s), 1));
    float *cg = c + 8 * g;
    const __m256 bs = _mm256_mul_ps(_mm256_set1_ps(beta), half);
    const __m256 ac = _mm256_mul_ps(_mm256_set1_ps(alpha), _mm256_loadu_ps(cg));
    _mm256_storeu_ps(cg, _mm256_add_ps(bs, ac));
  }
  // v[m] = row m of a class (at r[m]) at k .. k+15 times B(k .. k+15) (bk).
  static void class_products(const float *const *r, const float *bk, Vec *v) {
    const Vec b = load(bk);
#pragma GCC unroll 16
    for (int m = 0; m < class_vectors; ++m) v[m] = mul(load(r[m]), b);
  }
  // u[e] = the products of rows 0-15 at their k + e: row i of the block is
  // v[i / class_vectors][i % class_vectors].
  static void join_class_products(Vec (*v)[class_vectors], Vec *u) {
    Vec x[16];
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) x[i] = v[i / class_vectors][i % class_vectors];
    transpose_rows(x, u);
  }

  // u[e] = x[0..15] at lane e, in lanes 0-15 (x is overwritten): 64 shuffles.
  // Always inlined: its callers keep x and u in registers, which a call
  // would send through the stack (products first three times as slow).
  __attribute__((always_inline)) static void transpose_rows(Vec *x, Vec *u) {
    // Lane L of x[4j+e] then holds rows 4j..4j+3 at 4L + e.
#pragma GCC unroll 4
    for (int j = 0; j < 16; j += 4)
      row_lanes::transpose_lanes_4x4<Avx512RowOps>(x[j], x[j + 1], x[j + 2], x[j + 3]);
#pragma GCC unroll 4
    for (int e = 0; e < 4; ++e) {
      // Lanes 0 and 2 of x[e], then of x[4+e]; likewise lanes 1 and 3.
      const Vec lo01 = _mm512_shuffle_f32x4(x[e], x[4 + e], _MM_SHUFFLE(2, 0, 2, 0));
      const Vec hi01 = _mm512_shuffle_f32x4(x[e], x[4 + e], _MM_SHUFFLE(3, 1, 3, 1));
      const Vec lo23 = _mm512_shuffle_f32x4(x[8 + e], x[12 + e], _MM_SHUFFLE(2, 0, 2, 0));
      const Vec hi23 = _mm512_shuffle_f32x4(x[8 + e], x[12 + e], _MM_SHUFFLE(3, 1, 3, 1));
      u[e] = _mm512_shuffle_f32x4(lo01, lo23, _MM_SHUFFLE(2, 0, 2, 0));
      u[8 + e] = _mm512_shuffle_f32x4(lo01, lo23, _MM_SHUFFLE(3, 1, 3, 1));
      u[4 + e] = _mm512_shuffle_f32x4(hi01, hi23, _MM_SHUFFLE(2, 0, 2, 0));
      u[12 + e] = _mm512_shuffle_f32x4(hi01, hi23, _MM_SHUFFLE(3, 1, 3, 1));
    }
  }

  // t[e] = A(row g, k+e) * x[e] in lane g, e < 16, row g at first +
  // offset[g] (first at row 0's k), x holding B(k .. k+15): each row's
  // line times B's, then transposed.
  static void transpose_products(const float *first, const std::ptrdiff_t *offset, const float *x,
                                 Vec *t) {
    const Vec b = load(x);
    Vec v[16];
#pragma GCC unroll 16
    for (int g = 0; g < 16; ++g) v[g] = mul(load(first + offset[g]), b);
    transpose_rows(v, t);
  }

  static void transpose(const float *const *rows, int k, Vec *t) {
    half_transpose(rows, k, t);
    half_transpose(rows, k + 8, t + 8);
  }
};

}  // namespace

// staggered_column() (one_column.cpp), two blocks at a time if streamed
// and M allows, else one; returns the rows done.
int avx512_staggered_column(const SgemmArgs &args, bool streamed);

// column_on_lines() (one_column.cpp); returns the rows done.
int avx512_column_on_lines(const SgemmArgs &args);

// transposed_finish_c<Avx512RowOps> (row_finish.cpp), in a file of its own:
// in the passes' file, inlined or not, it makes GCC compile the passes that
// do not use it differently, and slower (1024x8x1024, 1024x12x1024,
// 256x10x1024 and 64x1x64 1.1 to 1.3 times as slow; Zen 5,
// docs/performance.md#avx512-row-files).
void avx512_transposed_finish(const SgemmArgs &a, const __m512 *sums, int blocks, int cols,
                              int real, int i0, int j0);

inline void Avx512RowOps::finish_transposed(const SgemmArgs &a, const Vec *sums, int blocks,
                                            int cols, int real, int i0, int j0) {
  avx512_transposed_finish(a, sums, blocks, cols, real, i0, j0);
}

// The row lanes over rows a multiple of 4 KiB apart that start inside a
// line (offset_rows.cpp).
void avx512_offset_rows(const SgemmArgs &args);

}  // namespace zelk

#endif
