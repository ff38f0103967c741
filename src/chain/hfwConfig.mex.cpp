// hfwConfig(config) -> the configuration completed and checked, every field
#include "chain/link_blocks.h"
#include "gateway/block_adapter.h"
#include "gateway/named_values.h"

HFW_MEX_DELIVERABLE(hfwConfig, ::hfw::blocks::hfwConfig.kNumInputs)

static mxArray* hfwConfig_api(const mxArray* const prhs[], hfw::Host&) {
  return hfw::gw::exportNamedValues(hfw::hfwConfig(hfw::gw::importNamedValues(prhs[0], "hfwConfig", "config")));
}

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwConfig(const hfw::chain::Record* config, hfw::chain::Record* result) {
  *result = hfw::hfwConfig(*config);
}
