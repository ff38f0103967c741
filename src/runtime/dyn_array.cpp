#include "runtime/dyn_array.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace hfw::detail {

void raiseOutOfMemory(int64_t elements, std::size_t width) {
  raiseCheckError(check_id::kOutOfMemory,
                  "Out of memory: could not allocate " + std::to_string(elements) + " elements of " +
                      std::to_string(width) + " bytes.");
}

int32_t checkedNumel(const int32_t* size, int numDimensions) {
  int64_t n = 1;
  for (int d = 0; d < numDimensions; ++d) {
    n *= size[d];
    if (n > INT32_MAX)
      raiseSizeOverflow("Array size");
  }
  return static_cast<int32_t>(n);
}

namespace {
constexpr std::size_t kMapThreshold = std::size_t{4} << 20;  // 4 MiB
std::atomic<bool> g_hostStorage{false};

// The whole pages inside [p, p + bytes) onto huge pages, before they are first
// touched (pages already present stay as they are).
void adviseHuge(void* p, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  const auto page = static_cast<std::uintptr_t>(4096);
  const auto a = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
  const auto b = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(page - 1);
  if (b > a) madvise(reinterpret_cast<void*>(a), b - a, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}
}  // namespace

void setHostStorage(bool on) noexcept { g_hostStorage.store(on); }
bool hostStorage() noexcept { return g_hostStorage.load(); }

void* allocZeroed(std::size_t count, std::size_t width, bool& mapped, bool zero) noexcept {
  const std::size_t bytes = count * width;
  mapped = false;
  if (bytes < kMapThreshold) return zero ? std::calloc(count, width) : std::malloc(bytes);
  if (g_hostStorage.load()) {
    // From the heap, which the host frees into. The C library hands back a
    // large block either freshly mapped or reused; zeroing it here after the
    // advice puts fresh pages on huge pages as they are first touched.
    void* p = std::malloc(bytes);
    if (p == nullptr) return nullptr;
    adviseHuge(p, bytes);
    if (zero) std::memset(p, 0, bytes);
    return p;
  }
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  adviseHuge(p, bytes);
  mapped = true;
  return p;
}

void freeStorage(void* p, std::size_t count, std::size_t width, bool mapped) noexcept {
  if (mapped) {
    munmap(p, count * width);
  } else {
    std::free(p);
  }
}

int32_t grownCapacity(int32_t allocated, int32_t needed) {
  int64_t c = allocated > 16 ? allocated : 16;
  while (c < needed) {
    c *= 2;
    if (c > INT32_MAX) {
      // Doubling past the 32-bit range: the largest capacity that still holds `needed`.
      c = INT32_MAX;
      break;
    }
  }
  return static_cast<int32_t>(c);
}

}  // namespace hfw::detail
