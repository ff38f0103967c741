// Import and export between mxArrays and plain records, driven by the record
// descriptions. Import failures raise a RunError naming the argument and the
// field, what was expected and what was given.
#pragma once

#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

#include "gateway/mex_api.h"
#include "gateway/mx_handle.h"
#include "runtime/argument_text.h"
#include "runtime/record.h"
#include "runtime/run_error.h"

namespace hfw::gw {

// The argument texts and identifiers are shared with the other hosts.
using ::hfw::Origin;
namespace import_id = ::hfw::import_id;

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

// Checks a field of class M without copying it: the same checks, in the same
// order, with the same messages as importing it.
void checkScalar(const mxArray* a, const Origin& where);
void checkReal(const mxArray* a, const ShapeRule& rule, const Origin& where);
void checkComplexField(const mxArray* a, const ShapeRule& rule, const Origin& where);

namespace detail {

template <class M>
M importField(const mxArray* v, const ShapeRule& shape, const Origin& where) {
  if constexpr (std::is_same_v<M, double>)
    return importScalar(v, where);
  else if constexpr (std::is_same_v<M, std::string>)
    return importCharRow(v, shape, where);
  else if constexpr (std::is_same_v<M, DynArray<double>>)
    return importReal(v, shape, where);
  else
    return importComplexField(v, shape, where);
}

template <class M>
void checkField(const mxArray* v, const ShapeRule& shape, const Origin& where) {
  if constexpr (std::is_same_v<M, double>)
    checkScalar(v, where);
  else if constexpr (std::is_same_v<M, std::string>)
    (void)importCharRow(v, shape, where);  // a short row: checking is reading it
  else if constexpr (std::is_same_v<M, DynArray<double>>)
    checkReal(v, shape, where);
  else
    checkComplexField(v, shape, where);
}

// The member of `rec` whose host name is `name`, set from `v`; false when the
// narrow record has no such field.
template <class R>
bool importNamed(R& rec, const char* name, const mxArray* v, const ShapeRule& shape, const Origin& where) {
  for (const auto& f : fieldsOf<R>()) {
    if (std::strcmp(f.name, name) != 0) continue;
    std::visit(
        [&](auto member) {
          using M = std::remove_reference_t<decltype(rec.*member)>;
          if constexpr (sizeof(M) <= sizeof(R)) rec.*member = importField<M>(v, shape, where);
        },
        f.member);
    return true;
  }
  return false;
}

}  // namespace detail

// A record argument: a 1-by-1 struct with exactly the record's fields, each
// checked by the record's description in the description's order. For a
// narrow record (NarrowRecord) the host passes the whole record: every field
// is checked as the whole record's description says, and only the narrow
// record's fields are copied.
template <class R>
R importRecord(const mxArray* a, const char* function, const char* argument) {
  using W = typename WholeRecord<R>::type;
  constexpr auto fields = fieldsOf<W>();
  constexpr std::size_t kCount = std::size(RecordDesc<W>::fields);
  const char* names[kCount];
  for (std::size_t i = 0; i < fields.size(); ++i) names[i] = fields[i].name;
  checkRecord(a, names, static_cast<int>(fields.size()), Origin{function, argument});
  R rec{};
  for (const auto& f : fields) {
    const Origin where{function, argument, f.name};
    const mxArray* v = mxGetField(a, 0, f.name);
    if constexpr (NarrowRecord<R>) {
      if (detail::importNamed(rec, f.name, v, f.shape, where)) continue;
    }
    std::visit(
        [&](auto member) {
          using M = std::remove_reference_t<decltype(std::declval<W&>().*member)>;
          if constexpr (sizeof(M) > sizeof(W)) {
            // A member type larger than the record cannot occur in it; pruning
            // the branch keeps the compiler from reasoning about it.
          } else if constexpr (NarrowRecord<R>) {
            detail::checkField<M>(v, f.shape, where);
          } else {
            rec.*member = detail::importField<M>(v, f.shape, where);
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
// under Octave written once into Octave's own storage. The forms taking a
// DynArray the caller is done with hand its storage over to Octave when they
// can (nothing is copied) and leave it fresh.
mxArray* exportField(const DynArray<cdouble>& a);
mxArray* exportField(const DynArray<double>& a);
mxArray* exportSpentField(DynArray<cdouble>& a);
mxArray* exportSpentField(DynArray<double>& a);

// `spent`, when given, is the record itself, whose arrays are handed over or
// freed one by one as soon as they are exported: a call's result then never
// exists twice over in full.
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
            return spent != nullptr ? exportSpentField(spent->*member) : exportField(rec.*member);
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
