#include "runtime/dyn_array.h"

#include <sys/mman.h>

#include <cstdlib>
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
}

void* allocZeroed(std::size_t count, std::size_t width) noexcept {
  const std::size_t bytes = count * width;
  if (bytes < kMapThreshold) return std::calloc(count, width);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return p;
}

void freeStorage(void* p, std::size_t count, std::size_t width) noexcept {
  const std::size_t bytes = count * width;
  if (bytes < kMapThreshold) {
    std::free(p);
  } else {
    munmap(p, bytes);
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
