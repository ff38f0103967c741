// The threshold reader: where a decoded curve falls through 1e-5, its range
// from the 95% bounds, what it says when the curve does not bracket the
// target, and the CSV files it reads.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "chain/threshold.h"

namespace hfw::chain {
namespace {

TEST(Threshold, ReadsTheCrossingOnALogAxisWithItsRange) {
  // 1e-4 at 10 dB, 1e-6 at 12 dB: the log line crosses 1e-5 halfway, 11 dB.
  // Lower bounds 1e-5 and 1e-7: cross at 10 dB exactly (>= then <); upper
  // bounds 1e-3 and 1e-5 never go below: above the last point. Given out
  // of order, with a NaN point that is left out.
  const Threshold t = readThreshold({{12, 1e-6, 1e-7, 1e-5}, {NAN, 1, 1, 1}, {10, 1e-4, 1e-5, 1e-3}});
  EXPECT_EQ(t.value.where, Crossing::kBetween);
  EXPECT_NEAR(t.value.at, 11.0, 1e-12);
  EXPECT_FALSE(t.value.atMost);
  EXPECT_NEAR(t.early.at, 10.0, 1e-12);
  EXPECT_EQ(t.late.where, Crossing::kNotReached);
  EXPECT_EQ(t.before, 10);
  EXPECT_EQ(t.after, 12);
  EXPECT_EQ(thresholdText(t), "11.0 dB (10.0 to above 12)");
}

TEST(Threshold, SaysPlainlyWhereTheCurveDoesNotBracketTheTarget) {
  struct Case {
    std::vector<CurvePoint> points;
    Crossing where;
    const char* text;
  };
  const Case cases[] = {
      {{{8, 3e-6, 1e-6, 9e-6}, {9, 1e-7, 0, 5e-7}}, Crossing::kBelowFirst, "below the first point (8 dB)"},
      {{{8, 3e-3, 1e-3, 9e-3}, {9, 1e-4, 5e-5, 2e-4}}, Crossing::kNotReached, "not reached by 9 dB"},
      {{}, Crossing::kNoPoints, "no points"},
      // A lower bound of 0 before the crossing: the range starts at or below the first point.
      {{{11, 2e-5, 0, 4e-5}, {12, 1e-6, 0, 4e-6}}, Crossing::kBetween, "11.2 dB (at or below 11 to 11.6)"},
  };
  for (const Case& c : cases) {
    const Threshold t = readThreshold(c.points);
    EXPECT_EQ(t.value.where, c.where) << c.text;
    EXPECT_EQ(thresholdText(t), c.text);
  }
}

TEST(Threshold, APointWithoutErrorsCountsAtItsUpperBound) {
  // 1e-4 at 15 dB, no error at 17 dB with upper bound 1e-6: the line to the
  // bound crosses at 16 dB, and the rate may cross earlier.
  const Threshold t = readThreshold({{15, 1e-4, 5e-5, 2e-4}, {17, 0, 0, 1e-6}});
  EXPECT_NEAR(t.value.at, 16.0, 1e-12);
  EXPECT_TRUE(t.value.atMost);
  EXPECT_EQ(thresholdText(t).rfind("at or below 16.0 dB", 0), 0u);
}

TEST(Threshold, CurvesFromCsvPerChannelLaterRowsReplace) {
  const char* first =
      "channel,EsNodB,links,SNRdB,decodedErrors,decodedEvents,decodedBer,decodedBerLow,decodedBerHigh\n"
      "poor,11.97,72,11,600,50,4e-5,1e-5,7e-5\n"
      "awgn,6.97,10,6,10,2,1e-6,1e-7,3e-6\n"
      "poor,12.97,72,12,200,20,2e-5,1e-6,3e-5\n";
  const char* longer =
      "channel,EsNodB,links,SNRdB,decodedErrors,decodedEvents,decodedBer,decodedBerLow,decodedBerHigh\n"
      "poor,12.97,286,12,100,9,4e-6,1e-6,8e-6\n";
  std::vector<Curve> curves;
  addCurvesFromCsv(curves, first, "a.csv");
  addCurvesFromCsv(curves, longer, "b.csv");
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_EQ(curves[0].channel, "poor");
  ASSERT_EQ(curves[0].points.size(), 2u);
  EXPECT_EQ(curves[0].points[1].rate, 4e-6);
  EXPECT_EQ(curves[0].links[1], 286);
  std::vector<Curve> es;
  addCurvesFromCsv(es, first, "a.csv", "EsNodB");
  EXPECT_EQ(es[0].points[0].x, 11.97);

  struct Bad {
    const char* text;
    const char* message;
  };
  const Bad bad[] = {
      {"", "x.csv: empty; expected a sweep's CSV file"},
      {"channel,SNRdB\npoor,1\n",
       "x.csv: no column 'decodedBer'; expected a sweep's CSV file (hfwsim sweep --csv or hfw_ber_sweep's 'csv')"},
      {"channel,links,SNRdB,decodedErrors,decodedEvents,decodedBer,decodedBerLow,decodedBerHigh\npoor,1,x,0,0,0,0,0\n",
       "x.csv, line 2, column 'SNRdB': expected a number; got 'x'"},
      {"channel,links,SNRdB,decodedErrors,decodedEvents,decodedBer,decodedBerLow,decodedBerHigh\npoor,1\n",
       "x.csv, line 2: 2 fields; the header has 8"},
  };
  for (const Bad& b : bad) {
    std::vector<Curve> c;
    try {
      addCurvesFromCsv(c, b.text, "x.csv");
      ADD_FAILURE() << "accepted: " << b.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), b.message);
    }
  }
}

}  // namespace
}  // namespace hfw::chain
