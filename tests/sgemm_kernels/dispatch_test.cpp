// SPDX-License-Identifier: MIT
// Which kernel runs: selection by CPU features, the CPUID check itself, and
// the routing of overlapping storage to the plain loop, whose element by
// element order alone gives the specified memory states.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cpu_features.h"
#include "float_values.h"
#include "kernels.h"
#include "reference_blas.h"
#include "sgemm_dispatch.h"
#include "zelk_test_cblas.h"

namespace zelk_test {
namespace {

using zelk::kAvx;
using zelk::kAvx512;

const KernelInfo &info_of(zelk::SgemmKernel kernel) {
  for (const KernelInfo &k : all_kernels())
    if (k.kernel == kernel) return k;
  ADD_FAILURE() << "not a known kernel";
  return all_kernels().front();
}

// A square shape, where lanes across columns serve every mask best.
TEST(SelectKernel, EveryMaskGetsTheWidestKernelItAllows) {
  struct Case {
    unsigned mask;
    const char *kernel;
  };
  const Case cases[] = {{0, "sse2_column"},
                        {kAvx, "avx_column"},
                        {kAvx | zelk::kSplitsWideVectors, "avx_xmm_column"},
                        {kAvx512, "avx512_column"},
                        {kAvx | kAvx512, "avx512_column"},
                        {1u << 7, "sse2_column"},  // bits the kernels do not know are ignored
                        {~0u, "avx512_column"}};
  for (const Case &c : cases) {
    const KernelInfo &chosen = info_of(zelk::select_kernel(c.mask, 64, 64, 64));
    EXPECT_EQ((chosen.needs & c.mask), chosen.needs) << "mask " << c.mask;
    EXPECT_STREQ(chosen.name, c.kernel) << "mask " << c.mask;
  }
}

// Narrow C goes to lanes across rows, as far as they fill more lanes than
// lanes across columns would: the edges of the measured crossovers for each
// instruction set, in N and in M, with sums long enough (K = 1024) that no
// product is tiny.
TEST(SelectKernel, NarrowProductsGetRowLanesWhereTheyFillMoreLanes) {
  constexpr unsigned kSplit = kAvx | zelk::kSplitsWideVectors;
  struct Case {
    unsigned mask;
    int M, N;
    const char *kernel;
  };
  const Case cases[] = {
      {kAvx512, 1024, 1, "avx512_row"},       {kAvx512, 1024, 15, "avx512_row"},
      {kAvx512, 1024, 16, "avx512_column"},   {kAvx512, 1024, 17, "avx512_row"},
      {kAvx512, 1024, 24, "avx512_row"},      {kAvx512, 1024, 25, "avx512_column"},
      {kAvx512, 8, 12, "avx512_row"},         {kAvx512, 7, 12, "avx512_column"},
      {kAvx512, 5, 4, "avx512_row"},          {kAvx512, 4, 4, "avx512_column"},
      {kAvx512, 1, 1, "plain_loop"},       {kAvx512 | kAvx, 300, 2, "avx512_row"},
      {kAvx, 1024, 7, "avx_row"},             {kAvx, 1024, 8, "avx_column"},
      {kAvx, 1024, 9, "avx_row"},             {kAvx, 1024, 12, "avx_row"},
      {kAvx, 1024, 13, "avx_column"},         {kAvx, 4, 12, "avx_row"},
      {kAvx, 3, 12, "avx_column"},            {kAvx, 3, 2, "avx_row"},
      {kAvx, 1, 1, "plain_loop"},             {kSplit, 1024, 1, "avx_xmm_row"},
      {kSplit, 2, 1, "avx_xmm_row"},          {kSplit, 1024, 2, "avx_xmm_row"},
      {kSplit, 1024, 3, "avx_xmm_column"},    {kSplit, 1024, 4, "avx_xmm_column"},
      {kSplit, 1024, 5, "avx_xmm_row"},       {kSplit, 1024, 6, "avx_xmm_row"},
      {kSplit, 1024, 7, "avx_xmm_column"},    {kSplit, 1024, 8, "avx_xmm_column"},
      {kSplit, 1024, 12, "avx_xmm_column"},   {kSplit, 1024, 13, "avx_xmm_column"},
      {kSplit, 1024, 1024, "avx_xmm_column"}, {kSplit, 2, 6, "avx_xmm_row"},
      {kSplit, 1, 6, "avx_xmm_column"},       {kSplit, 1, 1, "plain_loop"},
      {0, 1024, 3, "sse2_row"},               {0, 1024, 4, "sse2_column"},
      {0, 2, 3, "sse2_row"},                  {0, 1, 3, "sse2_column"},
      {0, 1, 1, "plain_loop"},
  };
  for (const Case &c : cases) {
    const KernelInfo &chosen = info_of(zelk::select_kernel(c.mask, c.M, c.N, 1024));
    EXPECT_EQ((chosen.needs & c.mask), chosen.needs) << "mask " << c.mask;
    EXPECT_STREQ(chosen.name, c.kernel) << "mask " << c.mask << ", " << c.M << "x" << c.N;
  }
}

// Tiny products (at most 2^12 multiply-adds, K at most 16) go where their
// set-up costs least: a single element of C and products of up to 32
// multiply-adds to the plain loop, and with AVX, C of up to 12 columns to the
// 8-float kernels (4-float column lanes for up to 4 columns and fewer than 8
// rows). One step past each edge keeps the usual choice.
TEST(SelectKernel, TinyProductsGoWhereSetUpCostsLeast) {
  constexpr unsigned kV4 = kAvx | kAvx512;  // as a CPU with AVX-512 reports it
  struct Case {
    unsigned mask;
    int M, N, K;
    const char *kernel;
  };
  const Case cases[] = {
      {kV4, 1, 1, 1, "plain_loop"},          {0, 1, 1, 100000, "plain_loop"},
      {kV4, 2, 2, 8, "plain_loop"},          {kV4, 2, 2, 9, "avx_xmm_column"},
      {0, 2, 4, 4, "plain_loop"},            {0, 2, 4, 5, "sse2_column"},
      {kV4, 4, 4, 4, "avx_xmm_column"},      {kV4, 7, 4, 16, "avx_xmm_column"},
      {kV4, 8, 4, 8, "avx_row"},             {kV4, 16, 1, 16, "avx_row"},
      {kV4, 8, 5, 8, "avx_column"},          {kV4, 8, 8, 8, "avx_column"},
      {kV4, 16, 12, 16, "avx_column"},       {kV4, 8, 13, 8, "avx512_row"},
      {kV4, 16, 16, 16, "avx512_column"},    {kV4, 2, 1, 17, "avx512_row"},
      {kV4, 16, 8, 17, "avx512_row"},        {kV4, 4, 4, 17, "avx512_column"},
      {kAvx, 8, 8, 8, "avx_column"},         {kAvx, 4, 4, 4, "avx_xmm_column"},
      {kAvx | zelk::kSplitsWideVectors, 8, 8, 8, "avx_column"},
      {0, 8, 8, 8, "sse2_column"},           {0, 16, 2, 16, "sse2_row"},
  };
  for (const Case &c : cases) {
    const KernelInfo &chosen = info_of(zelk::select_kernel(c.mask, c.M, c.N, c.K));
    EXPECT_EQ((chosen.needs & c.mask), chosen.needs) << "mask " << c.mask;
    EXPECT_STREQ(chosen.name, c.kernel)
        << "mask " << c.mask << ", " << c.M << "x" << c.N << "x" << c.K;
  }
}

// Leaf 1's ECX bits and XCR0 as CPUs and operating systems report them. The
// check must never claim a register file the OS does not save (a kernel
// using it would see its upper halves clobbered by a context switch) nor one
// the CPU does not have.
TEST(FeaturesFrom, NeedTheInstructionsAndTheSavedState) {
  constexpr unsigned kOsxsave = 1u << 27, kAvxBit = 1u << 28;
  constexpr unsigned kSse3Fma = 0x1001;  // other leaf-1 bits: no influence
  // Leaf 1's EAX: a Skylake server (family 6, model 55h), this guest's
  // EPYC (family 17h, model 1).
  constexpr unsigned kIntel = 0x00050654, kZen = 0x00800f12;
  constexpr unsigned kSplits = zelk::kSplitsWideVectors;
  struct Case {
    const char *cpu;
    unsigned eax;
    unsigned ecx;
    unsigned long long xcr0;
    unsigned features;
  };
  const Case cases[] = {
      {"no XSAVE (Nehalem)", kIntel, kSse3Fma, 0, 0},
      {"AVX, OS without XSAVE", kIntel, kAvxBit | kSse3Fma, 0, 0},
      // XCR0 is unreadable then: a value passed anyway must not count.
      {"AVX, OS without XSAVE, stray XCR0", kIntel, kAvxBit, 0xe7, 0},
      {"OSXSAVE, no AVX", kIntel, kOsxsave | kSse3Fma, 0x3, 0},
      {"OSXSAVE, no AVX, stray ymm bits", kIntel, kOsxsave, 0x7, 0},
      {"AVX, OS saves xmm only", kIntel, kOsxsave | kAvxBit, 0x3, 0},
      {"AVX, OS saves upper ymm but not xmm", kIntel, kOsxsave | kAvxBit, 0x5, 0},
      {"AVX (SandyBridge, Haswell)", kIntel, kOsxsave | kAvxBit | kSse3Fma, 0x7, kAvx},
      {"AVX, MPX and PKRU state", kIntel, kOsxsave | kAvxBit, 0x21f, kAvx},
      {"AVX-512 state not enabled", kIntel, kOsxsave | kAvxBit, 0x207, kAvx},
      {"AVX-512 (this KVM guest)", kIntel, kOsxsave | kAvxBit | kSse3Fma, 0x2e7, kAvx | kAvx512},
      {"AVX-512, nothing else", kIntel, kOsxsave | kAvxBit, 0xe7, kAvx | kAvx512},
      {"zmm state, opmask missing", kIntel, kOsxsave | kAvxBit, 0xc7, kAvx},
      {"opmask only", kIntel, kOsxsave | kAvxBit, 0x27, kAvx},
      {"upper zmm0-15 only", kIntel, kOsxsave | kAvxBit, 0x47, kAvx},
      {"zmm16-31 only", kIntel, kOsxsave | kAvxBit, 0x87, kAvx},
      {"zmm state without ymm state", kIntel, kOsxsave | kAvxBit, 0xe3, 0},
      {"zmm state without AVX", kIntel, kOsxsave, 0xe7, 0},
      {"high XCR0 bits (AMX tiles)", kIntel, kOsxsave | kAvxBit, 0x60000002e7ull, kAvx | kAvx512},
      // Family and model decide whether 256-bit operations are split.
      {"Zen (this EPYC guest)", kZen, kOsxsave | kAvxBit, 0x7, kAvx | kSplits},
      {"Zen+", 0x00800f82, kOsxsave | kAvxBit, 0x7, kAvx | kSplits},
      {"Zen, OS without ymm state", kZen, kOsxsave | kAvxBit, 0x3, 0},
      {"Zen 2", 0x00830f10, kOsxsave | kAvxBit, 0x7, kAvx},
      {"Zen 4", 0x00a10f11, kOsxsave | kAvxBit, 0xe7, kAvx | kAvx512},
      {"Intel, family 6 model 17h", 0x00010676, kOsxsave | kAvxBit, 0x7, kAvx},
  };
  for (const Case &c : cases)
    EXPECT_EQ(zelk::features_from(c.eax, c.ecx, c.xcr0), c.features) << c.cpu;
}

// libgcc's own check (leaf 7 for AVX-512F, and XGETBV) must agree with ours.
TEST(CpuFeatures, AgreeWithTheCompilersCheck) {
  const unsigned features = zelk::cpu_features();
  EXPECT_EQ((features & kAvx) != 0, __builtin_cpu_supports("avx") != 0);
  EXPECT_EQ((features & kAvx512) != 0, __builtin_cpu_supports("avx512f") != 0);
  // libgcc names Zen and Zen+ znver1 (AMD family 17h below model 30h).
  EXPECT_EQ((features & zelk::kSplitsWideVectors) != 0,
            (features & kAvx) != 0 && __builtin_cpu_is("znver1") != 0);
  EXPECT_EQ(features & ~(kAvx | kAvx512 | zelk::kSplitsWideVectors), 0u);
}

// Three matrices placed in one shared buffer at chosen element offsets.
struct Layout {
  const char *name;
  int M, N, K;
  std::ptrdiff_t a, lda, b, ldb, c, ldc;  // offsets of element (0,0) and leading dimensions
};

std::ptrdiff_t extent(int rows, int cols, std::ptrdiff_t at, std::ptrdiff_t ld) {
  return at + (rows > 0 ? (rows - 1) * (ld > 0 ? ld : 0) : 0) + cols;
}

std::vector<float> buffer_for(const Layout &l) {
  std::ptrdiff_t size = 1;
  for (const std::ptrdiff_t e : {extent(l.M, l.K, l.a, l.lda), extent(l.K, l.N, l.b, l.ldb),
                                 extent(l.M, l.N, l.c, l.ldc)})
    size = e > size ? e : size;
  return std::vector<float>(static_cast<std::size_t>(size) + 1);
}

zelk::SgemmArgs args_in(float *buffer, const Layout &l) {
  return {l.M, l.N, l.K, 0.5f, buffer + l.a, l.lda, buffer + l.b, l.ldb, 1.5f, buffer + l.c, l.ldc};
}

constexpr int kBig = 48;  // 48^3 products: past the size below which CPUID is not read
constexpr std::ptrdiff_t kSq = kBig * kBig;

// Storage of C shared with A or B, or rows of C sharing elements. Work is
// large enough that without the overlap rule a vector kernel would run.
const Layout kOverlapping[] = {
    {"c_is_a", kBig, kBig, kBig, 0, kBig, kSq, kBig, 0, kBig},
    {"c_inside_b", kBig, kBig, kBig, 0, kBig, kSq, kBig + 8, kSq + 100, kBig + 8},
    {"c_ends_in_a", kBig, kBig, kBig, 2 * kSq, kBig, 3 * kSq, kBig, kSq + 10, kBig},
    {"c_descends_into_b", kBig, kBig, kBig, 0, kBig, kSq, kBig, 2 * kSq + 5, -kBig},
    {"c_rows_share_elements", kBig, kBig, kBig, 0, kBig, kSq, kBig, 3 * kSq, kBig / 2},
    {"c_rows_descend_sharing", kBig, kBig, kBig, 0, kBig, kSq, kBig, 3 * kSq, -(kBig - 1)},
    {"c_rows_all_alike", kBig, kBig, kBig, 0, kBig, kSq, kBig, 3 * kSq, 0},
};

// No element of C is also an element of A, B or another row of C.
const Layout kSeparate[] = {
    {"disjoint", kBig, kBig, kBig, 0, kBig, kSq, kBig, 2 * kSq, kBig},
    {"c_right_after_a", kBig, kBig, kBig, kSq, kBig, 0, kBig, 2 * kSq, kBig},
    {"c_right_before_b", kBig, kBig, kBig, 0, kBig, 2 * kSq, kBig, kSq, kBig},
    {"a_overlaps_b", kBig, kBig, kBig, 0, kBig, 10, kBig, 2 * kSq, kBig},
    {"descending_rows", kBig, kBig, kBig, kSq - kBig, -kBig, 2 * kSq - kBig, -kBig, 3 * kSq - kBig, -kBig},
    {"one_row_of_c_ldc_0", 1, kBig * kBig, kBig, 0, kBig, kBig, kBig * kBig, kBig * kBig * kBig + kBig, 0},
    // One column counts half its multiply-adds: twice as deep.
    {"one_column_of_c", kSq, 1, 2 * kBig, 0, 2 * kBig, 2 * kSq * kBig, 1, 2 * kSq * kBig + 2 * kBig, 1},
};

TEST(ChooseKernel, OverlappingStorageGoesToThePlainLoop) {
  for (const Layout &l : kOverlapping) {
    std::vector<float> buffer = buffer_for(l);
    EXPECT_EQ(zelk::choose_kernel(args_in(buffer.data(), l)), &zelk::plain_loop) << l.name;
  }
}

// The features a call is served with: what the build knows and, where the
// call pays for the question, what the CPU reports.
unsigned features_for(const zelk::SgemmArgs &args) {
  const unsigned known = zelk::build_features();
  return zelk::worth_reading_cpuid(args, known) ? zelk::cpu_features() : known;
}

TEST(ChooseKernel, SeparateStorageGetsTheCpusKernel) {
  for (const Layout &l : kSeparate) {
    std::vector<float> buffer = buffer_for(l);
    const zelk::SgemmArgs args = args_in(buffer.data(), l);
    EXPECT_EQ(zelk::choose_kernel(args), zelk::select_kernel(features_for(args), l.M, l.N, l.K))
        << l.name;
  }
}

// What the build knows is what the CPU has: a build for a CPU level claims
// no more than the CPU reports, and one that knows AVX-512 never asks.
TEST(BuildFeatures, AreTheCpusOwn) {
  const unsigned known = zelk::build_features();
  EXPECT_EQ(known & zelk::cpu_features(), known);
  EXPECT_EQ(known & ~(kAvx | kAvx512), 0u) << "no -march level implies split vectors";
  if (known & kAvx512) {
    EXPECT_TRUE(known & kAvx);
    const zelk::SgemmArgs huge{1 << 20, 1 << 20, 1 << 20, 1, nullptr, 0, nullptr, 0, 1, nullptr, 0};
    EXPECT_FALSE(zelk::worth_reading_cpuid(huge, known));
  }
}

// With no terms, A and B are not read and may be null, large product or
// small: the plain loop, which forms no address in them, scales C.
TEST(ChooseKernel, EmptySumsGoToThePlainLoop) {
  std::vector<float> c(kBig * kBig);
  for (const int K : {0, -1, INT_MIN})
    for (const int M : {1, 16, kBig}) {
      const zelk::SgemmArgs args{M, kBig, K, 1, nullptr, kBig, nullptr, kBig, 1, c.data(), kBig};
      EXPECT_EQ(zelk::choose_kernel(args), &zelk::plain_loop) << M << "x" << kBig << "x" << K;
    }
}

// Around the thresholds: C's elements add no work (64x64x4 skips, as does
// 40^3 just below), one column counts half its multiply-adds (256x1x256
// skips, 512x1x256 with as many counted as 1x256x256 checks), and the other
// shapes at the threshold check. A build that knows AVX asks from 2^20 on
// (the split-vector question), one that knows AVX-512 never.
TEST(WorthReadingCpuid, CountsTheMultiplyAddsOneColumnHalf) {
  struct Case {
    unsigned known;
    int M, N, K;
    bool checks;
  };
  const Case cases[] = {{0, 64, 64, 4, false},       {0, 40, 40, 40, false},
                        {0, 256, 1, 256, false},     {0, 512, 1, 256, true},
                        {0, 1, 256, 256, true},      {0, 256, 2, 128, true},
                        {0, 48, 48, 48, true},       {0, 255, 1, 257, false},
                        {0, 128, 128, 4, true},      {kAvx, 48, 48, 48, false},
                        {kAvx, 101, 101, 101, false}, {kAvx, 128, 128, 64, true},
                        {kAvx, 2048, 1, 1024, true},  {kAvx, 2047, 1, 1024, false},
                        {kAvx | kAvx512, 4096, 4096, 4096, false}};
  for (const Case &c : cases) {
    const zelk::SgemmArgs args{c.M, c.N, c.K, 1, nullptr, 0, nullptr, 0, 1, nullptr, 0};
    EXPECT_EQ(zelk::worth_reading_cpuid(args, c.known), c.checks)
        << "known " << c.known << ", " << c.M << "x" << c.N << "x" << c.K;
  }
}

// Products too small to pay for the CPUID check run on what the build knows;
// the work is counted without overflow however large M, N and K are.
TEST(ChooseKernel, SmallProductsSkipTheCpuidCheck) {
  const Layout small[] = {{"4x4x4", 4, 4, 4, 0, 4, 16, 4, 32, 4},
                          {"one_element_long_sum", 1, 1, 5000, 0, 5000, 5000, 1, 10000, 1}};
  for (const Layout &l : small) {
    std::vector<float> buffer = buffer_for(l);
    const zelk::SgemmArgs args = args_in(buffer.data(), l);
    const unsigned known = zelk::build_features();
    EXPECT_FALSE(zelk::worth_reading_cpuid(args, known)) << l.name;
    EXPECT_EQ(zelk::choose_kernel(args), zelk::select_kernel(known, l.M, l.N, l.K)) << l.name;
  }
  // Only the sizes are read here, never the operands.
  const int kMax = 2147483647;
  const int huge[][3] = {{kMax, kMax, kMax}, {1, 65536, kMax}, {kMax, 1, kMax}, {1, 1, kMax}};
  for (const auto &mnk : huge) {
    const zelk::SgemmArgs args{mnk[0], mnk[1], mnk[2], 1, nullptr, 0, nullptr, 0, 1, nullptr, 0};
    EXPECT_TRUE(zelk::worth_reading_cpuid(args, 0)) << mnk[0] << "x" << mnk[1] << "x" << mnk[2];
  }
}

// A streams from memory from 16 MiB of rows on, whichever the stride's sign,
// and the largest strides an int allows do not overflow the span.
TEST(AStreamsFromMemory, FromSixteenMebibytesOfRows) {
  struct Case {
    int M;
    std::ptrdiff_t ld;
    bool streams;
  };
  const Case cases[] = {{4096, 1024, true},  {4095, 1024, false},     {1024, -4096, true},
                        {1023, -4096, false}, {1, 1 << 22, true},       {3, 1398101, false},
                        {3, 1398102, true},   {INT_MAX, INT_MIN, true}, {1, INT_MAX, true},
                        {1, 0, false}};
  for (const Case &c : cases)
    EXPECT_EQ(zelk::a_streams_from_memory(c.M, c.ld), c.streams)
        << c.M << " rows " << c.ld << " apart";
}

// Rows crowd the L1's sets at multiples of 2 KiB and within 3 floats of a
// multiple of 4 KiB, either sign, whatever the multiple; not from 4 floats
// off, nor near an odd multiple of 2 KiB.
TEST(RowsCrowdL1Sets, AtAndNearWholePages) {
  struct Case {
    std::ptrdiff_t ld;
    bool crowd;
  };
  const Case cases[] = {{512, true},    {1024, true},  {-2048, true},  {1021, true},
                        {1027, true},   {-1025, true}, {-1023, true},  {3, true},
                        {-3, true},     {1020, false}, {1028, false},  {-1028, false},
                        {513, false},   {1535, false}, {4, false},     {2047, true},
                        {INT_MAX, true}, {INT_MIN, true}, {0, true}};
  for (const Case &c : cases)
    EXPECT_EQ(zelk::rows_crowd_l1_sets(c.ld), c.crowd) << "rows " << c.ld << " floats apart";
}

// The overlap test may be conservative but never miss: whenever an element
// of C is also an element of A or B, or of another row of C, it must say so.
TEST(StorageOverlaps, NeverMissesASharedElement) {
  std::mt19937 rng(3);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
  for (int i = 0; i < 20000; ++i) {
    const int M = pick(1, 5), N = pick(1, 5), K = pick(0, 5);
    const std::ptrdiff_t lda = pick(-8, 8), ldb = pick(-8, 8), ldc = pick(-8, 8);
    // Element (0,0) of each matrix far enough from the buffer's start that
    // negative leading dimensions stay inside.
    const std::ptrdiff_t a = pick(40, 120), b = pick(40, 120), c = pick(40, 120);
    std::set<std::ptrdiff_t> read;
    for (int r = 0; r < M; ++r)
      for (int k = 0; k < K; ++k) read.insert(a + r * lda + k);
    for (int k = 0; k < K; ++k)
      for (int j = 0; j < N; ++j) read.insert(b + k * ldb + j);
    bool shared = false;
    std::set<std::ptrdiff_t> written;
    for (int r = 0; r < M; ++r)
      for (int j = 0; j < N; ++j) {
        const std::ptrdiff_t e = c + r * ldc + j;
        shared = shared || read.count(e) != 0 || !written.insert(e).second;
      }
    if (!shared) continue;
    std::vector<float> buffer(200);
    const zelk::SgemmArgs args{M, N, K, 1, buffer.data() + a, lda, buffer.data() + b, ldb, 1,
                               buffer.data() + c, ldc};
    ASSERT_TRUE(zelk::storage_overlaps(args))
        << "M=" << M << " N=" << N << " K=" << K << " A at " << a << " lda " << lda << ", B at "
        << b << " ldb " << ldb << ", C at " << c << " ldc " << ldc;
  }
}

// Through the library's entry point, overlapping storage ends in exactly the
// state the element-by-element order leaves: the reference loop run on a
// copy of the same storage.
TEST(OverlappingStorage, EndsInTheElementByElementState) {
  for (const Layout &l : kOverlapping) {
    std::vector<float> buffer = buffer_for(l);
    FloatSource values(17, 0.0);
    for (float &x : buffer) x = values.next();
    std::vector<float> expected = buffer;

    float *p = buffer.data(), *q = expected.data();
    zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, l.M, l.N, l.K, 0.5f, p + l.a,
                          static_cast<int>(l.lda), p + l.b, static_cast<int>(l.ldb), 1.5f, p + l.c,
                          static_cast<int>(l.ldc));
    reference_sgemm(l.M, l.N, l.K, 0.5f, q + l.a, l.lda, q + l.b, l.ldb, 1.5f, q + l.c, l.ldc);
    for (std::size_t i = 0; i < buffer.size(); ++i)
      ASSERT_TRUE(same_result(buffer[i], expected[i]))
          << l.name << ": element " << i << " is " << describe(buffer[i]) << ", want "
          << describe(expected[i]);
  }
}

}  // namespace
}  // namespace zelk_test
