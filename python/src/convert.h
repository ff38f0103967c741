// Python values in and out of the blocks' plain C++ values, driven by the
// same record descriptions (runtime/record.h) and signature rows
// (runtime/block.h) as the MEX gateway, with the same checks and messages
// (runtime/argument_text.h). A Python value stands for the host value a user
// would write in Octave:
//   float, int (not bool)       a real double scalar
//   complex                     a complex double scalar
//   numpy.ndarray float64       a real double array; complex128 a complex one
//                               (0-d: 1-by-1; 1-d: a column, or a row where a
//                               row is expected; 2-d: as shaped)
//   list, tuple                 numpy.asarray of it (a list of Python ints as doubles)
//   str                         a char row
//   dict                        a 1-by-1 struct (the keys are the field names)
// Arrays are read in place when their layout is the host's (column-major,
// aligned, native byte order): read-only arrays too, as the blocks never
// write their inputs. Any other layout is copied once, by NumPy, for the call.
// Results: a record is a dict in the record's field order; a scalar a float;
// an array a NumPy array of the host's shape (a column n-by-1, a row 1-by-n),
// column-major, owning the block's own storage (nothing is copied).
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "runtime/argument_text.h"
#include "runtime/block.h"
#include "runtime/dyn_array.h"
#include "runtime/record.h"
#include "runtime/run_error.h"

namespace hfw::python {

namespace py = pybind11;

// Python objects made during a call (converted or copied arrays) that the
// imported views read from; they live until the call is over.
using Keep = std::vector<py::object>;

// "3x1 complex double", "4 real int64", "Python list" ... (nothing for a missing value)
std::string describeValue(py::handle v);

double importScalar(py::handle v, const Origin& where, Keep& keep);
std::string importCharRow(py::handle v, const ShapeRule& rule, const Origin& where);
DynArray<double> importReal(py::handle v, const ShapeRule& rule, const Origin& where, Keep& keep);
// `realToo`: a real double of the right shape is taken with zero imaginary parts.
DynArray<cdouble> importComplex(py::handle v, const ShapeRule& rule, const Origin& where, Keep& keep, bool realToo);

// The dict's keys are exactly `names` (in any order).
void checkRecord(py::handle v, std::span<const char* const> names, const Origin& where);
// The dict's keys are some of `names`.
void checkOptionalRecord(py::handle v, std::span<const char* const> names, const Origin& where);

py::object exportArray(DynArray<double>&& a);
py::object exportArray(DynArray<cdouble>&& a);

// A record whose description says every field may be left out (the host
// passes any of them): RecordDesc<R>::kAllOptional.
template <class R>
concept OptionalRecord = requires { RecordDesc<R>::kAllOptional; };

// The values this module converts: numbers, arrays and records described by
// RecordDesc (a block taking or returning anything else is bound by hand).
template <class T>
concept Convertible = std::is_same_v<T, double> || std::is_same_v<T, DynArray<double>> ||
                      std::is_same_v<T, DynArray<cdouble>> ||
                      requires { RecordDesc<typename WholeRecord<T>::type>::fields; };

template <class Tuple>
struct AllConvertible;
template <class... T>
struct AllConvertible<std::tuple<T...>> : std::bool_constant<(Convertible<T> && ...)> {};

// Whether the generic binding serves block B: every input and its output convertible.
template <class B>
inline constexpr bool kBound = AllConvertible<typename B::Inputs>::value && Convertible<typename B::Output>;

template <class M>
M importField(py::handle v, const ShapeRule& shape, const Origin& where, Keep& keep, bool lenient) {
  if constexpr (std::is_same_v<M, double>)
    return importScalar(v, where, keep);
  else if constexpr (std::is_same_v<M, std::string>)
    return importCharRow(v, shape, where);
  else if constexpr (std::is_same_v<M, DynArray<double>>)
    return importReal(v, shape, where, keep);
  else
    return importComplex(v, shape, where, keep, lenient);
}

// Fields of the record R, imported by its description, into `rec`.
template <class R>
void importFields(R& rec, const py::dict& d, const Origin& arg, Keep& keep, bool optional) {
  for (const auto& f : fieldsOf<R>()) {
    const Origin where{arg.function, arg.argument, f.name};
    py::object key = py::str(f.name);
    if (optional && !d.contains(key)) continue;
    py::handle v = d[key];
    std::visit(
        [&](auto member) {
          using M = std::remove_reference_t<decltype(rec.*member)>;
          if constexpr (sizeof(M) <= sizeof(R)) rec.*member = importField<M>(v, f.shape, where, keep, optional);
        },
        f.member);
  }
}

template <class R>
std::vector<const char*> fieldNames() {
  std::vector<const char*> names;
  for (const auto& f : fieldsOf<R>()) names.push_back(f.name);
  return names;
}

// A record argument. A narrow record is checked as the whole record it
// narrows (every field, in the whole record's order) and viewed from it.
template <class R>
R importRecord(py::handle v, const Origin& arg, Keep& keep) {
  using W = typename WholeRecord<R>::type;
  const std::vector<const char*> names = fieldNames<W>();
  if constexpr (OptionalRecord<W>) {
    checkOptionalRecord(v, names, arg);
    W rec{};
    importFields(rec, py::reinterpret_borrow<py::dict>(v), arg, keep, true);
    return rec;
  } else {
    checkRecord(v, names, arg);
    W whole{};
    importFields(whole, py::reinterpret_borrow<py::dict>(v), arg, keep, false);
    if constexpr (NarrowRecord<R>)
      return narrowView<R>(whole);  // the whole record's arrays are views of Python's storage
    else
      return whole;
  }
}

template <class T>
T importInput(py::handle v, const char* function, const char* argument, Keep& keep) {
  const Origin where{function, argument};
  if constexpr (std::is_same_v<T, double>)
    return importScalar(v, where, keep);
  else if constexpr (std::is_same_v<T, DynArray<double>>)
    return importReal(v, inputShape<T>(), where, keep);
  else if constexpr (std::is_same_v<T, DynArray<cdouble>>)
    return importComplex(v, inputShape<T>(), where, keep, true);
  else
    return importRecord<T>(v, where, keep);
}

template <class R>
py::object exportValue(R&& value);

template <class R>
py::dict exportRecord(R& rec) {
  py::dict d;
  for (const auto& f : fieldsOf<R>()) {
    std::visit(
        [&](auto member) {
          using M = std::remove_reference_t<decltype(rec.*member)>;
          if constexpr (sizeof(M) <= sizeof(R)) d[f.name] = exportValue(std::move(rec.*member));
        },
        f.member);
  }
  return d;
}

template <class R>
py::object exportValue(R&& value) {
  using U = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<U, double>)
    return py::float_(value);
  else if constexpr (std::is_same_v<U, std::string>)
    return py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), "replace"));
  else if constexpr (std::is_same_v<U, DynArray<double>> || std::is_same_v<U, DynArray<cdouble>>)
    return exportArray(std::move(value));
  else
    return exportRecord(value);
}

}  // namespace hfw::python
