// SPDX-License-Identifier: MIT
// A sequence of printer calls that the input picks, with values it picks,
// against the text that snprintf makes of the same values: the bytes on
// stdout must be exactly those, in call order, with nothing added.
//
// The printers take stdout at each call, so pointing it at a memory stream
// for the length of one input captures their bytes alone.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "blas_choices.h"
#include "float_values.h"
#include "fuzz_input.h"
#include "zelk_c_runner_utils.h"

namespace {

template <class T>
void append_formatted(std::string &text, const char *format, T value) {
  char piece[512];
  const int n = std::snprintf(piece, sizeof piece, format, value);
  text.append(piece, static_cast<std::size_t>(n));
}

std::string visible(const std::string &bytes) {
  std::string out;
  for (unsigned char ch : bytes) {
    if (ch == '\n') out += "\\n";
    else if (ch < 32 || ch > 126) out += "\\x" + std::to_string(ch);
    else out += static_cast<char>(ch);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  zelk_fuzz::FuzzInput in(data, size);
  std::string want;
  char *captured = nullptr;
  std::size_t captured_size = 0;
  std::FILE *const saved = stdout;
  stdout = open_memstream(&captured, &captured_size);
  if (!stdout) {
    stdout = saved;
    std::perror("open_memstream");
    std::abort();
  }
  while (in.remaining() > 0) {
    switch (in.byte() % 8) {
      case 0: {
        const auto v = in.take<std::int64_t>();
        printI64(v);
        append_formatted(want, "%" PRId64, v);
        break;
      }
      case 1: {
        const auto v = in.take<std::uint64_t>();
        printU64(v);
        append_formatted(want, "%" PRIu64, v);
        break;
      }
      case 2: {
        // Raw bits: every float, NaNs of either sign and any payload included.
        const float v = zelk_test::from_bits(in.take<std::uint32_t>());
        printF32(v);
        append_formatted(want, "%g", static_cast<double>(v));
        break;
      }
      case 3: {
        double v;
        const auto raw = in.take<std::uint64_t>();
        std::memcpy(&v, &raw, sizeof v);
        printF64(v);
        append_formatted(want, "%g", v);
        break;
      }
      case 4: printOpen(); want += "( "; break;
      case 5: printClose(); want += " )"; break;
      case 6: printComma(); want += ", "; break;
      default: printNewline(); want += '\n'; break;
    }
  }
  std::fclose(stdout);
  stdout = saved;
  const std::string got(captured, captured_size);
  std::free(captured);
  if (got != want)
    zelk_fuzz::fail("printers wrote \"%s\", snprintf gives \"%s\"", visible(got).c_str(), visible(want).c_str());
  return 0;
}
