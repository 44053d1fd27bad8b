#!/bin/sh
# SPDX-License-Identifier: MIT
# One command for the whole benchmark (about 10 minutes here): install the
# peers if missing, build the benchmarks in build-bench, run them, print the
# ratios and render docs/sgemm_throughput.png. Every case runs three times,
# the repetitions of all cases shuffled together, so that a slow minute on a
# shared machine lands on every library alike. Extra arguments go to
# zelk_bench after these and win over them, e.g. --benchmark_filter=sdot or
# --benchmark_repetitions=5.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
results="$build/bench_results.json"
# Debian's python, the one that python3-matplotlib installs into.
python=/usr/bin/python3

"$root/bench/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCHMARKS=ON \
  -DZELK_BUILD_TESTS=OFF -DZELK_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j4 --target zelk_bench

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
