// SPDX-License-Identifier: MIT
#include "sgemv_bench.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "aligned_floats.h"
#include "cpu_features.h"
#include "paired_rounds.h"
#include "sgemm_kernel.h"
#include "target_region.h"
#include "zelk_test_cblas.h"

// Loops that read A as the AVX-512 one-column kernels do and compute less
// than they do: loads alone, and loads with the 16 x 16 transposes, so that
// the kernel's rate can be read against what its reads and shuffles allow.
// In the AVX-512 row kernel's own target region, with its operations: the
// transposes are the kernel's.
#include "kernels/avx512/row_kernel_opening.h"
namespace zelk_bench {
namespace {
namespace bound {

// Loads of whole lines (16 floats) of `Rows` rows at a time, `Burst` lines
// of a row after each other, all of k, into four chains of adds; the next
// row group starts when the last is done. prefetch: floats ahead in each row
// to hint (into the L1, or the L2 with `l2`), 0 for none.
template <int Rows, int Burst = 1>
float loads(const float *A, std::ptrdiff_t lda, int M, int K, int prefetch, bool l2 = false) {
  __m512 acc[4] = {_mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps(),
                   _mm512_setzero_ps()};
  for (int i0 = 0; M - i0 >= Rows; i0 += Rows) {
    const float *r = A + i0 * lda;
    for (int k = 0; K - k >= 16 * Burst; k += 16 * Burst) {
#pragma GCC unroll 32
      for (int q = 0; q < Rows; ++q) {
        if (prefetch) {
          const char *p = reinterpret_cast<const char *>(r + q * lda + k + prefetch);
          if (l2)
            _mm_prefetch(p, _MM_HINT_T1);
          else
            _mm_prefetch(p, _MM_HINT_T0);
        }
#pragma GCC unroll 4
        for (int l = 0; l < Burst; ++l)
          acc[(q + l) % 4] = _mm512_add_ps(acc[(q + l) % 4], _mm512_loadu_ps(r + q * lda + k + 16 * l));
      }
    }
  }
  return _mm512_reduce_add_ps(_mm512_add_ps(_mm512_add_ps(acc[0], acc[1]), _mm512_add_ps(acc[2], acc[3])));
}

// Loads of 16 rows' whole lines, transposed, added into one chain a block.
float transposes(const float *A, std::ptrdiff_t lda, int M, int K) {
  __m512 acc = _mm512_setzero_ps();
  for (int i0 = 0; M - i0 >= 16; i0 += 16) {
    const float *r = A + i0 * lda;
    for (int k = 0; K - k >= 16; k += 16) {
      __m512 x[16], u[16];
#pragma GCC unroll 16
      for (int q = 0; q < 16; ++q) x[q] = _mm512_loadu_ps(r + q * lda + k);
      zelk::Avx512RowOps::transpose_rows(x, u);
#pragma GCC unroll 16
      for (int e = 0; e < 16; e += 4)
        acc = _mm512_add_ps(acc, _mm512_add_ps(_mm512_add_ps(u[e], u[e + 1]), _mm512_add_ps(u[e + 2], u[e + 3])));
    }
  }
  return _mm512_reduce_add_ps(acc);
}


}  // namespace bound
}  // namespace
}  // namespace zelk_bench
ZELK_TARGET_END

namespace zelk_bench {
namespace {

// cblas_sgemv with the enumerations as int, as peer_blas.h has cblas_sgemm.
using CblasSgemv = void (*)(int order, int trans, int M, int N, float alpha, const float *A,
                            int lda, const float *X, int incX, float beta, float *Y, int incY);
constexpr int kRowMajor = 101, kNoTrans = 111;

// The peer's cblas_sgemv from the file load_peer_blas() opened (the same
// flags give the same handle), or null.
CblasSgemv peer_sgemv(const std::vector<PeerBlas> &peers, const char *name) {
  for (const PeerBlas &peer : peers) {
    if (peer.name != name) continue;
    void *handle = dlopen(peer.path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    return handle ? reinterpret_cast<CblasSgemv>(dlsym(handle, "cblas_sgemv")) : nullptr;
  }
  return nullptr;
}

struct Shape {
  const char *label;
  int M, K, lda;
};

// A in L2 (256 KiB), in L3 (4 MiB) and from memory (64 MiB), rows dense and
// 16 floats longer; 1024 and 4096 floats are rows that share one L1 set.
const Shape kShapes[] = {
    {"256", 256, 256, 256},      {"256_lda272", 256, 256, 272},
    {"1024", 1024, 1024, 1024},  {"1024_lda1040", 1024, 1024, 1040},
    {"4096", 4096, 4096, 4096},  {"4096_lda4112", 4096, 4096, 4112},
};

double macs(const Shape &s) { return double(s.M) * double(s.K); }

// A and x are shared by every leg (only read); each leg has its own y.
struct Operands {
  explicit Operands(const Shape &s)
      : A(static_cast<std::size_t>(s.M) * s.lda, 1), x(s.K, 2) {}
  AlignedFloats A, x;
};

struct Leg {
  std::string name;
  double macs;  // per run()
  std::function<void()> run;
  const float *y = nullptr;  // the product it leaves, compared with ours; null for the loops
};

// Calls per leg: some 4 million multiply-adds, so that a leg lasts long
// enough to time and an in-cache A stays in cache.
long calls_for(const Shape &s) { return std::max(1L, std::lround(4e6 / macs(s))); }

// Ours: y := 1 * (A x) + 0 * y (our alpha scales the old C, beta the product).
Leg zelk_leg(const std::string &name, const Shape &s, std::shared_ptr<Operands> op,
             zelk::SgemmKernel kernel) {
  auto y = std::make_shared<AlignedFloats>(s.M, 3);
  const long calls = calls_for(s);
  return {name, calls * macs(s),
          [s, op, y, calls, kernel] {
            const zelk::SgemmArgs args{s.M, 1, s.K, 0.0f, op->A.data(), s.lda, op->x.data(), 1,
                                       1.0f, y->data(), 1};
            for (long i = 0; i < calls; ++i) {
              if (kernel)
                kernel(args);
              else
                zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, s.M, 1, s.K, 0.0f,
                                      op->A.data(), s.lda, op->x.data(), 1, 1.0f, y->data(), 1);
            }
          },
          y->data()};
}

// A peer: y := 1 * A x + 0 * y.
Leg peer_leg(const std::string &name, CblasSgemv sgemv, const Shape &s, std::shared_ptr<Operands> op) {
  auto y = std::make_shared<AlignedFloats>(s.M, 3);
  const long calls = calls_for(s);
  return {name, calls * macs(s), [s, op, y, calls, sgemv] {
            for (long i = 0; i < calls; ++i)
              sgemv(kRowMajor, kNoTrans, s.M, s.K, 1.0f, op->A.data(), s.lda, op->x.data(), 1,
                    0.0f, y->data(), 1);
          }};
}

// Legs[0] is ours; every other round runs the legs in reverse. Counters, medians over the
// rounds: each leg's MAC/ns, ours over each other leg within a round, ours over
// the faster peer; `differs` counts the rounds where a kernel leg's y was not
// ours bit for bit.
void time_rounds(benchmark::State &state, const std::vector<Leg> &legs, std::size_t ys) {
  double differs = 0;
  const std::vector<std::vector<double>> rates = leg_rates(state, legs, [&] {
    for (std::size_t i = 1; i < legs.size(); ++i)
      if (legs[i].y && std::memcmp(legs[i].y, legs[0].y, ys * sizeof(float)) != 0) ++differs;
  });
  std::vector<double> faster(rates[0].size(), 0.0);
  bool peers = false;
  for (std::size_t i = 0; i < legs.size(); ++i) {
    state.counters[legs[i].name + "_MAC_per_ns"] = median(rates[i]);
    if (i == 0) continue;
    state.counters["over_" + legs[i].name] = median_ratio(rates[0], rates[i]);
    if (legs[i].name == "openblas" || legs[i].name == "blis") {
      peers = true;
      for (std::size_t r = 0; r < faster.size(); ++r) faster[r] = std::max(faster[r], rates[i][r]);
    }
  }
  if (peers) state.counters["over_faster_peer"] = median_ratio(rates[0], faster);
  state.counters["differs"] = differs;
}

long rounds_for(const Shape &s) { return macs(s) > 1e7 ? 30 : 60; }

std::string label(const Shape &s) {
  return std::to_string(s.M) + "x1x" + std::to_string(s.K) + " lda " + std::to_string(s.lda);
}

}  // namespace

void register_sgemv_benchmarks(const std::vector<PeerBlas> &peers) {
  const CblasSgemv openblas = peer_sgemv(peers, "openblas"), blis = peer_sgemv(peers, "blis");
  // The panel: ours through the entry point against the peers' sgemv.
  for (const Shape &s : kShapes) {
    benchmark::RegisterBenchmark(
        (std::string("sgemv/panel/") + s.label).c_str(), [s, openblas, blis](benchmark::State &state) {
          auto op = std::make_shared<Operands>(s);
          std::vector<Leg> legs = {zelk_leg("ours", s, op, nullptr)};
          if (openblas) legs.push_back(peer_leg("openblas", openblas, s, op));
          if (blis) legs.push_back(peer_leg("blis", blis, s, op));
          time_rounds(state, legs, s.M);
          state.SetLabel(label(s));
        })
        ->Iterations(rounds_for(s))
        ->Unit(benchmark::kMillisecond);
  }
  // What bounds the AVX-512 one-column kernel: its reads alone, with the
  // transposes, the kernel itself (through the internal view, as the entry
  // point picks it for these shapes but 256 x 256, where the product is
  // below the CPUID threshold), against OpenBLAS.
  if ((zelk::cpu_features() & zelk::kAvx512) == 0) return;
  for (const Shape &s : kShapes) {
    benchmark::RegisterBenchmark(
        (std::string("sgemv/bound/") + s.label).c_str(), [s, openblas](benchmark::State &state) {
          auto op = std::make_shared<Operands>(s);
          const long calls = calls_for(s);
          auto sink = std::make_shared<float>(0.0f);
          std::vector<Leg> legs = {zelk_leg("avx512_row", s, op, zelk::avx512_row_kernel)};
          if (openblas) legs.push_back(peer_leg("openblas", openblas, s, op));
          struct Variant {
            const char *name;
            float (*loop)(const float *, std::ptrdiff_t, int, int, int, bool);
            int prefetch;
            bool l2;
          };
          const Variant variants[] = {
              {"loads8", bound::loads<8>, 0, false},
              {"loads16", bound::loads<16>, 0, false},
              {"loads32", bound::loads<32>, 0, false},
              {"loads16_pf128", bound::loads<16>, 128, false},
              {"loads16_l2pf512", bound::loads<16>, 512, true},
          };
          for (const Variant &v : variants) {
            legs.push_back({v.name, calls * macs(s), [s, op, sink, calls, v] {
                              for (long i = 0; i < calls; ++i)
                                *sink += v.loop(op->A.data(), s.lda, s.M, s.K, v.prefetch, v.l2);
                            }});
          }
          legs.push_back({"transposes16", calls * macs(s), [s, op, sink, calls] {
                            for (long i = 0; i < calls; ++i)
                              *sink += bound::transposes(op->A.data(), s.lda, s.M, s.K);
                          }});
          time_rounds(state, legs, s.M);
          state.SetLabel(label(s));
        })
        ->Iterations(rounds_for(s))
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace zelk_bench
