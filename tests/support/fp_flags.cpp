// SPDX-License-Identifier: MIT
#include "fp_flags.h"

#include <sys/wait.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace zelk_test {
namespace {

// MXCSR's mask bits are its flag bits shifted by 7; the denormal one is the
// only one feenableexcept cannot reach.
constexpr unsigned kDenormalMask = kFeDenormal << 7;

}  // namespace

void clear_flags() {
  std::feclearexcept(FE_ALL_EXCEPT);
  _mm_setcsr(_mm_getcsr() & ~kFeDenormal);
}

unsigned raised_flags() {
  return static_cast<unsigned>(std::fetestexcept(FE_ALL_EXCEPT)) | (_mm_getcsr() & kFeDenormal);
}

std::string describe_flags(unsigned flags) {
  struct Name {
    unsigned flag;
    const char *name;
  };
  const Name names[] = {{FE_INVALID, "invalid"},     {kFeDenormal, "denormal"},
                        {FE_DIVBYZERO, "divbyzero"}, {FE_OVERFLOW, "overflow"},
                        {FE_UNDERFLOW, "underflow"}, {FE_INEXACT, "inexact"}};
  std::string text;
  for (const Name &n : names)
    if (flags & n.flag) text += (text.empty() ? "" : "|") + std::string(n.name);
  return text.empty() ? "none" : text;
}

std::string ChildEnd::describe() const {
  return exited ? "exited with status " + std::to_string(code)
                : "killed by signal " + std::to_string(code) + " (" + strsignal(code) + ")";
}

ChildEnd run_with_traps(unsigned unmasked, const std::function<void()> &fn) {
  std::fflush(nullptr);  // or the child's exit would write the parent's buffers again
  const pid_t pid = fork();
  if (pid < 0) return {true, -1};
  if (pid == 0) {
    // A runtime may catch SIGFPE to report it (AddressSanitizer does) and
    // exit instead: a trap must end the child by the signal itself.
    std::signal(SIGFPE, SIG_DFL);
    clear_flags();
    feenableexcept(static_cast<int>(unmasked & FE_ALL_EXCEPT));
    if (unmasked & kFeDenormal) _mm_setcsr(_mm_getcsr() & ~kDenormalMask);
    fn();
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return {true, -1};
  return WIFEXITED(status) ? ChildEnd{true, WEXITSTATUS(status)} : ChildEnd{false, WTERMSIG(status)};
}

}  // namespace zelk_test
