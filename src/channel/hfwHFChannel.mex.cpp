// hfwHFChannel(x, varHF, varShapping) -> {taps, paths, faded, noise, out}
#include "channel/hf_channel.h"
#include "gateway/block_adapter.h"

HFW_MEX_BLOCK(hfwHFChannel)

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly; the caller supplies the random generator.
extern "C" HFW_EXPORT void hfwHFChannel(const hfw::DynArray<hfw::cdouble>* x, const hfw::VarHF* varHF,
                                        const hfw::VarShapping* varShapping, hfw::Host* host,
                                        hfw::HFChannelOut* out) {
  *out = hfw::hfwHFChannel(*x, *varHF, *varShapping, *host);
}
