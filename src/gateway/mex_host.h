// MexHost: the interpreter's own random generator, reached through the trapping
// form of the call into the host, so that a host error comes back to us as a
// value and never jumps over C++ frames.
#pragma once

#include "gateway/mx_handle.h"
#include "runtime/host.h"

namespace hfw::gw {

class MexHost final : public Host {
 public:
  std::unique_ptr<SavedSettings> seed(double seed) override;
  void restore(const SavedSettings& saved) override;
  DynArray<double> rand(double n) override;
  DynArray<double> randn(double rows, double cols) override;
};

}  // namespace hfw::gw
