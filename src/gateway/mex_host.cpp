#include "gateway/mex_host.h"

#include <string>

#include "gateway/marshal.h"

namespace hfw::gw {

namespace {

struct MexSettings final : SavedSettings {
  MxHandle value;
};

std::string hostMessage(mxArray* exc) {
  std::string msg;
  if (exc == nullptr) return msg;
  MxHandle owned(exc);
  mxArray* m = nullptr;
  if (mxIsStruct(exc)) {
    // Octave hands back a generic record; the host's own text is in lasterr.
    mxArray* out = nullptr;
    if (mexCallMATLABWithTrap(1, &out, 0, nullptr, "lasterr") == nullptr && out != nullptr) {
      MxHandle h(out);
      if (mxIsChar(out)) {
        char* s = mxArrayToString(out);
        if (s) {
          msg = s;
          mxFree(s);
        }
      }
    }
    if (msg.empty()) m = mxGetField(exc, 0, "message");
  } else {
    m = mxGetProperty(exc, 0, "message");
  }
  if (msg.empty() && m != nullptr && mxIsChar(m)) {
    char* s = mxArrayToString(m);
    if (s) {
      msg = s;
      mxFree(s);
    }
  }
  return msg;
}

// Calls a host function by name; a host error becomes a RunError.
void call(const char* fname, int nout, mxArray* out[], int nin, mxArray* in[]) {
  mxArray* exc = mexCallMATLABWithTrap(nout, out, nin, in, fname);
  if (exc != nullptr)
    raiseCheckError("hfw:host:callFailed", std::string("The host's ") + fname + " failed: " + hostMessage(exc));
}

DynArray<double> draw(const char* fname, double rows, double cols) {
  MxHandle a(mxCreateDoubleScalar(rows));
  MxHandle b(mxCreateDoubleScalar(cols));
  mxArray* in[2] = {a.get(), b.get()};
  mxArray* out = nullptr;
  call(fname, 1, &out, 2, in);
  MxHandle result(out);
  const Origin where{"host", fname};
  const ShapeRule rule = cols == 1.0 ? ShapeRule::column()
                                     : ShapeRule{{static_cast<int64_t>(rows), static_cast<int64_t>(cols)}, {false, false}};
  DynArray<double> v = importReal(result.get(), rule, where);
  v.asColumn();
  return v;
}

}  // namespace

std::unique_ptr<SavedSettings> MexHost::seed(double seed) {
  MxHandle s(mxCreateDoubleScalar(seed));
  MxHandle g(exportString("twister"));
  mxArray* in[2] = {s.get(), g.get()};
  mxArray* out = nullptr;
  call("rng", 1, &out, 2, in);
  auto saved = std::make_unique<MexSettings>();
  saved->value = MxHandle(out);
  return saved;
}

void MexHost::restore(const SavedSettings& saved) {
  const auto& s = static_cast<const MexSettings&>(saved);
  mxArray* in[1] = {s.value.get()};
  call("rng", 0, nullptr, 1, in);
}

DynArray<double> MexHost::rand(double n) { return draw("rand", n, 1.0); }

DynArray<double> MexHost::randn(double rows, double cols) {
  DynArray<double> v = draw("randn", rows, cols);
  if (cols != 1.0) v.reshapeInPlace(static_cast<int32_t>(rows), static_cast<int32_t>(cols));
  return v;
}

}  // namespace hfw::gw
