#!/bin/sh
# SPDX-License-Identifier: MIT
# One command for the whole benchmark (about 10 minutes here): install the
# peers if missing, build the benchmarks in build-bench, install that build
# into build-bench/prefix, run them, print the ratios and render
# docs/sgemm_throughput.png. Every case runs three times, the repetitions of
# all cases shuffled together, so that a slow minute on a shared machine
# lands on every library alike. Extra arguments go to zelk_bench after these
# and win over them, e.g. --benchmark_filter=sgemm/small/ or
# --benchmark_repetitions=5.
#
# The peers run at their best available here. OpenBLAS picks its own kernel
# for the CPU (Cooperlake, its AVX-512 one, on Zen 5): this machine's
# environment forces its AVX2 Haswell kernel and a 512 KiB L2 through
# OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE, which the bench's command alone
# clears (zelk_bench warns when they are set). Debian's BLIS is a generic
# build, plain C kernels with none for x86, and is slower than a BLIS built
# for this CPU would be.
#
# Ours runs as a consumer gets it: zelk_bench finds libzelk_test_cblas.so.1
# by soname from the install's lib (LD_LIBRARY_PATH), so that the loader
# picks the glibc-hwcaps build of the CPU's level where one is installed,
# and opens the baseline file there by path too (ZELK_BENCH_BASELINE), for
# the small products to time both.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
results="$build/bench_results.json"
# Debian's python, the one that python3-matplotlib installs into.
python=/usr/bin/python3

"$root/bench/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCHMARKS=ON \
  -DZELK_BUILD_TESTS=OFF -DZELK_BUILD_EXAMPLES=OFF >/dev/null
# Everything the install takes, and the benchmark.
cmake --build "$build" -j4
# A fresh prefix each time, holding only what this build installs.
prefix="$build/prefix"
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE \
  LD_LIBRARY_PATH="$prefix/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  ZELK_BENCH_BASELINE="$prefix/lib/libzelk_test_cblas.so.1" \
  ZELK_BENCH_COMMAND="bench/run.sh${*:+ $*}" \
  "$build/bench/zelk_bench" --benchmark_out="$results" --benchmark_out_format=json \
  --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true "$@"

echo
"$python" "$root/bench/ratios.py" "$results"
# Only a run of everything with the defaults replaces the README's plot; a
# filtered one draws into the build directory.
plot="$build/sgemm_throughput.png"
if [ $# -eq 0 ]; then
  mkdir -p "$root/docs"
  plot="$root/docs/sgemm_throughput.png"
fi
"$python" "$root/bench/plot.py" "$results" "$plot"
