// DynArray: the owning, growable, column-major array used for every value
// whose size is only known when a block runs.
//
// Storage grows from at least 16 elements by doubling and new storage is
// zero-filled, so freshly grown elements read as 0. An array made at its size
// (column, matrix) holds exactly that many elements. Sizes are 32-bit signed and
// every product is checked. The array owns its storage (RAII): a failure that
// unwinds a call frees everything on the way out.
#pragma once

#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "runtime/checks.h"

namespace hfw {

using cdouble = std::complex<double>;

namespace detail {
[[noreturn]] void raiseOutOfMemory(int64_t elements, std::size_t width);
// Zero-filled storage. Large blocks are mapped directly and advised onto huge
// pages: a fresh multi-megabyte signal then costs a few page faults instead of
// thousands. `mapped` tells which, for freeStorage. Returns nullptr when the
// memory cannot be had.
// With `zero` false the contents are left as they come (for storage that is
// written in full before it is read).
void* allocZeroed(std::size_t count, std::size_t width, bool& mapped, bool zero = true) noexcept;
void freeStorage(void* p, std::size_t count, std::size_t width, bool mapped) noexcept;
// A host that takes arrays over as its own values (releaseStorage) switches
// every later allocation of the process to the C library's heap, which such a
// host frees into; large blocks are still advised onto huge pages.
void setHostStorage(bool on) noexcept;
bool hostStorage() noexcept;
int32_t checkedNumel(const int32_t* size, int numDimensions);
int32_t grownCapacity(int32_t allocated, int32_t needed);
}  // namespace detail

template <class T>
class DynArray {
  static_assert(std::is_trivially_copyable_v<T>, "DynArray holds plain values");

 public:
  // A fresh array: no storage, every extent 0. numDimensions is 1 (column) or 2.
  DynArray() = default;
  explicit DynArray(int numDimensions) : numDimensions_(numDimensions == 2 ? 2 : 1) {
    size_[1] = numDimensions_ == 2 ? 0 : 1;
  }

  // A zero-filled n-by-1 column.
  static DynArray column(int32_t n) {
    DynArray a(1);
    a.sizeExactly(n, 1);
    return a;
  }
  // A zero-filled r-by-c matrix.
  static DynArray matrix(int32_t r, int32_t c) {
    DynArray a(2);
    a.sizeExactly(r, c);
    return a;
  }
  // An n-by-1 column whose elements the caller writes, every one, before any
  // is read: its storage is not zero-filled first.
  static DynArray columnForOverwrite(int32_t n) {
    DynArray a(1);
    a.sizeExactly(n, 1, false);
    return a;
  }
  // The same for an r-by-c matrix.
  static DynArray matrixForOverwrite(int32_t r, int32_t c) {
    DynArray a(2);
    a.sizeExactly(r, c, false);
    return a;
  }
  static DynArray columnOf(std::initializer_list<T> values) {
    DynArray a = column(static_cast<int32_t>(values.size()));
    int32_t i = 0;
    for (const T& v : values) a.data_[i++] = v;
    return a;
  }

  // A read-only view of storage owned elsewhere (a host's argument, alive for
  // the whole call): nothing is copied and nothing is freed here. Copies of the
  // view own their storage; code that holds the view only reads through it.
  static DynArray borrowed(const T* data, int32_t rows, int32_t cols, int numDimensions) {
    DynArray a(numDimensions);
    a.size_[0] = rows;
    a.size_[1] = a.numDimensions_ == 2 ? cols : 1;
    a.data_ = const_cast<T*>(data);
    a.allocatedSize_ = a.numel();
    a.canFreeData_ = false;
    if (a.allocatedSize_ == 0) a.data_ = nullptr;
    return a;
  }

  DynArray(const DynArray& other) : numDimensions_(other.numDimensions_) { copyFrom(other); }
  DynArray& operator=(const DynArray& other) {
    if (this != &other) {
      numDimensions_ = other.numDimensions_;
      copyFrom(other);
    }
    return *this;
  }
  DynArray(DynArray&& other) noexcept { swap(other); }
  DynArray& operator=(DynArray&& other) noexcept {
    if (this != &other) {
      release();
      swap(other);
    }
    return *this;
  }
  ~DynArray() { release(); }

  void swap(DynArray& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_[0], o.size_[0]);
    std::swap(size_[1], o.size_[1]);
    std::swap(allocatedSize_, o.allocatedSize_);
    std::swap(numDimensions_, o.numDimensions_);
    std::swap(canFreeData_, o.canFreeData_);
    std::swap(mapped_, o.mapped_);
  }

  // Grows storage after the caller has written new extents. `oldNumel` is the
  // element count before the change: those elements keep their values, every
  // element beyond them reads 0.
  void ensureCapacity(int32_t oldNumel) {
    const int32_t n = detail::checkedNumel(size_, numDimensions_);
    if (allocatedSize_ >= n) {
      // Shrinking keeps the storage; growing inside capacity zero-fills the tail
      // so that the "new elements are 0" rule holds after a shrink and regrow.
      if (n > oldNumel && oldNumel >= 0)
        std::memset(static_cast<void*>(data_ + oldNumel), 0,
                    static_cast<std::size_t>(n - oldNumel) * sizeof(T));
      return;
    }
    reallocate(detail::grownCapacity(allocatedSize_, n), oldNumel);
  }

  // Column resize (numDimensions 1) or matrix resize (2), keeping old elements.
  void resize(int32_t n) {
    const int32_t old = numel();
    numDimensions_ = 1;
    size_[0] = n;
    size_[1] = 1;
    if (n < 0) raiseCheckError(check_id::kNonNegative, "Array extent must not be negative.");
    ensureCapacity(old);
  }
  void resize(int32_t r, int32_t c) {
    const int32_t old = numel();
    numDimensions_ = 2;
    size_[0] = r;
    size_[1] = c;
    if (r < 0 || c < 0) raiseCheckError(check_id::kNonNegative, "Array extent must not be negative.");
    ensureCapacity(old);
  }

  // Frees storage (when owned) and returns to the fresh state.
  void release() noexcept {
    if (data_ != nullptr && canFreeData_)
      detail::freeStorage(data_, static_cast<std::size_t>(allocatedSize_), sizeof(T), mapped_);
    data_ = nullptr;
    allocatedSize_ = 0;
    size_[0] = 0;
    size_[1] = numDimensions_ == 2 ? 0 : 1;
    canFreeData_ = true;
    mapped_ = false;
  }

  // Hands the storage over to the caller, who frees it with the C library's
  // free (or an operator delete that ends there), and leaves the array fresh.
  // Only storage of exactly numel() elements from the heap is handed over;
  // otherwise nothing changes and the result is nullptr.
  T* releaseStorage() noexcept {
    if (data_ == nullptr || !canFreeData_ || mapped_ || allocatedSize_ != numel()) return nullptr;
    T* p = data_;
    data_ = nullptr;
    release();
    return p;
  }

  // Copies extents and elements of `src`.
  void copyFrom(const DynArray& src) {
    const int32_t old = numel();
    numDimensions_ = src.numDimensions_;
    size_[0] = src.size_[0];
    size_[1] = src.size_[1];
    ensureCapacity(old);
    const int32_t n = numel();
    if (n > 0) std::memcpy(static_cast<void*>(data_), src.data_, static_cast<std::size_t>(n) * sizeof(T));
  }

  int32_t numel() const noexcept {
    return numDimensions_ == 2 ? static_cast<int32_t>(static_cast<int64_t>(size_[0]) * size_[1])
                               : size_[0];
  }
  bool empty() const noexcept { return numel() == 0; }
  int32_t rows() const noexcept { return size_[0]; }
  int32_t cols() const noexcept { return numDimensions_ == 2 ? size_[1] : 1; }
  int32_t size(int d) const noexcept { return d == 0 ? size_[0] : cols(); }
  int numDimensions() const noexcept { return numDimensions_; }
  int32_t allocatedSize() const noexcept { return allocatedSize_; }
  bool canFreeData() const noexcept { return canFreeData_; }

  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  T* begin() noexcept { return data_; }
  T* end() noexcept { return data_ + numel(); }
  const T* begin() const noexcept { return data_; }
  const T* end() const noexcept { return data_ + numel(); }

  // Zero-based element access (no check: callers check indices that come from data).
  T& operator[](int64_t i) noexcept { return data_[i]; }
  const T& operator[](int64_t i) const noexcept { return data_[i]; }
  // Zero-based (row, column), column-major.
  T& operator()(int64_t r, int64_t c) noexcept { return data_[r + c * size_[0]]; }
  const T& operator()(int64_t r, int64_t c) const noexcept { return data_[r + c * size_[0]]; }

  // Reinterprets the extents without touching elements (same element count).
  void reshapeInPlace(int32_t r, int32_t c) noexcept {
    numDimensions_ = 2;
    size_[0] = r;
    size_[1] = c;
  }
  void asColumn() noexcept {
    const int32_t n = numel();
    numDimensions_ = 1;
    size_[0] = n;
    size_[1] = 1;
  }

 private:
  // Fresh storage of exactly r*c elements (zeros unless `zero` is false) for
  // the extents r, c.
  void sizeExactly(int32_t r, int32_t c, bool zero = true) {
    if (r < 0 || c < 0) raiseCheckError(check_id::kNonNegative, "Array extent must not be negative.");
    size_[0] = r;
    size_[1] = c;
    const int32_t n = detail::checkedNumel(size_, numDimensions_);
    if (n > 0) reallocate(n, 0, zero);
  }

  // Moves to fresh zero-filled storage of c elements, keeping the first
  // oldNumel elements (as far as the old storage held them).
  void reallocate(int32_t c, int32_t oldNumel, bool zero = true) {
    bool mapped = false;
    T* fresh = static_cast<T*>(detail::allocZeroed(static_cast<std::size_t>(c), sizeof(T), mapped, zero));
    if (fresh == nullptr) detail::raiseOutOfMemory(c, sizeof(T));
    if (data_ != nullptr) {
      const int32_t keep = oldNumel < allocatedSize_ ? oldNumel : allocatedSize_;
      if (keep > 0) std::memcpy(static_cast<void*>(fresh), data_, static_cast<std::size_t>(keep) * sizeof(T));
      if (canFreeData_) detail::freeStorage(data_, static_cast<std::size_t>(allocatedSize_), sizeof(T), mapped_);
    }
    data_ = fresh;
    allocatedSize_ = c;
    canFreeData_ = true;
    mapped_ = mapped;
  }

  T* data_ = nullptr;
  int32_t size_[2] = {0, 1};
  int32_t allocatedSize_ = 0;
  int numDimensions_ = 1;
  bool canFreeData_ = true;
  bool mapped_ = false;  // storage from allocZeroed's own mapping
};

}  // namespace hfw
