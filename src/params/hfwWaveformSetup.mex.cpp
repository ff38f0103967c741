// hfwWaveformSetup(varmilstd, waveform) -> milstd
#include "gateway/block_adapter.h"
#include "params/milstd.h"

HFW_MEX_BLOCK(hfwWaveformSetup)

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwWaveformSetup(const hfw::VarMilstd* varmilstd, double waveform, hfw::Milstd* milstd) {
  *milstd = hfw::hfwWaveformSetup(*varmilstd, waveform);
}
