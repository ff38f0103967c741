// hfwLink(config, keepRecords) -> the link's result record (and every block's record)
#include <string>

#include "chain/link_blocks.h"
#include "gateway/block_adapter.h"
#include "gateway/named_values.h"

namespace {

using namespace hfw;

// Every block's record of the link, under the names the blocks give them.
mxArray* exportLinkRecords(chain::LinkRecords& r) {
  static const char* const kNames[] = {"varmilstd", "varShapping", "varWatterson", "varHF", "milstd",
                                       "tx", "shaper", "channel", "hf", "matched", "frameLock", "timing",
                                       "extract", "demod", "unshuffle", "varReceiver", "equalizer", "soft", "llr", "decoded"};
  gw::MxHandle s(mxCreateStructMatrix(1, 1, static_cast<int>(std::size(kNames)), const_cast<const char**>(kNames)));
  int k = 0;
  auto put = [&](mxArray* v) { mxSetFieldByNumber(s.get(), 0, k++, v); };
  put(gw::exportRecord(std::move(r.varmilstd)));
  put(gw::exportRecord(std::move(r.varShapping)));
  put(gw::exportRecord(std::move(r.varWatterson)));
  put(gw::exportRecord(std::move(r.varHF)));
  put(gw::exportRecord(std::move(r.milstd)));
  put(gw::exportRecord(std::move(r.tx)));
  put(gw::exportRecord(std::move(r.shaper)));
  put(gw::exportRecord(std::move(r.channel)));
  put(gw::exportRecord(std::move(r.hf)));
  put(gw::exportRecord(std::move(r.matched)));
  put(gw::exportArray(r.frameStart));
  put(gw::exportRecord(std::move(r.timing)));
  put(gw::exportRecord(std::move(r.extract)));
  put(gw::exportRecord(std::move(r.demod)));
  put(gw::exportRecord(std::move(r.unshuffle)));
  put(gw::exportRecord(std::move(r.varReceiver)));
  put(gw::exportRecord(std::move(r.equalizer)));
  put(gw::exportRecord(std::move(r.soft)));
  put(gw::exportArray(r.llr));
  put(gw::exportRecord(std::move(r.decoded)));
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
