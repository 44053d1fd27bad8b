// SPDX-License-Identifier: MIT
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
#include "block_rate.h"
#include "ceiling.h"
#include "paired_rounds.h"
#include "cpu_features.h"
#include "sgemm_kernel.h"
#include "zelk_test_cblas.h"

namespace zelk_bench {
namespace {

struct SgemmShape {
  const char *label;
  int M, N, K;
  int pad;        // elements between the end of a row and the start of the next
  int a_pad = 0;  // and more of them between rows of A only
};

// Squares for the trend, then the shapes that stress one edge of a kernel:
// a single row or a few columns (matrix-vector products and their kin, one
// of them small enough to stay in cache), a short sum, columns that are not a
// whole number of vectors, and rows that do not start on a power-of-two
// stride.
const SgemmShape kShapes[] = {
    {"sq4", 4, 4, 4, 0},
    {"sq8", 8, 8, 8, 0},
    {"sq16", 16, 16, 16, 0},
    {"sq32", 32, 32, 32, 0},
    {"sq48", 48, 48, 48, 0},
    {"sq64", 64, 64, 64, 0},
    {"sq96", 96, 96, 96, 0},
    {"sq128", 128, 128, 128, 0},
    {"sq256", 256, 256, 256, 0},
    {"sq512", 512, 512, 512, 0},
    {"sq1024", 1024, 1024, 1024, 0},
    {"sq2048", 2048, 2048, 2048, 0},
    {"m1", 1, 1024, 1024, 0},
    {"n1", 1024, 1, 1024, 0},
    {"n2", 1024, 2, 1024, 0},
    {"n4", 1024, 4, 1024, 0},
    {"n8", 1024, 8, 1024, 0},
    {"n12", 1024, 12, 1024, 0},
    {"n1_256", 256, 1, 256, 0},
    {"n10_100", 100, 10, 100, 0},
    {"k4", 1024, 1024, 4, 0},
    {"n1000", 1024, 1000, 1024, 0},
    {"n1023", 1024, 1023, 1024, 0},
    {"ld_pad16", 1024, 1024, 1024, 16},
    // N = 1 and 4 with A's rows 4160 bytes apart rather than 4 KiB, B and C
    // dense: the other half of the lda pairs below.
    {"n1_lda1040", 1024, 1, 1024, 0, 16},
    {"n4_lda1040", 1024, 4, 1024, 0, 16},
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
      : lda(s.K + s.pad + s.a_pad),
        ldb(s.N + s.pad),
        ldc(s.N + s.pad),
        A(static_cast<std::size_t>(s.M) * lda, 1),
        B(static_cast<std::size_t>(s.K) * ldb, 2),
        C(static_cast<std::size_t>(s.M) * ldc, 3) {}
  int lda, ldb, ldc;
  AlignedFloats A, B, C;
};

double macs(const SgemmShape &s) { return double(s.M) * double(s.N) * double(s.K); }

// "MxNxK ld+pad", as ratios.py and plot.py read it.
std::string shape_label(const SgemmShape &s) {
  return std::to_string(s.M) + "x" + std::to_string(s.N) + "x" + std::to_string(s.K) + " ld+" +
         std::to_string(s.pad) + (s.a_pad ? " lda+" + std::to_string(s.a_pad) : "");
}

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
  state.SetLabel(shape_label(s));
}

void multiply_ours(ZelkSgemm sgemm, const SgemmShape &s, Operands &op) {
  sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, s.M, s.N, s.K, kScaleOld, op.A.data(), op.lda,
        op.B.data(), op.ldb, kScaleProduct, op.C.data(), op.ldc);
}

// Ours as the loader bound it.
void multiply_zelk(const SgemmShape &s, Operands &op) {
  multiply_ours(zelk_test_cblas_sgemm, s, op);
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

// A leg of paired rounds (paired_rounds.h): ours, or a reference it is held to.
struct Leg {
  std::string name;  // the reference: block, openblas, or ours at sq256
  double macs;       // per run()
  std::function<void()> run;
  // Another build of ours, held to the faster peer like legs[0].
  bool held_to_peers = false;
};

// legs[0] is ours; every other leg runs about as many multiply-adds. Every
// other round runs the legs in reverse, so that no leg always comes first.
// Reports the median MAC/ns of each leg and, for each reference, the median
// of our rate over its rate within a round; with both peers among the legs
// also over the faster of the two in each round (over_faster_peer, and
// <leg>_over_faster_peer for every leg held to the peers).
void time_rounds(benchmark::State &state, const std::vector<Leg> &legs) {
  const std::vector<std::vector<double>> rates = leg_rates(state, legs);
  state.counters["ours_MAC_per_ns"] = median(rates[0]);
  std::vector<double> fastest_peer(rates[0].size(), 0.0);
  int peers = 0;
  for (std::size_t i = 1; i < legs.size(); ++i) {
    state.counters["over_" + legs[i].name] = median_ratio(rates[0], rates[i]);
    state.counters[legs[i].name + "_MAC_per_ns"] = median(rates[i]);
    if (legs[i].name == "openblas" || legs[i].name == "blis") {
      ++peers;
      for (std::size_t r = 0; r < rates[i].size(); ++r)
        fastest_peer[r] = std::max(fastest_peer[r], rates[i][r]);
    }
  }
  if (peers != 2) return;
  for (std::size_t i = 0; i < legs.size(); ++i) {
    if (i != 0 && !legs[i].held_to_peers) continue;
    state.counters[(i == 0 ? "" : legs[i].name + "_") + "over_faster_peer"] =
        median_ratio(rates[i], fastest_peer);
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

CblasSgemm peer_named(const std::vector<PeerBlas> &peers, const char *name) {
  for (const PeerBlas &peer : peers)
    if (peer.name == name) return peer.sgemm;
  return nullptr;
}

Leg peer_leg(const char *name, CblasSgemm sgemm, const SgemmShape &s, double macs_to_match) {
  return repeated(name, s, macs_to_match, [sgemm](const SgemmShape &sh, Operands &op) {
    multiply_peer(sgemm, sh, op);
  });
}

// Enough rounds for a median: 2 to 11 s a repetition here for the large
// shapes, well under a second for the small ones.
long rounds_for(double macs_per_leg) {
  return std::clamp<long>(std::lround(1.6e10 / macs_per_leg), 8, 200);
}


// A leg of the ceiling loop in vectors of `lanes` floats, about as long as
// `macs_to_match` multiply-adds.
Leg ceiling_leg(int lanes, double macs_to_match, bool sse2_encoded = false) {
  auto ceiling = std::make_shared<Ceiling>(lanes, false, sse2_encoded);
  const long calls = calls_to_match(macs_to_match, ceiling->macs_per_run());
  return {"ceiling", calls * ceiling->macs_per_run(), [ceiling, calls] { ceiling->run(calls); }};
}

// The column-lane kernels, called through the internal view, each against
// the ceiling of its own vector width.
struct ColumnKernel {
  const char *name;
  unsigned needs;  // zelk::CpuFeature bits
  int lanes;
  bool sse2_encoded;
  zelk::SgemmKernel kernel;
};
const ColumnKernel kColumnKernels[] = {
    {"avx512", zelk::kAvx512, 16, false, zelk::avx512_column_kernel},
    {"avx", zelk::kAvx, 8, false, zelk::avx_column_kernel},
    {"avx_xmm", zelk::kAvx, 4, false, zelk::avx_xmm_column_kernel},
    {"sse2", 0, 4, true, zelk::sse2_column_kernel},
};

// Rounds of every column-lane kernel the CPU runs and of the ceiling of
// every width, back to back. Counters, medians over the rounds: each leg's
// MAC/ns (<kernel>_MAC_per_ns, ceiling<lanes>_MAC_per_ns) and each kernel's
// rate over its width's ceiling in the same round (<kernel>_over_ceiling).
// Where the CPU has AVX the 4-float ceiling is VEX-encoded, and the SSE2
// kernel is also held to the loop in its own two-operand encoding
// (ceiling4_sse2_MAC_per_ns, sse2_over_sse2_ceiling), which takes a register
// copy for every product.
void time_kernel_rounds(benchmark::State &state, const SgemmShape &s) {
  const unsigned features = zelk::cpu_features();
  struct Ratio {
    std::size_t kernel, ceiling;
    std::string counter;
  };
  std::vector<Leg> legs;
  std::vector<Ratio> ratios;
  std::vector<std::size_t> ceiling_of_lanes(17, 0);
  for (const int w : ceiling_widths()) {
    ceiling_of_lanes[w] = legs.size();
    legs.push_back(ceiling_leg(w, macs(s)));
    legs.back().name = "ceiling" + std::to_string(w);
  }
  const bool have_vex = (features & zelk::kAvx) != 0;
  const std::size_t sse2_ceiling = legs.size();
  if (have_vex) {
    legs.push_back(ceiling_leg(4, macs(s), true));
    legs.back().name = "ceiling4_sse2";
  }
  for (const ColumnKernel &k : kColumnKernels) {
    if ((features & k.needs) != k.needs) continue;
    const zelk::SgemmKernel kernel = k.kernel;
    const std::size_t leg = legs.size();
    legs.push_back(repeated(k.name, s, macs(s), [kernel](const SgemmShape &sh, Operands &op) {
      kernel(zelk::SgemmArgs{sh.M, sh.N, sh.K, kScaleOld, op.A.data(), op.lda, op.B.data(),
                             op.ldb, kScaleProduct, op.C.data(), op.ldc});
    }));
    ratios.push_back({leg, ceiling_of_lanes[k.lanes], std::string(k.name) + "_over_ceiling"});
    if (k.sse2_encoded && have_vex)
      ratios.push_back({leg, sse2_ceiling, std::string(k.name) + "_over_sse2_ceiling"});
  }
  const std::vector<std::vector<double>> rates = leg_rates(state, legs);
  for (std::size_t i = 0; i < legs.size(); ++i)
    state.counters[legs[i].name + "_MAC_per_ns"] = median(rates[i]);
  for (const Ratio &q : ratios)
    state.counters[q.counter] = median_ratio(rates[q.kernel], rates[q.ceiling]);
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

void register_paired_benchmarks(const std::vector<PeerBlas> &peers, ZelkSgemm baseline) {
  const CblasSgemm openblas = peer_named(peers, "openblas"), blis = peer_named(peers, "blis");
  // The large shapes with goals: each against the block rate, the ceiling of
  // the dispatch's vector width, OpenBLAS and our own n = 256 (cost per
  // multiply-add as size grows).
  for (const char *label : {"sq256", "sq1024", "sq2048", "n1000", "n1023", "ld_pad16"}) {
    const SgemmShape &s = shape(label);
    benchmark::RegisterBenchmark(name("paired", s).c_str(), [s, openblas](benchmark::State &state) {
      std::vector<Leg> legs = {repeated("zelk", s, macs(s), multiply_zelk)};
      if (have_block_rate()) {
        const long calls = calls_to_match(macs(s), BlockRate::macs_per_call());
        auto block = std::make_shared<BlockRate>();
        legs.push_back({"block", calls * BlockRate::macs_per_call(), [block, calls] { block->run(calls); }});
      }
      legs.push_back(ceiling_leg(dispatch_width(), macs(s)));
      if (openblas) legs.push_back(peer_leg("openblas", openblas, s, macs(s)));
      legs.push_back(repeated("sq256", shape("sq256"), macs(s), multiply_zelk));
      time_rounds(state, legs);
      state.SetLabel(shape_label(s));
    })
        ->Iterations(rounds_for(macs(s)))
        ->Unit(benchmark::kMillisecond);
  }
  // Rows of A 4 KiB apart, where they share an L1 set, against 4160 bytes:
  // ours at lda 1024 and at 1040 in every round, N = 1 and 4 at M = K = 1024
  // (over_lda1040: the rate at 1024 over the rate at 1040).
  for (const char *label : {"n1", "n4"}) {
    const SgemmShape &s = shape(label), &padded = shape(std::string(label) + "_lda1040");
    const double per_leg = std::max(macs(s), 4e6);
    benchmark::RegisterBenchmark(
        (std::string("sgemm/paired/lda_") + label).c_str(), [s, padded, per_leg](benchmark::State &state) {
          time_rounds(state, {repeated("zelk", s, per_leg, multiply_zelk),
                              repeated("lda1040", padded, per_leg, multiply_zelk)});
          state.SetLabel(shape_label(s) + " against lda+16");
        })
        ->Iterations(rounds_for(per_leg))
        ->Unit(benchmark::kMillisecond);
  }
  // Every column-lane kernel at the large squares, dense and with rows
  // padded by 16.
  const SgemmShape kernel_shapes[] = {{"sq1024", 1024, 1024, 1024, 0},
                                      {"sq2048", 2048, 2048, 2048, 0},
                                      {"sq1024_pad16", 1024, 1024, 1024, 16},
                                      {"sq2048_pad16", 2048, 2048, 2048, 16}};
  for (const SgemmShape &s : kernel_shapes) {
    benchmark::RegisterBenchmark(("sgemm/kernels/" + std::string(s.label)).c_str(),
                                 [s](benchmark::State &state) {
                                   time_kernel_rounds(state, s);
                                   state.SetLabel(shape_label(s));
                                 })
        ->Iterations(rounds_for(macs(s)))
        ->Unit(benchmark::kMillisecond);
  }
  // Narrow C, where the faster peer is the bar: ours, OpenBLAS and BLIS in
  // every round; and the small products (sgemm/small/...), where ours from
  // the baseline file runs in the same rounds too, to show what the
  // loader's choice of build is worth. A leg repeats a small product until
  // it has done some 4 million multiply-adds, so that it lasts long enough to
  // time and, for the in-cache shapes, keeps its operands in cache.
  if (!openblas || !blis) return;
  const auto register_against_peers = [openblas, blis](const char *panel, const SgemmShape &s,
                                                       ZelkSgemm other_ours) {
    const double per_leg = std::max(macs(s), 4e6);
    benchmark::RegisterBenchmark(
        name(panel, s).c_str(), [s, per_leg, openblas, blis, other_ours](benchmark::State &state) {
          std::vector<Leg> legs = {repeated("zelk", s, per_leg, multiply_zelk)};
          if (other_ours) {
            legs.push_back(repeated("baseline", s, per_leg,
                                    [other_ours](const SgemmShape &sh, Operands &op) {
                                      multiply_ours(other_ours, sh, op);
                                    }));
            legs.back().held_to_peers = true;
          }
          legs.push_back(peer_leg("openblas", openblas, s, per_leg));
          legs.push_back(peer_leg("blis", blis, s, per_leg));
          time_rounds(state, legs);
          state.SetLabel(shape_label(s));
        })
        ->Iterations(rounds_for(per_leg))
        ->Unit(benchmark::kMillisecond);
  };
  for (const char *label : {"n1", "n2", "n4", "n8", "n12"})
    register_against_peers("paired", shape(label), nullptr);
  for (const char *label : {"sq4", "sq8", "sq16", "sq32", "sq48", "sq64", "sq96", "sq128",
                            "sq256", "n10_100", "n1_256"})
    register_against_peers("small", shape(label), baseline);
}

}  // namespace zelk_bench
