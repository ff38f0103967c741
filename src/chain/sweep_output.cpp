// A sweep's points as CSV and JSON, and the ranges of hfwsim's options.
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "chain/sweep.h"

namespace hfw::chain {

namespace {

std::string fmt(const char* f, double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

std::string jsonNumber(double v) { return std::isfinite(v) ? fmt("%.10g", v) : "null"; }

}  // namespace

std::span<const PointColumn> pointColumns() {
  using P = PointResult;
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

namespace {

// One point's columns, each written by `text` of its value, joined by `sep`;
// `named` puts "name": before each (JSON).
template <class Text>
std::string pointFields(const PointResult& p, const char* sep, bool named, Text text) {
  std::string s;
  bool first = true;
  for (const PointColumn& c : pointColumns()) {
    s += first ? "" : sep;
    first = false;
    if (named) s += jsonString(c.name) + ": ";
    std::visit([&](auto member) { s += text(p.*member); }, c.member);
  }
  return s;
}

struct CsvText {
  std::string operator()(const std::string& v) const { return v; }
  std::string operator()(double v) const { return fmt("%.10g", v); }
  std::string operator()(int64_t v) const { return std::to_string(v); }
};

struct JsonText {
  std::string operator()(const std::string& v) const { return jsonString(v); }
  std::string operator()(double v) const { return jsonNumber(v); }
  std::string operator()(int64_t v) const { return std::to_string(v); }
};

}  // namespace

std::string pointsCsv(const std::vector<PointResult>& points) {
  std::string s;
  for (const PointColumn& c : pointColumns()) {
    if (!s.empty()) s += ',';
    s += c.name;
  }
  s += '\n';
  for (const auto& p : points) s += pointFields(p, ",", false, CsvText{}) + "\n";
  return s;
}

std::string pointsJson(const SweepPlan& plan, const std::vector<PointResult>& points) {
  std::string s = "{\n  \"sweep\": {\"channels\": [";
  for (std::size_t i = 0; i < plan.channels.size(); ++i) s += (i ? ", " : "") + jsonString(plan.channels[i]);
  s += "], \"EsNodB\": [";
  for (std::size_t i = 0; i < plan.EsNodB.size(); ++i) s += (i ? ", " : "") + jsonNumber(plan.EsNodB[i]);
  s += "], \"axis\": " + jsonString(plan.axis) + ", \"values\": [";
  for (std::size_t i = 0; i < plan.values.size(); ++i) s += (i ? ", " : "") + jsonNumber(plan.values[i]);
  s += "], \"links\": " + std::to_string(plan.links) + ", \"minLinks\": " + std::to_string(plan.leastLinks()) +
       (plan.fadingMinLinks > 0 ? ", \"fadingMinLinks\": " + std::to_string(plan.fadingMinLinks) : std::string()) +
       ", \"targetErrors\": " + std::to_string(plan.targetErrors) + ", \"minSeconds\": " +
       jsonNumber(plan.minSeconds) + ", \"seed\": " + jsonNumber(plan.seed) + "},\n";
  s += "  \"link\": " + configJson(plan.link, true) + ",\n";
  s += "  \"points\": [";
  for (std::size_t i = 0; i < points.size(); ++i)
    s += std::string(i ? "," : "") + "\n    {" + pointFields(points[i], ", ", true, JsonText{}) + "}";
  s += "\n  ]\n}\n";
  return s;
}

std::vector<double> parseRange(const std::string& text) {
  auto number = [&text](const std::string& s) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v))
      throw std::invalid_argument("expected a number, start:stop, start:step:stop or a comma list; got '" + text +
                                  "'");
    return v;
  };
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
    if (step == 0 || (b - a) / step < 0)
      throw std::invalid_argument("the range '" + text + "' holds no value");
    // The element count of the interpreter's colon, tolerant of the rounding
    // of a step such as 0.1.
    const double q = (b - a) / step;
    const int64_t n = static_cast<int64_t>(std::floor(q + 1e-10 * std::max(1.0, std::fabs(q)))) + 1;
    if (n > 100000) throw std::invalid_argument("the range '" + text + "' holds more than 100000 values");
    for (int64_t k = 0; k < n; ++k) {
      double v = a + static_cast<double>(k) * step;
      if ((step > 0 && v > b) || (step < 0 && v < b)) v = b;
      out.push_back(v);
    }
  } else {
    for (const auto& s : split(text, ',')) out.push_back(number(s));
  }
  return out;
}


}  // namespace hfw::chain
