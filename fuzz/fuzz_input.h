/* SPDX-License-Identifier: MIT */
// Decodes a fuzzer's bytes into the choices of one test case.
//
// Every input decodes: once the bytes run out each read returns zeros, so a
// short input is a small case rather than a rejected one, and the fuzzer can
// grow a case by appending bytes.
#ifndef ZELK_FUZZ_FUZZ_INPUT_H
#define ZELK_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zelk_fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

  std::size_t remaining() const { return size_ - used_; }

  template <class T>
  T take() {
    T value{};
    const std::size_t n = remaining() < sizeof value ? remaining() : sizeof value;
    if (n > 0) std::memcpy(&value, data_ + used_, n);
    used_ += n;
    return value;
  }

  std::uint8_t byte() { return take<std::uint8_t>(); }
  bool flag() { return byte() & 1; }

  // A value in [low, high]; one byte when the range fits in one.
  int in_range(int low, int high) {
    const std::uint32_t span = static_cast<std::uint32_t>(high - low) + 1;
    const std::uint32_t raw = span <= 256 ? byte() : take<std::uint16_t>();
    return low + static_cast<int>(raw % span);
  }

 private:
  const std::uint8_t *data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

}  // namespace zelk_fuzz

#endif
