// Owning handle for an mxArray the call created, so that a failure destroys
// every array the call made before the host error is raised.
#pragma once

#include "gateway/mex_api.h"

namespace hfw::gw {

class MxHandle {
 public:
  MxHandle() = default;
  explicit MxHandle(mxArray* a) noexcept : a_(a) {}
  MxHandle(MxHandle&& o) noexcept : a_(o.a_) { o.a_ = nullptr; }
  MxHandle& operator=(MxHandle&& o) noexcept {
    if (this != &o) {
      reset();
      a_ = o.a_;
      o.a_ = nullptr;
    }
    return *this;
  }
  MxHandle(const MxHandle&) = delete;
  MxHandle& operator=(const MxHandle&) = delete;
  ~MxHandle() { reset(); }

  void reset() noexcept {
    if (a_ != nullptr) mxDestroyArray(a_);
    a_ = nullptr;
  }
  mxArray* get() const noexcept { return a_; }
  mxArray* release() noexcept {
    mxArray* a = a_;
    a_ = nullptr;
    return a;
  }
  explicit operator bool() const noexcept { return a_ != nullptr; }

 private:
  mxArray* a_ = nullptr;
};

}  // namespace hfw::gw
