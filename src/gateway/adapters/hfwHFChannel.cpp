// hfwHFChannel(x, varHF, varShapping) -> {taps, paths, faded, noise, out}
#include "channel/hf_channel.h"
#include "gateway/gateway.h"
#include "gateway/marshal.h"

HFW_MEX_DELIVERABLE(hfwHFChannel, 3)

static mxArray* hfwHFChannel_api(const mxArray* const prhs[], hfw::Host& host) {
  using namespace hfw;
  const auto x = gw::importComplex(prhs[0], ShapeRule::column(), gw::Origin{"hfwHFChannel", "x"});
  const auto varHF = gw::importRecord<VarHF>(prhs[1], "hfwHFChannel", "varHF");
  const auto varShapping = gw::importRecord<VarShapping>(prhs[2], "hfwHFChannel", "varShapping");
  return gw::exportRecord(hfw::hfwHFChannel(x, varHF, varShapping, host));
}

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly; the caller supplies the random generator.
extern "C" HFW_EXPORT void hfwHFChannel(const hfw::DynArray<hfw::cdouble>* x, const hfw::VarHF* varHF,
                                        const hfw::VarShapping* varShapping, hfw::Host* host,
                                        hfw::HFChannelOut* out) {
  *out = hfw::hfwHFChannel(*x, *varHF, *varShapping, *host);
}
