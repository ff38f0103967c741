/*
 * Answers a host's threshold request given as named values. The options are checked first, since
 * the axis decides which column supplies the positions. The curves then come either from CSV texts
 * or from columns, and both routes yield one chain::Curve per channel. Each curve goes through
 * readThreshold and thresholdRecord to become an output record. Input of the wrong type, name or
 * length is refused with an error that names the argument.
 */
#include "chain/threshold_block.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "chain/link_config.h"
#include "chain/sweep.h"
#include "runtime/run_error.h"

namespace hfw {

namespace chain {

namespace {

// The switch has no default, so a compiler that checks enum coverage can point out a new Crossing
// value that has no text here.
const char* whereText(Crossing c) {
  switch (c) {
    case Crossing::kBetween:
      return "between";
    case Crossing::kBelowFirst:
      return "below the first point";
    case Crossing::kNotReached:
      return "not reached";
    case Crossing::kNoPoints:
      break;
  }
  return "no points";
}

}  // namespace

Record thresholdRecord(const std::string& channel, const Threshold& t) {
  // Outside kBetween, at holds the first or last point's position, which is not a crossing, so the
  // record gives NaN instead.
  const double value = t.value.where == Crossing::kBetween ? t.value.at : NAN;
  // If the lower bounds are already under the target at the first point, the range has no measured
  // low end. For a curve starting at 8 this gives -Inf rather than 8.
  const double low = t.early.where == Crossing::kBelowFirst ? -INFINITY : t.early.at;
  // Likewise, upper bounds that stay at or above the target to the last point leave the high end
  // open.
  const double high = t.late.where == Crossing::kNotReached ? INFINITY : t.late.at;
  return {{"channel", channel},
          {"value", value},
          {"low", low},
          {"high", high},
          {"where", std::string(whereText(t.value.where))},
          {"atMost", t.value.atMost ? 1.0 : 0.0},
          {"text", thresholdText(t)}};
}

}  // namespace chain

namespace {

constexpr const char* kBadArgument = "hfw:threshold:badArgument";
constexpr const char* kBadOption = "hfw:threshold:badOption";
constexpr const char* kCurvesWhat =
    "expected a sweep's points (hfwSweep, hfw_ber_sweep: channel, the axis column, decodedBer, decodedBerLow, "
    "decodedBerHigh) or 'csv' (the texts of sweep CSV files) with 'file'";

// [[noreturn]] lets texts and numbers end in this call without a return value, so raiseCheckError
// must always leave by an error.
[[noreturn]] void badCurves(const std::string& what) {
  raiseCheckError(kBadArgument, "hfwThreshold: argument 'curves': " + what);
}

// A text or texts; anything else refused naming the field.
std::vector<std::string> texts(const chain::Value& v, const std::string& field) {
  if (const auto* s = std::get_if<std::string>(&v)) return {*s};
  if (const auto* t = std::get_if<chain::Texts>(&v)) return t->values;
  // An empty numeric array stands for an empty list of texts; one with values in it falls through
  // to the error.
  if (const auto* n = std::get_if<chain::Numbers>(&v); n && n->values.empty()) return {};
  badCurves("field '" + field + "': expected a text or a cell of texts; got " + chain::valueDescription(v));
}

// A number or a vector of numbers; anything else refused naming the field.
std::vector<double> numbers(const chain::Value& v, const std::string& field) {
  if (const auto* d = std::get_if<double>(&v)) return {*d};
  if (const auto* n = std::get_if<chain::Numbers>(&v)) return n->values;
  badCurves("field '" + field + "': expected a vector of numbers; got " + chain::valueDescription(v));
}

struct Options {
  double target = 1e-5;
  std::string axis = "SNRdB";
};

// Starts from the defaults and overwrites them entry by entry, so if a name is given twice the
// last one holds.
Options optionsFrom(const chain::Record& given) {
  Options o;
  for (const chain::Named& n : given) {
    if (n.name == "target") {
      const auto* d = std::get_if<double>(&n.value);
      // The range test is written as a negation so that NaN, which fails both comparisons, is
      // refused too. The ends 0 and 1 are excluded.
      if (d == nullptr || !(*d > 0 && *d < 1))
        raiseCheckError(kBadOption, "hfwThreshold: argument 'options': option 'target': expected a rate between 0 and 1; got " +
                                        chain::valueDescription(n.value));
      o.target = *d;
    } else if (n.name == "axis") {
      const auto* s = std::get_if<std::string>(&n.value);
      if (s == nullptr || (*s != "SNRdB" && *s != "EsNodB" && *s != "EbNodB"))
        raiseCheckError(kBadOption, "hfwThreshold: argument 'options': option 'axis': expected 'SNRdB', 'EsNodB' or 'EbNodB'; got " +
                                        chain::valueDescription(n.value));
      o.axis = *s;
    } else {
      raiseCheckError(kBadOption, "hfwThreshold: argument 'options': unknown option '" + n.name +
                                      "'; the options are 'target' and 'axis'");
    }
  }
  return o;
}

std::vector<chain::Curve> curvesFromCsv(const chain::Record& given, const std::string& axis) {
  std::vector<std::string> csv, files;
  // Tells an absent 'file' from an empty one: absent means generated names, while an empty list
  // beside one or more texts is a count mismatch.
  bool haveFiles = false;
  for (const chain::Named& n : given) {
    if (n.name == "csv") {
      csv = texts(n.value, "csv");
    } else if (n.name == "file") {
      files = texts(n.value, "file");
      haveFiles = true;
    } else {
      badCurves("field '" + n.name + "' beside 'csv'; with 'csv' only 'file' is taken");
    }
  }
  // Compared only after the loop, because 'csv' and 'file' may come in either order.
  if (haveFiles && files.size() != csv.size())
    badCurves("field 'file': " + std::to_string(files.size()) + " names for " + std::to_string(csv.size()) +
              " texts in 'csv'");
  std::vector<chain::Curve> curves;
  for (std::size_t k = 0; k < csv.size(); ++k) {
    const std::string name = haveFiles ? files[k] : "csv text " + std::to_string(k + 1);
    try {
      // All texts feed the same vector, which is what lets a row in a later text replace one from
      // an earlier text.
      chain::addCurvesFromCsv(curves, csv[k], name, axis);
    } catch (const std::invalid_argument& e) {
      // Turns the parser's exception into the host's error identifier; its message already names
      // the text and the place.
      badCurves(std::string("field 'csv', ") + e.what());
    }
  }
  return curves;
}

std::vector<chain::Curve> curvesFromColumns(const chain::Record& given, const std::string& axis) {
  // The order matters: after the channel, entry i lands in col[i - 1], so col[0] is the axis and
  // col[1] to col[3] are the rate, its lower and its upper bound.
  const std::vector<std::string> need = {"channel", axis, "decodedBer", "decodedBerLow", "decodedBerHigh"};
  for (const chain::Named& n : given) {
    const auto& cols = chain::pointColumns();
    // The other sweep columns are accepted but not read, so a whole sweep result can be passed as
    // it is; a misspelt name is still refused.
    const bool known = n.name == "seconds" ||
                       std::any_of(cols.begin(), cols.end(), [&](const auto& c) { return n.name == c.name; });
    if (!known) badCurves("unknown field '" + n.name + "'; " + kCurvesWhat);
  }
  for (const std::string& f : need)
    if (chain::find(given, f) == nullptr) badCurves("no field '" + f + "'; " + kCurvesWhat);
  const std::vector<std::string> channel = texts(*chain::find(given, "channel"), "channel");
  std::vector<std::vector<double>> col;
  for (std::size_t i = 1; i < need.size(); ++i) {
    col.push_back(numbers(*chain::find(given, need[i]), need[i]));
    // Equal lengths are what make indexing every column by the channel's row r valid below.
    if (col.back().size() != channel.size())
      badCurves("field '" + need[i] + "': " + std::to_string(col.back().size()) + " values for " +
                std::to_string(channel.size()) + " channel names");
  }
  std::vector<chain::Curve> curves;
  for (std::size_t r = 0; r < channel.size(); ++r) {
    auto it = std::find_if(curves.begin(), curves.end(), [&](const chain::Curve& c) { return c.channel == channel[r]; });
    if (it == curves.end()) {
      curves.push_back(chain::Curve{channel[r], {}, {}, {}, {}});
      it = curves.end() - 1;
    }
    // Rows are appended as they come, with no sorting or replacing of repeats; readThreshold puts
    // them in axis order later. errors, events and links stay empty on this route.
    it->points.push_back({col[0][r], col[1][r], col[2][r], col[3][r]});
  }
  return curves;
}

}  // namespace

std::vector<chain::Record> hfwThreshold(const chain::Record& curves, const chain::Record& options) {
  const Options o = optionsFrom(options);
  // The presence of 'csv' alone selects the route, even when other fields are there; curvesFromCsv
  // then refuses any field but 'file'.
  const std::vector<chain::Curve> read =
      chain::find(curves, "csv") ? curvesFromCsv(curves, o.axis) : curvesFromColumns(curves, o.axis);
  std::vector<chain::Record> out;
  out.reserve(read.size());
  for (const chain::Curve& c : read) out.push_back(chain::thresholdRecord(c.channel, chain::readThreshold(c.points, o.target)));
  return out;
}

}  // namespace hfw
