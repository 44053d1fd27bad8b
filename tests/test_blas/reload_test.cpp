// SPDX-License-Identifier: MIT
// Loading libzelk_test_cblas at run time: it is marked never to be unloaded,
// so a dlclose leaves it mapped, its function addresses stay valid, and the
// next dlopen returns the copy already loaded. This program is not linked
// against the library, so the first dlopen really loads it. The file is
// this build's, or the one ZELK_TEST_CBLAS_FILE names (a level build).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Sdot = float (*)(int, const float *, int, const float *, int);

TEST(LibraryReload, StaysLoadedAfterDlclose) {
  const char *path =
      std::getenv("ZELK_TEST_CBLAS_FILE") ? std::getenv("ZELK_TEST_CBLAS_FILE") : ZELK_TEST_CBLAS_FILE;
  ASSERT_EQ(dlopen(path, RTLD_NOW | RTLD_NOLOAD), nullptr) << "loaded before the test began";

  void *first = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(first, nullptr) << dlerror();
  const auto sdot = reinterpret_cast<Sdot>(dlsym(first, "zelk_test_cblas_sdot"));
  ASSERT_NE(sdot, nullptr) << dlerror();
  Dl_info before{};
  ASSERT_NE(dladdr(reinterpret_cast<void *>(sdot), &before), 0);
  const float x[] = {1, 2, 3}, y[] = {4, 5, 6};
  EXPECT_EQ(sdot(3, x, 1, y, 1), 32.0f);

  ASSERT_EQ(dlclose(first), 0) << dlerror();

  // Checked before the old address is called: without the no-unload flag it
  // would now point into unmapped memory.
  ASSERT_EQ(dlopen(path, RTLD_NOW | RTLD_NOLOAD), first) << "dlclose unloaded the library";
  Dl_info after{};
  ASSERT_NE(dladdr(reinterpret_cast<void *>(sdot), &after), 0) << "the old address is no longer mapped";
  EXPECT_EQ(after.dli_fbase, before.dli_fbase);
  EXPECT_EQ(sdot(3, x, 1, y, 1), 32.0f) << "the address taken before dlclose";

  void *again = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  EXPECT_EQ(again, first) << "a second copy was loaded";
  EXPECT_EQ(reinterpret_cast<void *>(sdot), dlsym(again, "zelk_test_cblas_sdot"));
  // The loaded copy answers to its soname as well.
  EXPECT_EQ(dlopen("libzelk_test_cblas.so.1", RTLD_NOW | RTLD_NOLOAD), first);
}

}  // namespace
