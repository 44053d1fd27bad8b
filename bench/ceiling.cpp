#include "ceiling.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <string>

#include "cpu_features.h"

// The vector helpers below are only ever inlined into callers compiled for
// their instruction set, so no vector crosses a call in the baseline ABI;
// GCC warns about the declarations all the same.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zelk_bench {
namespace {

// Steps per repeat: the operands of one call are kSteps rows of vectors,
// 6 KiB at most (12 vectors of 16 floats a step), well inside any L1.
constexpr int kSteps = 8;
// Enough chains to cover the add's latency times its pipes on every core we
// know of (4 cycles x 2 pipes on Intel's, 3 x 2 on Zen 3's): 24 of the 32
// zmm registers at 16 floats, 12 of the 16 registers at 8 and 4 floats,
// leaving room for the multiplier and the products.
constexpr int kChains16 = 24;
constexpr int kChainsNarrow = 12;
// Repeats of the kSteps per call, so that a call lasts a few microseconds.
constexpr int kRepeats = 64;

int chains(int lanes) { return lanes == 16 ? kChains16 : kChainsNarrow; }

// Every chain's sum, as far as the compiler can tell, is needed at the end of
// each step: GCC otherwise ran one chain through all the steps before the
// next in the 4-float loop, which serialises its adds. 12 chains: one
// statement holds them all (an asm takes at most 30 operands, and each of
// these counts twice); the 24-chain loop keeps its order unaided.
template <class Vec, int Chains>
__attribute__((always_inline)) inline void in_step(Vec (&acc)[Chains]) {
  if constexpr (Chains == 12)
    __asm__("" : "+x"(acc[0]), "+x"(acc[1]), "+x"(acc[2]), "+x"(acc[3]), "+x"(acc[4]),
            "+x"(acc[5]), "+x"(acc[6]), "+x"(acc[7]), "+x"(acc[8]), "+x"(acc[9]), "+x"(acc[10]),
            "+x"(acc[11]));
}

// acc[c] = acc[c] + x[s][c/2] * m[c%2] for every chain c, step s and
// repeat: each vector of x is loaded from memory once for two chains, with
// two multipliers. One load a multiply held the 8- and 4-float loops below
// the AVX kernel's own rate on Zen 5, whose block loads 8 vectors for 12
// multiplies; the 16-float loop runs level either way. The accumulators
// start at zero and grow by at most one a step (|x| < 1, m <= 1/2): never
// near overflow or subnormals. Ops: Vec, load, mul, add, fma, set1, store.
template <class Ops, int Chains, bool Fused>
__attribute__((always_inline)) inline void chains_loop(const float *x, float *out) {
  using Vec = typename Ops::Vec;
  constexpr int W = Ops::width;
  const Vec m[2] = {Ops::set1(0.5f), Ops::set1(0.25f)};
  Vec acc[Chains];
#pragma GCC unroll 32
  for (int c = 0; c < Chains; ++c) acc[c] = Ops::set1(0.0f);
  for (int r = 0; r < kRepeats; ++r) {
    for (int s = 0; s < kSteps; ++s) {
      const float *row = x + s * Chains / 2 * W;
#pragma GCC unroll 32
      for (int c = 0; c < Chains; c += 2) {
        const Vec v = Ops::load(row + c / 2 * W);
#pragma GCC unroll 2
        for (int u = 0; u < 2; ++u) {
          if constexpr (Fused)
            acc[c + u] = Ops::fma(v, m[u], acc[c + u]);
          else
            acc[c + u] = Ops::add(acc[c + u], Ops::mul(v, m[u]));
        }
      }
      in_step(acc);
    }
    // Keeps the loads from being hoisted out of the repeats.
    __asm__ volatile("" ::: "memory");
  }
#pragma GCC unroll 32
  for (int c = 0; c < Chains; ++c) Ops::store(out + c * W, acc[c]);
}

struct Ops16 {
  using Vec = __m512;
  static constexpr int width = 16;
  __attribute__((target("avx512f"))) static Vec set1(float v) { return _mm512_set1_ps(v); }
  __attribute__((target("avx512f"))) static Vec load(const float *p) { return _mm512_load_ps(p); }
  __attribute__((target("avx512f"))) static void store(float *p, Vec v) { _mm512_store_ps(p, v); }
  __attribute__((target("avx512f"))) static Vec mul(Vec a, Vec b) { return _mm512_mul_ps(a, b); }
  __attribute__((target("avx512f"))) static Vec add(Vec a, Vec b) { return _mm512_add_ps(a, b); }
  __attribute__((target("avx512f"))) static Vec fma(Vec a, Vec b, Vec c) {
    return _mm512_fmadd_ps(a, b, c);
  }
};

struct Ops8 {
  using Vec = __m256;
  static constexpr int width = 8;
  __attribute__((target("avx"))) static Vec set1(float v) { return _mm256_set1_ps(v); }
  __attribute__((target("avx"))) static Vec load(const float *p) { return _mm256_load_ps(p); }
  __attribute__((target("avx"))) static void store(float *p, Vec v) { _mm256_store_ps(p, v); }
  __attribute__((target("avx"))) static Vec mul(Vec a, Vec b) { return _mm256_mul_ps(a, b); }
  __attribute__((target("avx"))) static Vec add(Vec a, Vec b) { return _mm256_add_ps(a, b); }
  __attribute__((target("avx,fma"))) static Vec fma(Vec a, Vec b, Vec c) {
    return _mm256_fmadd_ps(a, b, c);
  }
};

// VEX-encoded where the CPU has AVX (the 4-float AVX kernel's encoding, and
// the faster one: SSE2's two-operand forms take a copy for every product),
// SSE2-encoded elsewhere; the fused loop needs FMA, and so is VEX-encoded.
struct Ops4 {
  using Vec = __m128;
  static constexpr int width = 4;
  static Vec set1(float v) { return _mm_set1_ps(v); }
  static Vec load(const float *p) { return _mm_load_ps(p); }
  static void store(float *p, Vec v) { _mm_store_ps(p, v); }
  static Vec mul(Vec a, Vec b) { return _mm_mul_ps(a, b); }
  static Vec add(Vec a, Vec b) { return _mm_add_ps(a, b); }
  __attribute__((target("avx,fma"))) static Vec fma(Vec a, Vec b, Vec c) {
    return _mm_fmadd_ps(a, b, c);
  }
};

__attribute__((target("avx512f"))) void run16(const float *x, float *out) {
  chains_loop<Ops16, kChains16, false>(x, out);
}
__attribute__((target("avx512f"))) void run16_fused(const float *x, float *out) {
  chains_loop<Ops16, kChains16, true>(x, out);
}
__attribute__((target("avx"))) void run8(const float *x, float *out) {
  chains_loop<Ops8, kChainsNarrow, false>(x, out);
}
__attribute__((target("avx,fma"))) void run8_fused(const float *x, float *out) {
  chains_loop<Ops8, kChainsNarrow, true>(x, out);
}
void run4(const float *x, float *out) { chains_loop<Ops4, kChainsNarrow, false>(x, out); }
__attribute__((target("avx"))) void run4_vex(const float *x, float *out) {
  chains_loop<Ops4, kChainsNarrow, false>(x, out);
}
__attribute__((target("avx,fma"))) void run4_fused(const float *x, float *out) {
  chains_loop<Ops4, kChainsNarrow, true>(x, out);
}

void time_ceiling(benchmark::State &state, int lanes, bool fused) {
  Ceiling ceiling(lanes, fused);
  for (auto _ : state) ceiling.run(1);
  state.counters["MAC"] =
      benchmark::Counter(ceiling.macs_per_run(), benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::to_string(chains(lanes)) + " chains of " + std::to_string(lanes) +
                 (fused ? ", fused" : ", multiply then add"));
}

}  // namespace

Ceiling::Ceiling(int lanes, bool fused, bool sse2_encoded)
    : lanes_(lanes),
      fused_(fused),
      vex_(!sse2_encoded && (zelk::cpu_features() & zelk::kAvx) != 0),
      x_(kSteps * kChains16 * 16, 21), out_(kChains16 * 16, 22) {}

double Ceiling::macs_per_run() const {
  return double(kRepeats) * kSteps * chains(lanes_) * lanes_;
}

// Each call's sums are forced out to memory, so no call can be dropped.
void Ceiling::run(long calls) {
  using Loop = void (*)(const float *, float *);
  const Loop loop = lanes_ == 16 ? (fused_ ? run16_fused : run16)
                    : lanes_ == 8 ? (fused_ ? run8_fused : run8)
                    : fused_      ? run4_fused
                    : vex_        ? run4_vex
                                  : run4;
  for (long i = 0; i < calls; ++i) {
    loop(x_.data(), out_.data());
    benchmark::ClobberMemory();
  }
}

std::vector<int> ceiling_widths() {
  std::vector<int> widths;
  const unsigned f = zelk::cpu_features();
  if (f & zelk::kAvx512) widths.push_back(16);
  if (f & zelk::kAvx) widths.push_back(8);
  widths.push_back(4);
  return widths;
}

bool have_fused_ceiling() { return __builtin_cpu_supports("fma"); }

int dispatch_width() {
  const unsigned f = zelk::cpu_features();
  if (f & zelk::kAvx512) return 16;
  if (f & zelk::kSplitsWideVectors) return 4;
  return f & zelk::kAvx ? 8 : 4;
}

void register_ceilings() {
  for (const int lanes : ceiling_widths()) {
    benchmark::RegisterBenchmark(("ceiling/mul_add/" + std::to_string(lanes)).c_str(),
                                 [lanes](benchmark::State &s) { time_ceiling(s, lanes, false); });
    if (have_fused_ceiling())
      benchmark::RegisterBenchmark(("ceiling/fma/" + std::to_string(lanes)).c_str(),
                                   [lanes](benchmark::State &s) { time_ceiling(s, lanes, true); });
  }
}

}  // namespace zelk_bench
