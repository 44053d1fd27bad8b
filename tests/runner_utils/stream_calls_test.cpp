// SPDX-License-Identifier: MIT
// Each printer makes exactly one stream call, the expected one, on the stream
// that stdout names at the moment of the call; none flushes.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "stream_interposer.h"
#include "zelk_c_runner_utils.h"

namespace {

using zelk_test::StreamCall;
using zelk_test::StreamCallRecording;

// Runs each printer with stdout pointed at two memory streams in turn and records the stream calls
// it makes. Every recorded call becomes one line of text, which is compared with a pattern after
// the stream's name is filled in. Comparing whole lists catches an extra, absent or different call
// at once. Recording must stop before stdout is restored and results are reported, so that only
// the printer's own calls are seen.
template <typename T>
std::uint64_t bits_of(T v) {
  std::uint64_t u = 0;
  std::memcpy(&u, &v, sizeof v);
  return u;
}

// One line per call, with the stream named "A", "B" or "another stream".
std::string describe(const StreamCall &c, FILE *a, FILE *b) {
  // Streams are told apart by pointer, so a printer holding on to an earlier stdout shows up under
  // the wrong name.
  const std::string stream = c.stream == a ? "A" : c.stream == b ? "B" : "another stream";
  char buf[160];
  if (c.function == "fprintf")
    std::snprintf(buf, sizeof buf, "fprintf(%s, \"%s\", bits 0x%" PRIx64 ")", stream.c_str(),
                  c.format.c_str(), c.value_bits);
  else if (c.function == "fwrite")
    std::snprintf(buf, sizeof buf, "fwrite(\"%s\", %zu, %zu, %s)", c.bytes.c_str(), c.size,
                  c.count, stream.c_str());
  else if (c.function == "fputc")
    std::snprintf(buf, sizeof buf, "fputc(%d, %s)", c.character, stream.c_str());
  else
    std::snprintf(buf, sizeof buf, "%s(%s)", c.function.c_str(), stream.c_str());
  return buf;
}

struct Printer {
  const char *name;
  std::function<void()> print;
  std::string expected;  // with %s for the stream's name
};

// The pattern must contain %s; only its first occurrence is replaced. With "A", "fputc(10, %s)"
// becomes "fputc(10, A)", while a %ld or %g inside a pattern stays as text.
std::string with_stream(const std::string &pattern, const char *stream) {
  const auto at = pattern.find("%s");
  return pattern.substr(0, at) + stream + pattern.substr(at + 2);
}

TEST(RunnerUtilsStreamCalls, OneCallPerPrinterOnTheCurrentStdout) {
  const std::vector<Printer> printers = {
      {"printI64", [] { printI64(-5); }, "fprintf(%s, \"%ld\", bits 0xfffffffffffffffb)"},
      {"printU64", [] { printU64(UINT64_MAX); }, "fprintf(%s, \"%lu\", bits 0xffffffffffffffff)"},
      // The argument arrives widened: the double nearest 0.1 would be
      // 0x3fb999999999999a, the float 0.1 widened is this.
      {"printF32", [] { printF32(0.1f); }, "fprintf(%s, \"%g\", bits 0x3fb99999a0000000)"},
      {"printF64", [] { printF64(-2.5); }, "fprintf(%s, \"%lg\", bits 0xc004000000000000)"},
      {"printOpen", printOpen, "fwrite(\"( \", 1, 2, %s)"},
      {"printClose", printClose, "fwrite(\" )\", 1, 2, %s)"},
      {"printComma", printComma, "fwrite(\", \", 1, 2, %s)"},
      {"printNewline", printNewline, "fputc(10, %s)"},
  };
  // Confirms the widened constant used in the printF32 pattern, so a mismatch there points to the
  // printer and not to the table.
  ASSERT_EQ(bits_of(static_cast<double>(0.1f)), 0x3fb99999a0000000u);

  char *a_data = nullptr, *b_data = nullptr;
  std::size_t a_size = 0, b_size = 0;
  FILE *const a = open_memstream(&a_data, &a_size);
  FILE *const b = open_memstream(&b_data, &b_size);
  FILE *const saved = stdout;
  for (const auto &printer : printers) {
    // Two targets per printer are needed: with one, a stream remembered from the first call would
    // go unnoticed.
    for (FILE *target : {a, b}) {
      stdout = target;
      StreamCallRecording recording;
      printer.print();
      const std::vector<StreamCall> calls = recording.stop();
      // Restored before the expectation, whose failure message may itself go to stdout.
      stdout = saved;

      std::vector<std::string> seen;
      for (const auto &call : calls) seen.push_back(describe(call, a, b));
      EXPECT_EQ(seen, std::vector<std::string>{with_stream(printer.expected, target == a ? "A" : "B")})
          << printer.name << " with stdout pointed at " << (target == a ? "A" : "B");
    }
  }
  // Closing comes first, as the stream may still write to its buffer until then; the buffers
  // belong to the caller and are freed afterwards.
  std::fclose(a);
  std::fclose(b);
  std::free(a_data);
  std::free(b_data);
}

}  // namespace
