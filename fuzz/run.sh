#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs each libFuzzer harness for a bounded time, starting from its corpus.
#
#   fuzz/run.sh [seconds per harness, default 20] [harness ...]
#   (harnesses: sdot, sgemm, printers; default all)
#
# Needs the fuzz build: cmake --preset fuzz && cmake --build --preset fuzz
# New inputs collect in build-fuzz/corpus/<harness>, beside the committed
# fuzz/corpus/<harness>, which is only read. A crash or mismatch stops the
# run; the input that found it is in build-fuzz/findings/.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-20}
if [ $# -gt 0 ]; then shift; fi
# By default every harness the fuzz build made.
harnesses=${*:-$(cd build-fuzz/fuzz && ls *_fuzzer | sed 's/_fuzzer$//')}

mkdir -p build-fuzz/findings
for name in $harnesses; do
  mkdir -p "build-fuzz/corpus/$name"
  log="build-fuzz/fuzz-$name.log"
  if "build-fuzz/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=30 \
       -artifact_prefix="build-fuzz/findings/$name-" \
       "build-fuzz/corpus/$name" "fuzz/corpus/$name" >"$log" 2>&1; then
    echo "fuzz: $name: $(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" || echo done)"
  else
    tail -n 40 "$log"
    echo "fuzz: $name FAILED (log $log; input in build-fuzz/findings/)"
    exit 1
  fi
done
