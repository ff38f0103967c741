// Import and export between mxArrays and plain records, driven by the record
// descriptions. Import failures raise a RunError naming the argument and the
// field, what was expected and what was given.
#pragma once

#include <iterator>
#include <string>
#include <type_traits>

#include "gateway/mex_api.h"
#include "gateway/mx_handle.h"
#include "runtime/record.h"
#include "runtime/run_error.h"

namespace hfw::gw {

// Identifiers of import failures.
namespace import_id {
inline constexpr const char* kNotRecord = "hfw:import:notRecord";
inline constexpr const char* kFieldSet = "hfw:import:fieldMismatch";
inline constexpr const char* kClass = "hfw:import:wrongClass";
inline constexpr const char* kComplexity = "hfw:import:wrongComplexity";
inline constexpr const char* kSize = "hfw:import:wrongSize";
}  // namespace import_id

// Where a value comes from, for messages: argument name and optional field.
struct Origin {
  const char* function;  // the deliverable, or the host function whose result is imported
  const char* argument;
  const char* field = nullptr;
  std::string text() const;
};

// "1x21 char", "2x2x3 double", "1x1 struct" ...
std::string describeValue(const mxArray* a);

// Arrays are imported as read-only views of the argument's own storage
// (DynArray::borrowed), valid while the argument lives: for the whole call.
// Complex ones are viewed in place under Octave (which keeps them interleaved,
// as we do) and converted from split storage elsewhere; a real argument taken
// as complex is converted into storage of its own.
double importScalar(const mxArray* a, const Origin& where);
std::string importCharRow(const mxArray* a, const ShapeRule& rule, const Origin& where);
DynArray<double> importReal(const mxArray* a, const ShapeRule& rule, const Origin& where);
// A complex signal argument. A real double of the right shape is taken as the
// complex signal with zero imaginary parts: the host narrows a complex value
// whose imaginary parts all vanish to real by itself, so a caller cannot
// always hand on a complex one.
DynArray<cdouble> importComplex(const mxArray* a, const ShapeRule& rule, const Origin& where);
// A complex field of a record: complex storage only (records are checked strictly).
DynArray<cdouble> importComplexField(const mxArray* a, const ShapeRule& rule, const Origin& where);

// Checks a 1-by-1 struct with exactly the given field names (in any order).
void checkRecord(const mxArray* a, const char* const* names, int count, const Origin& where);

template <class R>
R importRecord(const mxArray* a, const char* function, const char* argument) {
  constexpr auto fields = fieldsOf<R>();
  constexpr std::size_t kCount = std::size(RecordDesc<R>::fields);
  const char* names[kCount];
  for (std::size_t i = 0; i < fields.size(); ++i) names[i] = fields[i].name;
  checkRecord(a, names, static_cast<int>(fields.size()), Origin{function, argument});
  R rec;
  for (const auto& f : fields) {
    const Origin where{function, argument, f.name};
    const mxArray* v = mxGetField(a, 0, f.name);
    std::visit(
        [&](auto member) {
          using M = std::remove_reference_t<decltype(rec.*member)>;
          if constexpr (sizeof(M) > sizeof(R)) {
            // A member type larger than the record cannot occur in it; pruning
            // the branch keeps the compiler from reasoning about it.
          } else if constexpr (std::is_same_v<M, double>) {
            rec.*member = importScalar(v, where);
          } else if constexpr (std::is_same_v<M, std::string>) {
            rec.*member = importCharRow(v, f.shape, where);
          } else if constexpr (std::is_same_v<M, DynArray<double>>) {
            rec.*member = importReal(v, f.shape, where);
          } else {
            rec.*member = importComplexField(v, f.shape, where);
          }
        },
        f.member);
  }
  return rec;
}

mxArray* exportScalar(double v);
mxArray* exportArray(const DynArray<double>& a);
mxArray* exportArray(const DynArray<cdouble>& a);
mxArray* exportString(const std::string& utf8);
// An array field of a record being exported (owned by the record once set):
// under Octave written once into Octave's own storage.
mxArray* exportField(const DynArray<cdouble>& a);
mxArray* exportField(const DynArray<double>& a);

// `spent`, when given, is the record itself, whose arrays are freed one by
// one as soon as they are exported: a call's result then never exists twice
// over in full.
template <class R>
mxArray* exportRecordFrom(const R& rec, R* spent) {
  constexpr auto fields = fieldsOf<R>();
  constexpr std::size_t kCount = std::size(RecordDesc<R>::fields);
  const char* names[kCount];
  for (std::size_t i = 0; i < fields.size(); ++i) names[i] = fields[i].name;
  MxHandle s(mxCreateStructMatrix(1, 1, static_cast<int>(fields.size()), names));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    mxArray* v = std::visit(
        [&](auto member) -> mxArray* {
          using M = std::remove_cv_t<std::remove_reference_t<decltype(rec.*member)>>;
          if constexpr (sizeof(M) > sizeof(R)) {
            return nullptr;
          } else if constexpr (std::is_same_v<M, double>) {
            return exportScalar(rec.*member);
          } else if constexpr (std::is_same_v<M, std::string>) {
            return exportString(rec.*member);
          } else {
            return exportField(rec.*member);
          }
        },
        fields[i].member);
    mxSetFieldByNumber(s.get(), 0, static_cast<int>(i), v);
    if (spent != nullptr)
      std::visit(
          [&](auto member) {
            using M = std::remove_cv_t<std::remove_reference_t<decltype(rec.*member)>>;
            if constexpr (sizeof(M) <= sizeof(R) && !std::is_same_v<M, double> && !std::is_same_v<M, std::string>)
              (spent->*member).release();
          },
          fields[i].member);
  }
  return s.release();
}

template <class R>
mxArray* exportRecord(const R& rec) {
  return exportRecordFrom(rec, static_cast<R*>(nullptr));
}

// A result the caller is done with (the block's return value).
template <class R>
  requires(!std::is_lvalue_reference_v<R>)
mxArray* exportRecord(R&& rec) {
  return exportRecordFrom(rec, &rec);
}

}  // namespace hfw::gw
