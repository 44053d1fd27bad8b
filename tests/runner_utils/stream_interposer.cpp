// SPDX-License-Identifier: MIT
#include "stream_interposer.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstring>

namespace zelk_test {
namespace {

// Intercepts four stream functions, notes their arguments while a recording is active, and passes
// each call on so that output still appears. This pointer links the two halves: a
// StreamCallRecording aims it at its own list, and null means that nothing is noted. It has no
// lock, so recorded calls must come from one thread.
std::vector<StreamCall> *recording = nullptr;

void record(StreamCall call) {
  if (recording != nullptr) recording->push_back(std::move(call));
}

// RTLD_NEXT skips the definition in this executable, which would otherwise call itself forever.
// The address is copied bytewise because ISO C++ does not guarantee a cast from an object pointer
// to a function pointer.
template <typename T>
T next_function(const char *name) {
  T fn;
  void *sym = dlsym(RTLD_NEXT, name);
  std::memcpy(&fn, &sym, sizeof fn);
  return fn;
}

}  // namespace

StreamCallRecording::StreamCallRecording() { recording = &calls_; }
// Detaches even if stop() was never reached, so no later call writes into a destroyed list.
StreamCallRecording::~StreamCallRecording() { recording = nullptr; }

std::vector<StreamCall> StreamCallRecording::stop() {
  // Detach first: a call recorded after the move would land in the moved-from list.
  recording = nullptr;
  return std::move(calls_);
}

}  // namespace zelk_test

using zelk_test::StreamCall;

extern "C" int fprintf(FILE *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  if (zelk_test::recording != nullptr) {
    StreamCall call;
    call.function = "fprintf";
    call.stream = stream;
    call.format = format;
    va_list copy;
    // Reading the value advances a va_list, so the copy is consumed and `args` still starts at the
    // first argument for vfprintf.
    va_copy(copy, args);
    const std::string f = format;
    if (f == "%ld" || f == "%lu") {
      call.value_bits = va_arg(copy, unsigned long);
    } else if (f == "%g" || f == "%lg") {
      const double d = va_arg(copy, double);
      std::memcpy(&call.value_bits, &d, sizeof d);
    }
    va_end(copy);
    zelk_test::record(std::move(call));
  }
  // Variable arguments cannot be handed to another variadic function, hence vfprintf instead of a
  // looked-up fprintf.
  const int result = vfprintf(stream, format, args);
  va_end(args);
  return result;
}

extern "C" size_t fwrite(const void *ptr, size_t size, size_t count, FILE *stream) {
  static const auto next = zelk_test::next_function<size_t (*)(const void *, size_t, size_t, FILE *)>("fwrite");
  if (zelk_test::recording != nullptr) {
    StreamCall call;
    call.function = "fwrite";
    call.stream = stream;
    call.size = size;
    call.count = count;
    call.bytes.assign(static_cast<const char *>(ptr), size * count);
    zelk_test::record(std::move(call));
  }
  return next(ptr, size, count, stream);
}

extern "C" int fputc(int character, FILE *stream) {
  static const auto next = zelk_test::next_function<int (*)(int, FILE *)>("fputc");
  if (zelk_test::recording != nullptr) {
    StreamCall call;
    call.function = "fputc";
    call.stream = stream;
    call.character = character;
    call.bytes.assign(1, static_cast<char>(character));
    zelk_test::record(std::move(call));
  }
  return next(character, stream);
}

extern "C" int fflush(FILE *stream) {
  static const auto next = zelk_test::next_function<int (*)(FILE *)>("fflush");
  if (zelk_test::recording != nullptr) {
    StreamCall call;
    call.function = "fflush";
    call.stream = stream;
    zelk_test::record(std::move(call));
  }
  return next(stream);
}
