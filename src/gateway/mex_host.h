// MexHost: the interpreter's own random generator, reached through the trapping
// form of the call into the host, so that a host error comes back to us as a
// value and never jumps over C++ frames.
#pragma once

#include <vector>

#include "gateway/mx_handle.h"
#include "runtime/host.h"

namespace hfw::gw {

class MexHost final : public Host {
 public:
  // `caller` names the deliverable in messages about a failed host call.
  explicit MexHost(const char* caller = "hfw") : caller_(caller) {}

  std::unique_ptr<SavedSettings> seed(double seed) override;
  void restore(const SavedSettings& saved) override;
  DynArray<double> rand(double n) override;
  DynArray<double> randn(double rows, double cols) override;

 private:
  void call(const char* fname, int nout, mxArray* out[], int nin, mxArray* in[]);
  DynArray<double> draw(const char* fname, double rows, double cols);

  const char* caller_;
  // The host's draws, kept for the whole call: the blocks read them in place.
  std::vector<MxHandle> draws_;
};

}  // namespace hfw::gw
