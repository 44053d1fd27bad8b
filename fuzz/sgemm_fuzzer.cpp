// SPDX-License-Identifier: MIT
// zelk_test_cblas_sgemm, and every sgemm kernel this CPU can run, against
// the plain sequential reference, bit for bit (NaN matches any NaN), for
// shapes, leading dimensions, scalars, overlap, values and floating-point
// modes that the input picks.
//
// Two kinds of storage:
//   - buffers that each operand spans exactly (or one buffer that all share,
//     so C may alias or overlap A, B or itself), with free leading
//     dimensions of either sign; every element the call must not write has
//     to keep its bits;
//   - guarded matrices, every row against an inaccessible page, so a read
//     one element before or past any row faults.
// The kernels are only handed what they may assume: no overlap.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "blas_choices.h"
#include "cpu_features.h"
#include "float_values.h"
#include "fp_environment.h"
#include "guarded_memory.h"
#include "reference_blas.h"
#include "sgemm_dispatch.h"
#include "sgemm_kernel.h"
#include "zelk_test_cblas.h"

namespace {

using zelk_fuzz::FuzzInput;

struct Case {
  int order, trans_a, trans_b;  // never read; any value of the enumerations' range
  int m, n, k;
  float alpha, beta;
  int lda, ldb, ldc;
  zelk_test::FpMode mode;

  std::string describe() const {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Order=%d TransA=%d TransB=%d M=%d N=%d K=%d lda=%d ldb=%d ldc=%d alpha=%s beta=%s mode %s",
                  order, trans_a, trans_b, m, n, k, lda, ldb, ldc, zelk_test::describe(alpha).c_str(),
                  zelk_test::describe(beta).c_str(), mode.name().c_str());
    return text;
  }
};

// Packed, padded, descending, or shorter than the row, so that rows share
// elements.
int leading_dimension(FuzzInput &in, int cols) {
  const int width = cols > 0 ? cols : 0;
  switch (in.byte() % 8) {
    case 4: return width + in.in_range(1, 8);
    case 5: return -(width + in.in_range(0, 8));
    case 6: return in.in_range(0, width > 0 ? width - 1 : 0);
    case 7: return -in.in_range(0, width);
    default: return width;
  }
}

Case choose_case(FuzzInput &in) {
  Case c;
  c.order = in.in_range(0, 127);
  c.trans_a = in.in_range(0, 127);
  c.trans_b = in.in_range(0, 127);
  // Half of the cases small. The others large enough for the library to
  // pick its widest kernel itself, or deep, tall or wide enough to cross
  // the kernels' cache blocks in k, in rows or in columns, several times.
  int max_m = 14, max_n = 40, max_k = 16;
  switch (in.byte() % 8) {
    case 4: max_m = max_n = max_k = 72; break;
    case 5: max_m = 6, max_k = 600; break;
    case 6: max_m = 600, max_k = 8; break;
    case 7: max_m = 6, max_n = 600, max_k = 8; break;
    default: break;
  }
  c.m = in.in_range(-2, max_m);
  c.n = in.in_range(-2, max_n);
  c.k = in.in_range(-2, max_k);
  c.alpha = zelk_fuzz::scalar(in);
  c.beta = zelk_fuzz::scalar(in);
  c.lda = leading_dimension(in, c.k);
  c.ldb = leading_dimension(in, c.n);
  c.ldc = leading_dimension(in, c.n);
  c.mode = zelk_fuzz::fp_mode(in);
  return c;
}

struct Subject {
  std::string name;
  void (*run)(const Case &, const zelk::SgemmArgs &);
  zelk::SgemmKernel kernel;
};

void run_public(const Case &c, const zelk::SgemmArgs &a) {
  zelk_test_cblas_sgemm(static_cast<CBLAS_ORDER>(c.order), static_cast<CBLAS_TRANSPOSE>(c.trans_a),
                        static_cast<CBLAS_TRANSPOSE>(c.trans_b), a.M, a.N, a.K, a.alpha, a.A,
                        static_cast<int>(a.lda), a.B, static_cast<int>(a.ldb), a.beta, a.C,
                        static_cast<int>(a.ldc));
}

// The public routine always; the kernels where their assumptions hold.
std::vector<Subject> subjects(bool kernels_allowed) {
  std::vector<Subject> list{{"zelk_test_cblas_sgemm", run_public, nullptr}};
  if (!kernels_allowed) return list;
  list.push_back({"plain_loop", nullptr, zelk::plain_loop});
  const unsigned cpu = zelk::cpu_features();
  constexpr unsigned kAvx = zelk::kAvx, kSplit = zelk::kSplitsWideVectors;
  for (unsigned features : {0u, kAvx, kAvx | kSplit, kAvx | unsigned{zelk::kAvx512}}) {
    // The 4-float kernels a split-vector core gets need only AVX.
    if ((features & ~kSplit & cpu) != (features & ~kSplit)) continue;
    // A square shape gets the kernel with lanes across columns, a single
    // column the one with lanes across rows; where 256-bit operations are
    // split, 2 and 4 columns get the row and column lanes in 4-float
    // vectors.
    for (const int N : {64, 1, 2, 4}) {
      const zelk::SgemmKernel kernel = zelk::select_kernel(features, 64, N, 64);
      bool seen = false;
      for (const Subject &s : list) seen = seen || s.kernel == kernel;
      if (!seen)
        list.push_back({"select_kernel(" + std::to_string(features) + ", 64, " + std::to_string(N) +
                            ", 64)",
                        nullptr, kernel});
    }
  }
  return list;
}

// Calls one subject in the case's floating-point mode, which it must leave
// as it found it.
void call(const Subject &s, const Case &c, const zelk::SgemmArgs &args) {
  zelk_test::ScopedFpMode scoped(c.mode);
  const unsigned before = zelk_test::mxcsr_controls();
  if (s.run) s.run(c, args);
  else s.kernel(args);
  const unsigned after = zelk_test::mxcsr_controls();
  if (before != after)
    zelk_fuzz::fail("%s (%s) changed MXCSR controls %#x to %#x", s.name.c_str(), c.describe().c_str(),
                    before, after);
}

[[noreturn]] void mismatch(const Subject &s, const Case &c, const std::string &where,
                           const zelk_fuzz::Mismatch &m) {
  zelk_fuzz::fail("%s (%s): %s is %s, reference %s%s", s.name.c_str(), c.describe().c_str(), where.c_str(),
                  zelk_test::describe(m.got).c_str(), zelk_test::describe(m.want).c_str(),
                  m.written ? "" : " (an element the call must not change)");
}

// Operands in buffers of the layout's choosing, leading dimensions as given.
void run_in_buffers(FuzzInput &in, const Case &c) {
  const bool any = c.m > 0 && c.n > 0;
  const int k = any ? c.k : 0;
  enum { kA, kB, kC };
  const zelk_fuzz::Layout layout = zelk_fuzz::choose_layout(
      in, {zelk_fuzz::matrix_extent(any ? c.m : 0, k, c.lda), zelk_fuzz::matrix_extent(k, any ? c.n : 0, c.ldb),
           zelk_fuzz::matrix_extent(any ? c.m : 0, any ? c.n : 0, c.ldc)});
  zelk_fuzz::Buffers buffers(layout);
  for (auto &b : buffers.reference_buffers()) zelk_fuzz::fill_values(in, b.data(), b.size());
  const std::vector<std::vector<float>> initial = buffers.reference_buffers();

  {
    zelk_test::ScopedFpMode scoped(c.mode);
    zelk_test::reference_sgemm(c.m, c.n, c.k, c.alpha, buffers.reference(kA), c.lda, buffers.reference(kB),
                               c.ldb, c.beta, buffers.reference(kC), c.ldc);
  }
  std::vector<std::vector<char>> written;
  for (const auto &b : initial) written.emplace_back(b.size(), 0);
  if (any)
    for (std::ptrdiff_t i = 0; i < c.m; ++i)
      for (std::ptrdiff_t j = 0; j < c.n; ++j)
        written[layout.buffer_of[kC]][layout.origin_of[kC] + i * c.ldc + j] = 1;

  const bool rows_of_c_distinct = c.m == 1 || std::abs(c.ldc) >= c.n;
  for (const Subject &s : subjects(any && !layout.shared && rows_of_c_distinct)) {
    buffers.load_guarded(initial);
    call(s, c, {c.m, c.n, c.k, c.alpha, buffers.guarded(kA), c.lda, buffers.guarded(kB), c.ldb, c.beta,
                buffers.guarded(kC), c.ldc});
    if (const auto m = buffers.compare(buffers.reference_buffers(), written))
      mismatch(s, c,
               "element " + std::to_string(m->index) + " of buffer " + std::to_string(m->buffer) +
                   (layout.shared ? " (shared by A, B and C)" : ""),
               *m);
  }
}

// Every row of every matrix against an inaccessible page, packed references.
void run_in_guarded_rows(FuzzInput &in, const Case &c) {
  const int k = c.k > 0 ? c.k : 0;
  auto matrix = [&in](int rows, int cols) {
    const zelk_test::Edge edge = in.flag() ? zelk_test::Edge::high : zelk_test::Edge::low;
    return std::make_unique<zelk_test::GuardedMatrix>(rows, cols, edge, in.flag());
  };
  const auto a = matrix(c.m, k), b = matrix(k, c.n), cm = matrix(c.m, c.n);
  std::vector<float> pa(static_cast<std::size_t>(c.m) * k), pb(static_cast<std::size_t>(k) * c.n),
      pc(static_cast<std::size_t>(c.m) * c.n);
  zelk_fuzz::fill_values(in, pa.data(), pa.size());
  zelk_fuzz::fill_values(in, pb.data(), pb.size());
  zelk_fuzz::fill_values(in, pc.data(), pc.size());
  std::vector<float> want = pc;
  {
    zelk_test::ScopedFpMode scoped(c.mode);
    zelk_test::reference_sgemm(c.m, c.n, c.k, c.alpha, pa.data(), k, pb.data(), c.n, c.beta, want.data(), c.n);
  }
  // A and B are read only: loaded once, compared after every subject.
  zelk_fuzz::load_rows(*a, pa);
  zelk_fuzz::load_rows(*b, pb);
  zelk_test::GuardedFloats nothing(0, zelk_test::Edge::high);
  const float *a_data = k > 0 ? a->data() : nothing.data();
  const float *b_data = k > 0 ? b->data() : nothing.data();

  for (const Subject &s : subjects(true)) {
    zelk_fuzz::load_rows(*cm, pc);
    call(s, c, {c.m, c.n, c.k, c.alpha, a_data, a->ld(), b_data, b->ld(), c.beta, cm->data(), cm->ld()});
    const struct {
      const char *name;
      zelk_test::GuardedMatrix &got;
      const std::vector<float> &want;
      bool written;
    } operands[] = {{"C", *cm, want, true}, {"A", *a, pa, false}, {"B", *b, pb, false}};
    for (const auto &op : operands)
      if (const auto m = zelk_fuzz::compare_rows(op.got, op.want, op.written))
        mismatch(s, c,
                 std::string(op.name) + "(" + std::to_string(m->buffer) + ", " + std::to_string(m->index) +
                     ") in guarded rows (ld " + std::to_string(op.got.ld()) + ")",
                 *m);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzInput in(data, size);
  const Case c = choose_case(in);
  if (in.flag() && c.m > 0 && c.n > 0)
    run_in_guarded_rows(in, c);
  else
    run_in_buffers(in, c);
  return 0;
}
