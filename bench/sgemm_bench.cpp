#include "sgemm_bench.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "aligned_floats.h"
#include "sgemm_kernel.h"
#include "zelk_test_cblas.h"

namespace zelk_bench {
namespace {

struct SgemmShape {
  const char *label;
  int M, N, K;
  int pad;  // elements between the end of a row and the start of the next
};

// Squares for the trend, then the shapes that stress one edge of a kernel:
// a single row or column, a short sum, columns that are not a whole number of
// vectors, and rows that do not start on a power-of-two stride.
const SgemmShape kShapes[] = {
    {"sq4", 4, 4, 4, 0},
    {"sq8", 8, 8, 8, 0},
    {"sq16", 16, 16, 16, 0},
    {"sq32", 32, 32, 32, 0},
    {"sq64", 64, 64, 64, 0},
    {"sq128", 128, 128, 128, 0},
    {"sq256", 256, 256, 256, 0},
    {"sq512", 512, 512, 512, 0},
    {"sq1024", 1024, 1024, 1024, 0},
    {"sq2048", 2048, 2048, 2048, 0},
    {"m1", 1, 1024, 1024, 0},
    {"n1", 1024, 1, 1024, 0},
    {"k4", 1024, 1024, 4, 0},
    {"n1000", 1024, 1000, 1024, 0},
    {"n1023", 1024, 1023, 1024, 0},
    {"ld_pad16", 1024, 1024, 1024, 16},
};

// The plain loop walks B by columns and needs about 40 s at n = 2048; beyond
// this many products it is left out to keep the whole run to minutes.
constexpr double kPlainLoopMaxMacs = 1024.0 * 1024.0 * 1024.0;

// Peers compute C := alpha*AB + beta*C, ours C := beta*AB + alpha*C: each is
// called with its scalars in its own order so that all do the same work. A
// scale of one half on the old C keeps repeated updates bounded.
constexpr float kScaleProduct = 1.0f;
constexpr float kScaleOld = 0.5f;

struct Operands {
  explicit Operands(const SgemmShape &s)
      : lda(s.K + s.pad),
        ldb(s.N + s.pad),
        ldc(s.N + s.pad),
        A(static_cast<std::size_t>(s.M) * lda, 1),
        B(static_cast<std::size_t>(s.K) * ldb, 2),
        C(static_cast<std::size_t>(s.M) * ldc, 3) {}
  int lda, ldb, ldc;
  AlignedFloats A, B, C;
};

double macs(const SgemmShape &s) { return double(s.M) * double(s.N) * double(s.K); }

template <typename Multiply>
void time_sgemm(benchmark::State &state, const SgemmShape &s, Multiply multiply) {
  Operands op(s);
  for (auto _ : state) {
    multiply(s, op);
    benchmark::ClobberMemory();
  }
  // Multiply-accumulates per second: "MAC=25G/s" is 25 MAC/ns.
  state.counters["MAC"] =
      benchmark::Counter(macs(s), benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::to_string(s.M) + "x" + std::to_string(s.N) + "x" + std::to_string(s.K) +
                 " ld+" + std::to_string(s.pad));
}

void multiply_zelk(const SgemmShape &s, Operands &op) {
  zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, s.M, s.N, s.K, kScaleOld,
                        op.A.data(), op.lda, op.B.data(), op.ldb, kScaleProduct, op.C.data(),
                        op.ldc);
}

void multiply_plain(const SgemmShape &s, Operands &op) {
  zelk::plain_loop(zelk::SgemmArgs{s.M, s.N, s.K, kScaleOld, op.A.data(), op.lda, op.B.data(),
                                   op.ldb, kScaleProduct, op.C.data(), op.ldc});
}

std::string name(const char *impl, const SgemmShape &s) {
  return std::string("sgemm/") + impl + "/" + s.label;
}

}  // namespace

void register_sgemm_benchmarks(const std::vector<PeerBlas> &peers) {
  for (const SgemmShape &s : kShapes) {
    benchmark::RegisterBenchmark(name("zelk", s).c_str(), [s](benchmark::State &state) {
      time_sgemm(state, s, multiply_zelk);
    });
    if (macs(s) <= kPlainLoopMaxMacs) {
      benchmark::RegisterBenchmark(name("plain", s).c_str(), [s](benchmark::State &state) {
        time_sgemm(state, s, multiply_plain);
      });
    }
    for (const PeerBlas &peer : peers) {
      const CblasSgemm sgemm = peer.sgemm;
      benchmark::RegisterBenchmark(
          name(peer.name.c_str(), s).c_str(), [s, sgemm](benchmark::State &state) {
            time_sgemm(state, s, [sgemm](const SgemmShape &sh, Operands &op) {
              sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, sh.M, sh.N, sh.K, kScaleProduct,
                    op.A.data(), op.lda, op.B.data(), op.ldb, kScaleOld, op.C.data(), op.ldc);
            });
          });
    }
  }
}

}  // namespace zelk_bench
