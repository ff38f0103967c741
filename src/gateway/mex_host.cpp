/*
 * Draws random numbers from the host's own generator and turns a failed host call into a check
 * error with a readable text. Seeding, restoring and drawing all go through one trapped call,
 * which builds its message from the host's error and the arguments. A seeding hands back settings
 * that a later restore passes to the host again.
 */
#include "gateway/mex_host.h"

#include <cstdio>
#include <string>

#include "gateway/marshal.h"

namespace hfw::gw {

namespace {

struct MexSettings final : SavedSettings {
  MxHandle value;
};

std::string stringOf(const mxArray* a) {
  std::string r;
  if (a == nullptr || !mxIsChar(a)) return r;
  if (char* s = mxArrayToString(a)) {
    r = s;
    mxFree(s);
  }
  return r;
}

// The host's own text for a failed trapped call. Octave hands back a record
// with a generic text only; that adds nothing, so it is dropped.
std::string hostMessage(mxArray* exc) {
  // Taking ownership first frees the error record on every way out, also when building the text
  // throws.
  MxHandle owned(exc);
  std::string msg;
  if (mxIsStruct(exc)) {
    msg = stringOf(mxGetField(exc, 0, "message"));
    if (msg.rfind("mexCallMATLABWithTrap:", 0) == 0) msg.clear();
  } else {
    // mxGetProperty returns a copy that must be destroyed, whereas mxGetField above points into
    // the record and must not be.
    MxHandle m(mxGetProperty(exc, 0, "message"));
    msg = stringOf(m.get());
  }
  // The first line says what went wrong; a usage text may follow.
  const auto nl = msg.find('\n');
  if (nl != std::string::npos) msg.resize(nl);
  return msg;
}

std::string describeArgs(int nin, mxArray* in[]) {
  std::string s;
  for (int i = 0; i < nin; ++i) {
    if (i) s += ", ";
    if (mxIsChar(in[i])) {
      // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) about
      // "'" + std::string + "'" here.
      s += '\'';
      s += stringOf(in[i]);
      s += '\'';
    } else if (mxIsDouble(in[i]) && mxGetNumberOfElements(in[i]) == 1) {
      char buf[64];
      // Seventeen significant digits identify a double exactly: 42 prints as 42, 0.1 as
      // 0.10000000000000001.
      std::snprintf(buf, sizeof buf, "%.17g", mxGetScalar(in[i]));
      s += buf;
    } else {
      s += "<saved settings>";
    }
  }
  return s;
}

}  // namespace

void MexHost::call(const char* fname, int nout, mxArray* out[], int nin, mxArray* in[]) {
  mxArray* exc = mexCallMATLABWithTrap(nout, out, nin, in, fname);
  if (exc != nullptr) {
    std::string host = hostMessage(exc);
    // Only a seeding calls rng with two arguments, so a failed restore, which passes one, never
    // gets this hint.
    if (host.empty() && nin == 2 && std::string(fname) == "rng")
      host = "the seed must be a non-negative whole number the host's generator accepts.";
    raiseCheckError("hfw:host:callFailed", std::string(caller_) + ": the host's " + fname + "(" +
                                               describeArgs(nin, in) + ") failed" +
                                               (host.empty() ? std::string(".") : ": " + host));
  }
}

DynArray<double> MexHost::draw(const char* fname, double rows, double cols) {
  MxHandle a(mxCreateDoubleScalar(rows));
  MxHandle b(mxCreateDoubleScalar(cols));
  mxArray* in[2] = {a.get(), b.get()};
  mxArray* out = nullptr;
  call(fname, 1, &out, 2, in);
  MxHandle owned(out);
  // The array is stored before it is imported because the imported values may point into it.
  // Growth of the vector moves the handles, not the arrays they own.
  draws_.push_back(std::move(owned));
  const mxArray* result = draws_.back().get();
  const Origin where{"host", fname};
  const ShapeRule rule = cols == 1.0 ? ShapeRule::column()
                                     : ShapeRule{{static_cast<int64_t>(rows), static_cast<int64_t>(cols)}, {false, false}};
  DynArray<double> v = importReal(result, rule, where);
  v.asColumn();
  return v;
}

std::unique_ptr<SavedSettings> MexHost::seed(double seed) {
  MxHandle s(mxCreateDoubleScalar(seed));
  MxHandle g(exportString("twister"));
  mxArray* in[2] = {s.get(), g.get()};
  mxArray* out = nullptr;
  call("rng", 1, &out, 2, in);
  auto saved = std::make_unique<MexSettings>();
  // Called with an output, rng returns the settings in force before the new seed, so restoring
  // them undoes this seeding.
  saved->value = MxHandle(out);
  return saved;
}

void MexHost::restore(const SavedSettings& saved) {
  // The cast is unchecked: the settings must come from this class's seed().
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
