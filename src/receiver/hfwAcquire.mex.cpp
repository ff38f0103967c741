// hfwAcquire(rx, varShapping, varAcquire) -> {found, start, frequencyOffset, ...}
#include "gateway/block_adapter.h"
#include "receiver/acquire.h"

HFW_MEX_BLOCK(hfwAcquire)

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwAcquire(const hfw::DynArray<hfw::cdouble>* rx, const hfw::VarShapping* varShapping,
                                      const hfw::VarAcquire* varAcquire, hfw::AcquireOut* result) {
  *result = hfw::hfwAcquire(*rx, *varShapping, *varAcquire);
}
