/*
 * Translates between lists of named values and the typed configuration, sweep and result
 * structures, and writes such lists as JSON. On the way in, each value is stored by setField or by
 * a sweep option's own function, which check its type and report bad input as a ConfigError
 * carrying the field's or option's name; the rules across fields run once all values are stored.
 * On the way out, configurations and results are copied into records whose entry order is set here
 * or by the field and column tables. One recursive pair of functions then turns a record of any
 * depth into JSON.
 */
#include "chain/named.h"

#include "chain/json_value.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

namespace hfw::chain {

namespace {

// How a value reads in a message, as the toolbox writes it: a text quoted, a
// number with 10 significant digits, anything else by its kind and shape.
std::string describe(const Value& v) {
  // One overload for each kind of value, picked by std::visit; a new kind in Value that none of
  // them accepts stops the build here instead of printing something wrong.
  struct {
    std::string operator()(double x) const { return valueText(x); }
    std::string operator()(const std::string& s) const { return "'" + s + "'"; }
    std::string operator()(const Numbers& n) const { return "a " + n.shape + " double"; }  // 0-by-0: []
    std::string operator()(const Texts& t) const { return "a 1-by-" + std::to_string(t.values.size()) + " cell"; }
    std::string operator()(const Record&) const { return "a 1-by-1 struct"; }
    std::string operator()(const std::vector<Record>& r) const {
      return "a 1-by-" + std::to_string(r.size()) + " struct";
    }
    std::string operator()(const Other& o) const { return o.description; }
  } text;
  return std::visit(text, v);
}

// A number given as one (a Numbers of one element counts).
const double* numberOf(const Value& v) {
  // The pointer looks into v and lasts no longer than v does. Texts, empty lists and lists of two
  // or more numbers all come out as nullptr, so callers need a single test.
  if (const double* d = std::get_if<double>(&v)) return d;
  if (const Numbers* n = std::get_if<Numbers>(&v); n != nullptr && n->values.size() == 1) return &n->values[0];
  return nullptr;
}

// Only the prefix goes through formatMessage. The text in what is already formatted and is
// appended as it stands, so a percent sign in a given value is not read as a conversion.
[[noreturn]] void badField(const std::string& field, const std::string& what) {
  throw ConfigError(field, formatMessage(kFieldPrefix, {field}) + what);
}

// The first rule of a text field: the message that lists what it takes.
const ConfigRule& firstRule(std::string_view field) {
  for (const ConfigRule& r : configRules())
    if (r.field == field) return r;
  // A text field without a rule is a mistake in the table and not in the input, hence logic_error
  // and not ConfigError.
  throw std::logic_error("no rule for field '" + std::string(field) + "'");
}

// Stores one typed value in the configuration, checking the name and the type but not the range or
// the allowed texts; those are left to checkConfig. Setting a field twice keeps the later value.
void setField(LinkConfig& c, const Named& n) {
  const auto& names = configFieldNames();
  if (std::find(names.begin(), names.end(), n.name) == names.end()) {
    setConfigField(c, n.name, "");  // raises the unknown-field message
  }
  for (const ConfigField& f : configFields()) {
    if (n.name != f.name) continue;
    // The member pointer's type, known at compile time in each instantiation, decides what is
    // accepted: text for a string field, a single number for a double, a single number or an empty
    // list for an optional one.
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(c.*member)>;
          if constexpr (std::is_same_v<T, std::string>) {
            if (const std::string* s = std::get_if<std::string>(&n.value)) {
              c.*member = *s;
            } else {
              // The rule's template receives one value, the description of what was given, so the
              // first rule of a text field must have a message that needs no other.
              const ConfigRule& r = firstRule(f.name);
              badField(f.name, formatMessage(r.message, {describe(n.value)}));
            }
          } else {
            // An empty list clears an optional field, and checkConfig then fills it with mod(seed
            // + 1, 2^32): seed 7 gives 8, seed 4294967295 gives 0. For a plain double field the
            // same empty list goes on to the not-a-scalar error below.
            const Numbers* none = std::get_if<Numbers>(&n.value);
            if constexpr (std::is_same_v<T, std::optional<double>>) {
              if (none != nullptr && none->values.empty()) {  // [] leaves it to its rule
                c.*member = std::nullopt;
                return;
              }
            }
            const double* d = numberOf(n.value);
            if (d == nullptr) badField(f.name, formatMessage(kNotScalar, {describe(n.value)}));
            c.*member = *d;
          }
        },
        f.member);
  }
}

// Wraps a list with its shape text: three values read "1-by-3" as a row and "3-by-1" as a column,
// none "1-by-0" or "0-by-1". The size is taken first because v is moved from in the return.
Numbers numbers(std::vector<double> v, bool row = true) {
  const std::string n = std::to_string(v.size());
  return Numbers{std::move(v), row ? "1-by-" + n : n + "-by-1"};
}

// Sweep options: what each takes and sets.
[[noreturn]] void badSweep(const std::string& option, const std::string& what, const Value& given) {
  throw ConfigError(option, "hfw: bad sweep, '" + option + "': " + what + "; got " + describe(given));
}

int64_t wholeOption(const Named& n, int64_t lo) {
  const double* d = numberOf(n.value);
  // The test is written as a negated condition so that NaN, which fails every comparison, is
  // refused too; 2.5 fails the floor test and Inf the upper bound. Up to 1e15, below 2^53, whole
  // doubles are exact and the cast to int64_t cannot overflow.
  if (d == nullptr || !(*d == std::floor(*d) && *d >= static_cast<double>(lo) && *d <= 1e15))
    badSweep(n.name, "must be a whole number >= " + std::to_string(lo), n.value);
  return static_cast<int64_t>(*d);
}

// A single number becomes an axis of one point. Any other kind of value leaves v empty and so ends
// in the same error as an empty list, and one NaN or Inf refuses the whole list.
std::vector<double> axisValues(const Named& n) {
  std::vector<double> v;
  if (const double* d = std::get_if<double>(&n.value)) v = {*d};
  if (const Numbers* x = std::get_if<Numbers>(&n.value)) v = x->values;
  bool ok = !v.empty();
  for (double x : v) ok = ok && std::isfinite(x);
  if (!ok) badSweep(n.name, "must be a non-empty list of finite numbers", n.value);
  return v;
}

std::string textOption(const Named& n) {
  const std::string* s = std::get_if<std::string>(&n.value);
  if (s == nullptr) badSweep(n.name, "must be a text (a file name, or '' for none)", n.value);
  return *s;
}

struct SweepOptionDesc {
  const char* name;
  void (*set)(const Named&, SweepRequest&);
};

// Non-empty values mean that an axis was already given, so a second axis, or the same one twice,
// is refused. This relies on sweepRequestFrom clearing the values first and on axisValues not
// returning an empty list.
void setAxis(const Named& n, SweepRequest& r, const char* axis) {
  if (!r.plan.values.empty())
    throw ConfigError(n.name, "hfw: bad sweep, '" + n.name + "': give the points on one axis: EsNodB, SNRdB or EbNodB");
  r.plan.axis = axis;
  r.plan.values = axisValues(n);
}

// The options by name, in the order messages list them. The functions capture nothing, as plain
// function pointers require. Most numbers out of range are refused, but threads is capped: 10000
// becomes 4096, cut while still 64 bits wide so that the narrowing to int cannot overflow.
const SweepOptionDesc kSweepOptions[] = {
    {"channels",
     [](const Named& n, SweepRequest& r) {
       std::vector<std::string> ch;
       if (const std::string* s = std::get_if<std::string>(&n.value)) ch = {*s};
       if (const Texts* t = std::get_if<Texts>(&n.value)) ch = t->values;
       if (ch.empty()) badSweep(n.name, "must be a non-empty list of channel names", n.value);
       for (auto& c : ch) c = conditionName(c);  // English condition names stand for the originals
       r.plan.channels = ch;
     }},
    {"EsNodB", [](const Named& n, SweepRequest& r) { setAxis(n, r, "esno"); }},
    {"SNRdB", [](const Named& n, SweepRequest& r) { setAxis(n, r, "snr"); }},
    {"EbNodB", [](const Named& n, SweepRequest& r) { setAxis(n, r, "ebno"); }},
    {"links", [](const Named& n, SweepRequest& r) { r.plan.links = wholeOption(n, 1); }},
    {"minLinks", [](const Named& n, SweepRequest& r) { r.plan.minLinks = wholeOption(n, 0); }},
    {"fadingMinLinks", [](const Named& n, SweepRequest& r) { r.plan.fadingMinLinks = wholeOption(n, 0); }},
    {"targetErrors", [](const Named& n, SweepRequest& r) { r.plan.targetErrors = wholeOption(n, 0); }},
    {"minSeconds",
     [](const Named& n, SweepRequest& r) {
       const double* d = numberOf(n.value);
       if (d == nullptr || !(*d >= 0 && std::isfinite(*d))) badSweep(n.name, "must be a finite number >= 0", n.value);
       r.plan.minSeconds = *d;
     }},
    {"seed", [](const Named& n, SweepRequest& r) { r.plan.seed = static_cast<double>(wholeOption(n, 0)); }},
    {"threads",
     [](const Named& n, SweepRequest& r) { r.threads = static_cast<int>(std::min<int64_t>(wholeOption(n, 1), 4096)); }},
    {"csv", [](const Named& n, SweepRequest& r) { r.csv = textOption(n); }},
    {"json", [](const Named& n, SweepRequest& r) { r.json = textOption(n); }},
};

// ---- JSON -----------------------------------------------------------------------------

Json toJson(const Value& v);

// Records nest inside values, so this and the overload for Value call each other. Entries are
// assigned by name: if a name occurs twice, the later value stays.
Json toJson(const Record& r) {
  Json o = Json::object();
  for (const Named& n : r) o[n.name] = toJson(n.value);
  return o;
}

Json toJson(const Value& v) {
  struct {
    Json operator()(double x) const { return jsonNumber(x); }
    Json operator()(const std::string& s) const { return s; }
    Json operator()(const Numbers& n) const {
      // A list of one number is written as a bare number, while an empty one gives [] and longer
      // ones an array. A reader of the JSON has to accept both forms for the same entry: a found
      // frame start of 31 is written 31, none found is written [].
      if (n.values.size() == 1) return jsonNumber(n.values[0]);
      Json a = Json::array();
      for (double x : n.values) a.push_back(jsonNumber(x));
      return a;
    }
    Json operator()(const Texts& t) const { return t.values; }
    Json operator()(const Record& r) const { return toJson(r); }
    Json operator()(const std::vector<Record>& rs) const {
      Json a = Json::array();
      for (const Record& r : rs) a.push_back(toJson(r));
      return a;
    }
    Json operator()(const Other& o) const { return o.description; }
  } conv;
  return std::visit(conv, v);
}

}  // namespace

std::string valueDescription(const Value& v) { return describe(v); }

Json jsonNumber(double v) {
  // JSON has no spelling for NaN or the infinities, so they become null.
  if (!std::isfinite(v)) return nullptr;
  // Whole numbers go out as integers, 10 and not 10.0. The limit of 2^53 keeps the value well
  // inside int64_t, where the cast would otherwise be undefined for large doubles.
  if (v == std::floor(v) && std::fabs(v) < 0x1p53) return static_cast<int64_t>(v);
  return v;  // written as the shortest text that reads back as v
}

// An optional field that is still empty is written as null, just as a number that is not finite
// is, so an EsNodB of Inf also reads null here.
Json configJsonValue(const LinkConfig& cfg, bool sweep) {
  Json o = Json::object();
  for (const ConfigField& f : configFields()) {
    if (sweep && f.sweepSets != nullptr) continue;
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(cfg.*member)>;
          if constexpr (std::is_same_v<T, std::string>)
            o[f.name] = cfg.*member;
          else if constexpr (std::is_same_v<T, double>)
            o[f.name] = jsonNumber(cfg.*member);
          else
            o[f.name] = (cfg.*member) ? jsonNumber(*(cfg.*member)) : Json(nullptr);
        },
        f.member);
  }
  return o;
}

std::string configJson(const LinkConfig& cfg, bool sweep) { return configJsonValue(cfg, sweep).dump(); }

// Returns the first entry of that name, whereas setField and toJson let the last one win. The
// pointer looks into r and is good only while r stays unchanged.
const Value* find(const Record& r, std::string_view name) {
  for (const Named& n : r)
    if (n.name == name) return &n.value;
  return nullptr;
}

// Starts from the defaults and checks after the last field, because some rules join several
// fields. A pulseDelay of 6.25 makes 2*L*D 62.5 with the default oversamplingFactor of 5 but 50
// with 4, so it cannot be judged until both are in.
LinkConfig linkConfigFrom(const Record& given) {
  LinkConfig c;
  for (const Named& n : given) setField(c, n);
  return checkConfig(c);
}

// The counterpart of linkConfigFrom: an optional field without a value becomes an empty list,
// which setField reads back as not given.
Record configRecord(const LinkConfig& c) {
  Record r;
  for (const ConfigField& f : configFields()) {
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(c.*member)>;
          if constexpr (std::is_same_v<T, std::optional<double>>)
            r.push_back({f.name, (c.*member) ? Value(*(c.*member)) : Value(numbers({}))});
          else
            r.push_back({f.name, c.*member});
        },
        f.member);
  }
  return r;
}

// Lays out one link's result. The equalizer and acquisition entries depend on the receiver, so
// later entries shift position and should be looked up by name.
Record linkRecord(const LinkResult& r) {
  const LinkConfig& c = r.config;
  const double L = c.oversamplingFactor;
  // Only the first pathCount entries of pathStarts are filled in for this link, so pathCount must
  // not exceed its size.
  std::vector<double> paths(r.pathStarts.begin(), r.pathStarts.begin() + r.pathCount);
  // A frame that was not found leaves this list empty, which cannot be mistaken for a start
  // position.
  std::vector<double> found;
  if (r.frameStart) found.push_back(static_cast<double>(*r.frameStart));
  // Flags are stored as 1 or 0, since a record's values have no boolean kind. The window is the
  // span of start positions searched, first and last: 1 to 2560 with an oversamplingFactor of 5.
  Record frame = {{"found", numbers(found)},
                  {"expected", static_cast<double>(r.expectedStart)},
                  {"ok", r.frameOk ? 1.0 : 0.0},
                  {"window", numbers({1, 512 * L})},
                  {"paths", numbers(paths)},
                  {"path", static_cast<double>(r.framePath)},
                  {"offset", static_cast<double>(r.frameOffset)},
                  {"miss", r.frameMiss ? 1.0 : 0.0}};
  std::vector<Record> stages;
  for (const StageCompare& s : r.stages)
    stages.push_back({{"name", std::string(s.name)},
                      {"received", std::string(s.received)},
                      {"transmitted", std::string(s.transmitted)},
                      {"nReceived", static_cast<double>(s.nReceived)},
                      {"nTransmitted", static_cast<double>(s.nTransmitted)},
                      {"compared", static_cast<double>(s.compared)},
                      {"errors", static_cast<double>(s.errors)},
                      {"rate", s.rate}});
  Record time;
  for (int k = 0; k < kStageCount; ++k) time.push_back({stageName(k), r.seconds[static_cast<std::size_t>(k)]});
  // The hard receiver has no equalising stage to time. NaN keeps the receiver entry in the record
  // all the same, and the JSON shows it as null.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  time.push_back({"receiver", equalises(r.receiver) ? r.receiverSeconds : nan});
  time.push_back({"hfwDecode", r.decodeSeconds});
  time.push_back({"total", r.totalSeconds});

  Record out = {{"config", configRecord(c)}, {"frameStart", frame}};
  if (equalises(r.receiver))
    out.push_back({"equalizer", Record{{"locked", r.locked ? 1.0 : 0.0},
                                       {"merdB", r.equalizerMerdB},
                                       {"seconds", r.receiverSeconds},
                                       {"clockOffset", r.clockEstimate},
                                       {"retried", r.retried ? 1.0 : 0.0},
                                       {"retryKept", r.retryKept ? 1.0 : 0.0}}});
  out.push_back({"impairments", Record{{"frequencyOffset", r.impairments.frequencyOffset},
                                         {"frequencyDrift", r.impairments.frequencyDrift},
                                         {"clockOffset", r.impairments.clockOffset},
                                         {"startDelay", r.impairments.startDelay},
                                         {"tailSeconds", r.impairments.tailSeconds}}});
  // Written for the coherent receiver alone: the genie one equalises too and has the equalizer
  // entry, but gets no acquisition entry.
  if (r.receiver == Receiver::kCoherent) {
    const AcquireOut& a = r.acquisition;
    out.push_back({"acquisition", Record{{"found", a.found},
                                         {"start", a.start},
                                         {"frequencyOffset", a.frequencyOffset},
                                         {"phase", a.phase},
                                         {"snrdB", a.snrdB},
                                         {"metric", a.metric},
                                         {"count", a.count},
                                         {"countParity", a.countParity},
                                         {"waveform", a.waveform},
                                         {"modointer", a.modointer},
                                         {"codLength", a.codLength},
                                         {"widParity", a.widParity},
                                         {"widBits", numbers(std::vector<double>(a.widBits.begin(), a.widBits.end()), false)},
                                         {"probeFit", a.probeFit},
                                         {"frameFromProbes", r.frameFromProbes ? 1.0 : 0.0},
                                         {"probeTrainMetric", r.probeTrainMetric}}});
  }
  out.push_back({"stages", stages});
  out.push_back({"ber", r.ber});
  out.push_back({"decoded", Record{{"ber", r.decodedBer},
                                   {"events", static_cast<double>(r.decodedEvents)},
                                   {"blocks", static_cast<double>(r.blocks)},
                                   {"blockErrors", static_cast<double>(r.blockErrors)}}});
  out.push_back({"merdB", r.merdB});
  out.push_back({"samples", static_cast<double>(r.samples)});
  out.push_back({"symbols", static_cast<double>(r.symbols)});
  out.push_back({"signalSeconds", r.signalSeconds});
  out.push_back({"time", time});
  return out;
}

std::vector<std::string> sweepOptionNames() {
  std::vector<std::string> n;
  for (const SweepOptionDesc& o : kSweepOptions) n.push_back(o.name);
  return n;
}

// Sorts each given name into one of four cases: an option of the sweep, a link field the sweep
// sets itself (refused), an unknown name (refused), or a link field passed on to all links.
// Options are looked up first, because seed and EsNodB are names of both kinds and must reach the
// plan here.
SweepRequest sweepRequestFrom(const Record& given) {
  SweepRequest req;
  // Emptied so that setAxis can tell whether an axis was given.
  req.plan.values.clear();
  for (const Named& n : given) {
    const SweepOptionDesc* own = nullptr;
    for (const SweepOptionDesc& o : kSweepOptions)
      if (n.name == o.name) own = &o;
    if (own != nullptr) {
      own->set(n, req);
      continue;
    }
    for (const ConfigField& f : configFields())
      if (f.sweepSets != nullptr && n.name == f.name)
        throw ConfigError(n.name, "hfw: bad sweep, '" + n.name +
                                      "': the sweep sets it for every link (channels, the points' axis, seed)");
    const auto& fields = configFieldNames();
    // Checked here although setField would also refuse the name, so that the message can list the
    // sweep's options.
    if (std::find(fields.begin(), fields.end(), n.name) == fields.end()) {
      std::string list;
      for (const std::string& o : sweepOptionNames()) list += (list.empty() ? "" : ", ") + o;
      throw ConfigError(n.name, "hfw: bad sweep, '" + n.name + "': neither an option of the sweep (" + list +
                                    ") nor a field of the link configuration");
    }
    setField(req.plan.link, n);
  }
  // Without an axis in the request, the points are the plan's own EsNodB list.
  if (req.plan.values.empty()) req.plan.values = req.plan.EsNodB;
  // Both calls come after the loop, when all options and link fields are stored, so the order in
  // which they were given does not matter.
  resolveAxis(req.plan);
  checkSweep(req.plan);
  return req;
}

// Turns the points into columns, each with one entry per point in the same order. No points give
// empty columns: points[0] appears only inside decltype and is not evaluated. With a single point,
// recordJson writes number columns as bare numbers but text columns still as arrays.
Record pointsRecord(const std::vector<PointResult>& points) {
  Record r;
  for (const PointColumn& c : pointColumns()) {
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(points[0].*member)>;
          if constexpr (std::is_same_v<T, std::string>) {
            Texts t;
            for (const PointResult& p : points) t.values.push_back(p.*member);
            r.push_back({c.name, t});
          } else {
            std::vector<double> v;
            for (const PointResult& p : points) v.push_back(static_cast<double>(p.*member));
            r.push_back({c.name, numbers(v, false)});
          }
        },
        c.member);
  }
  // The run time of each point is added after the table's columns, as a column of its own.
  std::vector<double> secs;
  for (const PointResult& p : points) secs.push_back(p.seconds);
  r.push_back({"seconds", numbers(secs, false)});
  return r;
}

std::string recordJson(const Record& r, int indent) { return toJson(r).dump(indent) + "\n"; }

}  // namespace hfw::chain
