// SPDX-License-Identifier: MIT
// exactness_check <path of a libzelk_test_cblas.so>
//
// Opens a library built with some set of flags and checks that it still
// gives the plain loop's bits: hand-made cases that reassociation, fused
// multiply-adds, x87 precision, lost signed zeros or ignored infinities each
// get wrong, and random products and dot products against the reference
// loops of tests/support, which this program's own build compiles with
// exact arithmetic; and, with K = 0, the exception flags (MXCSR's denormal
// flag among them) against the reference's. Exits 0 when every case matches.
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "float_values.h"
#include "fp_flags.h"
#include "reference_blas.h"
#include "strided_matrix.h"

namespace {

using namespace zelk_test;

using SdotFn = float(int, const float *, int, const float *, int);
using SgemmFn = void(int, int, int, int, int, int, float, const float *, int, const float *, int,
                     float, float *, int);
constexpr int kRowMajor = 101, kNoTrans = 111;

SdotFn *sdot;
SgemmFn *sgemm;
int failures = 0;

void expect(bool ok, const std::string &what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++failures;
  }
}

void expect_bits(float got, float want, const std::string &what) {
  expect(same_result(got, want), what + ": got " + describe(got) + ", want " + describe(want));
}

// The sums a reordered, widened or fused computation gets wrong, and the
// special values that fast math assumes away.
void sdot_cases() {
  // 1e8 + 1 rounds back to 1e8: only the sequential sum gives 1 (pairwise
  // sums give 0, and a wider accumulator gives 4).
  const float big[] = {1e8f, 1, -1e8f, 1, 1e8f, 1, -1e8f, 1};
  const float ones[] = {1, 1, 1, 1, 1, 1, 1, 1};
  expect_bits(sdot(8, big, 1, ones, 1), 1.0f, "sdot of {1e8, 1, -1e8, 1, ...}");
  expect_bits(sdot(8, big, 1, ones, 0), 1.0f, "sdot of {1e8, 1, -1e8, 1, ...}, incY 0");
  // The sum starts at +0.0: +0.0 + -0.0 is +0.0, unless signed zeros are ignored.
  const float negative_zero[] = {-0.0f}, one[] = {1};
  expect_bits(sdot(1, negative_zero, 1, one, 1), 0.0f, "sdot of {-0.0}");
  // inf * 0 is NaN, inf - inf is NaN: not for finite-only math.
  const float inf = from_bits(0x7f800000u);
  const float x[] = {inf, 1}, y[] = {0, 1}, z[] = {inf, -inf};
  expect(sdot(2, x, 1, y, 1) != sdot(2, x, 1, y, 1), "sdot of {inf, 1}.{0, 1} is NaN");
  expect(sdot(2, z, 1, ones, 1) != sdot(2, z, 1, ones, 1), "sdot of {inf, -inf}.{1, 1} is NaN");

  FloatSource values(7, 0.02);
  for (int inc : {1, 3, -2}) {
    const int n = 1001;
    std::vector<float> a(n * 3), b(n * 3);
    for (float &e : a) e = values.next();
    for (float &e : b) e = values.next();
    const float *xa = inc < 0 ? a.data() + (n - 1) * -inc : a.data();
    expect_bits(sdot(n, xa, inc, b.data(), 1), reference_sdot(n, xa, inc, b.data(), 1),
                "random sdot, incX " + std::to_string(inc));
  }
}

// C := beta*(A*B) + alpha*C against the reference, C's whole storage.
void expect_sgemm(int m, int n, int k, float alpha, const StridedMatrix &a, const StridedMatrix &b,
                  float beta, const StridedMatrix &c, const std::string &what) {
  StridedMatrix got = c, want = c;
  sgemm(kRowMajor, kNoTrans, kNoTrans, m, n, k, alpha, a.data(), int(a.ld()), b.data(), int(b.ld()),
        beta, got.data(), int(got.ld()));
  reference_sgemm(m, n, k, alpha, a.data(), a.ld(), b.data(), b.ld(), beta, want.data(), want.ld());
  for (std::size_t i = 0; i < got.storage().size(); ++i)
    if (!same_result(got.storage()[i], want.storage()[i])) {
      expect_bits(got.storage()[i], want.storage()[i], what + ", C storage[" + std::to_string(i) + "]");
      return;
    }
}

void sgemm_cases() {
  // Every row of A is {1e8, 1, -1e8, 1, ...} and B is all ones: each group
  // of four brings the sequential sum back to 1, so every sum is 1 and C
  // becomes 1 + 0.25. Reordered sums give 0 or more. The shape reaches
  // every part of the widest kernel: full and partial panels and blocks,
  // several slices of k and groups of rows.
  {
    const int m = 200, n = 83, k = 296;
    StridedMatrix a(m, k, k + 3), b(k, n, n), c(m, n, n + 5);
    for (int i = 0; i < m; ++i)
      for (int p = 0; p < k; ++p) a.at(i, p) = p % 2 ? 1.0f : p % 4 ? -1e8f : 1e8f;
    b.for_each_element([](float &x) { x = 1.0f; });
    c.for_each_element([](float &x) { x = 0.25f; });
    StridedMatrix got = c;
    sgemm(kRowMajor, kNoTrans, kNoTrans, m, n, k, 1.0f, a.data(), int(a.ld()), b.data(), n, 1.0f,
          got.data(), int(got.ld()));
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) {
        if (same_result(got.at(i, j), 1.25f)) continue;
        expect_bits(got.at(i, j), 1.25f, "sgemm sum order, C(" + std::to_string(i) + "," +
                                             std::to_string(j) + ")");
        i = m;
        break;
      }
  }
  // 1 * -(1 + 2^-11) + (1 + 2^-12)^2: the square rounds to 1 + 2^-11 and
  // the sum is 0; a fused multiply-add keeps the square exact and leaves
  // 2^-24. One row (the unpacked path) and seven (packed, a block and a
  // remainder).
  const float e = from_bits(0x3f800800u);   // 1 + 2^-12
  const float e2 = from_bits(0x3f801000u);  // 1 + 2^-11
  for (int rows : {1, 7}) {
    StridedMatrix a(rows, 2, 2), b(2, 64, 64), c(rows, 64, 64);
    for (int i = 0; i < rows; ++i) {
      a.at(i, 0) = 1.0f;
      a.at(i, 1) = e;
    }
    for (int j = 0; j < 64; ++j) {
      b.at(0, j) = -e2;
      b.at(1, j) = e;
    }
    sgemm(kRowMajor, kNoTrans, kNoTrans, rows, 64, 2, 0.0f, a.data(), 2, b.data(), 64, 1.0f,
          c.data(), 64);
    bool all_zero = true;
    c.for_each_element([&](float &x) { all_zero = all_zero && same_result(x, 0.0f); });
    expect(all_zero, "no fused multiply-add, " + std::to_string(rows) + " rows: every element +0.0");
  }

  FloatSource values(11, 0.03);
  struct Shape {
    int m, n, k;
  };
  for (const Shape s : {Shape{1, 1, 1}, Shape{5, 9, 3}, Shape{37, 70, 150}, Shape{190, 130, 260}}) {
    StridedMatrix ra(s.m, s.k, s.k + 1), rb(s.k, s.n, s.n + 2), rc(s.m, s.n, s.n);
    for (StridedMatrix *x : {&ra, &rb, &rc}) x->for_each_element([&](float &v) { v = values.next(); });
    const float alpha = values.next(), beta = values.next();
    expect_sgemm(s.m, s.n, s.k, alpha, ra, rb, beta, rc,
                 "random sgemm " + std::to_string(s.m) + "x" + std::to_string(s.n) + "x" +
                     std::to_string(s.k));
  }

  // C sharing A's storage: computed element by element by the plain loop.
  const int o = 6;
  StridedMatrix shared(o, o, o), ob(o, o, o);
  shared.for_each_element([&](float &v) { v = values.next(); });
  ob.for_each_element([&](float &v) { v = values.next(); });
  StridedMatrix got = shared, want = shared;
  sgemm(kRowMajor, kNoTrans, kNoTrans, o, o, o, 0.5f, got.data(), o, ob.data(), o, 1.5f, got.data(), o);
  reference_sgemm(o, o, o, 0.5f, want.data(), o, ob.data(), o, 1.5f, want.data(), o);
  for (int i = 0; i < o * o; ++i)
    expect_bits(got.storage()[i], want.storage()[i], "sgemm with C on A, element " + std::to_string(i));
}

// With K = 0 every sum is +0.0 and C becomes beta*0 + alpha*c, which raises
// no flag here. A build that computes lanes beyond the real ones (clang
// vectorising the finish over the scalars' neighbours in memory, padding and
// pointer halves) raises the denormal flag or worse, for some widths only.
void sgemm_k0_flags() {
  const int m = 2;
  for (int n = 1; n <= 70; ++n) {
    std::vector<float> got(m * n, 2.0f), want = got;
    const unsigned got_flags = flags_raised_by([&] {
      sgemm(kRowMajor, kNoTrans, kNoTrans, m, n, 0, 2.0f, nullptr, 1, nullptr, n, 3.0f, got.data(), n);
    });
    const unsigned want_flags = flags_raised_by([&] {
      reference_sgemm(m, n, 0, 2.0f, nullptr, 1, nullptr, n, 3.0f, want.data(), n);
    });
    const std::string what = "sgemm with K = 0, N = " + std::to_string(n);
    expect(got_flags == want_flags, what + ": raises " + describe_flags(got_flags) +
                                        ", the plain loop " + describe_flags(want_flags));
    for (int i = 0; i < m * n; ++i)
      if (!same_result(got[i], want[i])) {
        expect_bits(got[i], want[i], what + ", element " + std::to_string(i));
        break;
      }
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <libzelk_test_cblas.so>\n", argv[0]);
    return 2;
  }
  void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return 2;
  }
  sdot = reinterpret_cast<SdotFn *>(dlsym(library, "zelk_test_cblas_sdot"));
  sgemm = reinterpret_cast<SgemmFn *>(dlsym(library, "zelk_test_cblas_sgemm"));
  if (!sdot || !sgemm) {
    std::fprintf(stderr, "dlsym: %s\n", dlerror());
    return 2;
  }
  sdot_cases();
  sgemm_cases();
  sgemm_k0_flags();
  if (failures == 0) std::printf("%s gives the plain loop's bits\n", argv[1]);
  return failures == 0 ? 0 : 1;
}
