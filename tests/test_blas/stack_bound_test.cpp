// sgemm keeps to the stack it promises: a product large enough for the
// widest kernel this CPU has runs, and gives the reference's bits, on a
// thread whose whole stack is 96 KiB. Running past the end would hit the
// thread's guard page and crash the test.
#include <gtest/gtest.h>
#include <pthread.h>

#include "float_values.h"
#include "reference_blas.h"
#include "strided_matrix.h"
#include "zelk_test_cblas.h"

namespace {

using namespace zelk_test;

constexpr std::size_t kStackBytes = 96 * 1024;

struct Product {
  int m, n, k;
  StridedMatrix *a, *b, *c;
};

void *multiply(void *arg) {
  const Product &p = *static_cast<const Product *>(arg);
  zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, p.m, p.n, p.k, 0.5f, p.a->data(),
                        p.k, p.b->data(), p.n, 1.5f, p.c->data(), p.n);
  return nullptr;
}

TEST(SgemmStack, FitsInASmallThreadStack) {
#ifdef ZELK_INSTRUMENTED_LINK
  GTEST_SKIP() << "sanitizer frames are larger than the shipped library's";
#endif
  // Several row groups, panels and slices of every kernel.
  const int m = 350, n = 300, k = 270;
  StridedMatrix a(m, k, k), b(k, n, n), c(m, n, n);
  FloatSource values(4242, 0.0);
  for (StridedMatrix *x : {&a, &b, &c}) x->for_each_element([&](float &e) { e = values.next(); });
  StridedMatrix want = c;
  reference_sgemm(m, n, k, 0.5f, a.data(), k, b.data(), n, 1.5f, want.data(), n);

  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kStackBytes), 0);
  Product p{m, n, k, &a, &b, &c};
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, multiply, &p), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attr);

  for (std::size_t i = 0; i < c.storage().size(); ++i)
    ASSERT_TRUE(same_result(c.storage()[i], want.storage()[i])) << "C storage[" << i << "]";
}

}  // namespace
