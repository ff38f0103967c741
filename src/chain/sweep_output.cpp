// A sweep's points as CSV and JSON, and the ranges of hfwsim's options.
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "chain/json_value.h"
#include "chain/sweep.h"

namespace hfw::chain {

namespace {

// NaN and the infinities are spelled here because C libraries differ in how printf writes them. f
// must hold exactly one conversion for a double.
std::string fmt(const char* f, double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

}  // namespace

std::span<const PointColumn> pointColumns() {
  using P = PointResult;
  // The order here sets the order of the CSV header and of every CSV row, and one entry is enough
  // to put a field into both outputs. The array must be static, since the returned span only
  // points at it.
  static constexpr PointColumn kColumns[] = {
      {"channel", &P::channel},         {"EsNodB", &P::EsNodB},
      {"links", &P::links},             {"bits", &P::bits},
      {"errors", &P::errors},           {"ber", &P::ber},
      {"berLow", &P::berLow},           {"berHigh", &P::berHigh},
      {"theory", &P::theory},           {"frameMisses", &P::frameMisses},
      {"SNRdB", &P::SNRdB},             {"EbNodB", &P::EbNodB},
      {"signalSeconds", &P::signalSeconds}, {"decodedBits", &P::decodedBits},
      {"decodedErrors", &P::decodedErrors}, {"decodedEvents", &P::decodedEvents},
      {"decodedBer", &P::decodedBer},   {"decodedBerLow", &P::decodedBerLow},
      {"decodedBerHigh", &P::decodedBerHigh}, {"blocks", &P::blocks},
      {"blockErrors", &P::blockErrors}, {"bler", &P::bler},
      {"blerLow", &P::blerLow},         {"blerHigh", &P::blerHigh},
  };
  return kColumns;
}

std::string pointsCsv(const std::vector<PointResult>& points) {
  // std::visit hands over the member pointer a column holds, and the type of that member picks the
  // overload. A new alternative in PointColumn's variant needs an overload here and in the JSON
  // writer's `value`.
  struct {
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(double v) const { return fmt("%.10g", v); }
    std::string operator()(int64_t v) const { return std::to_string(v); }
  } text;
  std::string s;
  for (const PointColumn& c : pointColumns()) {
    if (!s.empty()) s += ',';
    s += c.name;
  }
  s += '\n';
  for (const auto& p : points) {
    // The header's test for an empty string cannot serve here, as s already holds the header line,
    // so each row keeps its own flag.
    bool first = true;
    for (const PointColumn& c : pointColumns()) {
      s += first ? "" : ",";
      first = false;
      std::visit([&](auto member) { s += text(p.*member); }, c.member);
    }
    s += '\n';
  }
  return s;
}

std::string pointsJson(const SweepPlan& plan, const std::vector<PointResult>& points) {
  auto numbers = [](const std::vector<double>& v) {
    Json a = Json::array();
    for (double x : v) a.push_back(jsonNumber(x));
    return a;
  };
  // minLinks is written as the minimum in force, not as the field: a plan that leaves it 0 shows
  // the number leastLinks() settles on.
  Json sweep = {{"channels", plan.channels}, {"EsNodB", numbers(plan.EsNodB)}, {"axis", plan.axis},
                {"values", numbers(plan.values)}, {"links", plan.links}, {"minLinks", plan.leastLinks()}};
  // The key appears only when the plan sets it; a reader has to take its absence as 0.
  if (plan.fadingMinLinks > 0) sweep["fadingMinLinks"] = plan.fadingMinLinks;
  sweep["targetErrors"] = plan.targetErrors;
  sweep["minSeconds"] = jsonNumber(plan.minSeconds);
  sweep["seed"] = jsonNumber(plan.seed);
  struct {
    Json operator()(const std::string& v) const { return v; }
    Json operator()(double v) const { return jsonNumber(v); }
    Json operator()(int64_t v) const { return v; }
  } value;
  Json rows = Json::array();
  for (const PointResult& p : points) {
    Json row = Json::object();
    for (const PointColumn& c : pointColumns()) std::visit([&](auto member) { row[c.name] = value(p.*member); }, c.member);
    rows.push_back(std::move(row));
  }
  const Json doc = {{"sweep", std::move(sweep)}, {"link", configJsonValue(plan.link, true)}, {"points", std::move(rows)}};
  return doc.dump(2) + "\n";
}

// A colon anywhere selects the range form, so "1,2:3" is refused because "1,2" is no number.
// "0:2:10" gives 0, 2, 4, 6, 8, 10, and a falling range such as "10:-5:0" gives 10, 5, 0.
std::vector<double> parseRange(const std::string& text) {
  auto number = [&text](const std::string& s) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // strtod stops quietly at the first character it cannot use, so the whole text must have been
    // consumed: "3x" fails. Empty text would pass that test and needs its own; isfinite refuses
    // "inf", "nan" and overflow such as "1e999".
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v))
      throw std::invalid_argument("expected a number, start:stop, start:step:stop or a comma list; got '" + text +
                                  "'");
    return v;
  };
  // Empty parts are kept, so that "1,,2" or a trailing comma reaches number() and is refused
  // instead of being skipped.
  auto split = [](const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t b = 0;
    for (;;) {
      const std::size_t e = s.find(sep, b);
      parts.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
      if (e == std::string::npos) break;
      b = e + 1;
    }
    return parts;
  };
  std::vector<double> out;
  if (text.find(':') != std::string::npos) {
    const auto p = split(text, ':');
    if (p.size() != 2 && p.size() != 3)
      throw std::invalid_argument("expected start:stop or start:step:stop; got '" + text + "'");
    const double a = number(p[0]);
    const double step = p.size() == 3 ? number(p[1]) : 1.0;
    const double b = number(p.back());
    // The zero test comes first because the quotient divides by step. A negative quotient means
    // the step leads away from the stop, as in "5:1:0"; equal ends give 0 and yield one value.
    if (step == 0 || (b - a) / step < 0)
      throw std::invalid_argument("the range '" + text + "' holds no value");
    // The element count of the interpreter's colon, tolerant of the rounding
    // of a step such as 0.1.
    const double q = (b - a) / step;
    // For "0:0.1:0.3" the quotient comes out just below 3, and a bare floor would lose the last
    // value; the small allowance lifts it to 3, so n is 4. A stop that is off the grid is left
    // out: "0:3:10" has quotient 3.33 and gives 0, 3, 6, 9.
    const int64_t n = static_cast<int64_t>(std::floor(q + 1e-10 * std::max(1.0, std::fabs(q)))) + 1;
    if (n > 100000) throw std::invalid_argument("the range '" + text + "' holds more than 100000 values");
    for (int64_t k = 0; k < n; ++k) {
      double v = a + static_cast<double>(k) * step;
      // The same rounding can carry the last value past the stop (3 * 0.1 is slightly more than
      // 0.3), so it is set back to the stop exactly.
      if ((step > 0 && v > b) || (step < 0 && v < b)) v = b;
      out.push_back(v);
    }
  } else {
    // Order and duplicates stay as typed, and a single number is a list of one.
    for (const auto& s : split(text, ',')) out.push_back(number(s));
  }
  return out;
}


}  // namespace hfw::chain
