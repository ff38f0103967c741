/*
 * Parses sweep CSV text into curves and finds where each curve's rate falls through a target.
 * addCurvesFromCsv adds to the caller's vector, so successive calls merge several files into the
 * same curves. readThreshold cleans and sorts a curve's points, then runs one search, crossing, on
 * the rates, the lower bounds and the upper bounds. thresholdText turns the three results into one
 * phrase.
 */
#include "chain/threshold.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace hfw::chain {

namespace {

constexpr double kFloor = 1e-12;  // a rate of 0 on the log axis

// The clamp keeps log10 finite: a rate of 0 becomes -12 instead of minus infinity.
double logRate(double r) { return std::log10(std::max(r, kFloor)); }

// The rule on one column of rates (`rate` picks it from a point).
// `zeroAtBound`: a rate of 0 enters the line at the point's upper bound.
template <class Pick>
CrossingPoint crossing(const std::vector<CurvePoint>& p, double target, Pick rate, bool zeroAtBound = false,
                       double* before = nullptr, double* after = nullptr) {
  if (p.empty()) return {Crossing::kNoPoints, NAN};
  for (std::size_t k = 0; k + 1 < p.size(); ++k) {
    const double a = rate(p[k]), b = rate(p[k + 1]);
    // The first falling pair wins, and later crossings are ignored. A rate equal to the target
    // still counts as above it.
    if (a >= target && b < target) {
      const bool bound = zeroAtBound && b == 0 && p[k + 1].high > 0;
      // The cap just under the target keeps the crossing inside the pair. With target 1e-5 and an
      // upper bound of 3e-5, the line ends at 9.99999e-6, so the crossing lands just short of the
      // second point.
      const double y1 = logRate(a), y2 = logRate(bound ? std::min(p[k + 1].high, target * 0.999999) : b);
      if (before) *before = p[k].x;
      if (after) *after = p[k + 1].x;
      // Example: target 1e-5, rate 1e-3 at x = 8, no errors at x = 10 with upper bound 1e-7. The
      // logs are -3 and -7, the fraction is (-5 + 3) / (-7 + 3) = 0.5, and the result is 9 with
      // atMost set.
      return {Crossing::kBetween, p[k].x + (std::log10(target) - y1) / (y2 - y1) * (p[k + 1].x - p[k].x), bound};
    }
  }
  // No pair falls through the target, so the first point decides between the two remaining
  // outcomes.
  if (rate(p.front()) < target) {
    if (after) *after = p.front().x;
    return {Crossing::kBelowFirst, p.front().x};
  }
  if (before) *before = p.back().x;
  return {Crossing::kNotReached, p.back().x};
}

std::string num(double v, const char* f = "%.1f") {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// Splits at each comma with no handling of quotes. Empty fields are kept, so "a,,b" gives three
// fields and a trailing comma gives an empty last one.
std::vector<std::string> splitCsv(std::string_view line) {
  std::vector<std::string> out;
  std::size_t b = 0;
  for (;;) {
    const std::size_t e = line.find(',', b);
    out.emplace_back(line.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
    if (e == std::string_view::npos) break;
    b = e + 1;
  }
  // Text with CRLF line ends leaves a carriage return on the last field, which would spoil the
  // last header name or number.
  if (!out.empty() && !out.back().empty() && out.back().back() == '\r') out.back().pop_back();
  return out;
}

}  // namespace

Threshold readThreshold(std::vector<CurvePoint> points, double target) {
  // This must come before the sort, because a NaN position has no consistent order under the
  // comparison.
  points.erase(std::remove_if(points.begin(), points.end(),
                              [](const CurvePoint& p) { return std::isnan(p.x) || std::isnan(p.rate); }),
               points.end());
  std::stable_sort(points.begin(), points.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
  Threshold t;
  t.target = target;
  // Only this search fills before and after, and only here does a point without errors use its
  // upper bound.
  t.value = crossing(points, target, [](const CurvePoint& p) { return p.rate; }, true, &t.before, &t.after);
  t.early = crossing(points, target, [](const CurvePoint& p) { return p.low; });
  t.late = crossing(points, target, [](const CurvePoint& p) { return p.high; });
  return t;
}

std::string thresholdText(const Threshold& t, std::string_view unit) {
  const std::string u(unit);
  switch (t.value.where) {
    case Crossing::kNoPoints:
      return "no points";
    case Crossing::kBelowFirst:
      return "below the first point (" + num(t.value.at, "%g") + u + ")";
    case Crossing::kNotReached:
      return "not reached by " + num(t.value.at, "%g") + u;
    case Crossing::kBetween:
      break;
  }
  // Measured positions print with %g, as they were given, while interpolated ones are rounded to
  // one decimal.
  std::string lo = t.early.where == Crossing::kBelowFirst ? "at or below " + num(t.early.at, "%g")
                                                           : num(t.early.at);
  std::string hi = t.late.where == Crossing::kNotReached ? "above " + num(t.late.at, "%g") : num(t.late.at);
  return (t.value.atMost ? "at or below " : "") + num(t.value.at) + u + " (" + lo + " to " + hi + ")";
}

void addCurvesFromCsv(std::vector<Curve>& curves, std::string_view text, std::string_view fileName,
                      std::string_view axis) {
  const std::string file(fileName);
  std::vector<std::string_view> lines;
  for (std::size_t b = 0; b < text.size();) {
    std::size_t e = text.find('\n', b);
    if (e == std::string_view::npos) e = text.size();
    if (e > b) lines.push_back(text.substr(b, e - b));
    b = e + 1;
  }
  if (lines.empty()) throw std::invalid_argument(file + ": empty; expected a sweep's CSV file");
  const std::vector<std::string> head = splitCsv(lines[0]);
  // Columns are found by exact name, so their order is free and extra ones do no harm.
  auto column = [&](std::string_view name) {
    for (std::size_t i = 0; i < head.size(); ++i)
      if (head[i] == name) return i;
    throw std::invalid_argument(file + ": no column '" + std::string(name) +
                                "'; expected a sweep's CSV file (hfwsim sweep --csv or hfw_ber_sweep's 'csv')");
  };
  const std::size_t cChannel = column("channel"), cX = column(axis), cRate = column("decodedBer"),
                    cLow = column("decodedBerLow"), cHigh = column("decodedBerHigh"), cErr = column("decodedErrors"),
                    cEv = column("decodedEvents"), cLinks = column("links");
  for (std::size_t r = 1; r < lines.size(); ++r) {
    const std::vector<std::string> f = splitCsv(lines[r]);
    if (f.size() != head.size())
      throw std::invalid_argument(file + ", line " + std::to_string(r + 1) + ": " + std::to_string(f.size()) +
                                  " fields; the header has " + std::to_string(head.size()));
    // strtod must consume the whole field. The empty test is needed because on an empty string the
    // end pointer already equals the string's end.
    auto number = [&](std::size_t c) {
      const std::string& s = f[c];
      char* end = nullptr;
      const double v = std::strtod(s.c_str(), &end);
      if (s.empty() || end != s.c_str() + s.size())
        throw std::invalid_argument(file + ", line " + std::to_string(r + 1) + ", column '" + head[c] +
                                    "': expected a number; got '" + s + "'");
      return v;
    };
    const CurvePoint p{number(cX), number(cRate), number(cLow), number(cHigh)};
    auto it = std::find_if(curves.begin(), curves.end(), [&](const Curve& c) { return c.channel == f[cChannel]; });
    if (it == curves.end()) {
      curves.push_back(Curve{f[cChannel], {}, {}, {}, {}});
      // push_back may reallocate the vector, so the iterator is taken afresh.
      it = curves.end() - 1;
    }
    // Keep the points in axis order; a point given again replaces the earlier row.
    std::size_t k = 0;
    while (k < it->points.size() && it->points[k].x < p.x) ++k;
    // With points at 8 and 10, a row at 9 stops at k = 1 and is inserted there; a row at 10 also
    // stops at k = 1 but replaces that point.
    const bool same = k < it->points.size() && it->points[k].x == p.x;
    const auto at = static_cast<std::ptrdiff_t>(k);
    // points, errors, events and links are parallel: index k is the same row in all four, so each
    // branch changes them together.
    if (same) {
      it->points[k] = p;
      it->errors[k] = number(cErr);
      it->events[k] = number(cEv);
      it->links[k] = number(cLinks);
    } else {
      it->points.insert(it->points.begin() + at, p);
      it->errors.insert(it->errors.begin() + at, number(cErr));
      it->events.insert(it->events.begin() + at, number(cEv));
      it->links.insert(it->links.begin() + at, number(cLinks));
    }
  }
}

}  // namespace hfw::chain
