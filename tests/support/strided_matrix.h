/* SPDX-License-Identifier: MIT */
// Storage for a row-major matrix (or, with one column, a strided vector) laid
// out exactly as the routines address it: row r at data() + r*ld for any sign
// of ld, so with a negative ld row 0 is the highest row in the storage.
#ifndef ZELK_TEST_SUPPORT_STRIDED_MATRIX_H
#define ZELK_TEST_SUPPORT_STRIDED_MATRIX_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace zelk_test {

class StridedMatrix {
 public:
  // Every element of the storage, gaps between rows and `margin` elements
  // before and after the matrix included, starts as `fill`, so a write
  // outside the matrix shows in storage(). The storage always holds at least
  // one element, so that data() is a real pointer. With line_offset of 0 to
  // 15, data() lies that many floats past a 64-byte boundary (in this
  // object's storage; a copy's storage lies wherever it is allocated).
  StridedMatrix(int rows, int cols, std::ptrdiff_t ld, float fill = 0.0f, std::ptrdiff_t margin = 0,
                int line_offset = -1)
      : rows_(rows), cols_(cols), ld_(ld) {
    const std::ptrdiff_t reach = rows > 0 ? (rows - 1) * std::abs(ld) + (cols > 0 ? cols : 0) : 0;
    const std::ptrdiff_t size = reach + 2 * margin + (line_offset >= 0 ? 15 : 0);
    storage_.assign(static_cast<std::size_t>(size > 0 ? size : 1), fill);
    first_ = margin + (ld < 0 && rows > 0 ? (rows - 1) * -ld : 0);
    if (line_offset >= 0) {
      const auto at = static_cast<std::ptrdiff_t>(
          reinterpret_cast<std::uintptr_t>(storage_.data() + first_) % 64 / sizeof(float));
      first_ += (line_offset - at + 16) % 16;
    }
  }

  float *data() { return storage_.data() + first_; }
  const float *data() const { return storage_.data() + first_; }
  float &at(int r, int c) { return data()[r * ld_ + c]; }
  std::ptrdiff_t ld() const { return ld_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  std::vector<float> &storage() { return storage_; }
  const std::vector<float> &storage() const { return storage_; }

  // Calls fn(element) for every element of the matrix (not the gaps).
  template <typename Fn>
  void for_each_element(Fn fn) {
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < cols_; ++c) fn(at(r, c));
  }

 private:
  int rows_, cols_;
  std::ptrdiff_t ld_;
  std::ptrdiff_t first_ = 0;
  std::vector<float> storage_;
};

}  // namespace zelk_test

#endif
