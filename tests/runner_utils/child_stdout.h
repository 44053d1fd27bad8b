/* SPDX-License-Identifier: MIT */
// Running printers in a child process and reading back the exact bytes that
// the child leaves on its standard output.
#ifndef ZELK_TEST_RUNNER_UTILS_CHILD_STDOUT_H
#define ZELK_TEST_RUNNER_UTILS_CHILD_STDOUT_H

#include <functional>
#include <string>
#include <vector>

namespace zelk_test {

// Runs `body` in a forked child whose standard output is a pipe; the child
// then exits normally, so the C library flushes stdout as for any program.
// Returns every byte read from the pipe. A child that does not exit with
// status 0 is a test failure.
std::string stdout_of_child(const std::function<void()> &body);

// The output of each call on its own, all from one child: the child writes a
// NUL after each call, a byte that no printer writes.
std::vector<std::string> stdout_of_each(const std::vector<std::function<void()>> &calls);

// Bytes shown with C escapes, so blanks, line feeds and NULs are visible.
std::string escaped(const std::string &bytes);

}  // namespace zelk_test

#endif
