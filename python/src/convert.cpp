/*
 * Checks Python values and turns them into the numbers, arrays and text the blocks take, and wraps
 * the blocks' arrays for NumPy. A numeric import runs in two steps: checkNumeric makes an array of
 * the value and refuses a wrong class, complexity or size, then view borrows that array's storage
 * or that of a converted copy. Arrays made on the way go into the caller's Keep list, which has to
 * outlive the borrowed results. Refusals are raised through raiseCheckError, mostly with
 * describeValue's text for what was given.
 */
#include "convert.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace hfw::python {

namespace {

// The host's name of a NumPy element type ("double", "single", "int32",
// "logical"); NumPy's own for any other ("<U3", ">f8").
std::string className(const py::dtype& dt) {
  const char kind = dt.kind();
  const auto size = dt.itemsize();
  const bool native = dt.attr("isnative").cast<bool>();
  if (native) {
    if (kind == 'f' && size == 8) return "double";
    if (kind == 'f' && size == 4) return "single";
    // The item size of a complex type counts both parts, so 16 bytes are two doubles.
    if (kind == 'c' && size == 16) return "double";
    if (kind == 'c' && size == 8) return "single";
    if (kind == 'b') return "logical";
    if (kind == 'i' || kind == 'u') return std::string(kind == 'i' ? "int" : "uint") + std::to_string(size * 8);
  }
  return py::str(dt.attr("str")).cast<std::string>();
}

// Shape (3, 4) gives "3x4", while a 1-d array of four elements gives just "4", since no row or
// column sense is known here.
std::string shapeText(const py::array& a) {
  if (a.ndim() == 0) return "1x1";
  std::string s;
  for (py::ssize_t i = 0; i < a.ndim(); ++i) s += (i ? "x" : "") + std::to_string(a.shape(i));
  return s;
}

[[noreturn]] void fail(const char* id, const Origin& where, const std::string& expected, py::handle v) {
  raiseCheckError(id, where.text() + ": expected " + expected + "; got " + describeValue(v) + ".");
}

bool isRowRule(const ShapeRule& r) { return !r.varies[0] && r.bound[0] == 1 && r.varies[1]; }
// Only a rule whose second extent is fixed at 1 counts as one-dimensional; rows and matrices have
// two dimensions.
int dimsOf(const ShapeRule& rule) { return rule.varies[1] || rule.bound[1] != 1 ? 2 : 1; }

// The value as a NumPy array (converting Python numbers and sequences), or
// nothing when it is no numeric value at all.
py::object asArray(py::handle v, Keep& keep) {
  PyObject* o = v.ptr();
  // An existing array passes through unconverted and is not added to keep: the caller's own
  // argument holds it.
  if (py::isinstance<py::array>(v)) return py::reinterpret_borrow<py::object>(v);
  // Python's bool is a subclass of int, so it must be turned away before the integer test below
  // accepts it.
  if (PyBool_Check(o)) return py::none();
  py::module_ np = py::module_::import("numpy");
  if (PyLong_Check(o)) {
    const double d = PyLong_AsDouble(o);
    // -1.0 is also a valid result, so only the pending error tells an overflow, such as 10**400,
    // from the number -1.
    if (d == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      return py::none();
    }
    py::object a = np.attr("array")(d);
    keep.push_back(a);
    return a;
  }
  if (PyFloat_Check(o) || PyComplex_Check(o) || PyList_Check(o) || PyTuple_Check(o) ||
      py::isinstance(v, np.attr("generic"))) {
    py::object a;
    try {
      a = np.attr("asarray")(v);
      // A list of Python whole numbers is written as doubles in the host.
      if ((PyList_Check(o) || PyTuple_Check(o)) && py::str(a.attr("dtype").attr("kind")).cast<std::string>() == "i")
        a = np.attr("asarray")(v, "float64");
    } catch (const py::error_already_set&) {
      // Sequences NumPy cannot make an array of end up as a class error; a list of strings does
      // convert and is refused later by its element type.
      return py::none();
    }
    keep.push_back(a);
    return a;
  }
  return py::none();
}

// A checked array with its rows and columns as the host sees them, which can differ from NumPy's
// own shape for 0-d and 1-d arrays.
struct Numeric {
  py::array array;
  int64_t dims[2];
};

// The checks of a numeric argument, in the gateway's order: class, complexity,
// size; then the element count, which must fit the blocks' 32-bit extents.
Numeric checkNumeric(py::handle v, bool complex, bool realToo, const ShapeRule& rule, const Origin& where, Keep& keep) {
  std::string expected = expectedText("double", complex, rule);
  if (realToo) expected += kRealTooText;
  if (!v) raiseCheckError(import_id::kClass, where.text() + ": expected " + expected + "; got nothing.");
  py::object o = asArray(v, keep);
  if (o.is_none()) fail(import_id::kClass, where, expected, v);
  py::array a = py::reinterpret_borrow<py::array>(o);
  const py::dtype dt = a.dtype();
  const bool isNative = dt.attr("isnative").cast<bool>();
  // Integer and single arrays are refused, not converted: only Python numbers and lists or tuples
  // of whole numbers have been made doubles by asArray.
  const bool isDouble = isNative && ((dt.kind() == 'f' && dt.itemsize() == 8) || (dt.kind() == 'c' && dt.itemsize() == 16));
  if (!isDouble) fail(import_id::kClass, where, expected, v);
  const bool isComplex = dt.kind() == 'c';
  if (isComplex != complex && !(realToo && !isComplex)) {
    std::string e = expected;
    // With a complex value expected, a mismatch means a real one was given, so the message gets
    // the extra text.
    if (complex) e += kWrapComplexText;
    fail(import_id::kComplexity, where, e, v);
  }
  Numeric n{a, {1, 1}};
  int nd = 2;
  if (a.ndim() == 1) {
    // Five elements become 1 by 5 under a row rule and 5 by 1 under any other; a 0-d array keeps
    // the initial 1 by 1.
    n.dims[0] = isRowRule(rule) ? 1 : a.shape(0);
    n.dims[1] = isRowRule(rule) ? a.shape(0) : 1;
  } else if (a.ndim() == 2) {
    n.dims[0] = a.shape(0);
    n.dims[1] = a.shape(1);
  } else if (a.ndim() > 2) {
    // The extents stay 1 by 1 here, so the rank passed to fitsRule is what shows that the array
    // has more than two dimensions.
    nd = static_cast<int>(a.ndim());
  }
  if (!fitsRule(nd, n.dims, rule)) fail(import_id::kSize, where, expected, v);
  // Both kinds of test are needed: 65536 by 65536 has small extents but 4294967296 elements, and 0
  // by 3000000000 has no elements but an extent beyond int32_t.
  if (n.dims[0] > std::numeric_limits<int32_t>::max() || n.dims[1] > std::numeric_limits<int32_t>::max() ||
      static_cast<double>(n.dims[0]) * static_cast<double>(n.dims[1]) > std::numeric_limits<int32_t>::max())
    fail(import_id::kSize, where, expected + " of at most 2147483647 elements", v);
  return n;
}

// Whether the array's elements lie in the host's column-major order.
bool hostLayout(const py::array& a, int64_t rows, int64_t cols) {
  const int flags = py::detail::array_proxy(a.ptr())->flags;
  if (!(flags & py::detail::npy_api::NPY_ARRAY_ALIGNED_)) return false;
  // With one element or none, strides have no effect on the order, so they are not looked at.
  if (rows * cols <= 1) return true;
  // A slice such as a[::2] of doubles has a stride of 16 against an item size of 8, so it needs a
  // copy.
  if (a.ndim() <= 1) return a.strides(0) == a.itemsize();
  return (flags & py::detail::npy_api::NPY_ARRAY_F_CONTIGUOUS_) != 0;
}

template <class T>
DynArray<T> view(py::handle v, const Numeric& n, const ShapeRule& rule, Keep& keep) {
  py::array a = n.array;
  // After checkNumeric the types differ only when a real array was accepted for a complex
  // argument; the conversion then fills in zero imaginary parts.
  const bool sameType = (a.dtype().kind() == 'c') == std::is_same_v<T, cdouble>;
  if (!sameType || !hostLayout(a, n.dims[0], n.dims[1])) {
    // One copy, by NumPy, in the host's order and element type.
    py::module_ np = py::module_::import("numpy");
    a = np.attr("array")(a, std::is_same_v<T, cdouble> ? "complex128" : "float64", py::arg("order") = "F");
    // The result below only borrows the pointer; without this reference the copy would be freed on
    // return.
    keep.push_back(a);
  }
  (void)v;
  // The narrowing casts lose nothing because checkNumeric has bounded both extents.
  return DynArray<T>::borrowed(static_cast<const T*>(a.data()), static_cast<int32_t>(n.dims[0]),
                               static_cast<int32_t>(n.dims[1]), dimsOf(rule));
}

template <class T>
py::object exportOwned(DynArray<T>&& in) {
  using Owned = DynArray<T>;
  // A view (storage the block does not own) is copied into storage of its own.
  auto owned = in.canFreeData() ? std::make_unique<Owned>(std::move(in)) : std::make_unique<Owned>(in);
  const py::ssize_t rows = owned->rows(), cols = owned->cols();
  const py::ssize_t item = sizeof(T);
  using Elem = std::conditional_t<std::is_same_v<T, cdouble>, std::complex<double>, double>;
  // This relies on cdouble being laid out as std::complex<double>, two consecutive doubles.
  const Elem* data = reinterpret_cast<const Elem*>(owned->data());
  static const Elem kNone{};
  if (data == nullptr) data = &kNone;  // an empty array still needs an address
  // The capsule owns the block's array; NumPy frees it with the last view.
  py::capsule base(owned.get(), [](void* p) { std::unique_ptr<Owned>(static_cast<Owned*>(p)); });
  // Ownership is given up only once the capsule exists: if creating it throws, the unique_ptr
  // still frees the array, and keeping both owners would free it twice.
  owned.release();
  // The strides describe column-major order: a 3 by 2 array of doubles steps 8 bytes down a column
  // and 24 across a row. Passing base makes NumPy refer to the data instead of copying it.
  return py::array_t<Elem>({rows, cols}, {item, item * rows}, data, base);
}

}  // namespace

std::string describeValue(py::handle v) {
  if (!v) return "nothing";
  // NumPy scalars are described through an array, so they keep their own element type: a float32
  // scalar reads "1x1 real single".
  const bool numpyScalar = py::isinstance(v, py::module_::import("numpy").attr("generic"));
  if (py::isinstance<py::array>(v) || numpyScalar) {
    py::array a = numpyScalar ? py::array(py::module_::import("numpy").attr("asarray")(v))
                              : py::reinterpret_borrow<py::array>(v);
    const py::dtype dt = a.dtype();
    std::string s = shapeText(a) + " ";
    if (dt.kind() == 'f' || dt.kind() == 'i' || dt.kind() == 'u') s += "real ";
    if (dt.kind() == 'c') s += "complex ";
    return s + className(dt);
  }
  if (PyBool_Check(v.ptr())) return "1x1 logical";
  if (PyFloat_Check(v.ptr()) || PyLong_Check(v.ptr())) return "1x1 real double";
  if (PyComplex_Check(v.ptr())) return "1x1 complex double";
  if (PyUnicode_Check(v.ptr())) return "1x" + std::to_string(PyUnicode_GetLength(v.ptr())) + " char";
  if (PyDict_Check(v.ptr())) return "1x1 struct array";
  if (v.is_none()) return "None";
  return "Python " + std::string(Py_TYPE(v.ptr())->tp_name);
}

double importScalar(py::handle v, const Origin& where, Keep& keep) {
  const Numeric n = checkNumeric(v, false, false, ShapeRule::scalar(), where, keep);
  // The number is copied out, so unlike the array imports this result does not depend on keep.
  return *static_cast<const double*>(n.array.data());
}

std::string importCharRow(py::handle v, const ShapeRule& rule, const Origin& where) {
  const std::string expected = expectedText("char", false, rule);
  if (!v || !PyUnicode_Check(v.ptr())) fail(import_id::kClass, where, expected, v);
  Py_ssize_t size = 0;
  // The buffer belongs to the Python string, hence the copy returned at the end; its explicit size
  // also preserves embedded null characters.
  const char* utf8 = PyUnicode_AsUTF8AndSize(v.ptr(), &size);
  if (utf8 == nullptr) {
    PyErr_Clear();  // lone surrogates: no UTF-8 form
    fail(import_id::kClass, where, expected, v);
  }
  // The host counts a char row's characters in UTF-8 code units.
  const int64_t dims[2] = {1, static_cast<int64_t>(size)};
  // A single "é" takes two code units, so it is checked as 1 by 2.
  if (!fitsRule(2, dims, rule)) fail(import_id::kSize, where, expected, v);
  return std::string(utf8, static_cast<std::size_t>(size));
}

DynArray<double> importReal(py::handle v, const ShapeRule& rule, const Origin& where, Keep& keep) {
  const Numeric n = checkNumeric(v, false, false, rule, where, keep);
  return view<double>(v, n, rule, keep);
}

DynArray<cdouble> importComplex(py::handle v, const ShapeRule& rule, const Origin& where, Keep& keep, bool realToo) {
  const Numeric n = checkNumeric(v, true, realToo, rule, where, keep);
  return view<cdouble>(v, n, rule, keep);
}

void checkRecord(py::handle v, std::span<const char* const> names, const Origin& where) {
  const std::string expected = recordExpectedText(names);
  if (!v || !PyDict_Check(v.ptr())) fail(import_id::kNotRecord, where, expected, v);
  py::dict d = py::reinterpret_borrow<py::dict>(v);
  // Missing fields are reported before unexpected ones, the first in the order of names.
  for (const char* name : names)
    if (!d.contains(py::str(name)))
      raiseCheckError(import_id::kFieldSet,
                      where.text() + ": field '" + name + "' is missing; expected " + expected + ".");
  for (auto item : d) {
    bool known = false;
    // The type test guards the cast: a key that is no str, such as 1, counts as unknown and is
    // shown through str().
    for (const char* name : names) known = known || (py::isinstance<py::str>(item.first) && item.first.cast<std::string>() == name);
    if (!known)
      raiseCheckError(import_id::kFieldSet, where.text() + ": unexpected field '" + py::str(item.first).cast<std::string>() +
                                                "'; expected " + expected + ".");
  }
}

void checkOptionalRecord(py::handle v, std::span<const char* const> names, const Origin& where) {
  const std::string expected = optionalRecordExpectedText(names);
  if (!v || !PyDict_Check(v.ptr())) fail(import_id::kNotRecord, where, expected, v);
  // Only unknown keys fail, so an empty dict passes.
  for (auto item : py::reinterpret_borrow<py::dict>(v)) {
    bool known = false;
    for (const char* name : names) known = known || (py::isinstance<py::str>(item.first) && item.first.cast<std::string>() == name);
    if (!known)
      raiseCheckError(import_id::kFieldSet, where.text() + ": unexpected field '" + py::str(item.first).cast<std::string>() +
                                                "'; expected " + expected + ".");
  }
}

// The argument's storage may be moved into the NumPy array, so callers must not read it
// afterwards.
py::object exportArray(DynArray<double>&& a) { return exportOwned(std::move(a)); }
py::object exportArray(DynArray<cdouble>&& a) { return exportOwned(std::move(a)); }

}  // namespace hfw::python
