#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the test binaries of the normal build (build/, the README's test
# command) under emulators that users run x86-64 code in: qemu-user with CPU
# models that lack AVX-512, so the SSE2 and AVX kernels run there, and
# valgrind's memcheck. Each binary is timed; emulators run $JOBS at a time
# (default: one per core).
#
# The x86-64-v3 build of libzelk_test_cblas (build/test_blas/x86-64-v3) gets
# its entry-point tests run under the emulators that model an x86-64-v3 CPU:
# qemu's Haswell (its AVX2, BMI1/2, F16C, FMA, LZCNT and MOVBE are all
# emulated in QEMU 7.2) and valgrind, whose CPU has them too. Nothing here
# emulates AVX-512, so the x86-64-v4 build runs natively only (ctest). And
# the consumer programs (tests/consumers) from a fresh install must map the
# build the loader chooses: the baseline under Nehalem (x86-64-v2), the
# x86-64-v3 build under Haswell; and the x86-64-v4 build's tests, under
# Haswell, must skip.
#
#   tests/emulated/run.sh [emulator ...]
#   (emulators: nehalem sandybridge haswell qemu valgrind haswell-v3
#    valgrind-v3 loader; default all)
#
# Needs qemu-user and valgrind (Debian packages). BUILD_DIR overrides build/.
set -eu
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
emulators=${*:-nehalem sandybridge haswell qemu valgrind haswell-v3 valgrind-v3 loader}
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
# Not the kernel tests of the level builds' code (zelk_sgemm_kernel_tests_<level>,
# which the name pattern leaves out), which run natively: under an emulator they would double the kernels' time
# for code that the level runs of the entry points reach too.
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

# The entry-point tests against a level build: the linked tests find it
# through LD_LIBRARY_PATH, the shared-object tests read and open the file
# ZELK_TEST_CBLAS_FILE names, and ZELK_TEST_CPU_LEVEL has them fail if
# another file is in use (tests/support/level_environment.cpp). They would
# skip on an emulated CPU below the level: here that fails the run.
run_level() {  # emulator name, level, gtest filter, emulator command...
  name=$1 level=$2 filter=$3
  shift 3
  command -v "$1" >/dev/null || { echo "emulated: $1 not found (Debian: qemu-user, valgrind)"; return 1; }
  dir=$(cd "$build/test_blas/$level" 2>/dev/null && pwd) && [ -f "$dir/libzelk_test_cblas.so.1" ] ||
    { echo "emulated: no $level build in $build/test_blas/$level (configured with ZELK_BUILD_CPU_LEVELS=OFF?)"; return 1; }
  all_start=$(date +%s) failed=0
  run_one "$name" zelk_test_cblas_tests env ZELK_TEST_CPU_LEVEL="$level" LD_LIBRARY_PATH="$dir" \
    "$@" "$build/tests/test_blas/zelk_test_cblas_tests" --gtest_filter="$filter" || failed=1
  run_one "$name" zelk_test_cblas_shared_object_tests env ZELK_TEST_CPU_LEVEL="$level" \
    ZELK_TEST_CBLAS_FILE="$dir/libzelk_test_cblas.so.1" \
    "$@" "$build/tests/test_blas/zelk_test_cblas_shared_object_tests" --gtest_filter="$filter" || failed=1
  for binary in zelk_test_cblas_tests zelk_test_cblas_shared_object_tests; do
    if grep -q 'SKIPPED \] this CPU' "$build/emulated-$name-$binary.log"; then
      echo "emulated: $name: the emulated CPU is below $level, so $binary tested nothing"
      failed=1
    fi
  done
  [ $failed -eq 0 ] && echo "emulated: $name: all passed in $(($(date +%s) - all_start)) s"
  return $failed
}

# The same binaries against a level build above the emulated CPU's: every
# test must be reported skipped (the message ctest looks for), the run must
# pass, and no test may have run.
run_skips() {  # emulator name, level, emulator command...
  name=$1 level=$2
  shift 2
  dir=$(cd "$build/test_blas/$level" 2>/dev/null && pwd) ||
    { echo "emulated: no $level build in $build/test_blas/$level"; return 1; }
  log="$build/emulated-$name-skips.log"
  if env ZELK_TEST_CPU_LEVEL="$level" LD_LIBRARY_PATH="$dir" "$@" "$build/tests/test_blas/zelk_test_cblas_tests" >"$log" 2>&1 &&
     grep -q 'SKIPPED \] this CPU' "$log" && ! grep -q '^\[ RUN' "$log"; then
    echo "emulated: $name: the $level tests skip there"
  else
    tail -n 20 "$log"
    echo "emulated: $name: the $level tests did not skip as they must below $level (log $log)"
    return 1
  fi
}

# The consumer programs from a fresh install in the consumer tests' prefix
# (their RUNPATH names it), under each CPU model with the file the loader
# must choose there: the programs check that against their own CPUID check,
# and this against the model's known level.
run_loader() {
  command -v qemu-x86_64 >/dev/null || { echo "emulated: qemu-x86_64 not found (Debian: qemu-user)"; return 1; }
  prefix="$build/tests/consumers/prefix"
  consumers="$build/tests/consumers"
  [ -x "$consumers/linked_by_soname" ] && [ -x "$consumers/dlopen_by_soname" ] ||
    { echo "emulated: no consumer programs in $consumers (build it first)"; return 1; }
  cmake -DBUILD_DIR="$build" -DPREFIX="$prefix" -P tests/consumers/install_fresh.cmake >"$build/emulated-loader-install.log" 2>&1 ||
    { cat "$build/emulated-loader-install.log"; echo "emulated: loader: install failed"; return 1; }
  lib=$(cd "$prefix/lib" && pwd -P)
  hwcaps=""
  [ -d "$lib/glibc-hwcaps/x86-64-v3" ] && hwcaps="glibc-hwcaps/x86-64-v3/"
  failed=0
  for case in "Nehalem:" "Haswell:$hwcaps"; do
    model=${case%%:*} want="$lib/${case#*:}libzelk_test_cblas.so.1"
    # The linked program finds the library through its RUNPATH, the other
    # through LD_LIBRARY_PATH, as in the consumer tests.
    for program in linked_by_soname dlopen_by_soname; do
      log="$build/emulated-loader-$model-$program.log"
      search=""
      [ $program = dlopen_by_soname ] && search="LD_LIBRARY_PATH=$lib"
      if env $search qemu-x86_64 -cpu "$model" "$consumers/$program" "$lib" >"$log" 2>&1 &&
         grep -q "mapped from $want\$" "$log"; then
        echo "emulated: loader: $program under $model mapped $want"
      else
        cat "$log"
        echo "emulated: loader: $program under $model FAILED: want $want mapped (log $log)"
        failed=1
      fi
    done
  done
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
    haswell-v3) { run_level "$e" x86-64-v3 "-$qemu_skip" qemu-x86_64 -cpu Haswell &&
                  run_skips "$e" x86-64-v4 qemu-x86_64 -cpu Haswell; } || status=1 ;;
    valgrind-v3) run_level "$e" x86-64-v3 "-$valgrind_skip" valgrind -q --error-exitcode=1 || status=1 ;;
    loader) run_loader || status=1 ;;
    *) echo "emulated: unknown emulator '$e'"; exit 2 ;;
  esac
done
exit $status
