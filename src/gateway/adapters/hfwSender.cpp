// hfwSender(milstd, nframe, seed) -> record of every transmit stage
#include "gateway/gateway.h"
#include "gateway/marshal.h"
#include "gateway/mex_host.h"
#include "tx/sender.h"

HFW_MEX_DELIVERABLE(hfwSender, 3)

static mxArray* hfwSender_api(const mxArray* const prhs[], hfw::Host& host) {
  const auto milstd = hfw::gw::importRecord<hfw::Milstd>(prhs[0], "hfwSender", "milstd");
  const double nframe = hfw::gw::importScalar(prhs[1], hfw::gw::Origin{"hfwSender", "nframe"});
  const double seed = hfw::gw::importScalar(prhs[2], hfw::gw::Origin{"hfwSender", "seed"});
  const hfw::SenderOut out = hfw::hfwSender(milstd, nframe, seed, host);
  return hfw::gw::exportRecord(out);
}

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly; it draws from the interpreter's generator.
extern "C" HFW_EXPORT void hfwSender(const hfw::Milstd* milstd, double nframe, double seed, hfw::SenderOut* out) {
  hfw::gw::MexHost host;
  *out = hfw::hfwSender(*milstd, nframe, seed, host);
}
