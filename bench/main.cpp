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

  const auto peers = zelk_bench::load_peer_blas();
  benchmark::AddCustomContext("cpu_model", cpu_model());
  benchmark::AddCustomContext("command", this_command);
  benchmark::AddCustomContext("zelk", ours);
  for (const auto &peer : peers) benchmark::AddCustomContext(peer.name, peer.path);

  zelk_bench::register_ceilings();
  zelk_bench::register_block_rate();
  zelk_bench::register_sgemm_benchmarks(peers);
  zelk_bench::register_paired_benchmarks(peers);
  zelk_bench::register_sgemv_benchmarks(peers);
  zelk_bench::register_sdot_benchmarks(peers);
  zelk_bench::register_cpuid_cost_benchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
