// SPDX-License-Identifier: MIT
// A GoogleTest global environment for test binaries that run against a build
// of libzelk_test_cblas for a CPU level (x86-64-v3, x86-64-v4). Which level
// comes from ZELK_TEST_CPU_LEVEL in the environment, or, for a binary linked
// with a level's static view, from the macro of that name. Then:
//   - on a CPU below that level every test is skipped: the build would stop
//     at its first instruction the CPU lacks, which says nothing of the code;
//   - otherwise the library file the tests use must be the level's, a file
//     in a directory named after the level (<build>/test_blas/x86-64-v4/,
//     <prefix>/lib/glibc-hwcaps/x86-64-v4/): every libzelk_test_cblas.so.1
//     mapped, at the start and again at the end, and the file that
//     ZELK_TEST_CBLAS_FILE names for the tests that read or open it
//     themselves. So a search path that misses the level build fails the
//     run instead of testing the baseline under the level's name.
// Without a level it does nothing: the baseline's runs of the same binaries.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cpu_level.h"

namespace {

const char kLibraryName[] = "libzelk_test_cblas.so.1";

std::string wanted_level() {
#ifdef ZELK_TEST_CPU_LEVEL
  return ZELK_TEST_CPU_LEVEL;
#else
  const char *level = std::getenv("ZELK_TEST_CPU_LEVEL");
  return level ? level : "";
#endif
}

std::string directory_name(const std::string &path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "";
  const auto before = path.rfind('/', slash - 1);
  return path.substr(before == std::string::npos ? 0 : before + 1,
                     slash - (before == std::string::npos ? 0 : before + 1));
}

// Ends the run at once, failed: a failure recorded in global set-up would
// have GoogleTest list every test as skipped, which ctest reports as a
// skip, not a failure.
[[noreturn]] void fail(const std::string &why) {
  std::fprintf(stderr, "level check FAILED: %s\n", why.c_str());
  std::fflush(stdout);
  std::_Exit(1);
}

class LevelEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    level_ = wanted_level();
    if (level_.empty()) return;
    const std::string prefix = "x86-64-v";
    const int number = level_.compare(0, prefix.size(), prefix) == 0 && level_.size() == prefix.size() + 1
                           ? level_.back() - '0'
                           : 0;
    if (number < 2 || number > 4) fail("ZELK_TEST_CPU_LEVEL is '" + level_ + "'");
    const int cpu = zelk_test_cpu_level();
    // GoogleTest 1.12 prints a skip in global set-up as its bare message and
    // then counts the tests as passed: the message starts as GoogleTest's
    // lines for skipped tests do, so that ctest, which looks for those
    // (gtest_discover_tests' SKIP_REGULAR_EXPRESSION), reports them skipped.
    if (cpu < number) {
      GTEST_SKIP() << "[  SKIPPED ] this CPU is x86-64" << (cpu > 1 ? "-v" + std::to_string(cpu) : std::string())
                   << ", below " << level_ << ": the " << level_ << " build cannot run here";
    }
    check_mapped();
    const char *file = std::getenv("ZELK_TEST_CBLAS_FILE");
    if (file && directory_name(file) != level_)
      fail(std::string("ZELK_TEST_CBLAS_FILE is ") + file + ", not a file of the " + level_ + " build");
  }

  void TearDown() override {
    if (!level_.empty() && !::testing::Test::IsSkipped()) check_mapped();
  }

 private:
  // Every copy of the library mapped must be the level's; none mapped is
  // fine (the static views, and the shared-object tests before they load it).
  void check_mapped() const {
    char first[4096];
    const int copies = zelk_test_mapped_copies(kLibraryName, first, sizeof first);
    if (copies < 0) fail("cannot read /proc/self/maps");
    if (copies > 1) fail(std::to_string(copies) + " files named " + kLibraryName + " are mapped");
    if (copies == 1 && directory_name(first) != level_)
      fail(std::string("the ") + kLibraryName + " mapped is " + first + ", not the " + level_ + " build");
  }

  std::string level_;
};

::testing::Environment *const level_environment =
    ::testing::AddGlobalTestEnvironment(new LevelEnvironment);

}  // namespace
