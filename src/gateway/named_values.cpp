/*
 * Converts between the host's struct arrays and lists of named values. Import tests a field's
 * class and shape in turn and falls back to a description for what it can't represent. Export
 * picks the array type from the value held and recurses through nested records.
 */
#include "gateway/named_values.h"

#include <string>

#include "gateway/marshal.h"
#include "gateway/mx_handle.h"
#include "runtime/run_error.h"

namespace hfw::gw {

namespace {

std::string shapeOf(const mxArray* a) {
  // mxGetN multiplies all dimensions after the first, so a 2-by-3-by-4 array reads "2-by-12".
  return std::to_string(mxGetM(a)) + "-by-" + std::to_string(mxGetN(a));
}

chain::Value importValue(const mxArray* v) {
  const bool twoD = mxGetNumberOfDimensions(v) == 2;
  // An empty char array passes whatever its two dimensions are, so a 0-by-0 '' is a text too.
  if (mxIsChar(v) && twoD && (mxGetM(v) == 1 || mxGetNumberOfElements(v) == 0)) {
    char* s = mxArrayToString(v);
    std::string text = s != nullptr ? s : "";
    mxFree(s);
    return text;
  }
  if (mxIsDouble(v) && mxGetNumberOfElements(v) == 0 && twoD && !mxIsSparse(v))
    return chain::Numbers{{}, shapeOf(v)};  // [], as a host says "not given"
  if (mxIsNumeric(v) && !mxIsComplex(v) && !mxIsSparse(v) && twoD) {
    const std::size_t n = mxGetNumberOfElements(v);
    // A scalar of any real numeric class becomes a double, so int32(5) arrives as 5.
    if (n == 1) return mxGetScalar(v);
    if (mxGetM(v) == 1 || mxGetN(v) == 1) {
      chain::Numbers x;
      x.shape = shapeOf(v);
      x.values.resize(n);
      // Vectors are read through a double pointer, so other classes stop here: a 1-by-3 int32
      // becomes "a 1-by-3 int32".
      if (!mxIsDouble(v)) return chain::Other{"a " + x.shape + " " + mxGetClassName(v)};
      const double* p = mxGetPr(v);
      for (std::size_t i = 0; i < n; ++i) x.values[i] = p[i];
      return x;
    }
  }
  // A 1-by-0 cell gives an empty list of texts, but a 0-by-0 cell fails this test and is only
  // described.
  if (mxIsCell(v) && twoD && (mxGetM(v) == 1 || mxGetN(v) == 1)) {
    chain::Texts t;
    const std::size_t n = mxGetNumberOfElements(v);
    bool texts = true;
    for (std::size_t i = 0; i < n && texts; ++i) {
      const mxArray* e = mxGetCell(v, i);
      // A cell element that was never set reads as null; one such or non-text element ends the
      // loop and makes the whole cell Other.
      texts = e != nullptr && mxIsChar(e) && mxGetNumberOfDimensions(e) == 2 &&
              (mxGetM(e) == 1 || mxGetNumberOfElements(e) == 0);
      if (texts) {
        char* s = mxArrayToString(e);
        t.values.push_back(s != nullptr ? s : "");
        mxFree(s);
      }
    }
    if (texts) return t;
  }
  return chain::Other{"a " + shapeOf(v) + " " + mxGetClassName(v)};
}

mxArray* exportValue(const chain::Value& value);

mxArray* exportRecords(const std::vector<chain::Record>& rs) {
  // A struct row: the fields of the first record, in its order.
  std::vector<const char*> names;
  // The first record alone fixes the field names, so the later ones must carry the same names.
  if (!rs.empty())
    for (const chain::Named& n : rs[0]) names.push_back(n.name.c_str());
  // The handle owns the struct while it is filled, so an exception destroys it with the fields
  // already set.
  MxHandle s(mxCreateStructMatrix(1, rs.size(), static_cast<int>(names.size()), names.data()));
  for (std::size_t i = 0; i < rs.size(); ++i)
    for (const chain::Named& n : rs[i]) mxSetField(s.get(), i, n.name.c_str(), exportValue(n.value));
  return s.release();
}

mxArray* exportValue(const chain::Value& value) {
  struct {
    mxArray* operator()(double x) const { return mxCreateDoubleScalar(x); }
    mxArray* operator()(const std::string& s) const { return exportString(s); }
    mxArray* operator()(const chain::Numbers& x) const {
      // Only the end of the shape text decides: "3-by-1" ends in "-by-1" and gives a column, while
      // "1-by-11" ends in "by-11" and gives a row.
      const bool column = x.shape.size() > 5 && x.shape.compare(x.shape.size() - 5, 5, "-by-1") == 0 &&
                          x.values.size() != 1;
      const std::size_t n = x.values.size();
      // An empty column stays 0-by-1; any other empty shape, such as "1-by-0", goes out as 0-by-0.
      mxArray* a = column ? mxCreateDoubleMatrix(n, 1, mxREAL) : mxCreateDoubleMatrix(n == 0 ? 0 : 1, n, mxREAL);
      double* p = mxGetPr(a);
      for (std::size_t i = 0; i < n; ++i) p[i] = x.values[i];
      return a;
    }
    mxArray* operator()(const chain::Texts& t) const {
      MxHandle c(mxCreateCellMatrix(t.values.size(), 1));
      for (std::size_t i = 0; i < t.values.size(); ++i) mxSetCell(c.get(), i, exportString(t.values[i]));
      return c.release();
    }
    mxArray* operator()(const chain::Record& r) const { return exportNamedValues(r); }
    mxArray* operator()(const std::vector<chain::Record>& rs) const { return exportRecords(rs); }
    // What import could only describe goes out as that description, not as the original array.
    mxArray* operator()(const chain::Other& o) const { return exportString(o.description); }
  } conv;
  return std::visit(conv, value);
}

}  // namespace

mxArray* exportRecordRow(const std::vector<chain::Record>& rs, const chain::Record& empty) {
  if (!rs.empty()) return exportRecords(rs);
  std::vector<const char*> names;
  // Only the names of `empty` are used; its values are ignored.
  for (const chain::Named& n : empty) names.push_back(n.name.c_str());
  return mxCreateStructMatrix(1, 0, static_cast<int>(names.size()), names.data());
}

chain::Record importNamedValues(const mxArray* a, const char* function, const char* argument) {
  const Origin where{function, argument};
  if (a == nullptr || !mxIsStruct(a) || mxGetNumberOfElements(a) != 1 || mxGetNumberOfDimensions(a) != 2)
    raiseCheckError(import_id::kNotRecord, where.text() + ": expected a 1x1 struct of named values (struct() for the "
                                                          "defaults); got " + describeValue(a) + ".");
  chain::Record r;
  const int n = mxGetNumberOfFields(a);
  for (int k = 0; k < n; ++k) {
    const mxArray* v = mxGetFieldByNumber(a, 0, k);
    // A field never set reads as null and is treated like [], an empty Numbers of shape "0-by-0".
    // Fields keep the struct's order.
    r.push_back({mxGetFieldNameByNumber(a, k), v != nullptr ? importValue(v) : chain::Value(chain::Numbers{{}, "0-by-0"})});
  }
  return r;
}

mxArray* exportNamedValues(const chain::Record& r) {
  std::vector<const char*> names;
  for (const chain::Named& n : r) names.push_back(n.name.c_str());
  MxHandle s(mxCreateStructMatrix(1, 1, static_cast<int>(names.size()), names.data()));
  for (const chain::Named& n : r) mxSetField(s.get(), 0, n.name.c_str(), exportValue(n.value));
  // Ownership passes to the caller, either a struct field or cell being filled or the code that
  // asked for the export.
  return s.release();
}

}  // namespace hfw::gw
