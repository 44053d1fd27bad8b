// SPDX-License-Identifier: MIT
#include "guarded_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <stdexcept>

namespace zelk_test {
namespace {

// Maps everything inaccessible first and then opens only the pages meant for data, so whatever is
// not opened serves as a guard. Spans and dense matrices share one helper with a guard at either
// end, while the other matrix form repeats a slot of pages plus guard for each row. Each object
// owns its mapping and unmaps it whole on destruction.
void *map_none(std::size_t bytes) {
  void *p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

void make_readwrite(void *p, std::size_t bytes) {
  if (mprotect(p, bytes, PROT_READ | PROT_WRITE) != 0) throw std::runtime_error("mprotect failed");
}

// Rounds up: with 4096-byte pages, 4096 bytes take 1 page and 4097 take 2.
std::size_t pages_for(std::size_t bytes) { return (bytes + page_size() - 1) / page_size(); }

// Layout: guard page, accessible pages, guard page. Returns where `count`
// floats start so that the first (Edge::low) or last (Edge::high) touches a
// guard; the whole mapping goes to (mapping, bytes).
float *map_between_guards(std::size_t count, Edge edge, void *&mapping, std::size_t &bytes) {
  const std::size_t page = page_size();
  // An empty span counts as one byte, so that it still gets a page between its guards. For 1025
  // floats and 4096-byte pages, 4100 bytes take 2 pages, and Edge::high starts them 8192 - 4100 =
  // 4092 bytes in.
  const std::size_t inner = pages_for(count * sizeof(float) + (count == 0 ? 1 : 0)) * page;
  bytes = inner + 2 * page;
  mapping = map_none(bytes);
  char *inner_start = static_cast<char *>(mapping) + page;
  make_readwrite(inner_start, inner);
  return edge == Edge::low ? reinterpret_cast<float *>(inner_start)
                           : reinterpret_cast<float *>(inner_start + inner) - count;
}

}  // namespace

std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// The call fills mapping_ and mapping_bytes_ while data_ is being initialized. Both must stay
// declared before data_, or their default initializers would run later and wipe the values that
// munmap needs.
GuardedFloats::GuardedFloats(std::size_t count, Edge edge)
    : data_(map_between_guards(count, edge, mapping_, mapping_bytes_)), count_(count) {}

GuardedFloats::~GuardedFloats() { munmap(mapping_, mapping_bytes_); }

// Layout: guard page, then per row its accessible pages and one guard page.
GuardedMatrix::GuardedMatrix(int rows, int cols, Edge edge, bool descending)
    : rows_(rows), cols_(cols) {
  const std::size_t page = page_size();
  const std::size_t row_pages = pages_for(static_cast<std::size_t>(cols) * sizeof(float) + (cols == 0 ? 1 : 0));
  const std::size_t slot = (row_pages + 1) * page;  // accessible pages + trailing guard
  mapping_bytes_ = page + slot * static_cast<std::size_t>(rows > 0 ? rows : 1);
  mapping_ = map_none(mapping_bytes_);
  char *base = static_cast<char *>(mapping_) + page;
  // The page after each row stays closed and is also the guard before the next row.
  for (int r = 0; r < rows; ++r) make_readwrite(base + r * slot, row_pages * page);

  const std::ptrdiff_t slot_floats = static_cast<std::ptrdiff_t>(slot / sizeof(float));
  float *lowest = edge == Edge::low
                      ? reinterpret_cast<float *>(base)
                      : reinterpret_cast<float *>(base + row_pages * page) - cols;
  if (descending) {
    first_ = lowest + (rows - 1) * slot_floats;
    ld_ = -slot_floats;
  } else {
    first_ = lowest;
    ld_ = slot_floats;
  }
}

// The whole span between two guard pages.
GuardedMatrix::GuardedMatrix(int rows, int cols, Dense dense, Edge edge, bool descending)
    : rows_(rows), cols_(cols) {
  const std::ptrdiff_t ld = cols + dense.pad;
  // The last row carries no padding, so its end can touch the guard: 3 rows of 4 with pad 2 give 2
  // * 6 + 4 = 16 floats.
  const std::size_t count = rows > 0 ? static_cast<std::size_t>((rows - 1) * ld + cols) : 0;
  float *lowest = map_between_guards(count, edge, mapping_, mapping_bytes_);
  first_ = descending && rows > 0 ? lowest + (rows - 1) * ld : lowest;
  ld_ = descending ? -ld : ld;
}

GuardedMatrix::~GuardedMatrix() { munmap(mapping_, mapping_bytes_); }

// A count of 0 throws, because mmap rejects an empty length.
SparseFloats::SparseFloats(std::size_t count) : count_(count) {
  void *p = mmap(nullptr, count * sizeof(float), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<float *>(p);
}

SparseFloats::~SparseFloats() { munmap(data_, count_ * sizeof(float)); }

}  // namespace zelk_test
