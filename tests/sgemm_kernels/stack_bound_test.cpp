// SPDX-License-Identifier: MIT
// sgemm keeps to the stack it promises: at most kStackBound bytes below its
// caller's frame, on every kernel this CPU can run and through the public
// entry point. Each call runs on a thread whose stack is painted with a
// pattern first; the lowest byte that no longer holds the pattern shows how
// deep the call went. Two patterns, so that a byte the call happens to
// write with the pattern's value cannot hide it.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "float_values.h"
#include "kernels.h"
#include "reference_blas.h"
#include "strided_matrix.h"
#include "zelk_test_cblas.h"

namespace zelk_test {
namespace {

// The bound the README and column_lanes.h state.
constexpr std::size_t kStackBound = 60 * 1024;
// Room for the thread's own start-up and anything deeper than the bound.
constexpr std::size_t kStackBytes = 512 * 1024;

struct Product {
  zelk::SgemmKernel kernel;  // null: the public entry point
  int m, n, k;
  StridedMatrix *a, *b, *c;
  const char *top = nullptr;  // the frame from which the call is made
};

__attribute__((noinline)) void *multiply(void *arg) {
  Product &p = *static_cast<Product *>(arg);
  p.top = static_cast<const char *>(__builtin_frame_address(0));
  if (p.kernel)
    p.kernel({p.m, p.n, p.k, 0.5f, p.a->data(), p.a->ld(), p.b->data(), p.b->ld(), 1.5f,
              p.c->data(), p.c->ld()});
  else
    zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, p.m, p.n, p.k, 0.5f,
                          p.a->data(), int(p.a->ld()), p.b->data(), int(p.b->ld()), 1.5f,
                          p.c->data(), int(p.c->ld()));
  return nullptr;
}

// Runs the product on a painted stack; the bytes it used below p.top, or 0
// if the thread could not run.
std::size_t painted_run(Product &p, unsigned char paint) {
  std::vector<unsigned char> stack(kStackBytes + 4096);
  unsigned char *base = stack.data() + (4096 - reinterpret_cast<std::uintptr_t>(stack.data()) % 4096);
  std::memset(base, paint, kStackBytes);
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0) return 0;
  const bool ran = pthread_attr_setstack(&attr, base, kStackBytes) == 0 &&
                   pthread_create(&thread, &attr, multiply, &p) == 0 &&
                   pthread_join(thread, nullptr) == 0;
  pthread_attr_destroy(&attr);
  if (!ran) return 0;
  const unsigned char *lowest = base;
  while (*lowest == paint) ++lowest;
  return static_cast<std::size_t>(p.top - reinterpret_cast<const char *>(lowest));
}

// The deepest of the shapes that reach every path of the kernels: for lanes
// across columns, several row groups, a last group and a last panel of one
// row and one column past a whole number of blocks, several slices of k, and
// the single block of few rows whose rows of B are 2 KiB apart; for lanes
// across rows, a narrow product with tails in M and K, one whose rows after
// the last whole block go to the column lanes (AVX-512), and one column
// with rows of A 2 KiB apart (blocks staggered in k). Then every height of a
// group's last block against every width of the last panel, since each pair
// is a block of its own, with a frame of its own that the compiler sizes:
// 1 to 5 rows past whole blocks of 4 or 6, and 8 to 64 columns past a whole
// panel of 64 (every partial and full panel of the vector widths), over
// several slices. Each result is checked too, so that a call that skipped
// work cannot pass.
std::size_t deepest_use(zelk::SgemmKernel kernel) {
  struct Shape {
    int m, n, k, lda, ldb;
  };
  std::vector<Shape> shapes = {{13, 193, 300, 300, 193}, {349, 193, 300, 300, 193},
                               {333, 7, 301, 301, 7},    {325, 24, 301, 301, 24},
                               {3, 300, 200, 200, 512},  {40, 1, 509, 512, 1}};
  for (int m = 7; m <= 11; ++m)
    for (int n = 72; n <= 128; n += 8) shapes.push_back({m, n, 200, 200, n});
  std::size_t deepest = 0;
  FloatSource values(4242, 0.0);
  for (const Shape &s : shapes) {
    StridedMatrix a(s.m, s.k, s.lda), b(s.k, s.n, s.ldb), c(s.m, s.n, s.n);
    for (StridedMatrix *x : {&a, &b, &c}) x->for_each_element([&](float &e) { e = values.next(); });
    StridedMatrix want = c;
    reference_sgemm(s.m, s.n, s.k, 0.5f, a.data(), a.ld(), b.data(), b.ld(), 1.5f, want.data(),
                    want.ld());
    for (unsigned char paint : {0xa5, 0x5a}) {
      StridedMatrix got = c;
      Product p{kernel, s.m, s.n, s.k, &a, &b, &got};
      const std::size_t used = painted_run(p, paint);
      EXPECT_GT(used, 0u) << "the thread did not run";
      for (std::size_t i = 0; i < got.storage().size(); ++i)
        if (!same_result(got.storage()[i], want.storage()[i])) {
          ADD_FAILURE() << "C storage[" << i << "] differs from the reference";
          break;
        }
      if (used > deepest) deepest = used;
    }
  }
  return deepest;
}

class SgemmStack : public KernelTest {};

TEST_P(SgemmStack, StaysWithinTheStatedBound) {
#ifdef ZELK_INSTRUMENTED_LINK
  GTEST_SKIP() << "sanitizer frames are larger than the shipped library's";
#endif
  const std::size_t used = deepest_use(kernel());
  std::printf("%s kernel: %zu bytes of stack (bound %zu)\n", GetParam().name, used, kStackBound);
  EXPECT_LE(used, kStackBound);
}

INSTANTIATE_TEST_SUITE_P(EveryKernel, SgemmStack, testing::ValuesIn(all_kernels()), kernel_name);

TEST(SgemmStackPublic, StaysWithinTheStatedBound) {
#ifdef ZELK_INSTRUMENTED_LINK
  GTEST_SKIP() << "sanitizer frames are larger than the shipped library's";
#endif
  const std::size_t used = deepest_use(nullptr);
  std::printf("zelk_test_cblas_sgemm: %zu bytes of stack (bound %zu)\n", used, kStackBound);
  EXPECT_LE(used, kStackBound);
}

}  // namespace
}  // namespace zelk_test
