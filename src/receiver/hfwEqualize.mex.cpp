// hfwEqualize(rx, frameStart, milstd, varShapping, varReceiver) -> {out, noiseVar, ...}
#include <cstring>
#include <string>

#include "gateway/block_adapter.h"
#include "receiver/equalize.h"

namespace {

// varReceiver: a 1-by-1 struct whose fields are all optional; a field that is
// not one of these is refused by name.
hfw::VarReceiver importVarReceiver(const mxArray* a) {
  using namespace hfw;
  static const char* const kNames[] = {"mode", "iterations", "pruneDb", "taps", "delays", "channelSymbolRate",
                                       "priorMean", "priorVar", "track"};
  const std::string expected = optionalRecordExpectedText(kNames);
  const gw::Origin arg{"hfwEqualize", "varReceiver"};
  if (!mxIsStruct(a) || mxGetM(a) != 1 || mxGetNumberOfElements(a) != 1)
    raiseCheckError(gw::import_id::kNotRecord, arg.text() + ": expected " + expected + "; got " + gw::describeValue(a) + ".");
  const int have = mxGetNumberOfFields(a);
  for (int k = 0; k < have; ++k) {
    const char* f = mxGetFieldNameByNumber(a, k);
    bool known = false;
    for (const char* n : kNames) known = known || std::strcmp(f, n) == 0;
    if (!known)
      raiseCheckError(gw::import_id::kFieldSet, arg.text() + ": unexpected field '" + f + "'; expected " + expected + ".");
  }
  VarReceiver vr;
  auto field = [&](const char* name) { return mxGetField(a, 0, name); };
  auto where = [&](const char* name) { return gw::Origin{"hfwEqualize", "varReceiver", name}; };
  if (const mxArray* v = field("mode")) vr.mode = gw::importCharRow(v, ShapeRule::row(20), where("mode"));
  if (const mxArray* v = field("iterations")) vr.iterations = gw::importScalar(v, where("iterations"));
  if (const mxArray* v = field("pruneDb")) vr.pruneDb = gw::importScalar(v, where("pruneDb"));
  if (const mxArray* v = field("track")) vr.track = gw::importScalar(v, where("track"));
  if (const mxArray* v = field("channelSymbolRate")) vr.channelSymbolRate = gw::importScalar(v, where("channelSymbolRate"));
  if (const mxArray* v = field("taps")) {
    // Octave stores a complex matrix whose imaginary parts are all zero as real.
    if (mxIsDouble(v) && !mxIsComplex(v)) {
      const DynArray<double> re = gw::importReal(v, ShapeRule::matrix(), where("taps"));
      vr.taps = DynArray<cdouble>::matrix(re.rows(), re.cols());
      for (int32_t i = 0; i < re.numel(); ++i) vr.taps[i] = re[i];
    } else {
      vr.taps = gw::importComplex(v, ShapeRule::matrix(), where("taps"));
    }
  }
  if (const mxArray* v = field("priorMean")) {
    if (mxIsDouble(v) && !mxIsComplex(v)) {
      const DynArray<double> re = gw::importReal(v, ShapeRule::column(), where("priorMean"));
      vr.priorMean = DynArray<cdouble>::column(re.numel());
      for (int32_t i = 0; i < re.numel(); ++i) vr.priorMean[i] = re[i];
    } else {
      vr.priorMean = gw::importComplex(v, ShapeRule::column(), where("priorMean"));
    }
  }
  if (const mxArray* v = field("priorVar")) vr.priorVar = gw::importReal(v, ShapeRule::column(), where("priorVar"));
  if (const mxArray* v = field("delays")) {
    const bool row = mxIsDouble(v) && mxGetNumberOfDimensions(v) == 2 && mxGetM(v) == 1;
    vr.delays = gw::importReal(v, row ? ShapeRule::row() : ShapeRule::column(), where("delays"));
  }
  return vr;
}

}  // namespace

// varReceiver has import rules of its own (optional fields, real taps taken
// as complex, delays as a row or a column).
template <>
struct hfw::gw::Importer<hfw::VarReceiver> {
  static hfw::VarReceiver run(const mxArray* a, const char*, const char*) { return importVarReceiver(a); }
};

HFW_MEX_BLOCK(hfwEqualize)

// The entry function under the deliverable's own name, for C and C++ callers
// that load the library directly.
extern "C" HFW_EXPORT void hfwEqualize(const hfw::DynArray<hfw::cdouble>* rx, double frameStart, const hfw::Milstd* milstd,
                                       const hfw::VarShapping* varShapping, const hfw::VarReceiver* varReceiver,
                                       hfw::EqualizeOut* result) {
  *result = hfw::hfwEqualize(*rx, frameStart, *milstd, *varShapping, *varReceiver);
}
