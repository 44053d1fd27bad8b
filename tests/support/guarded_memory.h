/* SPDX-License-Identifier: MIT */
// Memory fenced by inaccessible pages, so that a read or write one element
// outside the intended range faults at once.
#ifndef ZELK_TEST_SUPPORT_GUARDED_MEMORY_H
#define ZELK_TEST_SUPPORT_GUARDED_MEMORY_H

#include <cstddef>

namespace zelk_test {

// Which end of a span touches a PROT_NONE page. A span can only touch one end
// exactly (its length is rarely a whole number of pages), so bound tests run
// once with each.
enum class Edge { low, high };

// `count` floats, the first directly after an inaccessible page (Edge::low)
// or the last directly before one (Edge::high).
class GuardedFloats {
 public:
  GuardedFloats(std::size_t count, Edge edge);
  ~GuardedFloats();
  GuardedFloats(const GuardedFloats &) = delete;
  GuardedFloats &operator=(const GuardedFloats &) = delete;

  float *data() { return data_; }
  std::size_t size() const { return count_; }
  float &operator[](std::size_t i) { return data_[i]; }

 private:
  void *mapping_ = nullptr;
  std::size_t mapping_bytes_ = 0;
  float *data_ = nullptr;
  std::size_t count_ = 0;
};

// A rows x cols row-major matrix whose every row lies against an inaccessible
// page on the side `edge`, so the gap between consecutive rows is (at least
// partly) inaccessible too; its rows are then whole pages apart. Or, Dense,
// rows cols + pad elements apart in one span whose first or last element
// lies against the page: strides the kernels treat otherwise, guarded at the
// ends only. With `descending`, row 0 is at the highest address and ld() is
// negative.
struct Dense {
  int pad;
};

class GuardedMatrix {
 public:
  GuardedMatrix(int rows, int cols, Edge edge, bool descending = false);
  GuardedMatrix(int rows, int cols, Dense dense, Edge edge, bool descending = false);
  ~GuardedMatrix();
  GuardedMatrix(const GuardedMatrix &) = delete;
  GuardedMatrix &operator=(const GuardedMatrix &) = delete;

  float *data() { return row(0); }       // element (0, 0)
  std::ptrdiff_t ld() const { return ld_; }  // elements from one row to the next
  float *row(int r) { return first_ + r * ld_; }
  float &at(int r, int c) { return row(r)[c]; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  void *mapping_ = nullptr;
  std::size_t mapping_bytes_ = 0;
  float *first_ = nullptr;
  std::ptrdiff_t ld_ = 0;
  int rows_ = 0, cols_ = 0;
};

// A large reserved, lazily backed mapping for offsets beyond 32 bits; only the
// pages touched cost memory.
class SparseFloats {
 public:
  explicit SparseFloats(std::size_t count);
  ~SparseFloats();
  SparseFloats(const SparseFloats &) = delete;
  SparseFloats &operator=(const SparseFloats &) = delete;

  float *data() { return data_; }
  std::size_t size() const { return count_; }
  float &operator[](std::size_t i) { return data_[i]; }

 private:
  float *data_ = nullptr;
  std::size_t count_ = 0;
};

std::size_t page_size();

}  // namespace zelk_test

#endif
