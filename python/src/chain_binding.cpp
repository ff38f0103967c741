// The native link and sweep from Python: keyword arguments become the named
// values every host hands the chain (chain/named.h), and the result's named
// values become dicts, lists and NumPy arrays. The configuration's fields,
// defaults, checks and messages, and the result's and the points' columns
// are the chain's own: nothing of them is written here.
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "chain/link_blocks.h"
#include "chain/named.h"
#include "chain/sweep_run.h"
#include "chain/threshold_block.h"
#include "chain_binding.h"
#include "convert.h"

namespace hfw::python {

namespace {

chain::Value toValue(py::handle v);

chain::Record toRecord(py::handle d) {
  chain::Record r;
  for (auto item : py::reinterpret_borrow<py::dict>(d))
    r.push_back({py::str(item.first).cast<std::string>(), toValue(item.second)});
  return r;
}

std::string shapeOf(const py::array& a) {
  if (a.ndim() == 0) return "1-by-1";
  if (a.ndim() == 1) return "1-by-" + std::to_string(a.shape(0));
  std::string s;
  for (py::ssize_t i = 0; i < a.ndim(); ++i) s += (i ? "-by-" : "") + std::to_string(a.shape(i));
  return s;
}

// Python values as the named values of the chain: a number, a text, numbers
// (a list, tuple or real NumPy array), texts (a list of str), a record (a
// dict), records (a list of dicts); anything else is described for the
// chain's message.
chain::Value toValue(py::handle v) {
  PyObject* o = v.ptr();
  if (PyBool_Check(o)) return o == Py_True ? 1.0 : 0.0;
  if (PyFloat_Check(o) || PyLong_Check(o)) {
    const double d = PyFloat_AsDouble(o);
    if (d == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      return chain::Other{"a Python int too large for a double"};
    }
    return d;
  }
  if (PyUnicode_Check(o)) return v.cast<std::string>();
  if (PyDict_Check(o)) return toRecord(v);
  if (PyList_Check(o) || PyTuple_Check(o)) {
    py::sequence seq = py::reinterpret_borrow<py::sequence>(v);
    bool texts = true, records = true;
    for (auto x : seq) {
      texts = texts && PyUnicode_Check(x.ptr());
      records = records && PyDict_Check(x.ptr());
    }
    if (seq.size() > 0 && texts) return chain::Texts{seq.cast<std::vector<std::string>>()};
    if (seq.size() > 0 && records) {
      std::vector<chain::Record> rs;
      for (auto x : seq) rs.push_back(toRecord(x));
      return rs;
    }
  }
  py::module_ np = py::module_::import("numpy");
  if (PyList_Check(o) || PyTuple_Check(o) || py::isinstance<py::array>(v) || py::isinstance(v, np.attr("generic"))) {
    py::array a;
    try {
      a = np.attr("asarray")(v);
    } catch (const py::error_already_set&) {
      return chain::Other{describeValue(v)};
    }
    const char kind = a.dtype().kind();
    if (kind == 'U') {
      if (a.ndim() == 0) return a.attr("item")().cast<std::string>();
      return chain::Texts{a.attr("ravel")().attr("tolist")().cast<std::vector<std::string>>()};
    }
    if (kind != 'f' && kind != 'i' && kind != 'u') return chain::Other{describeValue(v)};
    py::array_t<double> d = np.attr("asarray")(a, "float64").attr("ravel")(py::arg("order") = "F");
    if (a.ndim() == 0) return d.at(0);
    return chain::Numbers{std::vector<double>(d.data(), d.data() + d.size()), shapeOf(a)};
  }
  if (v.is_none()) return chain::Other{"None"};
  return chain::Other{describeValue(v)};
}

py::object fromValue(const chain::Value& v);

py::dict fromRecord(const chain::Record& r) {
  py::dict d;
  for (const auto& n : r) d[py::str(n.name)] = fromValue(n.value);
  return d;
}

py::object fromValue(const chain::Value& v) {
  if (const auto* d = std::get_if<double>(&v)) return py::float_(*d);
  if (const auto* s = std::get_if<std::string>(&v)) return py::str(*s);
  if (const auto* n = std::get_if<chain::Numbers>(&v)) {
    py::array_t<double> a(static_cast<py::ssize_t>(n->values.size()));
    std::copy(n->values.begin(), n->values.end(), a.mutable_data());
    return a;
  }
  if (const auto* t = std::get_if<chain::Texts>(&v)) return py::cast(t->values);
  if (const auto* r = std::get_if<chain::Record>(&v)) return fromRecord(*r);
  if (const auto* rs = std::get_if<std::vector<chain::Record>>(&v)) {
    py::list l;
    for (const auto& r : *rs) l.append(fromRecord(r));
    return l;
  }
  return py::str(std::get<chain::Other>(v).description);
}

py::object link(const py::dict& config, bool keepRecords) {
  const chain::Record rec = toRecord(config);
  LinkOut out;
  {
    py::gil_scoped_release unlocked;
    out = hfwLink(rec, keepRecords ? 1 : 0);
  }
  py::dict result = fromRecord(out.result);
  if (out.records) {
    // Every block's record as the block returns it from Python (NumPy arrays
    // over the link's own storage), under the names hfwLink gives them.
    py::dict records;
    forEachRecord(*out.records, [&](const char* name, auto& value) { records[name] = exportValue(std::move(value)); });
    result["records"] = records;
  }
  return result;
}

py::object config(const py::dict& fields) {
  const chain::Record rec = toRecord(fields);
  return fromRecord(hfwConfig(rec));
}

// The sweep, with `progress(links, points, totalPoints)` called about five
// times a second from the calling thread (its exceptions are dropped: the
// bar is no part of the result).
py::tuple sweep(const py::dict& plan, const py::object& progress) {
  chain::SweepRequest req;
  try {
    req = chain::sweepRequestFrom(toRecord(plan));
  } catch (const chain::ConfigError& e) {
    const std::string msg = e.what();
    throw RunError(ErrorKind::Check, msg.rfind("hfw: bad sweep", 0) == 0 ? "hfw:sweep:badOption" : "hfw:link:badConfig",
                   msg);
  }
  chain::SweepHooks hooks;
  const int64_t total = req.plan.points();
  if (!progress.is_none())
    hooks.progress = [&progress, total](int64_t links, int64_t points) {
      py::gil_scoped_acquire locked;
      try {
        progress(links, points, total);
      } catch (const py::error_already_set&) {
      }
    };
  std::vector<chain::PointResult> points;
  try {
    py::gil_scoped_release unlocked;
    points = chain::runSweepRequest(req, hooks);
  } catch (const chain::ConfigError& e) {
    throw RunError(ErrorKind::Check, "hfw:sweep:badOption", e.what());
  } catch (const std::runtime_error& e) {
    throw RunError(ErrorKind::Check, "hfw:sweep:cannotWrite", e.what());
  }
  return py::make_tuple(fromRecord(chain::pointsRecord(points)), py::cast(chain::stopRuleWarnings(req.plan)));
}

py::list threshold(const py::dict& curves, const py::dict& options) {
  py::list out;
  for (const chain::Record& r : hfwThreshold(toRecord(curves), toRecord(options))) out.append(fromRecord(r));
  return out;
}

}  // namespace

chain::Record recordOf(py::handle dict) { return toRecord(dict); }

void bindChain(py::module_& m, py::object (*guarded)(const std::function<py::object()>&)) {
  m.def(
      "link",
      [guarded](const py::dict& config, bool keepRecords) { return guarded([&] { return link(config, keepRecords); }); },
      "link(config: dict, keep_records: bool) -> dict: one link of the configuration (hfw.link takes keywords)");
  m.def(
      "config", [guarded](const py::dict& fields) { return guarded([&] { return config(fields); }); },
      "config(fields: dict) -> dict: the configuration completed and checked (hfw.config takes keywords)");
  m.def(
      "sweep",
      [guarded](const py::dict& plan, const py::object& progress) {
        return guarded([&] { return py::object(sweep(plan, progress)); });
      },
      "sweep(plan: dict, progress) -> (columns: dict, warnings: list) (hfw.sweep takes keywords)");
  m.def(
      "threshold",
      [guarded](const py::dict& curves, const py::dict& options) {
        return guarded([&] { return py::object(threshold(curves, options)); });
      },
      "threshold(curves: dict, options: dict) -> list of dict: hfwThreshold (hfw.threshold reads files)");
  py::list names;
  for (const auto& n : chain::sweepOptionNames()) names.append(n);
  m.attr("sweep_options") = names;
}

}  // namespace hfw::python
