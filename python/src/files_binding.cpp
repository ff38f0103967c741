// Signal files from Python: hfw.write_signal, hfw.read_signal and
// hfw.receive over the native writers, readers, recording maker and
// recording receiver (src/signalio, src/recording), with the toolbox's
// argument names and defaults (hfw_write_signal, hfw_read_signal,
// hfw_receive). The heavy work runs with the interpreter's lock released;
// failures become the module's exceptions with the native message.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "chain/link_config.h"
#include "chain_binding.h"
#include "convert.h"
#include "files_binding.h"
#include "recording/recording_files.h"
#include "signalio/signal_file.h"

namespace hfw::python {

namespace {

namespace sio = hfw::signalio;

// Refusals found in this file's own argument checks leave through here, so they share one
// identifier. Throwing a RunError rather than a Python exception lets guarded in module.cpp choose
// the Python class; being noreturn, it lets callers such as number() end on it without a return
// value.
[[noreturn]] void badArgument(const std::string& message) {
  throw RunError(ErrorKind::Check, "hfw:signal:badArgument", message);
}

// Seventeen significant digits identify a double exactly, so the text converts back to the same
// value; receive relies on this when it passes a number to setConfigField as text. The cost is
// that 0.1 prints as 0.10000000000000001. The longest result, about 24 characters, fits the
// buffer.
std::string numberText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// A real finite number (a Python or NumPy scalar); `what` names it in the message.
double number(const std::string& fn, const std::string& what, py::handle v) {
  PyObject* o = v.ptr();
  // bool is a subclass of int in Python, so True would pass as 1 without the first test. NumPy
  // scalars such as float32 or int64 are not Python floats or ints and need the numpy.number test;
  // isrealobj then turns away complex64, which PyComplex_Check does not recognise.
  const bool scalar = !PyBool_Check(o) && (PyFloat_Check(o) || PyLong_Check(o) ||
                                           (py::isinstance(v, py::module_::import("numpy").attr("number")) &&
                                            !PyComplex_Check(o) &&
                                            py::module_::import("numpy").attr("isrealobj")(v).cast<bool>()));
  if (scalar) {
    const double d = PyFloat_AsDouble(o);
    // PyFloat_AsDouble returns -1.0 on failure, which is also a legal value, so only -1.0 together
    // with a pending Python error counts as failure. An int too large for a double, such as
    // 10**400, fails this way; the pending error must be cleared before the RunError is thrown.
    if (!(d == -1.0 && PyErr_Occurred()) && std::isfinite(d)) return d;
    PyErr_Clear();
  }
  badArgument(fn + ": " + what + " must be a real finite number; got " + describeValue(v));
}

// A number, or a pair (A, B) with A <= B.
std::pair<double, double> range(const std::string& fn, const std::string& name, py::handle v) {
  // Anything that is not a list, tuple or array is treated as one number and becomes a range of
  // zero width, so 0.5 gives {0.5, 0.5}. A str also goes to number(), which refuses it with the
  // usual message.
  if (py::isinstance<py::str>(v) || !(PyList_Check(v.ptr()) || PyTuple_Check(v.ptr()) || py::isinstance<py::array>(v))) {
    const double x = number(fn, "option '" + name + "'", v);
    return {x, x};
  }
  py::sequence s = py::reinterpret_borrow<py::sequence>(v);
  if (py::len(s) != 2) badArgument(fn + ": option '" + name + "' must be a number or a pair (A, B); got " + describeValue(v));
  const double a = number(fn, "option '" + name + "'", s[0]);
  const double b = number(fn, "option '" + name + "'", s[1]);
  // Equal ends are accepted. Both are already finite, so this comparison cannot be slipped past by
  // a NaN: (1, 2) passes and (2, 1) is refused.
  if (b < a) badArgument(fn + ": option '" + name + "': expected (A, B) with A <= B; got (" + numberText(a) + ", " +
                         numberText(b) + ")");
  return {a, b};
}

std::string text(const std::string& fn, const std::string& name, py::handle v) {
  if (!py::isinstance<py::str>(v)) badArgument(fn + ": option '" + name + "' must be a str; got " + describeValue(v));
  return v.cast<std::string>();
}

std::string fileName(const std::string& fn, py::handle file) {
  if (py::isinstance(file, py::module_::import("os").attr("PathLike"))) file = py::module_::import("os").attr("fspath")(file);
  // The type is tested after the path conversion, because os.fspath may also return bytes, which
  // are refused here along with the empty name.
  if (!py::isinstance<py::str>(file) || py::len(file) == 0)
    badArgument(fn + ": file must be a file name (str or path); got " + describeValue(file));
  return file.cast<std::string>();
}

// Each option's name is one of `allowed`.
void checkNames(const std::string& fn, const py::dict& opts, const std::vector<std::string>& allowed) {
  // Callers look options up by name, so a misspelt one would otherwise be ignored silently.
  // receive also depends on this check: its last branch takes any name it has not matched to be
  // pulseDelay.
  for (auto item : opts) {
    const std::string name = py::str(item.first).cast<std::string>();
    bool ok = false;
    for (const auto& a : allowed) ok = ok || a == name;
    if (!ok) {
      std::string list;
      for (const auto& a : allowed) list += (list.empty() ? "" : ", ") + a;
      badArgument(fn + ": unknown option '" + name + "'; the options are: " + list);
    }
  }
}

// The file options shared by both forms of write_signal.
void fileOptions(const std::string& fn, const py::dict& opts, sio::WriteOptions& wo) {
  // An option that is absent leaves its field in wo untouched, so the defaults of WriteOptions
  // apply. Only the rate has a sign rule here; centre and level may be any finite number.
  if (opts.contains("rate")) {
    wo.fileRate = number(fn, "option 'rate'", opts["rate"]);
    if (wo.fileRate <= 0) badArgument(fn + ": option 'rate' must be a positive number of Hz; got " + numberText(wo.fileRate));
  }
  if (opts.contains("centre")) wo.centre = number(fn, "option 'centre'", opts["centre"]);
  if (opts.contains("sampleFormat")) wo.sampleFormat = text(fn, "sampleFormat", opts["sampleFormat"]);
  if (opts.contains("level")) wo.level = number(fn, "option 'level'", opts["level"]);
}

// The count and rate are those the writer reports, not the ones requested, so this is called after
// finish() has succeeded.
py::dict wroteInfo(const std::string& file, const sio::SignalWriter& w) {
  py::dict d;
  d["file"] = file;
  d["samples"] = w.fileSamples();
  d["rate"] = w.fileRate();
  return d;
}

// Runs `work` with the lock released, turning the native libraries' failures
// into RunErrors.
template <class F>
void native(const std::string& fn, F&& work) {
  try {
    // The release sits inside the try block so that unwinding takes the lock back before a handler
    // runs. While it is in force, work must not create, read or release Python objects; callers
    // convert their arguments first and build their results afterwards. Exceptions not caught
    // below pass on to guarded.
    py::gil_scoped_release unlocked;
    work();
  } catch (const sio::SignalError& e) {
    throw RunError(ErrorKind::Check, "hfw:signal:badFile", e.what());
  } catch (const chain::ConfigError& e) {
    throw RunError(ErrorKind::Check, "hfw:link:badConfig", e.what());
  } catch (const std::invalid_argument& e) {
    badArgument(fn + ": " + e.what());
  }
}

py::object writeSamples(const py::handle file, const py::handle x, const py::handle rate, const py::dict& opts) {
  const std::string fn = "write_signal";
  const std::string path = fileName(fn, file);
  py::module_ np = py::module_::import("numpy");
  py::array a;
  // asarray raises for input it cannot shape into an array, such as ragged lists; that Python
  // error is replaced by the same message as a wrong type or shape.
  try {
    a = np.attr("asarray")(x);
  } catch (const py::error_already_set&) {
    badArgument(fn + ": x must be a numeric vector of samples; got " + describeValue(x));
  }
  const char kind = a.dtype().kind();
  // A scalar, a flat vector, a 1-by-N row and an N-by-1 column all count as vectors; a 2-by-3
  // matrix does not. The kind test below also refuses bool, text and object arrays before any
  // conversion to complex.
  const bool vector = a.ndim() <= 1 || (a.ndim() == 2 && (a.shape(0) == 1 || a.shape(1) == 1));
  if ((kind != 'f' && kind != 'i' && kind != 'u' && kind != 'c') || !vector)
    badArgument(fn + ": x must be a numeric vector of samples; got " + describeValue(x));
  sio::WriteOptions wo;
  wo.basebandRate = number(fn, "rate (of x)", rate);
  if (wo.basebandRate <= 0) badArgument(fn + ": rate (of x) must be a positive number of Hz; got " + numberText(wo.basebandRate));
  checkNames(fn, opts, {"rate", "centre", "sampleFormat", "level"});
  fileOptions(fn, opts, wo);
  // Afterwards the samples are one contiguous run of complex doubles, which the plain indexing
  // below and the pointer given to the writer both need. Finiteness is tested on the converted
  // values, so a wider float that overflows to infinity here is caught too.
  py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast> samples =
      np.attr("ravel")(np.attr("asarray")(a, "complex128"));
  for (py::ssize_t i = 0; i < samples.size(); ++i)
    if (!std::isfinite(samples.data()[i].real()) || !std::isfinite(samples.data()[i].imag()))
      badArgument(fn + ": x must hold finite samples; sample " + std::to_string(i) + " is not");
  // Declared outside the lambda because wroteInfo still asks the writer for its count and rate
  // once the lock is held again.
  std::unique_ptr<sio::SignalWriter> writer;
  native(fn, [&] {
    writer = sio::createSignal(path, wo);
    writer->write(samples.data(), static_cast<std::size_t>(samples.size()));
    writer->finish();
  });
  return wroteInfo(path, *writer);
}

py::object writeBursts(const py::handle file, const py::dict& config, const py::dict& opts) {
  const std::string fn = "write_signal";
  const std::string path = fileName(fn, file);
  checkNames(fn, opts, {"rate", "centre", "sampleFormat", "level", "bursts", "modes", "gap", "offset"});
  chain::RecordingPlan plan;
  sio::WriteOptions wo;
  fileOptions(fn, opts, wo);
  if (opts.contains("bursts")) {
    const double v = number(fn, "option 'bursts'", opts["bursts"]);
    // The value arrives as a double, so wholeness is tested by comparing with its floor: 2.5 is
    // refused, 3.0 passes. The upper limit also keeps the cast to int in range.
    if (v < 1 || v != std::floor(v) || v > 1e6)
      badArgument(fn + ": option 'bursts': expected a whole number >= 1; got " + numberText(v));
    plan.bursts = static_cast<int>(v);
  }
  if (opts.contains("modes")) {
    // This runs outside native, so the exception is caught here; otherwise guarded would report it
    // as hfw:internal:unexpected instead of a bad argument naming the option.
    try {
      plan.modes = chain::parseModes(text(fn, "modes", opts["modes"]));
    } catch (const std::invalid_argument& e) {
      badArgument(fn + ": option 'modes': " + e.what());
    }
  }
  if (opts.contains("gap")) {
    std::tie(plan.gapMin, plan.gapMax) = range(fn, "gap", opts["gap"]);
    // Checking the lower end is enough, since range() guarantees that gapMax is not below it. The
    // offset below has no such rule and may be negative.
    if (plan.gapMin < 0) badArgument(fn + ": option 'gap': expected seconds >= 0; got " + numberText(plan.gapMin));
  }
  if (opts.contains("offset")) std::tie(plan.offsetMin, plan.offsetMax) = range(fn, "offset", opts["offset"]);
  // The dict is copied into a native record while the lock is still held. Its checking by
  // linkConfigFrom happens inside native, which turns a ConfigError into hfw:link:badConfig.
  const chain::Record given = recordOf(config);
  chain::WrittenRecording w;
  native(fn, [&] {
    plan.link = chain::linkConfigFrom(given);
    w = chain::writeRecording(path, plan, wo);
  });
  py::dict info;
  info["file"] = path;
  info["samples"] = w.samples;
  info["rate"] = w.rate;
  // Burst starts are counted at the baseband rate, while the reported start is an index into the
  // file. With a baseband of 96000 Hz and a file at 48000 Hz the ratio is 0.5, so a start of 96000
  // is reported as sample 48000 and 1.0 seconds.
  const double ratio = w.rate / w.basebandRate;
  py::list bursts;
  for (const auto& b : w.bursts) {
    py::dict d;
    d["start"] = std::llround(static_cast<double>(b.start) * ratio);
    d["startSeconds"] = static_cast<double>(b.start) / w.basebandRate;
    d["waveform"] = b.link.waveform;
    d["modointer"] = b.link.modointer;
    d["codLength"] = b.link.codLength;
    d["nframe"] = b.link.nframe;
    d["seed"] = b.link.seed;
    d["carrierHz"] = b.carrierHz;
    bursts.append(d);
  }
  info["bursts"] = bursts;
  return info;
}

// The whole of a meta file hfw has already checked, as Python's json reads it.
py::object metaOf(const std::string& path) {
  std::ifstream in(sio::sigmfPair(path).first, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return py::module_::import("json").attr("loads")(s.str());
}

py::object readSignal(const py::handle file, const py::dict& opts) {
  const std::string fn = "read_signal";
  const std::string path = fileName(fn, file);
  checkNames(fn, opts, {"rate", "centre"});
  sio::ReadOptions ro;
  // Zero stands for "not asked" in the default rate chosen below, which is why a given rate must
  // be strictly positive.
  if (opts.contains("rate")) {
    ro.basebandRate = number(fn, "option 'rate'", opts["rate"]);
    if (ro.basebandRate <= 0) badArgument(fn + ": option 'rate' must be a positive number of Hz; got " + numberText(ro.basebandRate));
  }
  if (opts.contains("centre")) ro.centre = number(fn, "option 'centre'", opts["centre"]);
  const bool sigmf = sio::familyOf(path) == sio::Family::kSigmf;
  std::vector<cdouble> x;
  sio::SignalInfo info;
  native(fn, [&] {
    // The samples come at the file's own rate (audio: a 96000 Hz baseband) unless asked.
    if (ro.basebandRate == 0) ro.basebandRate = sigmf ? sio::readSigmfInfo(path).sampleRate : 96000;
    auto reader = sio::openSignal(path, ro);
    info = reader->info();
    std::vector<cdouble> buf(1 << 16);
    // Each pass appends only the n samples just read, because the rest of the buffer may hold
    // older data; a read of 0 ends the loop. With full reads, 100000 samples arrive as 65536, then
    // 34464, then 0.
    for (std::size_t n; (n = reader->read(buf.data(), buf.size())) > 0;) x.insert(x.end(), buf.begin(), buf.begin() + n);
  });
  // The array takes the samples over (no second copy of a long recording).
  auto samples = std::make_unique<std::vector<cdouble>>(std::move(x));
  auto* held = samples.get();
  // Until the capsule exists the unique_ptr still owns the vector, so a failure here frees it
  // once. Afterwards the array keeps the capsule alive, and the capsule deletes the vector when
  // its last reference goes; the vector must not be resized, since the array points into its
  // storage.
  py::capsule owner(held, [](void* p) { delete static_cast<std::vector<cdouble>*>(p); });
  samples.release();  // the capsule owns it now
  py::array_t<std::complex<double>> out(static_cast<py::ssize_t>(held->size()), held->data(), owner);
  py::dict d;
  // rate and samples describe the returned array, while sampleRate and fileSamples below describe
  // the file; the two pairs differ when the reader converts the rate.
  d["rate"] = ro.basebandRate;
  d["samples"] = static_cast<int64_t>(held->size());
  d["centre"] = info.centre;
  d["file"] = info.path;
  d["format"] = info.format;
  d["sampleFormat"] = info.sampleFormat;
  d["sampleRate"] = info.sampleRate;
  d["fileSamples"] = info.samples;
  d["datetime"] = info.datetime;
  d["meta"] = sigmf ? metaOf(path) : py::none();
  return py::make_tuple(out, d);
}


py::object receive(const py::handle file, const py::dict& opts) {
  const std::string fn = "receive";
  const std::string path = fileName(fn, file);
  const std::vector<std::string> shape = {"M", "N_tlc", "N_fixa", "oversamplingFactor", "rolloffFactor", "pulseDelay"};
  std::vector<std::string> allowed = {"seed", "centre", "threshold", "demapper"};
  allowed.insert(allowed.end(), shape.begin(), shape.end());
  checkNames(fn, opts, allowed);
  chain::RecordingConfig rc;
  sio::ReadOptions ro;
  for (auto item : opts) {
    const std::string name = py::str(item.first).cast<std::string>();
    if (name == "demapper") {  // a name: read and checked as the link reads its field
      py::dict one;
      one["demapper"] = item.second;
      const chain::Record given = recordOf(one);
      // Only the demapper is taken from this configuration, which is built from a record holding
      // that single field; the other values in it are dropped.
      native(fn, [&] { rc.demapper = chain::linkConfigFrom(given).demapper; });
      continue;
    }
    const double v = number(fn, "option '" + name + "'", item.second);
    if (name == "seed") rc.seed = v;
    else if (name == "centre") ro.centre = v;
    else if (name == "threshold") rc.threshold = v;
    else {
      chain::LinkConfig c;  // the field's own rule and message
      native(fn, [&] { chain::setConfigField(c, name, numberText(v)); });
      // c served only to check the value and is discarded; the number itself is stored here. A
      // name added to shape needs its own branch in this chain, or its value would land in
      // pulseDelay.
      double& dst = name == "M" ? rc.M : name == "N_tlc" ? rc.N_tlc : name == "N_fixa" ? rc.N_fixa
                    : name == "oversamplingFactor" ? rc.oversamplingFactor
                    : name == "rolloffFactor" ? rc.rolloffFactor : rc.pulseDelay;
      dst = v;
    }
  }
  std::vector<std::vector<double>> decoded;
  std::string report;
  native(fn, [&] {
    const auto t0 = std::chrono::steady_clock::now();
    // The callback runs without the interpreter's lock, so it copies each burst's bits into a
    // native vector; NumPy arrays are made only after native returns. The report is likewise
    // turned into text here and parsed by Python later.
    const chain::ReceivedRecording r = chain::receiveRecording(
        path, rc, ro, nullptr, [&](const chain::BurstReport& b, const chain::ReceivedRecording&) { decoded.push_back(b.decoded); });
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    report = chain::recordingJson(path, r, total).dump();
  });
  // hfwsim rx --json's report, each burst with its data bits.
  py::dict d = py::module_::import("json").attr("loads")(report);
  py::list bursts = d["bursts"];
  // Bits and report entries are matched by position alone, so the order of the callbacks must be
  // the order of the bursts in the report. With no bursts the loop does nothing.
  for (std::size_t k = 0; k < decoded.size(); ++k) {
    py::array_t<double> bits(static_cast<py::ssize_t>(decoded[k].size()));
    std::copy(decoded[k].begin(), decoded[k].end(), bits.mutable_data());
    bursts[k]["decoded"] = bits;
  }
  return d;
}

}  // namespace

void bindFiles(py::module_& m, py::object (*guarded)(const std::function<py::object()>&)) {
  // The lambdas outlive this function, so they copy the guarded pointer; the inner ones may
  // capture by reference because guarded runs them before it returns. file, x and rate are plain
  // objects so that wrong types reach this file's own messages, whereas pybind11 itself refuses an
  // opts that is not a dict.
  m.def(
      "write_signal_samples",
      [guarded](py::object file, py::object x, py::object rate, py::dict opts) {
        return guarded([&] { return writeSamples(file, x, rate, opts); });
      },
      "write_signal_samples(file, x, rate, options: dict) -> dict (hfw.write_signal takes keywords)");
  m.def(
      "write_signal_bursts",
      [guarded](py::object file, py::dict config, py::dict opts) {
        return guarded([&] { return writeBursts(file, config, opts); });
      },
      "write_signal_bursts(file, config: dict, options: dict) -> dict (hfw.write_signal takes keywords)");
  m.def(
      "read_signal",
      [guarded](py::object file, py::dict opts) { return guarded([&] { return readSignal(file, opts); }); },
      "read_signal(file, options: dict) -> (x, info) (hfw.read_signal takes keywords)");
  m.def(
      "receive", [guarded](py::object file, py::dict opts) { return guarded([&] { return receive(file, opts); }); },
      "receive(file, options: dict) -> dict (hfw.receive takes keywords)");
}

}  // namespace hfw::python
