// SPDX-License-Identifier: MIT
// The text each printer leaves on standard output, byte for byte.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "child_stdout.h"
#include "zelk_c_runner_utils.h"

// Checks the printers through tables of cases, each pairing a deferred call with its expected
// text. Small builders make the numeric cases, and expect_texts() runs a whole table in one child
// process and matches the pieces by position. One table is filled from random bits with snprintf
// as the reference; the others hold literal texts. The function declared here needs C linkage
// because its definition is compiled as C.
extern "C" void zelk_test_print_row_from_c(void);

namespace {

using zelk_test::escaped;
using zelk_test::stdout_of_each;

struct Expected {
  std::string call;  // for failure messages
  std::function<void()> print;
  std::string text;
};

// Copies the object representation, so no numeric conversion takes place: 64 set bits become the
// signed value -1, and a NaN pattern keeps its sign bit.
template <typename T, typename U>
T bit_cast(U from) {
  static_assert(sizeof(T) == sizeof(U), "same size");
  T to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

std::string hex_bits(std::uint64_t bits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%" PRIx64, bits);
  return buf;
}

// The lambda holds its own copy of `v`, because it runs later, in the child, when this function
// has long returned.
Expected i64(std::int64_t v, std::string text) {
  return {"printI64(" + std::to_string(v) + ")", [v] { printI64(v); }, std::move(text)};
}
Expected u64(std::uint64_t v, std::string text) {
  return {"printU64(" + std::to_string(v) + ")", [v] { printU64(v); }, std::move(text)};
}
// The label gives the bits rather than a decimal, which would blur neighbouring values and NaNs;
// 0.1f is shown as 0x3dcccccd.
Expected f32(float v, std::string text) {
  return {"printF32(bits " + hex_bits(bit_cast<std::uint32_t>(v)) + ")", [v] { printF32(v); },
          std::move(text)};
}
Expected f64(double v, std::string text) {
  return {"printF64(bits " + hex_bits(bit_cast<std::uint64_t>(v)) + ")", [v] { printF64(v); },
          std::move(text)};
}

// All cases share one fork. Indexing `printed` by `i` is valid because stdout_of_each() returns
// exactly one piece per call, even when the child's output was short.
void expect_texts(const std::vector<Expected> &cases) {
  std::vector<std::function<void()>> calls;
  for (const auto &c : cases) calls.push_back(c.print);
  const std::vector<std::string> printed = stdout_of_each(calls);
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(printed[i], cases[i].text)
        << cases[i].call << " printed " << escaped(printed[i]) << ", expected "
        << escaped(cases[i].text);
}

// Sign bit, all exponent bits and the top fraction bit set: a quiet NaN with a negative sign,
// built from bits because quiet_NaN() is expected to print without one.
const float kNegNaN32 = bit_cast<float>(std::uint32_t{0xffc00000});
const double kNegNaN64 = bit_cast<double>(std::uint64_t{0xfff8000000000000});
const float kInf32 = std::numeric_limits<float>::infinity();
const double kInf64 = std::numeric_limits<double>::infinity();

TEST(RunnerUtilsText, IntegersInFullWidth) {
  using I = std::numeric_limits<std::int64_t>;
  using U = std::numeric_limits<std::uint64_t>;
  expect_texts({
      i64(0, "0"),
      i64(1, "1"),
      i64(-1, "-1"),
      i64(4294967296, "4294967296"),  // beyond 32 bits
      i64(-4294967297, "-4294967297"),
      i64(I::max(), "9223372036854775807"),
      i64(I::min(), "-9223372036854775808"),  // minus sign and 19 digits
      u64(0, "0"),
      u64(4294967296, "4294967296"),
      u64(std::uint64_t{1} << 63, "9223372036854775808"),
      u64(U::max(), "18446744073709551615"),
      // All 64 bits set, read as signed.
      i64(bit_cast<std::int64_t>(U::max()), "-1"),
  });
}

// The notation depends on the decimal exponent after rounding to six significant digits: from -4
// to 5 the text is fixed, otherwise it has an exponent. So 999999 has exponent 5 and stays fixed,
// while 999999.5 rounds to 1000000, exponent 6, and prints as 1e+06. Trailing zeros are dropped.
TEST(RunnerUtilsText, SinglePrecisionInGeneralNotation) {
  expect_texts({
      f32(0.1f, "0.1"),
      f32(1.0f / 3.0f, "0.333333"),
      f32(1e-4f, "0.0001"),  // held just below 1e-4; rounding lifts it back
      f32(1e-5f, "1e-05"),
      f32(123456789.0f, "1.23457e+08"),
      f32(999999.5f, "1e+06"),  // the tie rounds to even and lifts the exponent
      f32(999999.0f, "999999"),
      f32(100000.0f, "100000"),
      f32(16777217.0f, "1.67772e+07"),  // held as 2^24
      f32(0.0f, "0"),
      f32(-0.0f, "-0"),
      f32(kInf32, "inf"),
      f32(-kInf32, "-inf"),
      f32(std::numeric_limits<float>::quiet_NaN(), "nan"),
      f32(kNegNaN32, "-nan"),  // the widening keeps the sign
      f32(std::numeric_limits<float>::max(), "3.40282e+38"),
      f32(std::numeric_limits<float>::min(), "1.17549e-38"),
      f32(std::numeric_limits<float>::denorm_min(), "1.4013e-45"),  // exact widening of 2^-149
  });
}

// The pairs around 1e-4 and 1e6 sit on both sides of each switch of notation: 9.99999e-5 already
// has six digits and keeps exponent -5, but 0.000099999995 rounds up to 1e-4 and turns fixed.
TEST(RunnerUtilsText, DoublePrecisionInGeneralNotation) {
  expect_texts({
      f64(2.0, "2"),
      f64(-2.5, "-2.5"),
      f64(1e6, "1e+06"),
      f64(1e6 - 0.5, "1e+06"),
      f64(999999.4, "999999"),
      f64(123456.5, "123456"),  // tie to even at the sixth digit
      f64(M_PI, "3.14159"),
      f64(1e100, "1e+100"),
      f64(1e-4, "0.0001"),
      f64(0.000099999995, "0.0001"),  // six digits round up to the fixed range
      f64(9.99999e-5, "9.99999e-05"),
      f64(1e-5, "1e-05"),
      f64(0.000123456789, "0.000123457"),
      f64(0.0, "0"),
      f64(-0.0, "-0"),
      f64(kInf64, "inf"),
      f64(-kInf64, "-inf"),
      f64(std::numeric_limits<double>::quiet_NaN(), "nan"),
      f64(kNegNaN64, "-nan"),
      f64(std::numeric_limits<double>::max(), "1.79769e+308"),
      f64(std::numeric_limits<double>::denorm_min(), "4.94066e-324"),
  });
}

// Random bit patterns, NaNs and subnormals among them, against the C
// library's own formatting of the same value with the same format.
TEST(RunnerUtilsText, RandomBitsMatchSnprintf) {
  // The constant seed gives the same sequence on every run, so a failing case can be reproduced.
  std::mt19937_64 rng(20261218);
  std::vector<Expected> cases;
  char buf[64];
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t r = rng();
    std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(r));
    cases.push_back(i64(bit_cast<std::int64_t>(r), buf));
    std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(r));
    cases.push_back(u64(r, buf));
    // Takes bits 16 to 47 of `r`, so the float is not simply the low half of the pattern used for
    // the integers and the double.
    const float f = bit_cast<float>(static_cast<std::uint32_t>(r >> 16));
    // The cast spells out the promotion a variadic float argument undergoes anyway; the reference
    // thus formats the same widened value as the printer.
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
    cases.push_back(f32(f, buf));
    const double d = bit_cast<double>(r);
    std::snprintf(buf, sizeof buf, "%g", d);
    cases.push_back(f64(d, buf));
  }
  // Runs 4000 cases, four per random number, in a single child. Reusing `buf` above is harmless
  // since each case already holds its own string.
  expect_texts(cases);
}

// Separators come only from explicit calls. An empty list therefore shows two blanks, one from the
// opening and one from the closing piece, and two adjacent integers run together as 12.
TEST(RunnerUtilsText, PunctuationAndLists) {
  expect_texts({
      {"printOpen", printOpen, "( "},
      {"printClose", printClose, " )"},
      {"printComma", printComma, ", "},
      {"printNewline", printNewline, "\n"},
      {"list of 1 and 2",
       [] {
         printOpen();
         printI64(1);
         printComma();
         printI64(2);
         printClose();
         printNewline();
       },
       "( 1, 2 )\n"},
      {"empty list",
       [] {
         printOpen();
         printClose();
       },
       "(  )"},
      {"two values with nothing between",
       [] {
         printI64(1);
         printI64(2);
       },
       "12"},
      {"row printed from C", zelk_test_print_row_from_c, "( 0.1, -1, 18446744073709551615, -2.5 )\n"},
  });
}

}  // namespace
