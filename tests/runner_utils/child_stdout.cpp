// SPDX-License-Identifier: MIT
#include "child_stdout.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace zelk_test {

// Captures what code prints by running it in a forked child whose standard output is a pipe. The
// parent closes its own write end first, since end of file comes only when no process holds one,
// and reaps the child after reading, so a full pipe cannot block both. A batch of calls shares one
// child, and its output is cut at the NUL written after each call.
std::string stdout_of_child(const std::function<void()> &body) {
  // Whatever the test runner has buffered would otherwise be flushed twice,
  // once by each process.
  std::fflush(stdout);
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return {};
  }
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    body();
    // Exiting here also keeps the child from returning into the caller and running the parent's
    // remaining tests.
    std::exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      ADD_FAILURE() << "read from the child's stdout failed";
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "child did not exit normally (wait status " << status << ")";
  return out;
}

std::vector<std::string> stdout_of_each(const std::vector<std::function<void()>> &calls) {
  const std::string out = stdout_of_child([&] {
    for (const auto &call : calls) {
      call();
      std::fputc('\0', stdout);
    }
  });
  std::vector<std::string> pieces;
  std::string::size_type start = 0;
  for (std::string::size_type nul; (nul = out.find('\0', start)) != std::string::npos;
       start = nul + 1)
    pieces.push_back(out.substr(start, nul - start));
  EXPECT_EQ(pieces.size(), calls.size()) << "output of the calls: " << escaped(out);
  // Callers index the result like `calls`, so the lengths must agree even after the mismatch
  // reported above; absent pieces become empty strings.
  pieces.resize(calls.size());
  return pieces;
}

std::string escaped(const std::string &bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace zelk_test
