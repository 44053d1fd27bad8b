// sgemm keeps to the stack it promises (about 60 KiB): a product large
// enough for the widest kernel this CPU has runs, and gives the reference's
// bits, on a thread whose whole stack is 80 KiB. Running past the end lands
// in a 64 KiB guard region, wide enough that no frame can jump over it, and
// crashes the test.
#include <gtest/gtest.h>
#include <pthread.h>

#include "float_values.h"
#include "reference_blas.h"
#include "strided_matrix.h"
#include "zelk_test_cblas.h"

namespace {

using namespace zelk_test;

constexpr std::size_t kStackBytes = 80 * 1024;
constexpr std::size_t kGuardBytes = 64 * 1024;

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

// Runs the product on a new thread with the small stack; 0 or an error code.
int run_on_small_stack(Product &p) {
  pthread_attr_t attr;
  if (int error = pthread_attr_init(&attr)) return error;
  int error = pthread_attr_setstacksize(&attr, kStackBytes);
  if (!error) error = pthread_attr_setguardsize(&attr, kGuardBytes);
  pthread_t thread;
  if (!error) error = pthread_create(&thread, &attr, multiply, &p);
  if (!error) error = pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return error;
}

TEST(SgemmStack, FitsInASmallThreadStack) {
#ifdef ZELK_INSTRUMENTED_LINK
  GTEST_SKIP() << "sanitizer frames are larger than the shipped library's";
#endif
  // Several row groups, panels and slices of the kernel with lanes across
  // columns; then a narrow product, for the one with lanes across rows, with
  // tails in M and K.
  struct Shape {
    int m, n, k;
  };
  const Shape shapes[] = {{350, 300, 270}, {333, 7, 301}};
  for (const Shape &shape : shapes) {
    const int m = shape.m, n = shape.n, k = shape.k;
    StridedMatrix a(m, k, k), b(k, n, n), c(m, n, n);
    FloatSource values(4242, 0.0);
    for (StridedMatrix *x : {&a, &b, &c}) x->for_each_element([&](float &e) { e = values.next(); });
    StridedMatrix want = c;
    reference_sgemm(m, n, k, 0.5f, a.data(), k, b.data(), n, 1.5f, want.data(), n);

    Product p{m, n, k, &a, &b, &c};
    ASSERT_EQ(run_on_small_stack(p), 0);
    for (std::size_t i = 0; i < c.storage().size(); ++i)
      ASSERT_TRUE(same_result(c.storage()[i], want.storage()[i]))
          << m << "x" << n << "x" << k << ": C storage[" << i << "]";
  }
}

}  // namespace
