// SPDX-License-Identifier: MIT
// Every kernel against the independent reference loop: random and edge
// shapes, leading dimensions of either sign with padding, special values and
// every floating-point environment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>

#include "float_values.h"
#include "fp_environment.h"
#include "kernels.h"

namespace zelk_test {
namespace {

int uniform(std::mt19937 &rng, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(rng);
}

// A leading dimension for rows of `cols` elements: usually cols plus a little
// padding, either sign; for read-only matrices (`may_share`) sometimes
// smaller, so that rows share elements.
std::ptrdiff_t leading_dimension(std::mt19937 &rng, int cols, bool may_share) {
  std::ptrdiff_t ld = cols + (uniform(rng, 0, 2) == 0 ? 0 : uniform(rng, 1, 19));
  if (may_share && uniform(rng, 0, 7) == 0) ld = uniform(rng, 0, cols);
  return uniform(rng, 0, 3) == 0 ? -ld : ld;
}

float scalar(FloatSource &values, std::mt19937 &rng) {
  const float picks[] = {1.0f, 0.0f, -0.0f, 0.5f, -3.0f, std::numeric_limits<float>::infinity()};
  return uniform(rng, 0, 2) == 0 ? picks[uniform(rng, 0, 5)] : values.next();
}

struct Regime {
  const char *name;
  double special_rate;  // share of NaN, infinities, signed zeros, subnormals, huge values
  float scale;          // applied to A and B; tiny scales make products subnormal
};

// Ordinary values (rounding decides every sum), a few special values, and
// values whose products and sums fall among the subnormals (so flushing and
// rounding near zero decide them).
const Regime kRegimes[] = {
    {"ordinary", 0.0, 1.0f},
    {"special", 0.02, 1.0f},
    {"subnormal", 0.0, 0x1p-66f},
};

// Values are drawn in the default environment: drawn under flush-to-zero,
// the subnormal ones would be lost.
Problem random_problem(std::mt19937 &rng, const Regime &regime, int max_dim, int max_k) {
  const int M = uniform(rng, 1, max_dim), N = uniform(rng, 1, max_dim), K = uniform(rng, 0, max_k);
  Problem p(M, N, K, leading_dimension(rng, K, true), leading_dimension(rng, N, true),
            leading_dimension(rng, N, false));
  FloatSource values(rng(), regime.special_rate);
  p.fill(values, regime.scale);
  p.alpha = scalar(values, rng);
  p.beta = scalar(values, rng);
  return p;
}

class KernelMatchesReferenceTest : public KernelTest {};

TEST_P(KernelMatchesReferenceTest, RandomSmallShapesMatchReference) {
  std::mt19937 rng(20240);
  for (const Regime &regime : kRegimes) {
    for (int i = 0; i < 150; ++i) {
      const Problem p = random_problem(rng, regime, 40, 40);
      ASSERT_TRUE(matches_reference(kernel(), p)) << regime.name;
    }
  }
}

// Shapes across the blocking: several row groups, panels and k slices of
// every kernel, with tails in each, and some exactly on or just past the
// edges of a group (150 rows for AVX-512, 222 for AVX, 224 for SSE2), a
// panel (64, 16, 12 and 24 columns; SSE2's last panel of 4 vectors in blocks
// of 3 rows, of 1 to 3 vectors in blocks of 4, as at N = 88 and 81, with
// rows left over in the group and past it) and a slice (80, 128 or 1024 values of
// k; 1024 also for an AVX panel of one vector: N = 8, or the last 1 to 8
// columns of a row, as at N = 23). A sum longer than a slice goes in slices
// as even as whole lines of A allow: K = 256 in four of 64 on AVX-512,
// K = 257 in three of 80 and one of 17, K = 1029 and 1030 in one of 528 and
// one of 501 or 502 for an AVX panel of one vector, K = 2049 in three. With
// K = 509 rows of A are 512 floats (2 KiB) apart, where the
// one-column AVX-512 pass transposes whole blocks rather than halves. One
// column over 12 rows and more, with K below, at and past the values of k
// by which the last block of a one-column pass trails the first where rows
// are a multiple of 2 KiB apart (32 or 48 in 4-float vectors, 256 in
// 8-float ones; the last three shapes, and K = 509), tests that stagger. A
// single block of rows across runs of panels, with B's rows 2 KiB apart
// (N = 507), goes over k outermost, in windows of 8 with a tail (K = 133)
// and without (K = 128). Where a group's spilled sums for a panel take more
// than 32 KiB (AVX-512 panels of four vectors, over 128 rows), every other
// slice visits the blocks from last to first, and a slice's last block packs
// the next one: an odd and an even number of slices, the last one shorter,
// with rows left over in a group of many blocks (M = 149, 140, 301) and a
// group of only such rows (M = 155: 150 and 5), panels partial or whole,
// and a group of 128 rows on the other side of the line.
TEST_P(KernelMatchesReferenceTest, LargerShapesMatchReference) {
  struct Shape {
    int M, N, K;
    int pad = 3;  // elements after each row of A
  };
  const Shape shapes[] = {{67, 131, 53},  {130, 97, 200}, {230, 40, 130}, {9, 300, 65},
                          {224, 64, 128}, {225, 65, 129}, {1, 517, 257},  {300, 1, 70},
                          {33, 45, 300},  {250, 33, 129}, {168, 128, 64}, {169, 129, 65},
                          {222, 16, 128}, {223, 17, 129}, {20, 112, 70},  {40, 1, 509},
                          {226, 12, 1037}, {37, 7, 513},  {64, 1, 47},   {64, 1, 50},
                          {47, 1, 67},    {61, 1, 131},   {64, 1, 40, 472}, {33, 1, 20, 1004},
                          {48, 1, 32, 480}, {1, 507, 133},  {4, 507, 128}, {230, 23, 1029},
                          {13, 8, 1030},  {150, 64, 80},  {151, 65, 81},  {301, 130, 257},
                          {7, 70, 256},   {13, 8, 2049},  {227, 88, 131}, {229, 81, 130},
                          {149, 17, 170}, {155, 70, 250}, {301, 64, 333}, {149, 127, 170},
                          {140, 120, 256}, {128, 64, 170}};
  std::mt19937 rng(77);
  for (const Shape &s : shapes) {
    for (const bool negative : {false, true}) {
      const std::ptrdiff_t sign = negative ? -1 : 1;
      Problem p(s.M, s.N, s.K, sign * (s.K + s.pad), sign * (s.N + 5), sign * (s.N + 1));
      FloatSource values(rng(), 0.001);
      p.fill(values);
      p.alpha = 0.75f;
      p.beta = -1.5f;
      ASSERT_TRUE(matches_reference(kernel(), p));
    }
  }
}

// Rows of A a multiple of 2 KiB apart (512, 1024 and 2048 floats), or
// within 3 floats of 4 KiB (1021, 1025, 1027: rows inside lines), either
// sign, where the AVX-512 row lanes stagger rows in k: at 4 KiB multiples,
// passes of one block take its two halves of rows a block of k apart (from
// K = 32; N = 3 to 13 with K = 32 and 47 cross that, N = 2 and 4 at 2 KiB
// go without), and one column with B's elements contiguous runs its classes
// of rows apart over every whole block of 16 rows. For that: one block and
// several, with rows left over (M = 17, 33, 95) or not; K short of two
// steps of 16 (16, 17: passes instead), of two and four steps (32, 70: the
// classes a step apart, two blocks at a time for the kernel where A
// streams), short of the classes' full distance (191, 207: as far apart as
// a block's k allows), at it (208, 592 for two blocks) and well past it,
// with k tails of 1 to 15 and none (where C's column, if contiguous, is
// finished a class's lanes at a time); and B's column strided (ldb = 3),
// which goes by passes instead.
TEST_P(KernelMatchesReferenceTest, RowsSharingCacheSetsMatchReference) {
  struct Shape {
    int M, N, K;
    std::ptrdiff_t lda, ldb;
  };
  const Shape shapes[] = {{16, 1, 16, 512, 1},    {17, 1, 17, 512, 1},    {64, 1, 191, 512, 1},
                          {32, 1, 207, 512, 1},   {95, 1, 208, 1024, 1},  {33, 1, 463, 512, 1},
                          {97, 1, 1000, 1024, 1}, {48, 1, 1031, 2048, 1}, {40, 1, 509, 1024, 3},
                          {16, 2, 32, 512, 2},    {40, 3, 47, 1024, 3},   {17, 4, 509, 512, 4},
                          {33, 12, 47, 1024, 12}, {20, 13, 32, 2048, 13}, {33, 1, 1000, 1025, 1},
                          {20, 1, 209, 1021, 1},   {32, 1, 470, 1027, 1},  {32, 1, 1024, 1024, 1},
                          {16, 1, 208, 2048, 1},   {48, 1, 592, 1024, 1},  {33, 1, 32, 1024, 1},
                          {48, 1, 70, 2048, 1}};
  std::mt19937 rng(20);
  for (const Shape &s : shapes) {
    for (const std::ptrdiff_t sign : {1, -1}) {
      // One column's C contiguous with A's rows ascending, strided with
      // them descending.
      const std::ptrdiff_t ldc = s.N == 1 && sign > 0 ? 1 : s.N + 2;
      Problem p(s.M, s.N, s.K, sign * s.lda, s.ldb, ldc);
      FloatSource values(rng(), 0.01);
      p.fill(values);
      p.alpha = -0.5f;
      p.beta = 1.25f;
      ASSERT_TRUE(matches_reference(kernel(), p));
    }
  }
}

// Rows a multiple of 4 KiB apart that start inside a cache line, at every
// offset a float can have: the AVX-512 row lanes then take the values of k
// up to the line boundary first, and the rest from there when at least two
// blocks of k remain (K = head + 31 goes without, head + 32 with; head is
// 16 minus the offset, 0 on a boundary), in passes of 3 to 11 columns. N = 1
// with over 16 rows leaves its last rows to passes; N = 2 and 12 go without,
// 3, 4 and 11 with, and 20 in a pass without and one with.
TEST_P(KernelMatchesReferenceTest, RowsStartingInsideCacheLinesMatchReference) {
  std::mt19937 rng(2020);
  const int ns[] = {1, 2, 3, 4, 11, 12, 20};
  int next_n = 0;
  for (int offset = 0; offset < 16; ++offset) {
    const int head = (16 - offset) % 16;
    for (const int K : {head + 31, head + 32, 301})
      for (const std::ptrdiff_t lda : {1024, -1024}) {
        const int N = ns[next_n++ % (sizeof ns / sizeof ns[0])];
        Problem p(N == 1 ? 18 : 17, N, K, lda, N, N + 1, offset);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p.A.data()) % 64, offset * sizeof(float));
        FloatSource values(rng(), 0.01);
        p.fill(values);
        p.alpha = 0.75f;
        p.beta = -1.5f;
        ASSERT_TRUE(matches_reference(kernel(), p)) << "A at " << offset << " floats into a line";
      }
  }
}

// One column where every row of A starts on a cache line, rows a whole
// number of lines apart but not a multiple of 2 KiB: the AVX-512 row lanes
// then form whole-line products and transpose them. A block and a pass of
// two, with rows left to a short block (M = 17, 33, 47, 65); K of one step
// and with tails of 1 to 15 values of k; B's column contiguous and strided
// (ldb = 3, gathered a step at a time); C's column contiguous (ldc = 1,
// whole blocks of it moved as vectors) and strided; either sign of lda; in
// every floating-point mode, with special and subnormal values. A starting inside
// a line goes the other way and is here as its counterpart.
TEST_P(KernelMatchesReferenceTest, OneColumnOverRowsOnCacheLinesMatchesReference) {
  struct Shape {
    int M, K;
    std::ptrdiff_t lda, ldb;
  };
  const Shape shapes[] = {{16, 16, 16, 1},  {17, 31, 32, 1},    {32, 47, 48, 1}, {33, 300, 304, 1},
                          {47, 64, 528, 1}, {65, 1037, 1040, 1}, {40, 70, 80, 3}};
  std::mt19937 rng(1040);
  for (const FpMode &mode : all_fp_modes())
    for (const Regime &regime : kRegimes)
      for (const Shape &s : shapes)
        for (const int offset : {0, 4}) {
          const std::ptrdiff_t sign = (rng() & 1) ? 1 : -1;
          Problem p(s.M, 1, s.K, sign * s.lda, s.ldb, offset == 0 ? 1 : 2, offset);
          FloatSource values(rng(), regime.special_rate);
          p.fill(values, regime.scale);
          p.alpha = -0.5f;
          p.beta = 1.25f;
          const ScopedFpMode scoped(mode);
          ASSERT_TRUE(matches_reference(kernel(), p)) << mode.name() << ", " << regime.name;
        }
}

// Every M across the row-lane kernels' blocks (4, 8 and 16 rows, groups of
// two) with every N across their passes (up to 8 or 12 columns, two blocks
// at a time below 4), K cycling through the edges of a transpose (4, 8 and
// 16 values of k); leading dimensions of both signs. Rows past M inside a
// vector repeat the last row, and k past K is never read or summed.
TEST_P(KernelMatchesReferenceTest, ShapesAroundTheRowBlocksMatchReference) {
  const int ms[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 47, 65};
  const int ns[] = {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 17, 24, 25};
  const int ks[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33};
  std::mt19937 rng(123);
  int next_k = 0;
  for (const int M : ms)
    for (const int N : ns)
      for (const std::ptrdiff_t sign : {1, -1}) {
        const int K = ks[next_k++ % (sizeof ks / sizeof ks[0])];
        Problem p(M, N, K, sign * (K + 1), sign * (N + 2), -sign * (N + 3));
        FloatSource values(rng(), 0.01);
        p.fill(values);
        p.alpha = -0.5f;
        p.beta = 1.25f;
        ASSERT_TRUE(matches_reference(kernel(), p));
      }
}

// Every rounding mode with and without flush-to-zero and denormals-are-zero.
TEST_P(KernelMatchesReferenceTest, EveryFloatingPointModeMatchesReference) {
  std::mt19937 rng(4242);
  for (const FpMode &mode : all_fp_modes()) {
    for (const Regime &regime : kRegimes) {
      for (int i = 0; i < 12; ++i) {
        // The last one long enough in k to spill and reload sums.
        const bool last = i == 11;
        const Problem p = random_problem(rng, regime, last ? 90 : 24, last ? 300 : 24);
        ScopedFpMode scoped(mode);
        ASSERT_TRUE(matches_reference(kernel(), p)) << mode.name() << ", " << regime.name;
      }
    }
  }
}

// Special values where few terms keep them visible: K of 0 to 3 with a third
// of all values special, scalars included.
TEST_P(KernelMatchesReferenceTest, SpecialValuesInShortSumsMatchReference) {
  std::mt19937 rng(99);
  const Regime dense_specials{"dense_specials", 0.3, 1.0f};
  for (int i = 0; i < 200; ++i) {
    Problem p = random_problem(rng, dense_specials, 40, 3);
    FloatSource values(rng(), 0.3);
    p.alpha = values.next();
    p.beta = values.next();
    ASSERT_TRUE(matches_reference(kernel(), p));
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelMatchesReferenceTest, testing::ValuesIn(all_kernels()), kernel_name);

}  // namespace
}  // namespace zelk_test
