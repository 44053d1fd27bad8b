// SPDX-License-Identifier: MIT
#include "peer_blas.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "zelk_test_cblas.h"

namespace zelk_bench {
namespace {

struct Candidate {
  const char *name;
  std::vector<const char *> paths;  // tried in order; the first that opens wins
};

// Debian installs the serial builds beside the alternatives of libblas.so.3;
// the files are opened directly, whatever alternative is selected.
const std::vector<Candidate> &candidates() {
  static const std::vector<Candidate> list = {
      {"openblas",
       {"/usr/lib/x86_64-linux-gnu/openblas-serial/libopenblas.so.0",
        "/usr/lib/x86_64-linux-gnu/openblas-serial/libblas.so.3"}},
      {"blis",
       {"/usr/lib/x86_64-linux-gnu/blis-serial/libblis.so.4",
        "/usr/lib/x86_64-linux-gnu/blis-serial/libblas.so.3"}},
      {"netlib", {"/usr/lib/x86_64-linux-gnu/blas/libblas.so.3"}},
  };
  return list;
}

// A small product through the peer and through ours, from the same C: a peer
// called with the wrong argument order or scalars would be timed on other
// work, so it is left out instead.
bool agrees_with_ours(const PeerBlas &peer) {
  constexpr int M = 3, N = 5, K = 7;
  float A[M * K], B[K * N], C_peer[M * N], C_ours[M * N];
  for (int i = 0; i < M * K; ++i) A[i] = static_cast<float>(i % 5) - 2.0f;
  for (int i = 0; i < K * N; ++i) B[i] = static_cast<float>(i % 3) + 0.5f;
  for (int i = 0; i < M * N; ++i) C_peer[i] = C_ours[i] = static_cast<float>(i);
  // Peer: C := 2*AB + 3*C. Ours takes the scale of C first: C := 2*AB + 3*C.
  peer.sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, M, N, K, 2.0f, A, K, B, N, 3.0f, C_peer,
             N);
  zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, M, N, K, 3.0f, A, K, B, N,
                        2.0f, C_ours, N);
  for (int i = 0; i < M * N; ++i) {
    if (std::fabs(C_peer[i] - C_ours[i]) > 1e-3f * (1.0f + std::fabs(C_ours[i]))) return false;
  }
  const float dot_peer = peer.sdot(K, A, 1, B, 1);
  const float dot_ours = zelk_test_cblas_sdot(K, A, 1, B, 1);
  return std::fabs(dot_peer - dot_ours) <= 1e-3f * (1.0f + std::fabs(dot_ours));
}

// What the peer says it runs. OpenBLAS's DYNAMIC_ARCH build picks a core
// for the CPU at load time unless OPENBLAS_CORETYPE names one; Debian's BLIS
// 0.9.0 is configured "generic", plain C kernels for any CPU, and so is
// slower here than a BLIS built for x86 would be.
std::string kernel_of(const char *name, void *handle) {
  if (std::strcmp(name, "openblas") == 0) {
    using Corename = const char *(*)();
    const auto corename = reinterpret_cast<Corename>(dlsym(handle, "openblas_get_corename"));
    const char *core = corename ? corename() : nullptr;
    return core ? core : "unknown (no openblas_get_corename)";
  }
  if (std::strcmp(name, "blis") == 0) {
    using ArchId = int (*)();
    using ArchString = const char *(*)(int);
    const auto id = reinterpret_cast<ArchId>(dlsym(handle, "bli_arch_query_id"));
    const auto arch = reinterpret_cast<ArchString>(dlsym(handle, "bli_arch_string"));
    const char *config = id && arch ? arch(id()) : nullptr;
    if (config == nullptr) return "unknown (no bli_arch_string)";
    if (std::strcmp(config, "generic") == 0)
      return "generic (a build with no x86 kernels, as Debian's is)";
    return config;
  }
  return "";
}

}  // namespace

ZelkSgemm load_ours_by_path(const char *path, std::string &mapped) {
  // DEEPBIND: this copy exports the same names as the one already loaded,
  // and whatever it looks up must come from itself.
  void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
  if (handle == nullptr) {
    std::fprintf(stderr, "ours from %s: %s\n", path, dlerror());
    return nullptr;
  }
  const auto sgemm = reinterpret_cast<ZelkSgemm>(dlsym(handle, "zelk_test_cblas_sgemm"));
  Dl_info info{};
  if (sgemm == nullptr || dladdr(reinterpret_cast<void *>(sgemm), &info) == 0 ||
      info.dli_fname == nullptr) {
    std::fprintf(stderr, "ours from %s: no zelk_test_cblas_sgemm\n", path);
    return nullptr;
  }
  mapped = info.dli_fname;
  // Every build of ours gives the plain loop's bits; one that does not is
  // not ours, or is broken, and is not timed.
  constexpr int M = 5, N = 19, K = 23;
  float A[M * K], B[K * N], C_path[M * N], C_loader[M * N];
  for (int i = 0; i < M * K; ++i) A[i] = 1.0f / static_cast<float>(i + 3);
  for (int i = 0; i < K * N; ++i) B[i] = static_cast<float>(i % 7) - 2.9f;
  for (int i = 0; i < M * N; ++i) C_path[i] = C_loader[i] = static_cast<float>(i) / 3.0f;
  sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, M, N, K, 0.7f, A, K, B, N, 1.3f, C_path, N);
  zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, M, N, K, 0.7f, A, K, B, N,
                        1.3f, C_loader, N);
  if (std::memcmp(C_path, C_loader, sizeof C_path) != 0) {
    std::fprintf(stderr, "ours from %s: differs from the loader's copy in the bits, skipped\n",
                 mapped.c_str());
    return nullptr;
  }
  return sgemm;
}

std::vector<PeerBlas> load_peer_blas() {
  std::vector<PeerBlas> peers;
  for (const Candidate &c : candidates()) {
    void *handle = nullptr;
    const char *opened = nullptr;
    for (const char *path : c.paths) {
      // DEEPBIND: several of these files share the soname libblas.so.3 and
      // the Fortran symbol names; each must bind to its own routines.
      handle = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
      if (handle != nullptr) {
        opened = path;
        break;
      }
    }
    if (handle == nullptr) {
      std::fprintf(stderr, "peer %s: not installed (bench/setup.sh installs it), skipped\n",
                   c.name);
      continue;
    }
    PeerBlas peer{c.name, opened, kernel_of(c.name, handle),
                  reinterpret_cast<CblasSgemm>(dlsym(handle, "cblas_sgemm")),
                  reinterpret_cast<CblasSdot>(dlsym(handle, "cblas_sdot"))};
    if (peer.sgemm == nullptr || peer.sdot == nullptr) {
      std::fprintf(stderr, "peer %s: %s has no cblas_sgemm/cblas_sdot, skipped\n", c.name, opened);
      continue;
    }
    if (!agrees_with_ours(peer)) {
      std::fprintf(stderr, "peer %s: %s disagrees with ours on a small product, skipped\n",
                   c.name, opened);
      continue;
    }
    peers.push_back(peer);
  }
  return peers;
}

}  // namespace zelk_bench
