#include "gateway/marshal.h"

#include "gateway/octave_arrays.h"

#include <cstring>
#include <string>

namespace hfw::gw {

namespace {

std::string dimsText(const mxArray* a) {
  // Octave 7 loses the dimension vector it caches on a struct argument (asked
  // for by mxGetN or mxGetDimensions) when the struct is later opened with
  // mxGetField: a small leak on every call. Records are therefore measured with
  // mxGetM and the element count only.
  if (mxIsStruct(a)) {
    const auto m = static_cast<unsigned long long>(mxGetM(a));
    const auto n = static_cast<unsigned long long>(mxGetNumberOfElements(a));
    return std::to_string(m) + "x" + std::to_string(m == 0 ? 0 : n / m);
  }
  const mwSize nd = mxGetNumberOfDimensions(a);
  const mwSize* d = mxGetDimensions(a);
  std::string s;
  for (mwSize i = 0; i < nd; ++i) {
    if (i) s += "x";
    s += std::to_string(static_cast<unsigned long long>(d[i]));
  }
  return s;
}

[[noreturn]] void fail(const char* id, const Origin& where, const std::string& expected, const mxArray* a) {
  raiseCheckError(id, where.text() + ": expected " + expected + "; got " + describeValue(a) + ".");
}

bool fitsRule(const mxArray* a, const ShapeRule& r) {
  const mwSize nd = mxGetNumberOfDimensions(a);
  if (nd != 2) return false;
  const mwSize* d = mxGetDimensions(a);
  // The blocks' arrays count in 32 bits: a longer extent (an empty array
  // can have one) is refused here, not truncated.
  if (d[0] > 2147483647u || d[1] > 2147483647u) return false;
  const int64_t dims[2] = {static_cast<int64_t>(d[0]), static_cast<int64_t>(d[1])};
  return ::hfw::fitsRule(2, dims, r);
}

// `realToo`: a complex value may also come as a real double (a signal whose
// imaginary parts are all zero, which the host stores as real by itself).
void checkNumeric(const mxArray* a, bool complex, const ShapeRule& rule, const Origin& where, bool realToo = false) {
  std::string expected = expectedText("double", complex, rule);
  if (realToo) expected += kRealTooText;
  if (a == nullptr) raiseCheckError(import_id::kClass, where.text() + ": expected " + expected + "; got nothing.");
  if (!mxIsDouble(a) || mxIsSparse(a)) fail(import_id::kClass, where, expected, a);
  if (mxIsComplex(a) != complex && !(realToo && !mxIsComplex(a))) {
    std::string e = expected;
    if (complex) e += kWrapComplexText;
    fail(import_id::kComplexity, where, e, a);
  }
#if !defined(HFW_HOST_OCTAVE)
  // Octave 7 rebuilds a complex argument in split storage on first access to
  // its data through the C API and loses the dimension vector it cached
  // before: ask for the data first, then for the dimensions. (Under Octave the
  // data is read from the Octave value itself and nothing is rebuilt.)
  if (complex && mxIsComplex(a)) (void)mxGetPi(a);
#endif
  if (!fitsRule(a, rule)) fail(import_id::kSize, where, expected, a);
}

int dimsOf(const ShapeRule& rule) { return rule.varies[1] || rule.bound[1] != 1 ? 2 : 1; }

DynArray<cdouble> importComplexValue(const mxArray* a, const ShapeRule& rule, const Origin& where, bool realToo) {
  checkNumeric(a, true, rule, where, realToo);
  const int32_t r = static_cast<int32_t>(mxGetM(a));
  const int32_t c = static_cast<int32_t>(mxGetN(a));
#if defined(HFW_HOST_OCTAVE)
  if (mxIsComplex(a)) return octave_native::complexArgument(a, r, c, dimsOf(rule));
#endif
  DynArray<cdouble> out(dimsOf(rule));
  if (out.numDimensions() == 2) out.resize(r, c); else out.resize(r);
  const double* re = mxGetPr(a);
  const double* im = mxIsComplex(a) ? mxGetPi(a) : nullptr;
  const int32_t n = out.numel();
  double* o = reinterpret_cast<double*>(out.data());
  for (int32_t i = 0; i < n; ++i) {
    o[2 * i] = re[i];
    o[2 * i + 1] = im != nullptr ? im[i] : 0.0;
  }
  return out;
}

}  // namespace

std::string describeValue(const mxArray* a) {
  if (a == nullptr) return "nothing";
  std::string s = dimsText(a) + " ";
  if (mxIsSparse(a)) s += "sparse ";
  if (mxIsNumeric(a)) s += mxIsComplex(a) ? "complex " : "real ";
  s += mxGetClassName(a);
  if (mxIsStruct(a)) s += " array";
  return s;
}

void checkScalar(const mxArray* a, const Origin& where) { checkNumeric(a, false, ShapeRule::scalar(), where); }

void checkReal(const mxArray* a, const ShapeRule& rule, const Origin& where) { checkNumeric(a, false, rule, where); }

void checkComplexField(const mxArray* a, const ShapeRule& rule, const Origin& where) {
  checkNumeric(a, true, rule, where, false);
}

double importScalar(const mxArray* a, const Origin& where) {
  checkNumeric(a, false, ShapeRule::scalar(), where);
  return mxGetPr(a)[0];
}

std::string importCharRow(const mxArray* a, const ShapeRule& rule, const Origin& where) {
  const std::string expected = expectedText("char", false, rule);
  if (a == nullptr || !mxIsChar(a)) fail(import_id::kClass, where, expected, a);
  // '' is 0-by-0 in the host; it is taken as the empty row a user means by it.
  const bool emptyLiteral = mxGetNumberOfDimensions(a) == 2 && mxGetM(a) == 0 && mxGetN(a) == 0;
  if (!emptyLiteral && !fitsRule(a, rule)) fail(import_id::kSize, where, expected, a);
  const mwSize n = mxGetNumberOfElements(a);
  const mxChar* c = mxGetChars(a);
  std::string s;
  s.reserve(n);
  for (mwSize i = 0; i < n; ++i) {
    const unsigned u = static_cast<unsigned>(c[i]);
    if (sizeof(mxChar) == 1 || u < 0x80) {
      s += static_cast<char>(u);
    } else if (u < 0x800) {
      s += static_cast<char>(0xC0 | (u >> 6));
      s += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      s += static_cast<char>(0xE0 | (u >> 12));
      s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return s;
}

DynArray<double> importReal(const mxArray* a, const ShapeRule& rule, const Origin& where) {
  checkNumeric(a, false, rule, where);
  const int32_t r = static_cast<int32_t>(mxGetM(a));
  const int32_t c = static_cast<int32_t>(mxGetN(a));
  return DynArray<double>::borrowed(mxGetPr(a), r, c, dimsOf(rule));
}

DynArray<cdouble> importComplex(const mxArray* a, const ShapeRule& rule, const Origin& where) {
  return importComplexValue(a, rule, where, true);
}

DynArray<cdouble> importComplexField(const mxArray* a, const ShapeRule& rule, const Origin& where) {
  return importComplexValue(a, rule, where, false);
}

void checkRecord(const mxArray* a, const char* const* names, int count, const Origin& where) {
  const std::string expected = recordExpectedText(std::span<const char* const>(names, static_cast<std::size_t>(count)));
  if (a == nullptr || !mxIsStruct(a)) fail(import_id::kNotRecord, where, expected, a);
  if (mxGetM(a) != 1 || mxGetNumberOfElements(a) != 1) fail(import_id::kNotRecord, where, expected, a);
  for (int i = 0; i < count; ++i) {
    if (mxGetFieldNumber(a, names[i]) < 0)
      raiseCheckError(import_id::kFieldSet, where.text() + ": field '" + names[i] + "' is missing; expected " + expected + ".");
  }
  const int have = mxGetNumberOfFields(a);
  for (int k = 0; k < have; ++k) {
    const char* f = mxGetFieldNameByNumber(a, k);
    bool known = false;
    for (int i = 0; i < count && !known; ++i) known = std::strcmp(f, names[i]) == 0;
    if (!known)
      raiseCheckError(import_id::kFieldSet, where.text() + ": unexpected field '" + f + "'; expected " + expected + ".");
  }
}

mxArray* exportScalar(double v) { return mxCreateDoubleScalar(v); }

// Results are created uninitialised: every element is written below, and the
// host's zero fill would be one more pass over fresh memory per output.
mxArray* exportArray(const DynArray<double>& a) {
  MxHandle m(mxCreateUninitNumericMatrix(static_cast<mwSize>(a.rows()), static_cast<mwSize>(a.cols()),
                                         mxDOUBLE_CLASS, mxREAL));
  if (a.numel() > 0) std::memcpy(mxGetPr(m.get()), a.data(), sizeof(double) * static_cast<std::size_t>(a.numel()));
  return m.release();
}

mxArray* exportArray(const DynArray<cdouble>& a) {
  MxHandle m(mxCreateUninitNumericMatrix(static_cast<mwSize>(a.rows()), static_cast<mwSize>(a.cols()),
                                         mxDOUBLE_CLASS, mxCOMPLEX));
  const int32_t n = a.numel();
  double* re = mxGetPr(m.get());
  double* im = mxGetPi(m.get());
  const double* in = reinterpret_cast<const double*>(a.data());
  for (int32_t i = 0; i < n; ++i) {
    re[i] = in[2 * i];
    im[i] = in[2 * i + 1];
  }
  return m.release();
}

mxArray* exportField(const DynArray<cdouble>& a) {
#if defined(HFW_HOST_OCTAVE)
  return static_cast<mxArray*>(octave_native::complexResult(a));
#else
  return exportArray(a);
#endif
}

mxArray* exportField(const DynArray<double>& a) {
#if defined(HFW_HOST_OCTAVE)
  return static_cast<mxArray*>(octave_native::realResult(a));
#else
  return exportArray(a);
#endif
}

mxArray* exportSpentField(DynArray<cdouble>& a) {
#if defined(HFW_HOST_OCTAVE)
  return static_cast<mxArray*>(octave_native::complexResultTaking(a));
#else
  return exportArray(a);
#endif
}

mxArray* exportSpentField(DynArray<double>& a) {
#if defined(HFW_HOST_OCTAVE)
  return static_cast<mxArray*>(octave_native::realResultTaking(a));
#else
  return exportArray(a);
#endif
}

mxArray* exportString(const std::string& utf8) {
  // Octave's mxChar is a byte (UTF-8 as is); MATLAB's is a UTF-16 unit.
  std::basic_string<mxChar> units;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (sizeof(mxChar) == 1 || b < 0x80) {
      units += static_cast<mxChar>(b);
      ++i;
    } else if ((b & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      units += static_cast<mxChar>(((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F));
      i += 2;
    } else if (i + 2 < utf8.size()) {
      units += static_cast<mxChar>(((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F));
      i += 3;
    } else {
      units += static_cast<mxChar>('?');
      ++i;
    }
  }
  const mwSize dims[2] = {1, static_cast<mwSize>(units.size())};
  MxHandle m(mxCreateCharArray(2, dims));
  if (!units.empty()) std::memcpy(mxGetChars(m.get()), units.data(), units.size() * sizeof(mxChar));
  return m.release();
}

}  // namespace hfw::gw
