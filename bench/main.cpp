// SPDX-License-Identifier: MIT
// One process times our routines, the plain loop, our widest kernel's block
// alone and the peer BLAS libraries side by side, so that the ratios between
// them hold even on a shared, noisy machine where absolute times do not.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "block_rate.h"
#include "ceiling.h"
#include "peer_blas.h"
#include "cpuid_cost_bench.h"
#include "sdot_bench.h"
#include "sgemm_bench.h"
#include "sgemv_bench.h"
#include "zelk_test_cblas.h"

namespace {

std::string cpu_model() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
  }
  return "unknown";
}

// The file our sgemm was bound from: the benchmark also links the internal
// static library for the plain loop, and must still time the shared one.
std::string zelk_library_path() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&zelk_test_cblas_sgemm), &info) == 0 ||
      info.dli_fname == nullptr)
    return "";
  return info.dli_fname;
}

// This machine's environment names an OpenBLAS core and L2 size, which
// DYNAMIC_ARCH OpenBLAS obeys over its own choice for the CPU (the AVX2
// Haswell core on an AVX-512 one): the peer would not be timed at its best.
// run.sh clears both for its own command. Returns the settings found, for
// the context of the run, after a warning on stderr.
std::string openblas_overrides() {
  std::string found;
  for (const char *var : {"OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"}) {
    if (const char *value = std::getenv(var))
      found += std::string(found.empty() ? "" : " ") + var + "=" + value;
  }
  if (!found.empty())
    std::fprintf(stderr,
                 "warning: the environment sets %s: OpenBLAS is forced to run\n"
                 "with these, not with what it picks for this CPU: an older kernel (Haswell,\n"
                 "AVX2, where it picks Cooperlake, AVX-512, on Zen 5), and ratios to it that\n"
                 "flatter ours; bench/run.sh clears both for its run\n",
                 found.c_str());
  return found;
}

// The command to repeat this run: run.sh names itself, else our own argv.
std::string command(int argc, char **argv) {
  if (const char *from_script = std::getenv("ZELK_BENCH_COMMAND")) return from_script;
  std::string line = argv[0];
  for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
  return line;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string ours = zelk_library_path();
  if (ours.find("libzelk_test_cblas.so") == std::string::npos) {
    std::fprintf(stderr, "zelk_test_cblas_sgemm comes from '%s', not the shared library\n",
                 ours.c_str());
    return 1;
  }
  const std::string this_command = command(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const std::string overrides = openblas_overrides();
  const auto peers = zelk_bench::load_peer_blas();
  benchmark::AddCustomContext("cpu_model", cpu_model());
  benchmark::AddCustomContext("command", this_command);
  benchmark::AddCustomContext("zelk", ours);
  if (!overrides.empty()) benchmark::AddCustomContext("openblas_forced_by", overrides);
  std::fprintf(stderr, "ours through the loader: %s\n", ours.c_str());
  for (const auto &peer : peers) {
    benchmark::AddCustomContext(peer.name, peer.path);
    if (!peer.kernel.empty()) benchmark::AddCustomContext(peer.name + "_kernel", peer.kernel);
    std::fprintf(stderr, "peer %s: %s%s%s\n", peer.name.c_str(), peer.path.c_str(),
                 peer.kernel.empty() ? "" : ", kernel ", peer.kernel.c_str());
  }

  // Ours from the install's baseline file, opened after the loader's copy
  // is bound so that the two are different mappings whenever the loader
  // picked a glibc-hwcaps build (run.sh names the file).
  zelk_bench::ZelkSgemm baseline = nullptr;
  if (const char *path = std::getenv("ZELK_BENCH_BASELINE")) {
    std::string mapped;
    baseline = zelk_bench::load_ours_by_path(path, mapped);
    if (baseline) {
      benchmark::AddCustomContext("zelk_baseline", mapped);
      std::fprintf(stderr, "ours from the baseline file: %s%s\n", mapped.c_str(),
                   mapped == ours ? " (the loader's choice too: both legs time the same copy)" : "");
    }
  } else {
    std::fprintf(stderr, "ZELK_BENCH_BASELINE is not set: the small products run without ours"
                         " from the baseline file (bench/run.sh sets it)\n");
  }

  zelk_bench::register_ceilings();
  zelk_bench::register_block_rate();
  zelk_bench::register_sgemm_benchmarks(peers);
  zelk_bench::register_paired_benchmarks(peers, baseline);
  zelk_bench::register_sgemv_benchmarks(peers);
  zelk_bench::register_sdot_benchmarks(peers);
  zelk_bench::register_cpuid_cost_benchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
