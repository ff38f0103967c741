// hfwSender(milstd, nframe, seed) -> record of every transmit stage
#include "gateway/block_adapter.h"
#include "gateway/mex_host.h"
#include "tx/sender.h"

HFW_MEX_BLOCK(hfwSender)

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly; it draws from the interpreter's generator.
extern "C" HFW_EXPORT void hfwSender(const hfw::Milstd* milstd, double nframe, double seed, hfw::SenderOut* out) {
  hfw::gw::MexHost host;
  *out = hfw::hfwSender(*milstd, nframe, seed, host);
}
