/* SPDX-License-Identifier: MIT */
// The one body of the column-lane kernels, instantiated per instruction set
// by sse2/, avx/, avx_xmm/ and avx512/column_lanes.cpp: each vector lane
// holds a column of C, and register blocks cover several rows. The choice
// against the row-lane kernels (row_lanes.h), for narrow C, is made by shape
// in sgemm_dispatch.cpp; docs/kernels.md has the crossovers.
//
// Include it only inside a target region for the instruction set
// (ZELK_TARGET_BEGIN in target_region.h), after defining a vector-ops
// struct `Ops` with internal linkage (anonymous namespace). What the body
// needs of it is listed once, below (needs::complete_ops), each member with
// what it means; sgemm() compiles only for an Ops that has all of it. What
// the checks cannot say: load_first() reads no address past p[n-1] and
// store_first() writes none; tuning constants carry their one-line reason
// (docs/kernels.md, Changing a kernel).
// Everything here has internal linkage (an unnamed namespace), so each kernel
// file compiles its own copy for its instruction set, and the linker can
// never hand a copy built for a wider set to another kernel.
//
// Why this keeps the plain loop's bits: every element of C is computed in its
// own lane, by the same chain of operations as in plain_loop: s = +0.0, then
// for k = 0, 1, ... one rounded product and one rounded add, then
// beta*s + alpha*c with both products rounded. Lanes never combine, so the
// block shape and the order in which blocks are visited change only speed.
// Without overlap (the caller's guarantee) the order of the blocks cannot
// change any value either.
//
// Why it raises the plain loop's exception flags and no others: the lanes
// past the last column of C (padding) get copies of the last real column's
// elements of B and C (load_first), so each computes exactly what that
// column computes, and any flag a padding lane raises a real lane raises
// too. Zeros there would not do: an infinite A or alpha times a zero lane
// raises "invalid", which the plain loop never does, and traps where the
// caller has unmasked it.
#ifndef ZELK_TEST_BLAS_KERNELS_COLUMN_LANES_H
#define ZELK_TEST_BLAS_KERNELS_COLUMN_LANES_H

#include <cstddef>
#include <cstdint>

#include "kernels/every_lane.h"
#include "kernels/ops_contract.h"
#include "sgemm_kernel.h"

namespace zelk {
namespace column_lanes {
namespace {

// What the body needs of its Ops, checked when it is instantiated: a trait
// per member, then the assertions that name each member and say what it
// means.
namespace needs {
// The detection helpers (arg, vec, vecs, const_vecs, is_vec, constant,
// yields), for the traits below.
using namespace ops_contract;

ZELK_OPS_MEMBER(has_block_rows, constant<int, Ops::block_rows>);
ZELK_OPS_MEMBER(has_vectors, constant<int, Ops::vectors>);
ZELK_OPS_MEMBER(has_block_rows_of, constant<int, Ops::block_rows_of(1)>);
ZELK_OPS_MEMBER(has_max_depth, constant<int, Ops::max_depth>);
ZELK_OPS_MEMBER(has_slice_kib, constant<int, Ops::slice_kib>);
ZELK_OPS_MEMBER(has_max_tall, constant<int, Ops::max_tall>);
ZELK_OPS_MEMBER(has_one_vector_depth, constant<int, Ops::one_vector_depth>);
ZELK_OPS_MEMBER(has_prefetch_next_block, constant<bool, Ops::prefetch_next_block>);
ZELK_OPS_MEMBER(has_load_first,
                decltype(is_vec<Ops>(Ops::load_first(arg<const float *>(), 1))));
ZELK_OPS_MEMBER(has_store_first,
                decltype(Ops::store_first(arg<float *>(), vec<Ops>(), 1)));

template <class Ops>
constexpr bool complete_ops() {
  bool complete = ops_contract::has_vector_ops<Ops>();
  ZELK_OPS_REQUIRE(has_block_rows,
                   "Ops::block_rows: constexpr int, the rows of a full panel's block");
  ZELK_OPS_REQUIRE(has_vectors, "Ops::vectors: constexpr int, the vectors of a full panel");
  ZELK_OPS_REQUIRE(has_block_rows_of,
                   "Ops::block_rows_of(int vecs): constexpr int, the rows of a block of a "
                   "panel of vecs vectors (block_rows for a full panel)");
  ZELK_OPS_REQUIRE(has_max_depth, "Ops::max_depth: constexpr int, the most values of k a slice");
  ZELK_OPS_REQUIRE(has_slice_kib,
                   "Ops::slice_kib: constexpr int, the most KiB of a full panel's packed slice");
  ZELK_OPS_REQUIRE(has_max_tall, "Ops::max_tall: constexpr int, the most rows of a group");
  ZELK_OPS_REQUIRE(has_one_vector_depth,
                   "Ops::one_vector_depth: constexpr int, the values of k a slice of a panel "
                   "of one vector");
  ZELK_OPS_REQUIRE(has_prefetch_next_block,
                   "Ops::prefetch_next_block: constexpr bool, whether a block's compute loop "
                   "prefetches the rows of the next block");
  ZELK_OPS_REQUIRE(has_load_first,
                   "Ops::load_first(const float *p, int n), 1 <= n < width: lanes 0 .. n-1 "
                   "from p[0 .. n-1], every other lane a copy of p[n-1], no other address read");
  ZELK_OPS_REQUIRE(has_store_first,
                   "Ops::store_first(float *p, Vec v, int n): lanes 0 .. n-1 to p[0 .. n-1], "
                   "nothing else written");
  return complete;
}

}  // namespace needs

// Loop nest, outermost first:
//   groups of `tall` rows of C,
//   panels of C's columns, one register block wide,
//   slices of `depth` values of k,
//   blocks of Ops::block_rows rows of the group (more for a narrow last
//   panel: panel_block_rows).
// A block's running sums stay in registers within a slice and are spilled to
// a stack buffer between slices: a float stored and loaded back is the same
// float, so each sum is still one chain in increasing k from +0.0. Where
// those sums outgrow the L1 (overlaps_slices), the blocks of a slice are
// visited first to last, those of the next last to first, and so on: the
// blocks at each turn find their spilled sums still there.
//
// Each slice of a panel of B is packed into a contiguous stack buffer before
// use: raw rows of B whose stride is a multiple of 1 KiB all land in the same
// few cache sets and each needs its own TLB entry; packed, the slice stays in
// L1 while every block of the group passes over it. The pack is where the
// kernel waits on memory, B being read afresh for every group, so groups are
// tall; A's rows, read once per panel, are read in the compute loop, where
// the waits overlap with the arithmetic (a wider panel reads them less
// often). While a slice is computed, the part of B that the next one packs
// is prefetched (SlicePrefetcher); where overlaps_slices, the slice's last
// block also packs it, each row of k into the buffer right after reading
// that row itself (NextSlice): the pack's loads and stores then overlap with
// that block's arithmetic instead of standing between two slices, and only a
// panel's first slice is packed on its own.
template <class Ops>
constexpr int panel_width = Ops::vectors * Ops::width;

constexpr int at_most(int limit, int x) { return x < limit ? x : limit; }
constexpr int at_least(int limit, int x) { return x > limit ? x : limit; }

// The values of k per slice: up to Ops::max_depth, and a packed slice of a
// full panel of at most Ops::slice_kib KiB: 128 and 16 KiB, half of a 32 KiB
// L1, the rest left to A's rows and the block's sums, unless the Ops tunes
// them. A panel of a single vector (all of a C at most one vector wide, or
// the last columns of a row) takes Ops::one_vector_depth instead: there A's
// rows, not B's slice, are most of what a block reads, and a deeper slice
// reads longer runs of each row.
template <class Ops>
constexpr int depth =
    at_most(Ops::max_depth, int(Ops::slice_kib * 1024 / sizeof(float)) / panel_width<Ops>);
template <class Ops, int Vecs>
constexpr int panel_depth = Vecs == 1 ? Ops::one_vector_depth : depth<Ops>;

// The values of k per slice for a sum of K terms, at most `most`: the slices
// as even as whole cache lines of a row of A allow (depths are multiples of
// a line), so that a last slice of a few values of k does not pay a whole
// slice's spill and pack (K = 256 in slices of 80 would end in one of 16).
// Slices that start inside a line of A cost more than an uneven last one.
constexpr int slice_depth(int most, int K) {
  constexpr int line = 64 / sizeof(float);
  if (K <= most) return most;
  const int slices = (K - 1) / most + 1;
  const int even = (K - 1) / slices + 1;
  return at_most(most, (even + line - 1) / line * line);
}

// Up to Ops::max_tall rows (224 unless the Ops tunes it), a whole number of
// blocks, whose spilled sums take at most 42 KiB.
template <class Ops>
constexpr int tall_limit =
    at_most(Ops::max_tall, int(42 * 1024 / sizeof(float)) / panel_width<Ops>);
template <class Ops>
constexpr int tall = Ops::block_rows * (tall_limit<Ops> / Ops::block_rows);

// The rows of a block of a panel of Vecs vectors: Ops::block_rows for a
// full panel; a narrower one (the last columns of a row of C, or all of a
// narrow C) may take more, where a block of a full panel's rows would hold
// too few independent sums to cover the add's latency.
template <class Ops, int Vecs>
constexpr int panel_block_rows = Ops::block_rows_of(Vecs);

// The stack the kernel uses: these buffers, the widest packed slice and
// tall * panel_width floats of sums, and about 1 KiB of frames in every
// build type (the kernels are always compiled optimised): sgemm stays within
// 60 KiB, the bound tests/sgemm_kernels/stack_bound_test.cpp measures. Each
// kernel's figures: docs/performance.md#stack.
// Smaller groups cost speed on large products
// (docs/performance.md#column-stack).
template <class Ops>
struct Buffers {
  // The packed slice of a full panel or of one vector, whichever is larger.
  alignas(64) float b[at_least(depth<Ops> * panel_width<Ops>, Ops::one_vector_depth * Ops::width)];
  alignas(64) float sums[tall<Ops> * panel_width<Ops>];
};

struct Slice {
  int k0, kc;        // k0 .. k0+kc-1
  bool first, last;  // sums start at +0.0; the sums are complete: finish C
  bool reverse;      // blocks from the group's last to its first
};

// Panels come in two kinds: full ones, Ops::vectors vectors of real columns
// (Vecs = Ops::vectors, not Partial), and the last panel of a row of C that
// ends inside it: only the Vecs vectors that hold real columns, the last of
// them Partial, with `tail` real columns (1 <= tail < width). So a narrow C
// (N = 1, say) costs one vector per row, not all. A partial panel is always
// packed: the compute loop then reads whole vectors only, and the tail of a
// row of B is gathered once per group, not once per block.

// Vector v of a panel row of Vecs vectors: whole, or the partial last one.
template <class Ops, int Vecs, bool Partial>
inline typename Ops::Vec load_vector(const float *row, int v, int tail) {
  if (Partial && v == Vecs - 1) return Ops::load_first(row + v * Ops::width, tail);
  return Ops::load(row + v * Ops::width);
}

template <class Ops, int Vecs, bool Partial>
inline void store_vector(float *row, int v, int tail, typename Ops::Vec x) {
  if (Partial && v == Vecs - 1)
    Ops::store_first(row + v * Ops::width, x, tail);
  else
    Ops::store(row + v * Ops::width, x);
}

// Copies kc rows of one panel of B to b, Vecs vectors each, one after
// another. With Partial, lanes past the last column repeat it, and
// their addresses are not read.
template <class Ops, int Vecs, bool Partial>
inline void pack_panel(const float *row, std::ptrdiff_t ldb, int kc, int tail, float *b) {
  for (int k = 0; k < kc; ++k, row += ldb, b += Vecs * Ops::width) {
#pragma GCC unroll 16
    for (int v = 0; v < Vecs; ++v)
      Ops::store(b + v * Ops::width, load_vector<Ops, Vecs, Partial>(row, v, tail));
  }
}

// One value of k of a register block: sum[r][v] += A(r, k) * B's row at b.
template <class Ops, int Rows, int Vecs>
inline void step(const float *const *a_rows, int k, const float *b,
                 typename Ops::Vec (&sum)[Rows][Vecs]) {
  using Vec = typename Ops::Vec;
  Vec bk[Vecs];
#pragma GCC unroll 16
  for (int v = 0; v < Vecs; ++v) bk[v] = Ops::load(b + v * Ops::width);
#pragma GCC unroll 16
  for (int r = 0; r < Rows; ++r) {
    const Vec x = Ops::broadcast(a_rows[r][k]);
#pragma GCC unroll 16
    for (int v = 0; v < Vecs; ++v) sum[r][v] = Ops::add(sum[r][v], Ops::mul(x, bk[v]));
  }
}

// The next slice of a panel, for the last block of the current one to pack:
// kc rows of B from `from`, Partial as the panel is, into the buffer `to`
// that the current slice is read from. Its kc is never more than the
// current slice's.
struct NextSlice {
  const float *from;
  std::ptrdiff_t ldb;
  int kc, tail;
  float *to;
};

// A block's sums lie row after row in `sums`, Vecs vectors each: a narrow
// panel's take no more cache lines than its columns need. The loops over r
// and v are unrolled, so that the sums live in registers for the whole
// slice.
template <class Ops, int Rows, int Vecs>
__attribute__((always_inline)) inline void load_sums(const float *sums, bool first,
                                                     typename Ops::Vec (&sum)[Rows][Vecs]) {
#pragma GCC unroll 16
  for (int r = 0; r < Rows; ++r) {
#pragma GCC unroll 16
    for (int v = 0; v < Vecs; ++v)
      sum[r][v] = first ? Ops::zero() : Ops::load(sums + (r * Vecs + v) * Ops::width);
  }
}

template <class Ops, int Rows, int Vecs>
__attribute__((always_inline)) inline void store_sums(float *sums,
                                                      const typename Ops::Vec (&sum)[Rows][Vecs]) {
#pragma GCC unroll 16
  for (int r = 0; r < Rows; ++r) {
#pragma GCC unroll 16
    for (int v = 0; v < Vecs; ++v) Ops::store(sums + (r * Vecs + v) * Ops::width, sum[r][v]);
  }
}

// Row k of the next slice packed over row k of the buffer the block reads
// (k < next.kc), once the block has read its own row k there.
template <class Ops, int Vecs, bool Partial>
__attribute__((always_inline)) inline void repack_row(const NextSlice &next, int k) {
  if (k < next.kc) {
#pragma GCC unroll 16
    for (int v = 0; v < Vecs; ++v)
      Ops::store(next.to + (k * Vecs + v) * Ops::width,
                 load_vector<Ops, Vecs, Partial>(next.from + k * next.ldb, v, next.tail));
  }
}

// The steps of a full block from k = 0 that prefetch the next block's rows
// (Rows rows on or back, next_block != 0; after a group's last block, the
// next group's first): a cache line of each of its rows every 16 values of
// k, at the same k, which that block reads a slice's work later. Only where
// those rows are A's: prefetches past A, where there may be no pages, made
// products with a single block several times slower. The addresses as
// integers, and a prefetch never faults. An inner loop of 16 rather than a
// test of k in the loop, which measured slower. Returns the k reached (b
// moved on as far).
template <class Ops, int Rows, int Vecs, bool Partial, bool Repack>
__attribute__((always_inline)) inline int prefetching_steps(
    const float *const (&a_rows)[Rows], std::ptrdiff_t lda, int kc, int next_block,
    const float *&b, std::ptrdiff_t b_stride, typename Ops::Vec (&sum)[Rows][Vecs],
    const NextSlice *next) {
  constexpr int line = 64 / sizeof(float);
  const std::uintptr_t ahead =
      static_cast<std::uintptr_t>(next_block * Rows * lda) * sizeof(float);
  int k = 0;
  for (; next_block != 0 && kc - k >= line;) {
#pragma GCC unroll 16
    for (int r = 0; r < Rows; ++r)
      __builtin_prefetch(reinterpret_cast<const float *>(
                             reinterpret_cast<std::uintptr_t>(a_rows[r] + k) + ahead),
                         0, 2);
#pragma GCC unroll 16
    for (int e = 0; e < line; ++e, ++k, b += b_stride) {
      step<Ops, Rows, Vecs>(a_rows, k, b, sum);
      if constexpr (Repack) repack_row<Ops, Vecs, Partial>(*next, k);
    }
  }
  return k;
}

// C(i,j) := beta*s + alpha*c for one block, from its complete sums: both
// products rounded, then added. With Partial, only the real columns are read
// and written, and the padding lanes repeat the last of them.
template <class Ops, int Rows, int Vecs, bool Partial>
__attribute__((always_inline)) inline void finish(const SgemmArgs &a, int tail, int i0, int j0,
                                                  const typename Ops::Vec (&sums)[Rows][Vecs]) {
  using Vec = typename Ops::Vec;
  const Vec alpha = Ops::broadcast(a.alpha);
  const Vec beta = Ops::broadcast(a.beta);
#pragma GCC unroll 16
  for (int r = 0; r < Rows; ++r) {
    float *c_row = a.C + (i0 + r) * a.ldc + j0;
#pragma GCC unroll 16
    for (int v = 0; v < Vecs; ++v) {
      Vec sum = sums[r][v];
      Vec old = load_vector<Ops, Vecs, Partial>(c_row, v, tail);
      Vec scale_sum = beta, scale_old = alpha;
      if (Partial && v == Vecs - 1) {
        sum = every_lane(sum), old = every_lane(old);
        scale_sum = every_lane(scale_sum), scale_old = every_lane(scale_old);
      }
      store_vector<Ops, Vecs, Partial>(
          c_row, v, tail, Ops::add(Ops::mul(scale_sum, sum), Ops::mul(scale_old, old)));
    }
  }
}

// The same from the block's sums in the spill buffer.
template <class Ops, int Rows, int Vecs, bool Partial>
inline void finish_spilled(const SgemmArgs &a, int tail, int i0, int j0, const float *sums) {
  typename Ops::Vec sum[Rows][Vecs];
  load_sums<Ops, Rows, Vecs>(sums, false, sum);
  finish<Ops, Rows, Vecs, Partial>(a, tail, i0, j0, sum);
}

// Where a block's only slice is all of k, where it finishes C: from its
// registers, so that the sums never go through the spill buffer.
struct BlockOfC {
  const SgemmArgs &a;
  int tail, i0, j0;
};

// The sums of one register block, `Rows` rows of A from a_first by one
// panel, over one slice of k: loaded from `sums` (or +0.0 on the first
// slice), advanced by kc steps and stored back. B row k of the slice is at
// b + k * b_stride, packed or raw, Vecs whole vectors. With
// Ops::prefetch_next_block, `next_block` says where the next block's rows
// are, in blocks (1: the rows after these, -1: those before), or 0 where
// they are not rows of A or not worth prefetching (a_streams). With Repack,
// row k of `next` is packed over row k of the packed slice (b) once this
// block has read it. With Finishes, the slice is all of k, and the block
// finishes C (`c`) from its registers instead of storing its sums. Not
// inlined: with nothing else live, the row pointers all stay in general
// registers.
template <class Ops, int Rows, int Vecs, bool Partial = false, bool Repack = false,
          bool Finishes = false>
__attribute__((noinline)) void accumulate(const float *a_first, std::ptrdiff_t lda, const float *b,
                                          std::ptrdiff_t b_stride, int kc, bool first,
                                          int next_block, float *sums,
                                          const NextSlice *next = nullptr,
                                          const BlockOfC *c = nullptr) {
  const float *a_rows[Rows];
#pragma GCC unroll 16
  for (int r = 0; r < Rows; ++r) a_rows[r] = a_first + r * lda;
  typename Ops::Vec sum[Rows][Vecs];
  load_sums<Ops, Rows, Vecs>(sums, first, sum);
  int k = 0;
  // Only full blocks prefetch: a block of fewer rows ends the last group,
  // where no rows of A follow (next_block is 0), and the prefetch loop
  // alone would give its frame spilled vectors, beyond the stack bound.
  if constexpr (Ops::prefetch_next_block && Rows == Ops::block_rows)
    k = prefetching_steps<Ops, Rows, Vecs, Partial, Repack>(a_rows, lda, kc, next_block, b,
                                                            b_stride, sum, next);
  for (; k < kc; ++k, b += b_stride) {
    step<Ops, Rows, Vecs>(a_rows, k, b, sum);
    if constexpr (Repack) repack_row<Ops, Vecs, Partial>(*next, k);
  }
  if constexpr (Finishes)
    finish<Ops, Rows, Vecs, Partial>(c->a, c->tail, c->i0, c->j0, sum);
  else
    store_sums<Ops, Rows, Vecs>(sums, sum);
}

// Whether A is large enough that its rows come from beyond L2 when a group
// first reads them, which is when prefetching the next block's rows pays:
// more than 512 KiB, half of a Zen 5 core's L2. Smaller, the prefetches
// only cost (measured with A in cache on Zen 5;
// docs/performance.md#column-prefetch-a).
inline bool a_streams(const SgemmArgs &a) {
  return std::int64_t{a.M} * a.K > std::int64_t{512 * 1024 / sizeof(float)};
}

// Whether a panel of Vecs vectors over a group of `rows` rows has each
// slice's last block pack the next slice, and visits every other slice's
// blocks last to first: only where the group's spilled sums take more than
// 32 KiB, more than the L1 keeps beside the slice and A's rows (the AVX-512
// kernel's panels of four vectors over more than 128 rows; 37.5 KiB for a
// whole group). Where the sums stay in the L1 anyway (fewer vectors or rows
// of AVX-512, the AVX and SSE2 kernels' 14 and 21 KiB), both measured slower
// (Zen 5; docs/performance.md#column-slice-overlap).
template <class Ops, int Vecs>
constexpr bool overlaps_slices(int group_rows) {
  return group_rows * Vecs * Ops::width * sizeof(float) > 32 * 1024;
}

// One block of `Rows` rows from i0 by the panel from j0, over one slice;
// `sums` is the block's place in the spill buffer, `next` the slice it packs
// (the slice's last block), if any.
template <class Ops, int Rows, int Vecs, bool Partial>
inline void block(const SgemmArgs &a, const Slice &s, int tail, int i0, int j0, const float *b,
                  std::ptrdiff_t b_stride, float *sums, const NextSlice *next) {
  // C is read only to finish the block, after its last slice; asked for
  // before that slice, its lines (from memory, in a large product) arrive
  // while the slice computes. Only the real columns: a prefetch past the end
  // of C, where there may be no page, is slow. One slice alone leaves no
  // time to hide anything.
  if (s.last && !s.first) {
    const int cols = Partial ? (Vecs - 1) * Ops::width + tail : Vecs * Ops::width;
#pragma GCC unroll 16
    for (int r = 0; r < Rows; ++r) {
      const float *c_row = a.C + (i0 + r) * a.ldc + j0;
      for (int c = 0; c < cols; c += 64 / sizeof(float)) __builtin_prefetch(c_row + c, 0, 3);
      __builtin_prefetch(c_row + cols - 1, 0, 3);
    }
  }
  const float *a_first = a.A + i0 * a.lda + s.k0;
  const int next_block = !a_streams(a) ? 0 : s.reverse ? -(i0 >= Rows) : a.M - i0 >= 2 * Rows;
  // One slice of all of k (never given a `next`): C straight from the
  // registers.
  if (s.first && s.last) {
    const BlockOfC c{a, tail, i0, j0};
    accumulate<Ops, Rows, Vecs, Partial, false, true>(a_first, a.lda, b, b_stride, s.kc, true,
                                                      next_block, sums, nullptr, &c);
    return;
  }
  // Only a panel that overlaps its slices is ever given a `next`: the others
  // do not even compile the packing variant.
  if (!next)
    accumulate<Ops, Rows, Vecs>(a_first, a.lda, b, b_stride, s.kc, s.first, next_block, sums);
  else if constexpr (overlaps_slices<Ops, Vecs>(tall<Ops>))
    accumulate<Ops, Rows, Vecs, Partial, true>(a_first, a.lda, b, b_stride, s.kc, s.first,
                                               next_block, sums, next);
  if (s.last) finish_spilled<Ops, Rows, Vecs, Partial>(a, tail, i0, j0, sums);
}

// The group's last rows, fewer than a block's: a block of exactly that many
// rows, so that no row beyond M is touched.
template <class Ops, int Rows, int Vecs, bool Partial>
inline void last_rows(const SgemmArgs &a, const Slice &s, int tail, int rows_left, int i0, int j0,
                      const float *b, std::ptrdiff_t b_stride, float *sums,
                      const NextSlice *next) {
  if constexpr (Rows > 0) {
    if (rows_left == Rows)
      block<Ops, Rows, Vecs, Partial>(a, s, tail, i0, j0, b, b_stride, sums, next);
    else
      last_rows<Ops, Rows - 1, Vecs, Partial>(a, s, tail, rows_left, i0, j0, b, b_stride, sums,
                                              next);
  }
}

// Prefetches, a few rows before each block, the part of B that the next
// slice packs. The pack reads one short row from each of `depth` pages, a
// pattern the hardware prefetchers do not follow, and without this it waits
// on memory for most of its time; asked for all at once the requests would
// queue behind each other, spread over the current slice they arrive in
// time. (A needs no help: its rows are read in the compute loop, where the
// waits overlap with arithmetic.) Into L1 as well as L2 (locality 3): asked
// for L2 only, on Zen 5, the lines were often gone again by the time of the
// pack where B lies 128 bytes past a 1 KiB boundary, and at 1024³; elsewhere
// the two measured level (docs/performance.md#column-prefetch-b). A prefetch is
// only a hint: it never faults and changes no value.
class SlicePrefetcher {
 public:
  SlicePrefetcher() = default;
  // B's rows k0 .. k0+kc-1, columns j0 .. j0+cols-1, spread over `blocks`
  // calls of next_rows().
  SlicePrefetcher(const SgemmArgs &a, int j0, int cols, int k0, int kc, int blocks)
      : row_(a.B + k0 * a.ldb + j0), ld_(a.ldb), cols_(cols), left_(kc) {
    step_ = (left_ + blocks - 1) / blocks;
  }
  void next_rows() {
    for (int r = 0; r < step_ && left_ > 0; ++r, --left_, row_ += ld_) {
      // Every cache line of the row, also when it does not start a line.
      for (int c = 0; c < cols_; c += 64 / sizeof(float)) __builtin_prefetch(row_ + c, 0, 3);
      __builtin_prefetch(row_ + cols_ - 1, 0, 3);
    }
  }

 private:
  const float *row_ = nullptr;
  std::ptrdiff_t ld_ = 0;
  int cols_ = 0, left_ = 0, step_ = 0;
};

// Every block of a group's rows i1 .. i1+rows-1 for one panel and slice, in
// the slice's direction. Where `rows` is not a multiple of a block's, the
// last two blocks share their rows evenly: a short last block would hold too
// few sums to cover the add's latency (16 rows as 8 + 8 rather than 12 + 4:
// 16x16x16 1.03 to 1.04 times as fast, others level; Zen 5,
// docs/performance.md#column-even-rest). The block visited last packs
// `next`, if any.
template <class Ops, int Vecs, bool Partial>
inline void panel(const SgemmArgs &a, const Slice &s, int tail, int i1, int group_rows, int j0,
                  const float *b, std::ptrdiff_t b_stride, float *sums,
                  SlicePrefetcher &prefetcher, const NextSlice *next) {
  constexpr int height = panel_block_rows<Ops, Vecs>;
  constexpr int row_floats = Vecs * Ops::width;  // floats of sums a row
  const int blocks = (group_rows - 1) / height + 1;
  const int rest = group_rows % height;
  // The rows of the last block but one; the last one has what is left.
  const int shared = blocks >= 2 && rest != 0 ? (height + rest + 1) / 2 : height;
  for (int n = 0; n < blocks; ++n) {
    const int index = s.reverse ? blocks - 1 - n : n;
    const int i = index * height - (index == blocks - 1 ? height - shared : 0);
    const int rows = index < blocks - 2 ? height : index == blocks - 2 ? shared : group_rows - i;
    const NextSlice *packs = n == blocks - 1 ? next : nullptr;
    if (rows == height) {
      prefetcher.next_rows();
      block<Ops, height, Vecs, Partial>(a, s, tail, i1 + i, j0, b, b_stride, sums + i * row_floats,
                                        packs);
    } else {
      last_rows<Ops, height - 1, Vecs, Partial>(a, s, tail, rows, i1 + i, j0, b, b_stride,
                                                sums + i * row_floats, packs);
    }
  }
}

// One panel over one slice: packs its part of B when `pack` (always for a
// partial panel) unless the previous slice's last block has (`packed`),
// then runs every block of the group over it, the last of them packing the
// next slice of ahead_kc values of k (none where 0). Returns whether it did.
template <class Ops, int Vecs, bool Partial>
inline bool panel_slice(const SgemmArgs &a, const Slice &s, int ahead_kc, int tail, bool pack,
                        bool packed, int i1, int group_rows, int j0, Buffers<Ops> &buf,
                        SlicePrefetcher &prefetcher) {
  const float *raw = a.B + s.k0 * a.ldb + j0;
  // A single block of rows reads each row of B once (sgemm() below).
  pack = (pack && a.M > panel_block_rows<Ops, Vecs>) || Partial;
  if (pack && !packed) pack_panel<Ops, Vecs, Partial>(raw, a.ldb, s.kc, tail, buf.b);
  const bool ahead = pack && ahead_kc > 0;
  const NextSlice next{ahead ? raw + s.kc * a.ldb : raw, a.ldb, ahead_kc, tail, buf.b};
  panel<Ops, Vecs, Partial>(a, s, tail, i1, group_rows, j0, pack ? buf.b : raw,
                            pack ? Vecs * Ops::width : a.ldb, buf.sums, prefetcher,
                            ahead ? &next : nullptr);
  return ahead;
}

// Whether all of B lies within 48 KiB, not at a stride that maps its rows to
// a few sets of the L1: then it stays in the L1 (and L2) as it is, so it is
// read unpacked in a single slice of all of k, without spilling the sums.
// (32x32x32 1.1 and 96x96x96 1.04 to 1.08 times as fast, Zen 5;
// docs/performance.md#column-b-unpacked.)
inline bool b_stays_in_l1(const SgemmArgs &a) {
  const std::int64_t ldb = a.ldb < 0 ? -a.ldb : a.ldb;
  return std::int64_t{a.K} * ldb <= 12 * 1024 && !rows_share_l1_sets(a.ldb);
}

// Rows i1 .. i1+rows-1 of the panel from column j0, `cols` columns wide
// (Vecs vectors, the last of them partial with Partial), all of k.
template <class Ops, int Vecs, bool Partial>
inline void column_panel(const SgemmArgs &a, bool pack, int i1, int group_rows, int j0, int cols,
                         Buffers<Ops> &buf) {
  const int tail = cols - (Vecs - 1) * Ops::width;
  // Each full block prefetches its share (a last_rows block does not).
  const int full_blocks = group_rows / panel_block_rows<Ops, Vecs>;
  // With K <= 0 one empty slice still finishes C. Bounds are differences
  // (K - k0), so that K near INT_MAX cannot overflow.
  const bool whole_k = !pack && !Partial && b_stays_in_l1(a);
  const int slice_k = whole_k ? at_least(1, a.K) : slice_depth(panel_depth<Ops, Vecs>, a.K);
  const bool overlap = overlaps_slices<Ops, Vecs>(group_rows);
  bool packed = false;
  for (int k0 = 0, index = 0;; k0 += slice_k, ++index) {
    const int left = a.K - k0;
    const Slice s{k0, left > 0 ? at_most(slice_k, left) : 0, k0 == 0, left <= slice_k,
                  overlap && index % 2 == 1};
    const int next_kc = s.last ? 0 : at_most(slice_k, left - slice_k);
    SlicePrefetcher prefetcher;
    if (!s.last && full_blocks > 0)
      prefetcher = SlicePrefetcher(a, j0, cols, k0 + slice_k, next_kc, full_blocks);
    packed = panel_slice<Ops, Vecs, Partial>(a, s, overlap ? next_kc : 0, tail, pack, packed, i1,
                                             group_rows, j0, buf, prefetcher);
    if (s.last) break;
  }
}

// The panel in which C's rows end, `cols` columns wide: with only the
// vectors that hold real columns, the last one partial unless it is full.
template <class Ops, int Vecs = Ops::vectors>
inline void last_panel(const SgemmArgs &a, bool pack, int i1, int group_rows, int j0, int cols,
                       Buffers<Ops> &buf) {
  if constexpr (Vecs > 1) {
    if (cols <= (Vecs - 1) * Ops::width) {
      last_panel<Ops, Vecs - 1>(a, pack, i1, group_rows, j0, cols, buf);
      return;
    }
  }
  if (cols == Vecs * Ops::width)
    column_panel<Ops, Vecs, false>(a, pack, i1, group_rows, j0, cols, buf);
  else
    column_panel<Ops, Vecs, true>(a, pack, i1, group_rows, j0, cols, buf);
}

// A single block of `Rows` rows (M = Rows <= Ops::block_rows) by `panels`
// whole panels from column j1, over kc values of k from k0: each panel's sums
// from and back to its place in `sums` (+0.0 on the first values of k),
// and, with `last`, C finished.
template <class Ops, int Rows>
inline void window_of_panels(const SgemmArgs &a, int k0, int kc, bool first, bool last, int j1,
                             int panels, float *sums) {
  constexpr int panel_cols = panel_width<Ops>;
  for (int p = 0; p < panels; ++p, sums += Rows * panel_cols) {
    const int j0 = j1 + p * panel_cols;
    accumulate<Ops, Rows, Ops::vectors>(a.A + k0, a.lda, a.B + k0 * a.ldb + j0, a.ldb, kc, first,
                                        0, sums);
    if (last) finish_spilled<Ops, Rows, Ops::vectors, false>(a, 0, 0, j0, sums);
  }
}

// A single block of rows across several panels, where rows of B are a
// multiple of 2 KiB apart. B is read once, and panel after panel down all of
// k its rows would be read a panel's width at a time, the rest of each cache
// line left for the next panel, K rows later; but such rows fall in one or
// two sets of the L1 and 16 or 32 of the L2 (8 ways each), and from 128 of
// them on those lines are gone by then. So here k goes outermost, 8 values at
// a time (the L1's ways), over runs of whole panels whose sums the spill
// buffer holds; a partial last panel goes down all of k as usual. Rows
// closer together or fewer of them keep their lines, and there the spilled
// sums made it slower: hence the conditions in sgemm() below. Measured on
// Zen 1 in 4-float AVX (docs/performance.md#column-single-block).
template <class Ops, int Rows = Ops::block_rows>
inline void single_block(const SgemmArgs &a, Buffers<Ops> &buf) {
  if constexpr (Rows > 1) {
    if (a.M < Rows) return single_block<Ops, Rows - 1>(a, buf);
  }
  constexpr int panel_cols = panel_width<Ops>;
  constexpr int run = tall<Ops> / Ops::block_rows;
  constexpr int window = 8;
  const int whole = a.N / panel_cols;
  for (int p = 0, panels = 0; p < whole; p += panels) {
    panels = at_most(run, whole - p);
    for (int k0 = 0;; k0 += window) {
      const int left = a.K - k0;
      window_of_panels<Ops, Rows>(a, k0, at_most(window, left), k0 == 0, left <= window,
                                  p * panel_cols, panels, buf.sums);
      if (left <= window) break;
    }
  }
  if (whole * panel_cols < a.N)
    last_panel<Ops>(a, false, 0, a.M, whole * panel_cols, a.N - whole * panel_cols, buf);
}

template <class Ops>
inline void sgemm(const SgemmArgs &a) {
  if constexpr (needs::complete_ops<Ops>()) {
    constexpr int panel_cols = panel_width<Ops>;
    static_assert(Ops::block_rows_of(Ops::vectors) == Ops::block_rows,
                  "a full panel's blocks are Ops::block_rows tall");
    Buffers<Ops> buf;
    const bool rows_of_b_alias = a.ldb != 0 && rows_share_l1_sets(a.ldb);
    if (a.M <= Ops::block_rows && a.N >= 2 * panel_cols && rows_of_b_alias && a.K >= 128)
      return single_block<Ops>(a, buf);
    // A single block of rows reads each row of B once, and a B that stays in
    // the L1 is read from there: copying it first would only add work.
    const bool pack = a.M > Ops::block_rows && !b_stays_in_l1(a);
    // Bounds as differences, like the slices', so that M or N near INT_MAX
    // cannot overflow.
    for (int i1 = 0, group_rows = 0; i1 < a.M; i1 += group_rows) {
      group_rows = at_most(tall<Ops>, a.M - i1);
      int j0 = 0;
      for (; a.N - j0 >= panel_cols; j0 += panel_cols)
        column_panel<Ops, Ops::vectors, false>(a, pack, i1, group_rows, j0, panel_cols, buf);
      if (j0 < a.N) last_panel<Ops>(a, pack, i1, group_rows, j0, a.N - j0, buf);
    }
  }
}

}  // namespace
}  // namespace column_lanes
}  // namespace zelk

#endif
