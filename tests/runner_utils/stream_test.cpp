// SPDX-License-Identifier: MIT
// How the printers use the stdout stream: its buffering, reassignment of
// stdout, and several threads printing at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "child_stdout.h"
#include "zelk_c_runner_utils.h"

namespace {

using zelk_test::escaped;

// A stream whose bytes can be read back once it is closed.
class MemoryStream {
 public:
  MemoryStream() : stream_(open_memstream(&data_, &size_)) {}
  ~MemoryStream() {
    close();
    std::free(data_);
  }
  MemoryStream(const MemoryStream &) = delete;
  MemoryStream &operator=(const MemoryStream &) = delete;

  FILE *stream() const { return stream_; }
  std::string close() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    return std::string(data_, size_);
  }

 private:
  char *data_ = nullptr;
  std::size_t size_ = 0;
  FILE *stream_;
};

// Points stdout at another stream for the life of the object.
class StdoutPointedAt {
 public:
  explicit StdoutPointedAt(FILE *stream) : saved_(stdout) { stdout = stream; }
  ~StdoutPointedAt() { stdout = saved_; }
  StdoutPointedAt(const StdoutPointedAt &) = delete;
  StdoutPointedAt &operator=(const StdoutPointedAt &) = delete;

 private:
  FILE *saved_;
};

// Nothing flushes: a program whose stdout is a file finds the file empty
// right before a normal exit, and every piece there, in call order, after it.
TEST(RunnerUtilsStream, TextStaysBufferedUntilNormalExit) {
  char path[] = "/tmp/zelk_runner_utils_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  constexpr int kNotEmptyBeforeExit = 3;
  zelk_test::stdout_of_child([&] {
    // A fresh stream on the file, buffered the way the C library buffers a
    // regular file.
    if (std::freopen(path, "w", stdout) == nullptr) _exit(2);
    printOpen();
    printI64(-7);
    printComma();
    printU64(8);
    printComma();
    printF32(0.5f);
    printComma();
    printF64(1e100);
    printClose();
    printNewline();
    printI64(9);
    struct stat st;
    if (stat(path, &st) != 0 || st.st_size != 0) {
      std::fputs("stdout's file was written before exit\n", stderr);
      _exit(kNotEmptyBeforeExit);
    }
    std::exit(0);
  });
  std::ifstream in(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(path);
  EXPECT_EQ(written, "( -7, 8, 0.5, 1e+100 )\n9") << "file after exit: " << escaped(written);
}

// Every call writes to the stream that stdout names at that moment.
TEST(RunnerUtilsStream, ReassigningStdoutRedirectsLaterCalls) {
  MemoryStream a;
  MemoryStream b;
  {
    StdoutPointedAt to_a(a.stream());
    printOpen();
    printI64(1);
    {
      StdoutPointedAt to_b(b.stream());
      printF64(2.5);
      printComma();
      printNewline();
    }
    printU64(3);
    printF32(-0.0f);
    printClose();
  }
  EXPECT_EQ(a.close(), "( 13-0 )");
  EXPECT_EQ(b.close(), "2.5, \n");
}

// Threads printing at once interleave whole pieces only: the output splits
// into the pieces the threads wrote, each as often as it was written.
TEST(RunnerUtilsStream, ConcurrentPrintingKeepsPiecesWhole) {
  constexpr int kThreads = 8;
  constexpr int kRows = 500;
  // Texts chosen so that no piece is a prefix of another: the split below is
  // then unique, and a torn or merged piece cannot pass for whole ones.
  auto value_texts = [](int t) {
    return std::vector<std::string>{
        "-100000000000000000" + std::to_string(t), "1844674407370955160" + std::to_string(t),
        std::to_string(t + 2) + ".5", std::to_string(t + 1) + "e+100"};
  };
  std::map<std::string, int> expected = {
      {"( ", kThreads * kRows}, {" )", kThreads * kRows}, {", ", 3 * kThreads * kRows},
      {"\n", kThreads * kRows}};
  for (int t = 0; t < kThreads; ++t)
    for (const auto &text : value_texts(t)) expected[text] = kRows;
  for (const auto &[a, ca] : expected)
    for (const auto &[b, cb] : expected)
      ASSERT_TRUE(a == b || b.compare(0, a.size(), a) != 0) << a << " is a prefix of " << b;

  MemoryStream out;
  {
    StdoutPointedAt to_out(out.stream());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        for (int row = 0; row < kRows; ++row) {
          printOpen();
          printI64(-1000000000000000000 - t);
          printComma();
          printU64(18446744073709551600u + static_cast<unsigned>(t));
          printComma();
          printF32(static_cast<float>(t) + 2.5f);
          printComma();
          printF64((t + 1) * 1e100);
          printClose();
          printNewline();
        }
      });
    for (auto &thread : threads) thread.join();
  }
  const std::string text = out.close();

  std::map<std::string, int> seen;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::string *piece = nullptr;
    for (const auto &entry : expected)
      if (text.compare(pos, entry.first.size(), entry.first) == 0) piece = &entry.first;
    ASSERT_NE(piece, nullptr) << "no whole piece at byte " << pos << ": "
                              << escaped(text.substr(pos > 20 ? pos - 20 : 0, 60));
    ++seen[*piece];
    pos += piece->size();
  }
  EXPECT_EQ(seen, expected);
}

}  // namespace
