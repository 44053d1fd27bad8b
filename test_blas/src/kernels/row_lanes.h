/* SPDX-License-Identifier: MIT */
// The one body of the row-lane kernels, instantiated per instruction set by
// sse2/, avx/, avx_xmm/ and avx512/row_lanes.cpp. select_kernel()
// (sgemm_dispatch.cpp) gives them narrow C, where their lanes would be
// fuller than the column lanes'; docs/kernels.md has the crossovers.
//
// The column-lane kernels (column_lanes.h) give each lane a column of C, so
// with N below the vector width most lanes hold nothing: N = 1 fills one
// lane of 16. Here each lane holds a row of C instead, and a vector of sums
// covers `width` rows of one column. A is row-major, so the lane for row i
// needs A(i, k) beside A(i+1, k), ...: blocks of width x width elements of A
// are transposed in registers, and each transposed block then serves every
// column of the pass, one broadcast B(k, j) per column and k.
//
// Include it only inside a target region for the instruction set
// (ZELK_TARGET_BEGIN in target_region.h), then define a vector-ops struct
// `Ops` with internal linkage. What the body needs of it is listed once,
// below (complete_ops, and staggered_ops for staggered_column()), each
// member with what it means; sgemm() and staggered_column() compile only
// for an Ops that has all of it. What the checks cannot say: blocks(cols)
// divides group_blocks; transpose() and half_transpose() read exactly the
// elements they move, with ordinary loads; tuning constants carry their
// one-line reason (docs/kernels.md, Changing a kernel).
// Everything here has internal linkage, so each kernel file compiles its own
// copy for its instruction set.
//
// Why this keeps the plain loop's bits: each lane computes one element of C
// by the plain loop's chain: s = +0.0, then for k = 0, 1, ... one rounded
// product and one rounded add, then beta*s and alpha*c rounded separately and
// added. Lanes never combine; transposes and broadcasts move values without
// rounding them.
//
// What it touches: A's rows only at the elements a transpose or a tail copy
// addresses, k < K; B(k, j) one element at a time; C(i, j) one element at a
// time, or a block's whole column of C where it is contiguous. Lanes past
// the last row of C repeat the last row (its row of A and its elements of
// C), so they perform operations a real lane performs and raise no
// floating-point flag it would not: zeros there could make inf * 0.
//
// Stack: the row pointers of a group (group_blocks * width), the transposed
// blocks of a pass (blocks * width * transposes_per_step vectors), the k-tail
// tile (width * width floats) and one vector of C; staggered_column() and
// column_on_lines(), called instead of passes, hold a group's row pointers,
// the classes' places (staggered_column()) and one step's products. A few
// KiB at most: each kernel's figures are in docs/performance.md#stack.
#ifndef ZELK_TEST_BLAS_KERNELS_ROW_LANES_H
#define ZELK_TEST_BLAS_KERNELS_ROW_LANES_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernels/every_lane.h"
#include "kernels/ops_contract.h"
#include "sgemm_kernel.h"

namespace zelk {
namespace row_lanes {
namespace {

// A one-column pass (a matrix-vector product, or the last column of a wider
// C) has one product per transposed element, so transposes, not
// arithmetic, set its speed.
enum class OneColumn {
  // As any pass: whole blocks transposed through the stack.
  like_any_pass,
  // Half a block of rows at a time transposed in registers, the adds fed
  // straight from them; where every row starts on a cache line (and rows
  // are not a multiple of 2 KiB apart), products first instead if
  // Ops::products_first_on_lines.
  half_transposes,
  // The products formed in A's own layout, a vector of k times the same k
  // of B's column, and then transposed: no broadcast of B, and the products
  // are the same rounded A(i,k)*B(k,j) in whichever layout they are formed.
  products_first,
};

// What the body needs of its Ops, checked when it is instantiated: a trait
// per member, then the assertions that name each member and say what it
// means (complete_ops for every pass, staggered_ops for staggered_column()).
namespace needs {
// The detection helpers (arg, vec, vecs, const_vecs, is_vec, constant,
// yields), for the traits below.
using namespace ops_contract;
using Rows = const float *const *;
// What join_class_products() takes: the products of each class of a block.
template <class Ops>
typename Ops::Vec (*class_products_of() noexcept)[Ops::class_vectors];

ZELK_OPS_MEMBER(has_columns, constant<int, Ops::columns>);
ZELK_OPS_MEMBER(has_group_blocks, constant<int, Ops::group_blocks>);
ZELK_OPS_MEMBER(has_blocks, constant<int, Ops::blocks(1)>);
ZELK_OPS_MEMBER(has_transposes_per_step, constant<int, Ops::transposes_per_step>);
ZELK_OPS_MEMBER(has_transpose, decltype(Ops::transpose(arg<Rows>(), 0, vecs<Ops>())));
ZELK_OPS_MEMBER(has_one_column, constant<OneColumn, Ops::one_column>);
ZELK_OPS_MEMBER(has_skewed_halves, constant<bool, Ops::skewed_halves>);
ZELK_OPS_MEMBER(has_half_transpose,
                decltype(Ops::half_transpose(arg<Rows>(), 0, vecs<Ops>())));
ZELK_OPS_MEMBER(has_products_first_on_lines, constant<bool, Ops::products_first_on_lines>);
ZELK_OPS_MEMBER(has_product_steps, constant<int, Ops::product_steps>);
ZELK_OPS_MEMBER(has_lag_lines, constant<int, Ops::lag_lines>);
ZELK_OPS_MEMBER(has_transpose_products,
                decltype(Ops::transpose_products(arg<const float *>(),
                                                 arg<const std::ptrdiff_t *>(),
                                                 arg<const float *>(), vecs<Ops>())));
ZELK_OPS_MEMBER(has_half_rows, decltype(Ops::half_rows(arg<Rows>(), 0, vecs<Ops>())));
ZELK_OPS_MEMBER(has_join_halves,
                decltype(Ops::join_halves(const_vecs<Ops>(), const_vecs<Ops>(),
                                          vecs<Ops>())));
ZELK_OPS_MEMBER(has_from_line_boundary, constant<bool, Ops::from_line_boundary(1)>);
ZELK_OPS_MEMBER(has_transposed_finish, constant<bool, Ops::transposed_finish(1)>);
ZELK_OPS_MEMBER(has_finish_transposed,
                decltype(Ops::finish_transposed(arg<const SgemmArgs &>(), const_vecs<Ops>(), 1, 1,
                                                1, 0, 0)));

ZELK_OPS_MEMBER(has_stagger_blocks, constant<int, Ops::stagger_blocks>);
ZELK_OPS_MEMBER(has_row_classes, constant<int, Ops::row_classes>);
ZELK_OPS_MEMBER(has_class_vectors, constant<int, Ops::class_vectors>);
ZELK_OPS_MEMBER(has_stagger_lines, constant<int, Ops::stagger_lines>);
ZELK_OPS_MEMBER(has_class_lanes, yields<decltype(Ops::class_lanes(0)), unsigned>);
ZELK_OPS_MEMBER(has_masked_add,
                decltype(is_vec<Ops>(Ops::masked_add(vec<Ops>(), 0u, vec<Ops>()))));
ZELK_OPS_MEMBER(has_clear_lanes,
                decltype(is_vec<Ops>(Ops::clear_lanes(vec<Ops>(), 0u))));
ZELK_OPS_MEMBER(has_finish_class,
                decltype(Ops::finish_class(arg<float *>(), vec<Ops>(), 0, 0.0f, 0.0f)));
ZELK_OPS_MEMBER(has_class_products,
                decltype(Ops::class_products(arg<Rows>(), arg<const float *>(),
                                             vecs<Ops>())));
ZELK_OPS_MEMBER(has_join_class_products,
                decltype(Ops::join_class_products(class_products_of<Ops>(),
                                                  vecs<Ops>())));

// Whether a pass of any width finishes C by transposes.
template <class Ops>
constexpr bool any_transposed_finish() {
  bool any = false;
  for (int cols = 1; cols <= Ops::columns; ++cols) any = any || Ops::transposed_finish(cols);
  return any;
}

// The members a kernel's passes use, by what they mean.
template <class Ops>
constexpr bool complete_ops() {
  bool complete = ops_contract::has_vector_ops<Ops>();
  ZELK_OPS_REQUIRE(has_columns, "Ops::columns: constexpr int, the columns of the widest pass");
  ZELK_OPS_REQUIRE(has_group_blocks,
                   "Ops::group_blocks: constexpr int, blocks of `width` rows per group of rows");
  ZELK_OPS_REQUIRE(has_blocks,
                   "Ops::blocks(int cols): constexpr int, the blocks of rows a pass of cols "
                   "columns takes at once, dividing group_blocks");
  ZELK_OPS_REQUIRE(has_transposes_per_step,
                   "Ops::transposes_per_step: constexpr int, blocks of `width` values of k "
                   "transposed together, so that a step reads whole cache lines of each row");
  ZELK_OPS_REQUIRE(has_transpose,
                   "Ops::transpose(const float *const *rows, int k, Vec *t): t[e] holds "
                   "rows[0][k+e] .. rows[width-1][k+e] for e < width");
  ZELK_OPS_REQUIRE(has_one_column,
                   "Ops::one_column: constexpr OneColumn, how a pass over one column runs");
  ZELK_OPS_REQUIRE(has_skewed_halves,
                   "Ops::skewed_halves: constexpr bool, whether passes of one block over rows "
                   "that share one L1 set transpose the block's halves at different k");
  if constexpr (has_one_column<Ops>::value) {
    constexpr OneColumn one = Ops::one_column;
    if constexpr (one == OneColumn::half_transposes) {
      ZELK_OPS_REQUIRE(has_half_transpose,
                       "Ops::half_transpose(const float *const *rows, int k, Vec *t), for "
                       "OneColumn::half_transposes: t[e] as transpose() sets it, e < width / 2");
      ZELK_OPS_REQUIRE(has_products_first_on_lines,
                       "Ops::products_first_on_lines: constexpr bool, for "
                       "OneColumn::half_transposes: whether one column forms products first "
                       "where every row starts on a cache line");
    }
    if constexpr (one == OneColumn::products_first || one == OneColumn::half_transposes) {
      ZELK_OPS_REQUIRE(has_product_steps,
                       "Ops::product_steps: constexpr int, for products first: values of k a "
                       "step");
      ZELK_OPS_REQUIRE(has_lag_lines,
                       "Ops::lag_lines: constexpr int, for products first: cache lines of k "
                       "between blocks where rows are a multiple of 2 KiB apart");
      ZELK_OPS_REQUIRE(has_transpose_products,
                       "Ops::transpose_products(const float *first, const std::ptrdiff_t "
                       "*offset, const float *x, Vec *t), for products first: t[e] = "
                       "A(rows, k+e) * x[e] for e < product_steps, row g at first + offset[g]");
    }
  }
  ZELK_OPS_REQUIRE(has_transposed_finish,
                   "Ops::transposed_finish(int cols): constexpr bool, whether a pass of cols "
                   "columns moves C's rows whole and transposes them in registers");
  if constexpr (has_transposed_finish<Ops>::value && has_columns<Ops>::value) {
    if constexpr (any_transposed_finish<Ops>()) {
      ZELK_OPS_REQUIRE(has_finish_transposed,
                       "Ops::finish_transposed(const SgemmArgs &a, const Vec *sums, int blocks, "
                       "int cols, int real, int i0, int j0), with transposed_finish: "
                       "transposed_finish_c() for the Ops, out of line");
    }
  }
  if constexpr (has_skewed_halves<Ops>::value) {
    if constexpr (Ops::skewed_halves) {
      ZELK_OPS_REQUIRE(has_half_rows,
                       "Ops::half_rows(const float *const *rows, int k, Vec *x), with "
                       "skewed_halves: rows 0 .. width/2-1 at k .. k+width-1 transposed within "
                       "128-bit lanes");
      ZELK_OPS_REQUIRE(has_join_halves,
                       "Ops::join_halves(const Vec *x, const Vec *y, Vec *t), with "
                       "skewed_halves: of two half_rows() results, what transpose() makes");
      ZELK_OPS_REQUIRE(has_from_line_boundary,
                       "Ops::from_line_boundary(int cols): constexpr bool, with skewed_halves: "
                       "whether passes of cols columns over rows that start inside a line first "
                       "take k up to the line boundary");
    }
  }
  return complete;
}

// The members staggered_column() uses, by what they mean.
template <class Ops>
constexpr bool staggered_ops() {
  bool complete = ops_contract::has_vector_ops<Ops>();
  ZELK_OPS_REQUIRE(has_stagger_blocks,
                   "Ops::stagger_blocks: constexpr int, blocks of `width` rows per staggered "
                   "group");
  ZELK_OPS_REQUIRE(has_row_classes,
                   "Ops::row_classes: constexpr int, classes of a block (class g holds its "
                   "width / row_classes rows from g * width / row_classes on)");
  ZELK_OPS_REQUIRE(has_product_steps,
                   "Ops::product_steps: constexpr int, values of k a staggered step");
  ZELK_OPS_REQUIRE(has_class_vectors,
                   "Ops::class_vectors: constexpr int, the vectors class_products() sets");
  ZELK_OPS_REQUIRE(has_stagger_lines,
                   "Ops::stagger_lines: constexpr int, cache lines of k between a class and "
                   "the one before it");
  ZELK_OPS_REQUIRE(has_class_lanes,
                   "Ops::class_lanes(int g): unsigned, the lanes of class g as a mask");
  ZELK_OPS_REQUIRE(has_masked_add,
                   "Ops::masked_add(Vec s, unsigned lanes, Vec u): s + u in the lanes of the "
                   "mask, s elsewhere");
  ZELK_OPS_REQUIRE(has_clear_lanes,
                   "Ops::clear_lanes(Vec s, unsigned lanes): +0.0 in the lanes of the mask, s "
                   "elsewhere");
  ZELK_OPS_REQUIRE(has_finish_class,
                   "Ops::finish_class(float *c, Vec s, int g, float alpha, float beta): c[r] "
                   ":= beta*s[r] + alpha*c[r] for class g's rows r of a block whose column of "
                   "C is c[0 .. width-1], no other lane computed with or stored");
  ZELK_OPS_REQUIRE(has_class_products,
                   "Ops::class_products(const float *const *r, const float *bk, Vec *v): v[m] "
                   "= the class's row m (at r[m]) times B from bk, product_steps values of k");
  if constexpr (has_class_vectors<Ops>::value) {
    ZELK_OPS_REQUIRE(has_join_class_products,
                     "Ops::join_class_products(Vec (*v)[class_vectors], Vec *u): u[e] holds "
                     "row r's product at its k + e in lane r");
  }
  return complete;
}

}  // namespace needs

// A 4 x 4 transpose inside each 128-bit lane of a, b, c, d: afterwards lane L
// of the e-th vector holds element e of lane L of the four inputs, in order.
// Ops gives unpack_lo/unpack_hi (interleave the low or high pairs of each
// lane) and low_halves/high_halves (the low 64 bits of each lane of x, then
// of y; likewise the high ones).
template <class Ops, class Vec>
inline void transpose_lanes_4x4(Vec &a, Vec &b, Vec &c, Vec &d) {
  const Vec ab_lo = Ops::unpack_lo(a, b), cd_lo = Ops::unpack_lo(c, d);
  const Vec ab_hi = Ops::unpack_hi(a, b), cd_hi = Ops::unpack_hi(c, d);
  a = Ops::low_halves(ab_lo, cd_lo);
  b = Ops::high_halves(ab_lo, cd_lo);
  c = Ops::low_halves(ab_hi, cd_hi);
  d = Ops::high_halves(ab_hi, cd_hi);
}

// t[e] = A(rows, k0+e) for the last kt < width values of k, from scalar
// loads of exactly those elements; t[kt..] are not set and never used.
template <class Ops>
inline void gather_tail(const float *const *row_pointers, int k0, int kt, typename Ops::Vec *t) {
  constexpr int width = Ops::width;
  alignas(64) float lanes[width * width];
  for (int e = 0; e < kt; ++e) {
#pragma GCC unroll 16
    for (int r = 0; r < width; ++r) lanes[e * width + r] = row_pointers[r][k0 + e];
    t[e] = Ops::load(lanes + e * width);
  }
}

// sum[q][j] += t[q][e] * B(k0+e, j0+j) for e < steps, in increasing e.
// Blocks inner, so that their chains of adds interleave and cover each
// other's latency; block after block, with a transpose between chains,
// measured slower. The loop over e stays rolled (the transposed blocks wait
// on the stack): unrolled, keeping them in registers, it measured slower.
//
// One broadcast of B(k, j) per column and k, from memory. The loop runs at
// what the core gives this mix of broadcasts, loads, multiplies and adds:
// broadcasts from memory issue at most two a cycle (Zen 3;
// docs/performance.md#bounds-zen3), and the variants that
// spare broadcasts measured slower (docs/performance.md#row-broadcasts).
template <class Ops, int Blocks, int Cols, int Steps>
inline void accumulate(const typename Ops::Vec (*t)[Steps], int steps, const float *b,
                       std::ptrdiff_t ldb, typename Ops::Vec (*sum)[Cols]) {
  using Vec = typename Ops::Vec;
#pragma GCC unroll 1
  for (int e = 0; e < steps; ++e, b += ldb) {
#pragma GCC unroll 16
    for (int j = 0; j < Cols; ++j) {
      const Vec bj = Ops::broadcast(b[j]);
#pragma GCC unroll 4
      for (int q = 0; q < Blocks; ++q) sum[q][j] = Ops::add(sum[q][j], Ops::mul(t[q][e], bj));
    }
  }
}

// The strategies of a pass below each add to sum[q][j], the sums of block q
// (rows q*width .. q*width + width-1 of the pass) in column j0+j, over the
// values of k they cover, in increasing k, and return or take the k they
// reach. Always inlined into pass(), so that the sums stay in registers
// across the whole of k.

// Whether one column forms products of whole lines first, with
// OneColumn::half_transposes (Ops::products_first_on_lines): where every row
// of A starts on a cache line and rows are not a multiple of 2 KiB apart.
template <class Ops>
inline bool products_first_on_lines(const SgemmArgs &a) {
  constexpr std::ptrdiff_t line = 64 / sizeof(float);
  const bool on_lines = a.lda % line == 0 && reinterpret_cast<std::uintptr_t>(a.A) % 64 == 0;
  return Ops::products_first_on_lines && on_lines && !rows_share_l1_sets(a.lda);
}

// One column, OneColumn::products_first: returns the k up to which it went
// (a multiple of Ops::product_steps); the rest goes by transposed_blocks.
template <class Ops, int Blocks>
__attribute__((always_inline)) inline int one_column_products_first(
    const SgemmArgs &a, const float *const *row_pointers, const float *b,
    typename Ops::Vec (&sum)[Blocks][1]) {
  using Vec = typename Ops::Vec;
  constexpr int width = Ops::width;
  // Where rows are a multiple of 2 KiB apart, block q runs q times
  // Ops::lag_lines cache lines of k behind block 0: such rows map to at
  // most two sets of the L1, and with more of them than the sets have
  // ways, read at the same k, they evict each other's lines before the
  // next step reads on in them; staggered, a set holds the lines of one
  // block. Elsewhere the blocks go together, sharing each load of B's
  // column, which measured faster than staggered there.
  //
  // Every block of a pass has its rows at the same offsets from its first
  // (columns() gives a block with rows past the last a pass of its own),
  // so a step addresses A from one pointer per block and `width` offsets
  // shared by all: 16 row pointers would not stay in the registers, and
  // reloading them measured slower.
  constexpr int k_step = Ops::product_steps;
  const int lag = rows_share_l1_sets(a.lda) ? Ops::lag_lines * 64 / sizeof(float) : 0;
  // Bounds as differences, so that K near INT_MAX cannot overflow.
  const int whole = a.K - a.K % k_step;
  std::ptrdiff_t offset[width];
#pragma GCC unroll 16
  for (int g = 0; g < width; ++g) offset[g] = row_pointers[g] - row_pointers[0];
  alignas(64) float column[k_step];
  // Steps t, t + k_step, ... below `to`, block q at k = t - q * lag; with
  // `checked`, only the blocks whose k is within 0 .. whole-1.
  auto steps = [&](std::ptrdiff_t t, std::ptrdiff_t to, auto checked) {
    for (; t < to; t += k_step) {
#pragma GCC unroll 4
      for (int q = 0; q < Blocks; ++q) {
        const std::ptrdiff_t k = t - q * lag;
        if (decltype(checked)::value && (k < 0 || k >= whole)) continue;
        const float *x = b + k * a.ldb;
        if (a.ldb != 1) {
#pragma GCC unroll 16
          for (int e = 0; e < k_step; ++e) column[e] = x[e * a.ldb];
          x = column;
        }
        Vec u[k_step];
        Ops::transpose_products(row_pointers[q * width] + k, offset, x, u);
#pragma GCC unroll 16
        for (int e = 0; e < k_step; ++e) sum[q][0] = Ops::add(sum[q][0], u[e]);
      }
    }
  };
  // Every block busy from t = lead to whole; before and after, some idle.
  const std::ptrdiff_t lead = (Blocks - 1) * lag;
  const std::ptrdiff_t busy_end = whole > lead ? whole : lead;
  steps(0, lead, std::true_type{});
  steps(lead, whole, std::false_type{});
  steps(busy_end, whole + lead, std::true_type{});
  return whole;
}

// One column, OneColumn::half_transposes: returns the k up to which it went
// (0 where it does not apply); the rest goes by transposed_blocks.
//
// Each transposed vector serves one product, so half a block per block of
// rows (width / 2 values of k) stays in registers and feeds the adds directly,
// the blocks' chains interleaved, with no round trip through the stack. Not
// when rows are a multiple of 2 KiB apart: then they fall into at most two
// of the L1's 64 sets (8 ways), and a line loaded for one half is evicted
// before the next half reads it, where a whole transpose reads both halves
// of a row together.
template <class Ops, int Blocks>
__attribute__((always_inline)) inline int one_column_half_transposes(
    const SgemmArgs &a, const float *const *row_pointers, const float *b,
    typename Ops::Vec (&sum)[Blocks][1]) {
  using Vec = typename Ops::Vec;
  constexpr int width = Ops::width;
  int k0 = 0;
  if (!rows_share_l1_sets(a.lda)) {
    constexpr int k_step = width / 2;
    const float *bk = b;
    for (; a.K - k0 >= k_step; k0 += k_step) {
      Vec u[Blocks][k_step];
#pragma GCC unroll 4
      for (int q = 0; q < Blocks; ++q) Ops::half_transpose(row_pointers + q * width, k0, u[q]);
#pragma GCC unroll 16
      for (int e = 0; e < k_step; ++e, bk += a.ldb) {
        const Vec be = Ops::broadcast(*bk);
#pragma GCC unroll 4
        for (int q = 0; q < Blocks; ++q) sum[q][0] = Ops::add(sum[q][0], Ops::mul(u[q][e], be));
      }
    }
  }
  return k0;
}

// Any pass, from k0 to the end of k: whole blocks of A transposed through
// the stack, each then serving every column (accumulate). Whole steps of
// k_step values of k, then single blocks of `width`, then the tail.
template <class Ops, int Blocks, int Cols>
__attribute__((always_inline)) inline void transposed_blocks(
    const SgemmArgs &a, const float *const *row_pointers, const float *b, int k0,
    typename Ops::Vec (&sum)[Blocks][Cols]) {
  using Vec = typename Ops::Vec;
  constexpr int width = Ops::width;
  constexpr int k_step = width * Ops::transposes_per_step;
  Vec t[Blocks][k_step];
  // Bounds as differences, so that K near INT_MAX cannot overflow.
  if constexpr (Ops::skewed_halves && Blocks == 1) {
    // Rows a multiple of 4 KiB apart: the second half of the block's rows
    // one step of k behind the first, so that the L1 set holds the lines of
    // half a block at a time (all 16 rows at one k evict each other's lines
    // before the second half of each line is read). At 2 KiB, where the rows
    // fill two sets, it measured no faster.
    if constexpr (Ops::from_line_boundary(Cols)) {
      // Every row at the same offset within its line (Ops says where rows
      // start inside one): the values of k up to the next line boundary
      // first, gathered as a tail is, so that the steps below read whole
      // lines; across two lines a step would have both halves of rows in the
      // second line at once.
      if (rows_share_one_l1_set(a.lda)) {
        constexpr std::uintptr_t line = 64;
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(row_pointers[0] + k0) % line;
        const int head = static_cast<int>((line - at) % line / sizeof(float));
        if (head != 0 && a.K - k0 - head >= 2 * width) {
          gather_tail<Ops>(row_pointers, k0, head, t[0]);
          accumulate<Ops, Blocks, Cols, k_step>(t, head, b + k0 * a.ldb, a.ldb, sum);
          k0 += head;
        }
      }
    }
    if (rows_share_one_l1_set(a.lda) && a.K - k0 >= 2 * width) {
      Vec lead[width / 2], lag[width / 2];
      Ops::half_rows(row_pointers, k0, lead);
      for (k0 += width; a.K - k0 >= width; k0 += width) {
        Ops::half_rows(row_pointers + width / 2, k0 - width, lag);
        Ops::join_halves(lead, lag, t[0]);
        Ops::half_rows(row_pointers, k0, lead);
        accumulate<Ops, Blocks, Cols, k_step>(t, width, b + (k0 - width) * a.ldb, a.ldb, sum);
      }
      Ops::half_rows(row_pointers + width / 2, k0 - width, lag);
      Ops::join_halves(lead, lag, t[0]);
      accumulate<Ops, Blocks, Cols, k_step>(t, width, b + (k0 - width) * a.ldb, a.ldb, sum);
    }
  }
  if constexpr (k_step > width) {
    for (; a.K - k0 >= k_step; k0 += k_step) {
#pragma GCC unroll 4
      for (int q = 0; q < Blocks; ++q)
#pragma GCC unroll 4
        for (int s = 0; s < k_step; s += width)
          Ops::transpose(row_pointers + q * width, k0 + s, t[q] + s);
      accumulate<Ops, Blocks, Cols, k_step>(t, k_step, b + k0 * a.ldb, a.ldb, sum);
    }
  }
  for (; a.K - k0 >= width; k0 += width) {
#pragma GCC unroll 4
    for (int q = 0; q < Blocks; ++q) Ops::transpose(row_pointers + q * width, k0, t[q]);
    accumulate<Ops, Blocks, Cols, k_step>(t, width, b + k0 * a.ldb, a.ldb, sum);
  }
  if (k0 < a.K) {
    const int kt = a.K - k0;
    for (int q = 0; q < Blocks; ++q) gather_tail<Ops>(row_pointers + q * width, k0, kt, t[q]);
    accumulate<Ops, Blocks, Cols, k_step>(t, kt, b + k0 * a.ldb, a.ldb, sum);
  }
}

// finish_c() with Ops::transposed_finish(cols), for Ops::finish_transposed:
// the block's rows of C come in whole, cols elements each (load_first,
// padding rows repeating the last real row), are transposed in registers,
// and go back the same way, so that a row's elements move by one load and
// one store, where a column at a time moves each element on its own, twice
// through the stack. Block q's sum of column j is sums[q * cols + j]. The
// vectors past the last column (cols < width) repeat the last column, its C
// and its sum, so that every lane computes what a real one does (and
// every_lane keeps it so, as only the real rows and columns are stored).
template <class Ops>
inline void transposed_finish_c(const SgemmArgs &a, const typename Ops::Vec *sums, int blocks,
                                int cols, int real, int i0, int j0) {
  using Vec = typename Ops::Vec;
  constexpr int width = Ops::width;
  const Vec alpha = Ops::broadcast(a.alpha), beta = Ops::broadcast(a.beta);
  for (int q = 0; q < blocks; ++q) {
    const int n = real - q * width < width ? real - q * width : width;
    float *c_first = a.C + (i0 + q * width) * a.ldc + j0;
    Vec rows[width], columns[width];
#pragma GCC unroll 16
    for (int r = 0; r < width; ++r)
      rows[r] = Ops::load_first(c_first + (r < n ? r : n - 1) * a.ldc, cols);
    Ops::transpose_rows(rows, columns);
#pragma GCC unroll 16
    for (int j = 0; j < width; ++j) {
      const Vec sum = sums[q * cols + (j < cols ? j : cols - 1)];
      columns[j] = Ops::add(Ops::mul(every_lane(beta), every_lane(sum)),
                            Ops::mul(every_lane(alpha), every_lane(columns[j])));
    }
    Ops::transpose_rows(columns, rows);
    for (int r = 0; r < n; ++r) Ops::store_first(c_first + r * a.ldc, rows[r], cols);
  }
}

// C(i0+r, j0+j) := beta*s + alpha*c for the `real` first rows, a vector at a
// time. Lanes past the last row of the block take that row's c, as their
// sums are its sum, so they compute what it computes; then only the real
// rows are stored. (Scalar code here would leave the compiler free to
// vectorize it over the rows, padding lanes and all, with whatever they
// hold.)
//
// With Ops::transposed_finish(Cols), the block's rows of C instead come in
// whole (Ops::finish_transposed, transposed_finish_c below).
template <class Ops, int Blocks, int Cols>
__attribute__((always_inline)) inline void finish_c(const SgemmArgs &a,
                                                    const typename Ops::Vec (&sum)[Blocks][Cols],
                                                    int real, int i0, int j0) {
  using Vec = typename Ops::Vec;
  constexpr int width = Ops::width;
  if constexpr (Ops::transposed_finish(Cols)) {
    static_assert(Cols < width, "a pass's columns fill less than one row vector");
    // A copy goes out, so that the pass's own sums never have their address
    // taken, and stay in registers through its loop.
    Vec copy[Blocks * Cols];
#pragma GCC unroll 4
    for (int q = 0; q < Blocks; ++q)
#pragma GCC unroll 16
      for (int j = 0; j < Cols; ++j) copy[q * Cols + j] = sum[q][j];
    return Ops::finish_transposed(a, copy, Blocks, Cols, real, i0, j0);
  }
  const Vec alpha = Ops::broadcast(a.alpha), beta = Ops::broadcast(a.beta);
  alignas(64) float lanes[width];
  for (int q = 0; q < Blocks; ++q) {
    const int n = real - q * width < width ? real - q * width : width;
    float *c_first = a.C + (i0 + q * width) * a.ldc + j0;
    if (Cols == 1 && a.ldc == 1 && n == width) {
      // One column of C, contiguous, every lane a real row: moved whole.
      // Through the stack, the element stores and the vector load of them
      // stall (a vector load cannot take its data from several stores):
      // 4096x1x64 and 4096x1x256 1.16 and 1.11 times as fast this way (Zen 5;
      // docs/performance.md#row-finish-column).
      Ops::store(c_first, Ops::add(Ops::mul(beta, sum[q][0]), Ops::mul(alpha, Ops::load(c_first))));
      continue;
    }
    for (int j = 0; j < Cols; ++j) {
      // Unrolled: as loops with a bound of n, these copies could become
      // calls to memcpy when ldc is 1, and the library links against nothing.
#pragma GCC unroll 16
      for (int r = 0; r < width; ++r) lanes[r] = c_first[(r < n ? r : n - 1) * a.ldc + j];
      Ops::store(lanes, Ops::add(Ops::mul(beta, sum[q][j]), Ops::mul(alpha, Ops::load(lanes))));
#pragma GCC unroll 16
      for (int r = 0; r < width; ++r)
        if (r < n) c_first[r * a.ldc + j] = lanes[r];
    }
  }
}

// One pass: Blocks * width rows of A (pointers `rows`, the last ones repeats
// of the last real row) by the Cols columns of B and C from j0, all of k;
// then C for the `real` first rows. A pass over one column first goes as far
// in k as the strategy Ops::one_column takes it; the rest of k, and all of it
// for other passes, goes by transposed blocks. Not inlined: each pass keeps
// its sums in registers across the whole of k.
template <class Ops, int Blocks, int Cols>
__attribute__((noinline)) void pass(const SgemmArgs &a, const float *const *row_pointers, int real,
                                    int i0, int j0) {
  typename Ops::Vec sum[Blocks][Cols];
#pragma GCC unroll 4
  for (int q = 0; q < Blocks; ++q)
#pragma GCC unroll 16
    for (int j = 0; j < Cols; ++j) sum[q][j] = Ops::zero();

  const float *b = a.B + j0;
  int k0 = 0;
  if constexpr (Cols == 1 && Ops::one_column == OneColumn::products_first)
    k0 = one_column_products_first<Ops, Blocks>(a, row_pointers, b, sum);
  else if constexpr (Cols == 1 && Ops::one_column == OneColumn::half_transposes) {
    if (products_first_on_lines<Ops>(a))
      k0 = one_column_products_first<Ops, Blocks>(a, row_pointers, b, sum);
    else
      k0 = one_column_half_transposes<Ops, Blocks>(a, row_pointers, b, sum);
  }
  transposed_blocks<Ops, Blocks, Cols>(a, row_pointers, b, k0, sum);
  finish_c<Ops, Blocks, Cols>(a, sum, real, i0, j0);
}

// Passes of Cols columns over the `blocks` whole blocks of a group,
// PassBlocks of them at a time (Ops::blocks(Cols) at first, then halves for
// what is left): with few columns a pass has few independent chains of
// adds, and more blocks of rows at once give it more.
template <class Ops, int Cols, int PassBlocks = Ops::blocks(Cols)>
inline void whole_blocks(const SgemmArgs &a, const float *const *row_pointers, int blocks, int i0,
                         int j0) {
  constexpr int width = Ops::width;
  if constexpr (Ops::skewed_halves && PassBlocks > 1) {
    // Skewed halves (transposed_blocks) stagger one block.
    if (rows_share_one_l1_set(a.lda))
      return whole_blocks<Ops, Cols, 1>(a, row_pointers, blocks, i0, j0);
  }
  int q = 0;
  for (; blocks - q >= PassBlocks; q += PassBlocks)
    pass<Ops, PassBlocks, Cols>(a, row_pointers + q * width, PassBlocks * width, i0 + q * width,
                                j0);
  if constexpr (PassBlocks > 1) {
    if (q < blocks)
      whole_blocks<Ops, Cols, PassBlocks / 2>(a, row_pointers + q * width, blocks - q,
                                              i0 + q * width, j0);
  }
}

// The passes of Cols columns over the `real` rows of a group: its whole
// blocks, then the block with rows past the last, if any, in a pass of its
// own, so that within a pass every block has its rows at the same offsets.
template <class Ops, int Cols>
inline void columns(const SgemmArgs &a, const float *const *row_pointers, int real, int i0,
                    int j0) {
  constexpr int width = Ops::width;
  const int blocks = real / width;
  whole_blocks<Ops, Cols>(a, row_pointers, blocks, i0, j0);
  if (real % width != 0)
    pass<Ops, 1, Cols>(a, row_pointers + blocks * width, real % width, i0 + blocks * width, j0);
}

// The pass over the last cols < Ops::columns columns: one with exactly that
// many, so that no column beyond N is read or written.
template <class Ops, int Cols = Ops::columns - 1>
inline void last_columns(const SgemmArgs &a, const float *const *row_pointers, int real, int i0,
                         int j0, int cols) {
  if constexpr (Cols > 1) {
    if (cols < Cols) return last_columns<Ops, Cols - 1>(a, row_pointers, real, i0, j0, cols);
  }
  columns<Ops, Cols>(a, row_pointers, real, i0, j0);
}

// C of one column, B's column contiguous (ldb = 1) and rows of A that crowd
// L1 sets (a multiple of 2 KiB apart, or nearly 4 KiB: rows_crowd_l1_sets),
// over every whole group of group_rows rows (Ops::stagger_blocks blocks):
// staggered_column() below.
//
// Rows read at the same k then share an L1 set, and more of them than it has
// ways evict each other's lines (and the lines prefetched for them) before
// they are read (the loss: docs/performance.md#avx512-row-stagger). So the rows
// of a block go in classes (Ops::class_lanes), each at a k of its own,
// Ops::stagger_lines lines of k behind the class before it (or as far as a
// short k allows), and a set holds the lines of a class or two at a time.
// The products are formed in A's layout, each class's rows times B at that
// class's k, and transposed after (Ops::join_class_products): lane r adds
// row r's products in increasing k as ever; only the rows' progress
// relative to each other changes.
//
// Staggered, the classes would start and end apart in every group, some
// idle meanwhile; instead a class that reaches the end of its rows' k
// finishes them (the last K % k_step values of k and C, in the operations a
// lane performs, as the plain loop writes them) and goes on with the same
// rows of the next group, while the others go on where they are. The
// classes start and end apart once per call.
//
// Class c = q * row_classes + g holds the class_rows rows from g *
// class_rows on of block q of its group; classes_run() takes the classes'
// state by reference and is always inlined into staggered_column(), so that
// it stays in registers and on its frame as one function's locals.
template <class Ops>
struct Stagger {
  static constexpr int width = Ops::width, stagger_blocks = Ops::stagger_blocks;
  static constexpr int row_classes = Ops::row_classes, class_vectors = Ops::class_vectors;
  static constexpr int k_step = Ops::product_steps, group_rows = stagger_blocks * width;
  static constexpr int classes = stagger_blocks * row_classes;
  static constexpr int class_rows = width / row_classes;
  // Values of k between a class and the one before it, where a group's k
  // allows.
  static constexpr std::ptrdiff_t lag = Ops::stagger_lines * 64 / sizeof(float);
};

// `steps` steps of every class together, each from where it stands: class
// c's rows from first[c] (its first row at its k, the next ones lda apart),
// B from bk[c]; their products joined and added to sum[q] in the lanes of
// active[q] (with All, in every lane), then each class moved on. A class
// outside `active` is idle, before its first rows or after its last, and
// reads the rows of a group it has been or will be in, within A, whose
// products its lanes do not add: rows past the last would lie outside A.
// Its lanes hold +0 then, so that an add a compiler computes there anyway
// before blending (clang does) is exact and raises no flag: its products
// are ones the plain loop forms too.
template <class Ops, bool All>
__attribute__((always_inline)) inline void classes_run(
    const SgemmArgs &a, std::ptrdiff_t steps, const float *(&first)[Stagger<Ops>::classes],
    const float *(&bk)[Stagger<Ops>::classes], const unsigned (&active)[Ops::stagger_blocks],
    typename Ops::Vec (&sum)[Ops::stagger_blocks]) {
  using St = Stagger<Ops>;
  using Vec = typename Ops::Vec;
  for (std::ptrdiff_t kk = 0; kk < steps * St::k_step; kk += St::k_step) {
#pragma GCC unroll 4
    for (int q = 0; q < St::stagger_blocks; ++q) {
      Vec v[St::row_classes][St::class_vectors];
#pragma GCC unroll 8
      for (int g = 0; g < St::row_classes; ++g) {
        const int c = q * St::row_classes + g;
        const float *class_rows[St::class_rows];
#pragma GCC unroll 16
        for (int m = 0; m < St::class_rows; ++m) class_rows[m] = first[c] + m * a.lda + kk;
        Ops::class_products(class_rows, bk[c] + kk, v[g]);
      }
      Vec u[St::k_step];
      Ops::join_class_products(v, u);
      if (All) {
#pragma GCC unroll 16
        for (int e = 0; e < St::k_step; ++e) sum[q] = Ops::add(sum[q], u[e]);
      } else {
#pragma GCC unroll 16
        for (int e = 0; e < St::k_step; ++e) sum[q] = Ops::masked_add(sum[q], active[q], u[e]);
      }
    }
  }
#pragma GCC unroll 8
  for (int c = 0; c < St::classes; ++c) {
    first[c] += steps * St::k_step;
    bk[c] += steps * St::k_step;
  }
}

// Returns the rows done: every whole group's.
//
// A period is a group's k (`period` steps). Class 0 starts group n at the
// start of period n, class c c * lag later, and each class runs a whole
// period in a group before it finishes the group's rows and starts the
// next; between two starts every class runs from where it stands
// (classes_run). Before its first start a class is idle, and after its
// last, where the others finish the last group.
template <class Ops>
__attribute__((noinline)) int staggered_column(const SgemmArgs &a) {
  if constexpr (!needs::staggered_ops<Ops>()) {
    return 0;
  } else {
    using Vec = typename Ops::Vec;
    using St = Stagger<Ops>;
    constexpr int width = St::width, row_classes = St::row_classes, k_step = St::k_step;
    constexpr int group_rows = St::group_rows, classes = St::classes;
    const std::ptrdiff_t whole = a.K - a.K % k_step, period = whole / k_step;
    // Ops::stagger_lines apart where a group's k allows (the last class
    // must start within it), else as far apart as it allows.
    const std::ptrdiff_t most = (period - 1) / (classes - 1);
    const std::ptrdiff_t lag_steps = St::lag / k_step < most ? St::lag / k_step : most;
    const int groups = a.M / group_rows;
    // Class c's first row in group n.
    auto rows_of = [&](int n, int c) {
      const int first_row = (c / row_classes) * width + (c % row_classes) * St::class_rows;
      return a.A + (std::ptrdiff_t{n} * group_rows + first_row) * a.lda;
    };
    const float *first[classes], *bk[classes];
#pragma GCC unroll 8
    for (int c = 0; c < classes; ++c) {
      first[c] = rows_of(0, c);
      bk[c] = a.B;
    }
    Vec sum[St::stagger_blocks];
    unsigned active[St::stagger_blocks];
    unsigned every = 0;
#pragma GCC unroll 8
    for (int g = 0; g < row_classes; ++g) every |= Ops::class_lanes(g);
#pragma GCC unroll 4
    for (int q = 0; q < St::stagger_blocks; ++q) {
      sum[q] = Ops::zero();
      active[q] = 0;
    }

    // Class c at the end of group n's k: the rest of its rows' sums and
    // their C; returns the block's sums with the class's lanes cleared.
    // Out of line: it runs once a group. Where K is whole steps and C's
    // column contiguous, the class's lanes of C go as a vector
    // (Ops::finish_class); else a row at a time, in the scalar operations a
    // lane performs.
    auto finish = [&](int n, int c, Vec s) __attribute__((noinline)) {
      const int q = c / row_classes, g = c % row_classes;
      const std::ptrdiff_t block = std::ptrdiff_t{n} * group_rows + q * width;
      if (whole == a.K && a.ldc == 1) {
        Ops::finish_class(a.C + block, s, g, a.alpha, a.beta);
      } else {
        alignas(64) float lanes[width];
        Ops::store(lanes, s);
#pragma GCC unroll 16
        for (int r = g * St::class_rows; r < (g + 1) * St::class_rows; ++r) {
          const float *ai = a.A + (block + r) * a.lda;
          float *ci = a.C + (block + r) * a.ldc;
          const float cv = *ci;
          float sr = lanes[r];
          for (std::ptrdiff_t kk = whole; kk < a.K; ++kk) sr += ai[kk] * a.B[kk];
          *ci = a.beta * sr + a.alpha * cv;
        }
      }
      return Ops::clear_lanes(s, Ops::class_lanes(g));
    };
    auto run = [&](std::ptrdiff_t steps) {
      bool all = true;
#pragma GCC unroll 4
      for (int q = 0; q < St::stagger_blocks; ++q) all = all && active[q] == every;
      if (all)
        classes_run<Ops, true>(a, steps, first, bk, active, sum);
      else
        classes_run<Ops, false>(a, steps, first, bk, active, sum);
    };
    for (int n = 0;; ++n) {
#pragma GCC unroll 1
      for (int c = 0; c < classes; ++c) {
        const int q = c / row_classes;
        const unsigned lanes = Ops::class_lanes(c % row_classes);
        if (n > 0) sum[q] = finish(n - 1, c, sum[q]);
        if (n < groups) {
          first[c] = rows_of(n, c);
          active[q] |= lanes;
        } else {
          if (c + 1 == classes) return groups * group_rows;
          first[c] = rows_of(n - 1, c);
          active[q] &= ~lanes;
        }
        bk[c] = a.B;
        run(c + 1 < classes ? lag_steps : period - (classes - 1) * lag_steps);
      }
    }
  }
}

template <class Ops>
inline void sgemm(const SgemmArgs &a) {
  if constexpr (needs::complete_ops<Ops>()) {
    constexpr int width = Ops::width;
    constexpr int group_rows = Ops::group_blocks * width;
    constexpr int pass_columns = Ops::columns;
    const float *row_pointers[group_rows];
    // Groups of group_rows rows of C, the last one shorter; bounds as
    // differences, so that M or N near INT_MAX cannot overflow.
    for (int i0 = 0, real = 0; i0 < a.M; i0 += real) {
      real = a.M - i0 < group_rows ? a.M - i0 : group_rows;
      for (int r = 0; r < group_rows; ++r)
        row_pointers[r] = a.A + (i0 + (r < real ? r : real - 1)) * a.lda;
      int j0 = 0;
      for (; a.N - j0 >= pass_columns; j0 += pass_columns)
        columns<Ops, pass_columns>(a, row_pointers, real, i0, j0);
      if (j0 < a.N) last_columns<Ops>(a, row_pointers, real, i0, j0, a.N - j0);
    }
  }
}

// Whether staggered_column() takes the product: one column, contiguous,
// over at least a group of rows that crowd L1 sets, with a step of k for
// each class (so that the last can start a step after the one before).
template <class Ops>
inline bool takes_staggered_column(const SgemmArgs &a) {
  if constexpr (!needs::staggered_ops<Ops>()) {
    return false;
  } else {
    const int whole = a.K - a.K % Ops::product_steps;
    const int classes = Stagger<Ops>::classes, k_step = Ops::product_steps;
    return a.N == 1 && a.ldb == 1 && rows_crowd_l1_sets(a.lda) && whole >= classes * k_step &&
           a.M >= Ops::stagger_blocks * Ops::width;
  }
}

// C of one column, B's column contiguous (ldb = 1), every row of A on a
// cache line and rows not a multiple of 2 KiB apart (products first on
// lines): every whole group of Ops::blocks(1) blocks, each as a pass over
// it goes (products of whole lines, the k tail by transposed_blocks, then
// C), in one loop, a block's rows addressed from A, i0 and lda. Through
// pass() the same steps ran 1 to 6 % slower (1024x1x1024 to 4096x1x256 at
// lda 1040 and 272, Zen 5; docs/performance.md#avx512-column-on-lines):
// there a block's rows come from the group's pointers, and GCC 12 keeps
// one induction variable a row, some of them on the stack. Returns the rows
// done.
template <class Ops>
__attribute__((noinline)) int column_on_lines(const SgemmArgs &a) {
  if constexpr (!needs::complete_ops<Ops>() || Ops::one_column != OneColumn::half_transposes) {
    return 0;
  } else {
    using Vec = typename Ops::Vec;
    constexpr int width = Ops::width, blocks = Ops::blocks(1), group_rows = blocks * width;
    constexpr int k_step = Ops::product_steps;
    const int groups = a.M / group_rows;
    const int whole = a.K - a.K % k_step;
    std::ptrdiff_t offset[width];
#pragma GCC unroll 16
    for (int g = 0; g < width; ++g) offset[g] = g * a.lda;
    for (int g0 = 0; g0 < groups; ++g0) {
      const int i0 = g0 * group_rows;
      Vec sum[blocks][1];
#pragma GCC unroll 4
      for (int q = 0; q < blocks; ++q) sum[q][0] = Ops::zero();
      for (int k = 0; k < whole; k += k_step) {
#pragma GCC unroll 4
        for (int q = 0; q < blocks; ++q) {
          Vec u[k_step];
          Ops::transpose_products(a.A + std::ptrdiff_t{i0 + q * width} * a.lda + k, offset,
                                  a.B + k, u);
#pragma GCC unroll 16
          for (int e = 0; e < k_step; ++e) sum[q][0] = Ops::add(sum[q][0], u[e]);
        }
      }
      if (whole < a.K) {
        const float *row_pointers[group_rows];
#pragma GCC unroll 32
        for (int r = 0; r < group_rows; ++r) row_pointers[r] = a.A + std::ptrdiff_t{i0 + r} * a.lda;
        transposed_blocks<Ops, blocks, 1>(a, row_pointers, a.B, whole, sum);
      }
      finish_c<Ops, blocks, 1>(a, sum, group_rows, i0, 0);
    }
    return groups * group_rows;
  }
}

// Whether column_on_lines() takes the product: one column, contiguous, over
// at least a group of rows on lines that do not share L1 sets.
template <class Ops>
inline bool takes_column_on_lines(const SgemmArgs &a) {
  if constexpr (Ops::one_column != OneColumn::half_transposes) {
    return false;
  } else {
    return a.N == 1 && a.ldb == 1 && products_first_on_lines<Ops>(a) &&
           a.K >= Ops::product_steps && a.M >= Ops::blocks(1) * Ops::width;
  }
}

// The product over the rows of C after the first `done` (done < M).
inline SgemmArgs rows_after(const SgemmArgs &a, int done) {
  SgemmArgs rest = a;
  rest.M -= done;
  rest.A += done * a.lda;
  rest.C += done * a.ldc;
  return rest;
}

}  // namespace
}  // namespace row_lanes
}  // namespace zelk

#endif
