#include "sgemm_bench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "aligned_floats.h"
#include "peak_probe.h"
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

const SgemmShape &shape(const std::string &label) {
  for (const SgemmShape &s : kShapes)
    if (label == s.label) return s;
  std::abort();
}

// Paired rounds. The machine this runs on switches between a fast and a slow
// state within a second or so: longer than one of our calls, shorter than a
// benchmark repetition, so two cases timed in different repetitions can land
// in different states. A paired case times, round after round, ours and each
// reference back to back, and reports for each reference the median over the
// rounds of the ratio taken within a round.
struct Leg {
  std::string name;  // the reference: probe, openblas, or ours at sq256
  double macs;       // per run()
  std::function<void()> run;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// legs[0] is ours; every other leg runs about as many multiply-adds. Every
// other round runs the legs in reverse, so that no leg always comes first.
void time_rounds(benchmark::State &state, const std::vector<Leg> &legs) {
  std::vector<std::vector<double>> rates(legs.size());
  bool reverse = false;
  for (auto _ : state) {
    for (std::size_t n = 0; n < legs.size(); ++n) {
      const std::size_t i = reverse ? legs.size() - 1 - n : n;
      const auto start = std::chrono::steady_clock::now();
      legs[i].run();
      benchmark::ClobberMemory();
      const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
      rates[i].push_back(legs[i].macs / took.count());
    }
    reverse = !reverse;
  }
  state.counters["ours_MAC_per_ns"] = median(rates[0]);
  for (std::size_t i = 1; i < legs.size(); ++i) {
    std::vector<double> ratios;
    for (std::size_t r = 0; r < rates[0].size(); ++r) ratios.push_back(rates[0][r] / rates[i][r]);
    state.counters["over_" + legs[i].name] = median(ratios);
  }
}

// How many calls of `per_call` multiply-adds come closest to `macs`, at least one.
long calls_to_match(double macs, double per_call) { return std::max(1L, std::lround(macs / per_call)); }

// A leg that repeats `multiply` on its own operands of `s` until it has done
// about `macs_to_match` multiply-adds.
template <typename Multiply>
Leg repeated(const std::string &name, const SgemmShape &s, double macs_to_match, Multiply multiply) {
  const long calls = calls_to_match(macs_to_match, macs(s));
  auto op = std::make_shared<Operands>(s);
  return {name, calls * macs(s), [s, op, calls, multiply] {
            for (long i = 0; i < calls; ++i) multiply(s, *op);
          }};
}

void multiply_peer(CblasSgemm sgemm, const SgemmShape &s, Operands &op) {
  sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, s.M, s.N, s.K, kScaleProduct, op.A.data(),
        op.lda, op.B.data(), op.ldb, kScaleOld, op.C.data(), op.ldc);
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
              multiply_peer(sgemm, sh, op);
            });
          });
    }
  }
}

void register_paired_benchmarks(const std::vector<PeerBlas> &peers) {
  CblasSgemm openblas = nullptr;
  for (const PeerBlas &peer : peers)
    if (peer.name == "openblas") openblas = peer.sgemm;
  // The shapes with throughput goals: each against the probe, OpenBLAS and
  // our own n = 256 (cost per multiply-add as size grows).
  for (const char *label : {"sq256", "sq1024", "sq2048", "n1000", "n1023", "ld_pad16"}) {
    const SgemmShape &s = shape(label);
    benchmark::RegisterBenchmark(name("paired", s).c_str(), [s, openblas](benchmark::State &state) {
      std::vector<Leg> legs = {repeated("zelk", s, macs(s), multiply_zelk)};
      if (have_peak_probe()) {
        const long calls = calls_to_match(macs(s), PeakProbe::macs_per_call());
        auto probe = std::make_shared<PeakProbe>();
        legs.push_back({"probe", calls * PeakProbe::macs_per_call(), [probe, calls] { probe->run(calls); }});
      }
      if (openblas) {
        legs.push_back(repeated("openblas", s, macs(s), [openblas](const SgemmShape &sh, Operands &op) {
          multiply_peer(openblas, sh, op);
        }));
      }
      legs.push_back(repeated("sq256", shape("sq256"), macs(s), multiply_zelk));
      time_rounds(state, legs);
    })
        // Enough rounds for a median: 2 to 11 s a repetition here.
        ->Iterations(std::clamp<long>(std::lround(1.6e10 / macs(s)), 8, 200))
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace zelk_bench
