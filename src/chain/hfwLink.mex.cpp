// hfwLink(config, keepRecords) -> the link's result record (and every block's record)
#include <string>
#include <type_traits>
#include <vector>

#include "chain/link_blocks.h"
#include "gateway/block_adapter.h"
#include "gateway/named_values.h"

namespace {

using namespace hfw;

// Every block's record of the link, under the names the blocks give them.
mxArray* exportLinkRecords(chain::LinkRecords& r) {
  std::vector<const char*> names;
  forEachRecord(r, [&](const char* name, auto&) { names.push_back(name); });
  gw::MxHandle s(mxCreateStructMatrix(1, 1, static_cast<int>(names.size()), names.data()));
  int k = 0;
  forEachRecord(r, [&](const char*, auto& value) {
    using T = std::remove_cvref_t<decltype(value)>;
    if constexpr (std::is_same_v<T, DynArray<double>>)
      mxSetFieldByNumber(s.get(), 0, k++, gw::exportArray(value));
    else
      mxSetFieldByNumber(s.get(), 0, k++, gw::exportRecord(std::move(value)));
  });
  return s.release();
}

}  // namespace

HFW_MEX_DELIVERABLE(hfwLink, ::hfw::blocks::hfwLink.kNumInputs)

static mxArray* hfwLink_api(const mxArray* const prhs[], hfw::Host&) {
  const chain::Record config = gw::importNamedValues(prhs[0], "hfwLink", "config");
  const double keep = gw::importScalar(prhs[1], gw::Origin{"hfwLink", "keepRecords"});
  LinkOut out = hfw::hfwLink(config, keep);
  gw::MxHandle result(gw::exportNamedValues(out.result));
  if (out.records) {
    mxAddField(result.get(), "records");
    mxSetField(result.get(), 0, "records", exportLinkRecords(*out.records));
  }
  return result.release();
}

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwLink(const hfw::chain::Record* config, double keepRecords, hfw::LinkOut* result) {
  *result = hfw::hfwLink(*config, keepRecords);
}
