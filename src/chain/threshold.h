// Reading the answer off a curve: the point on the axis (SNR, Es/N0, Eb/N0)
// at which a decoded bit error rate falls through a target (1e-5), and the
// range of that point from the rates' 95% bounds. hfwsim's threshold command,
// the toolbox's hfw_threshold and the README's table of thresholds read
// curves by this rule.
#pragma once

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace hfw::chain {

// One measured point of a curve: where on the axis, the rate and its 95% bounds.
struct CurvePoint {
  double x = 0;
  double rate = 0;
  double low = 0;
  double high = 0;
};

// Where a curve meets the target. kBetween: between two measured points,
// `at` interpolated; kBelowFirst: already below the target at the first
// point (`at` is that point's x, the crossing lies there or before);
// kNotReached: still at or above the target at the last point (`at` is that
// point's x); kNoPoints: the curve has no points (`at` is NaN).
enum class Crossing { kBetween, kBelowFirst, kNotReached, kNoPoints };

struct CrossingPoint {
  Crossing where = Crossing::kNoPoints;
  double at = 0;
  // The point after the crossing had no error: its rate entered the line at
  // its upper bound, so the crossing lies at `at` or before it.
  bool atMost = false;
};

struct Threshold {
  double target = 1e-5;
  CrossingPoint value;  // where the rate crosses
  CrossingPoint early;  // where the lower bounds cross (the range's low end)
  CrossingPoint late;   // where the upper bounds cross (the range's high end)
  // Where on the axis the measured points on either side of the crossing
  // lie; NaN where there is none.
  double before = NAN;
  double after = NAN;
};

// The rule: points in axis order; the first pair in which the rate goes from
// at or above the target to below it brackets the crossing, which lies on the
// straight line between them on a log10 rate axis. A point without errors
// enters that line at its upper bound (the most its rate can be), and the
// crossing is then an upper end (atMost). The range's ends are the same rule
// on the lower bounds (a bound of 0 counts as 1e-12) and on the upper bounds.
// Points with a NaN rate or position are left out.
Threshold readThreshold(std::vector<CurvePoint> points, double target = 1e-5);

// "10.1 dB (9.6 to 10.3)", "below the first point (8 dB)", "not reached by
// 13 dB", "no points"; the range's ends likewise ("at or below 8.5" where the
// lower bounds cross before the first point, "above 13" where the upper bounds
// never cross). `unit` follows the numbers (" dB").
std::string thresholdText(const Threshold& t, std::string_view unit = " dB");

// The curves of a sweep's CSV file (hfwsim's or the toolbox's columns), one
// per channel in the order they first appear, on the axis named by `axis`
// ("SNRdB", "EsNodB" or "EbNodB"). Rows given again for a channel and a
// point replace the earlier row, so a later file of longer runs at some
// points may follow the first. Raises std::invalid_argument naming the file
// and what is missing.
struct Curve {
  std::string channel;
  std::vector<CurvePoint> points;
  std::vector<double> errors, events, links;  // the rows' decodedErrors, decodedEvents, links
};
void addCurvesFromCsv(std::vector<Curve>& curves, std::string_view csvText, std::string_view fileName,
                      std::string_view axis = "SNRdB");

}  // namespace hfw::chain
