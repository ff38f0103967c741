// hfwThreshold(curves, options) -> one struct per channel: where its decoded
// rate falls through the target
#include "chain/threshold_block.h"
#include "gateway/block_adapter.h"
#include "gateway/named_values.h"

HFW_MEX_DELIVERABLE(hfwThreshold, ::hfw::blocks::hfwThreshold.kNumInputs)

static mxArray* hfwThreshold_api(const mxArray* const prhs[], hfw::Host&) {
  const hfw::chain::Record curves = hfw::gw::importNamedValues(prhs[0], "hfwThreshold", "curves");
  const hfw::chain::Record options = hfw::gw::importNamedValues(prhs[1], "hfwThreshold", "options");
  // No channel: a 1-by-0 struct that still has the fields.
  return hfw::gw::exportRecordRow(hfw::hfwThreshold(curves, options),
                                  hfw::chain::thresholdRecord("", hfw::chain::readThreshold({})));
}

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly: one record per channel.
extern "C" HFW_EXPORT void hfwThreshold(const hfw::chain::Record* curves, const hfw::chain::Record* options,
                                        std::vector<hfw::chain::Record>* result) {
  *result = hfw::hfwThreshold(*curves, *options);
}
