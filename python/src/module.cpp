// The Python module's native part (hfw._hfw): every block of the signature
// rows as a function of the same name. Each call imports its arguments (the
// first bad one is the one reported), runs the block with the interpreter's
// lock released, and exports the result; a failure raises hfw.Error (or one
// of its subclasses) carrying the block's identifier and message.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <functional>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "channel/tap_process.h"
#include "convert.h"
#include "generated/hfw_blocks.h"
#include "runtime/octave_host.h"
#if __has_include("chain/named.h")
#include "chain_binding.h"
#include "files_binding.h"
#define HFW_PY_CHAIN 1
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstdlib>

namespace hfw::python {

namespace {

// hfw.Error (a ValueError) and the kinds that Python names otherwise: a value
// of the wrong type or count (also a TypeError), memory (also a MemoryError).
PyObject* g_error = nullptr;
PyObject* g_typeError = nullptr;
PyObject* g_memoryError = nullptr;

void raisePython(PyObject* cls, const std::string& identifier, const std::string& message) {
  py::object e = py::reinterpret_borrow<py::object>(cls)(message);
  e.attr("identifier") = identifier;
  PyErr_SetObject(cls, e.ptr());
  throw py::error_already_set();
}

void raiseRunError(const RunError& e) {
  const std::string& id = e.identifier();
  const bool typeError = id == import_id::kClass || id == import_id::kComplexity || id == import_id::kNotRecord ||
                         id == "emlcoder:emlmex:WrongNumberOfInputs";
  raisePython(typeError ? g_typeError : g_error, id, e.message());
}

// The first call sets the process up as the MEX gateway does under Octave:
// every array from the C library's heap (blocks of 4 MiB or more still
// advised onto huge pages) and large freed blocks kept there for the next
// call (unless the user tuned the C library through its environment), so a
// call on a long signal does not fault its results' pages in afresh; the
// channel's tap processes on every core.
void tuneProcess() {
  static const bool done = [] {
#if defined(__GLIBC__)
    if (std::getenv("MALLOC_MMAP_THRESHOLD_") == nullptr && std::getenv("MALLOC_TRIM_THRESHOLD_") == nullptr) {
      mallopt(M_MMAP_THRESHOLD, 32 << 20);
      mallopt(M_TRIM_THRESHOLD, 256 << 20);
    }
#endif
    detail::setHostStorage(true);
    setTapThreads(0);
    return true;
  }();
  (void)done;
}

// The arguments in call order: positional ones, then keywords by the input
// names of the signature row.
template <class B>
std::vector<py::handle> collect(const B& block, const py::args& args, const py::kwargs& kwargs) {
  constexpr int n = B::kNumInputs;
  const int given = static_cast<int>(args.size() + kwargs.size());
  if (given != n)
    throw RunError(ErrorKind::Catalogue, "emlcoder:emlmex:WrongNumberOfInputs",
                   std::to_string(n) + " input" + (n == 1 ? "" : "s") + " required for entry-point '" + block.name + "'.");
  std::vector<py::handle> in(n);
  for (std::size_t i = 0; i < args.size(); ++i) in[i] = args[i];
  for (auto item : kwargs) {
    const std::string key = py::str(item.first).cast<std::string>();
    int at = -1;
    for (int i = 0; i < n; ++i)
      if (key == block.inputs[i]) at = i;
    if (at < 0 || in[at])
      throw RunError(ErrorKind::Catalogue, "emlcoder:emlmex:WrongNumberOfInputs",
                     std::string(block.name) + ": " + (at < 0 ? "no input named '" : "input given twice: '") + key + "'.");
    in[at] = item.second;
  }
  return in;
}

// Runs a call, turning its failures into the module's exceptions.
py::object guarded(const std::function<py::object()>& call) {
  tuneProcess();
  try {
    return call();
  } catch (const RunError& e) {
    raiseRunError(e);
  } catch (const std::bad_alloc&) {
    raisePython(g_memoryError, "hfw:runtime:outOfMemory",
                "Out of memory: the call needed more memory than the machine could give; nothing was returned.");
  } catch (const py::error_already_set&) {
    throw;
  } catch (const std::exception& e) {
    raisePython(g_error, "hfw:internal:unexpected", e.what());
  }
  return py::none();
}

template <class B>
py::object callBlock(const B& block, const py::args& args, const py::kwargs& kwargs) {
  return guarded([&]() -> py::object {
    using In = typename B::Inputs;
    const std::vector<py::handle> given = collect(block, args, kwargs);
    Keep keep;
    const In in = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return In{importInput<std::tuple_element_t<I, In>>(given[I], block.name, block.inputs[I], keep)...};
    }(std::make_index_sequence<B::kNumInputs>{});
    typename B::Output out{};
    {
      py::gil_scoped_release unlocked;
      // Each thread draws from a generator of its own; every block seeds it
      // from its own seed argument and puts it back, so calls never see one
      // another's draws.
      thread_local OctaveHost host;
      out = block.run(in, host);
    }
    return exportValue(std::move(out));
  });
}

template <class B>
std::string signatureText(const B& block) {
  std::string s = std::string(block.name) + "(";
  for (int i = 0; i < B::kNumInputs; ++i) s += (i ? ", " : "") + std::string(block.inputs[i]);
  return s + ")";
}

PyObject* newError(const char* name, PyObject* bases, const char* doc) {
  PyObject* cls = PyErr_NewExceptionWithDoc(name, doc, bases, nullptr);
  if (cls == nullptr) throw py::error_already_set();
  return cls;
}

}  // namespace

}  // namespace hfw::python

PYBIND11_MODULE(_hfw, m) {
  using namespace hfw::python;
  m.doc() = "hfw's blocks (native part of the hfw package)";
  g_error = newError("hfw.Error", PyExc_ValueError,
                     "A block or the link refused its arguments or failed; .identifier names the failure.");
  py::tuple typeBases = py::make_tuple(py::handle(g_error), py::handle(PyExc_TypeError));
  g_typeError = newError("hfw.ArgumentTypeError", typeBases.ptr(), "An argument of the wrong kind, class or count.");
  py::tuple memoryBases = py::make_tuple(py::handle(g_error), py::handle(PyExc_MemoryError));
  g_memoryError = newError("hfw.OutOfMemoryError", memoryBases.ptr(), "A call needed more memory than there was.");
  m.attr("Error") = py::handle(g_error);
  m.attr("ArgumentTypeError") = py::handle(g_typeError);
  m.attr("OutOfMemoryError") = py::handle(g_memoryError);

  py::dict signatures;
  auto bind = [&](const auto& block) {
    using B = std::remove_cvref_t<decltype(block)>;
    if constexpr (kBound<B>) {
      m.def(
          block.name, [&block](const py::args& a, const py::kwargs& k) { return callBlock(block, a, k); },
          (signatureText(block) + "\n\nThe block " + block.name + " (its help: help " + block.name + " in Octave).").c_str());
      signatures[block.name] = py::tuple(py::cast(std::vector<std::string>(block.inputs.begin(), block.inputs.end())));
    }
  };
#define HFW_PY_BLOCK(NAME) bind(::hfw::blocks::NAME);
  HFW_FOR_EACH_BLOCK(HFW_PY_BLOCK)
#undef HFW_PY_BLOCK
  // Each block's input names in call order (its signature row).
  m.attr("signatures") = signatures;
#if defined(HFW_PY_CHAIN)
  bindChain(m, &guarded);
  bindFiles(m, &guarded);
#endif
}
