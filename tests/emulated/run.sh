#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the test binaries of the normal build (build/, the README's test
# command) under emulators that users run x86-64 code in: qemu-user with CPU
# models that lack AVX-512, so the SSE2 and AVX kernels run there, and
# valgrind's memcheck. Each binary is timed; emulators run $JOBS at a time
# (default: one per core).
#
#   tests/emulated/run.sh [emulator ...]
#   (emulators: nehalem sandybridge haswell qemu valgrind; default all)
#
# Needs qemu-user and valgrind (Debian packages). BUILD_DIR overrides build/.
set -eu
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
emulators=${*:-nehalem sandybridge haswell qemu valgrind}
jobs=${JOBS:-$(nproc)}

# Tests that cannot hold under an emulator because it lacks the feature,
# found by running them there (QEMU 7.2 and valgrind 3.19, Debian 12):
#
# qemu-user never sets MXCSR's denormal-operand flag, and unmasked SSE
# exceptions do not trap: the instruction completes and the process runs on.
# So the controls of the trap tests fail, and the trap tests proper cannot;
# they are skipped too, as a fork there costs time in proportion to all the
# memory the process ever mapped (2.5 s each after the wide-offset tests'
# 16 GiB), minutes for all of them.
qemu_skip='ReferenceExceptionFlags.DenormalOperandIsTheHandComputedOne:*KernelTrapsTest.*:ExceptionTraps.*'
# valgrind keeps no exception flags at all (every flag reads clear) and
# delivers no trap, so the tests that expect a raised flag fail, and the
# trap tests cannot fail (skipped, about 25 s of forks). The comparisons of
# flags with the reference's stay: they compare nothing with nothing, but
# memcheck checks their tails. (It also computes in round-to-nearest
# whatever MXCSR says, and ignores FTZ and DAZ: the tests in every mode
# pass, as kernel and reference both run so, but prove only that mode there.)
# memcheck also makes the stack below a thread's stack pointer unaddressable
# once the thread has returned, and the painted-stack measurement reads just
# that (SgemmStack*; the code is the same outside valgrind, where it runs).
valgrind_skip='ReferenceExceptionFlags.*:ExceptionFlags.*:*KernelTrapsTest.*:ExceptionTraps.*:*SgemmStack*'
# To keep CI's time in check, the full suite runs under Nehalem (the SSE2
# kernel everywhere) and QEMU's default model (the AVX kernel, as on
# Haswell); under SandyBridge and Haswell, only what those models change:
# the CPUID check, the dispatch and the wider kernels. The plain loop and
# the SSE2 kernels are the same code on every model, and the random battery
# through the entry points runs the same kernels as under the other two
# (each qemu run of it takes about 20 s).
same_on_every_model='*/plain_loop:*/sse2_column:*/sse2_row:SgemmMatchesReference.*'

# Every GoogleTest binary of the normal suite, and the fuzz corpus replays.
tests=$(find "$build/tests" -type f -perm -u+x -name 'zelk_*_tests' | sort)
replays=$(find "$build/fuzz" -maxdepth 1 -type f -perm -u+x -name 'replay_*' | sort)
[ -n "$tests" ] || { echo "emulated: no test binaries in $build/tests (build it first)"; exit 1; }

# Several emulators: each in a process of its own, $jobs at a time.
set -- $emulators
if [ $# -gt 1 ] && [ "$jobs" -gt 1 ]; then
  printf '%s\n' "$@" | xargs -P "$jobs" -n 1 "$self" || { echo "emulated: FAILED"; exit 1; }
  exit 0
fi

# Runs one test binary under one emulator, timed; its output goes to a log
# that is shown when it fails.
run_one() {  # emulator name, binary, command...
  name=$1 binary=$2
  shift 2
  log="$build/emulated-$name-$binary.log"
  start=$(date +%s)
  if "$@" >"$log" 2>&1; then
    echo "emulated: $name: $binary passed in $(($(date +%s) - start)) s"
  else
    tail -n 40 "$log"
    echo "emulated: $name: $binary FAILED in $(($(date +%s) - start)) s (log $log)"
    return 1
  fi
}

run_all() {  # emulator name, gtest filter, emulator command...
  name=$1 filter=$2
  shift 2
  command -v "$1" >/dev/null || { echo "emulated: $1 not found (Debian: qemu-user, valgrind)"; return 1; }
  all_start=$(date +%s) failed=0
  for t in $tests; do
    run_one "$name" "${t##*/}" "$@" "$t" --gtest_filter="$filter" || failed=1
  done
  for r in $replays; do
    run_one "$name" "${r##*/}" "$@" "$r" "fuzz/corpus/${r##*/replay_}" || failed=1
  done
  [ $failed -eq 0 ] && echo "emulated: $name: all passed in $(($(date +%s) - all_start)) s"
  return $failed
}

status=0
for e in $emulators; do
  case $e in
    nehalem) run_all "$e" "-$qemu_skip" qemu-x86_64 -cpu Nehalem || status=1 ;;
    sandybridge) run_all "$e" "-$qemu_skip:$same_on_every_model" qemu-x86_64 -cpu SandyBridge || status=1 ;;
    haswell) run_all "$e" "-$qemu_skip:$same_on_every_model" qemu-x86_64 -cpu Haswell || status=1 ;;
    qemu) run_all "$e" "-$qemu_skip" qemu-x86_64 || status=1 ;;
    valgrind) run_all "$e" "-$valgrind_skip" valgrind -q --error-exitcode=1 || status=1 ;;
    *) echo "emulated: unknown emulator '$e'"; exit 2 ;;
  esac
done
exit $status
