/* SPDX-License-Identifier: MIT */
// Replacements for the C library's stream functions, defined in the test
// executable so that they win symbol lookup for the shared library too. Each
// forwards to the C library; while a recording is active it also notes the
// call.
#ifndef ZELK_TEST_RUNNER_UTILS_STREAM_INTERPOSER_H
#define ZELK_TEST_RUNNER_UTILS_STREAM_INTERPOSER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zelk_test {

struct StreamCall {
  std::string function;  // "fprintf", "fwrite", "fputc" or "fflush"
  FILE *stream = nullptr;
  std::string format;            // fprintf: the format string
  std::uint64_t value_bits = 0;  // fprintf: the bits of the argument after a
                                 // %ld, %lu, %g or %lg format
  std::string bytes;             // fwrite: size*count bytes; fputc: the byte
  std::size_t size = 0;          // fwrite
  std::size_t count = 0;         // fwrite
  int character = 0;             // fputc
};

// Records calls from construction to stop(); one at a time, on one thread.
class StreamCallRecording {
 public:
  StreamCallRecording();
  ~StreamCallRecording();
  StreamCallRecording(const StreamCallRecording &) = delete;
  StreamCallRecording &operator=(const StreamCallRecording &) = delete;

  std::vector<StreamCall> stop();

 private:
  std::vector<StreamCall> calls_;
};

}  // namespace zelk_test

#endif
