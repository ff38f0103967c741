// hfwAcquire: finds the preamble anywhere in a received signal over a range
// of carrier offsets, and reads what it announces.
//
// The fixed subsection of the preamble (N_fixa Walsh symbols spread by one
// known sequence) is correlated in segments of G symbols at every sample
// offset; the products of neighbouring segments add up to a value whose
// phase is the carrier's turn over G symbols and whose size does not depend
// on it (a carrier offset of up to symbolRate / (2 G) is seen whole). The
// offset of the strongest such value is refined by the phases of the
// segments, then the count and WID subsections are read, and the lock is
// judged by what follows: the parity of the count and of the WID, and the
// fit of the first probe after the preamble.
#pragma once

#include <string>

#include "params/var_shapping.h"
#include "runtime/block.h"
#include "runtime/dyn_array.h"
#include "runtime/record.h"

namespace hfw {

struct VarAcquire {
  double symbolRate = 19200;  // symbols per second (the Hz of searchHz and of the result)
  double searchHz = 75;       // carrier offsets searched: -searchHz .. searchHz
  double N_fixa = 9;          // fixed-subsection length of the preamble sought, 9 or 1
};

template <>
struct RecordDesc<VarAcquire> {
  using R = VarAcquire;
  static constexpr FieldDesc<R> fields[] = {
      {"symbolRate", &R::symbolRate, ShapeRule::scalar()},
      {"searchHz", &R::searchHz, ShapeRule::scalar()},
      {"N_fixa", &R::N_fixa, ShapeRule::scalar()},
  };
};

struct AcquireOut {
  double found = 0;            // 1: detected and confirmed (count, WID and a probe hold; with a strong metric, count and one of them)
  double start = 0;            // one-based sample of the first symbol of the fixed subsection found (strongest path)
  double frequencyOffset = 0;  // carrier offset, Hz
  double phase = 0;            // sampling phase: where the peak lies from `start`, samples (-0.5 .. 0.5)
  double snrdB = 0;            // Es/N0 of the strongest path measured on the preamble, dB
  double metric = 0;           // detection metric at `start` (0..1; noise alone stays near 0.17)
  double count = 0;            // superframes still to come after the one found
  double countParity = 0;      // 1 when the count's check bits hold
  double waveform = 0;         // waveform number announced by the WID
  std::string modointer;       // interleaver mode announced: ultrashort, short, medium, long
  double codLength = 0;        // constraint length announced, 7 or 9
  double widParity = 0;        // 1 when the WID's fixed and check bits hold
  DynArray<double> widBits;    // the ten WID bits, as read
  double probeFit = 0;         // share of a probe's power the paths' fit explains, best of the first three (-1: none inside the signal)
};

template <>
struct RecordDesc<AcquireOut> {
  using R = AcquireOut;
  static constexpr FieldDesc<R> fields[] = {
      {"found", &R::found, ShapeRule::scalar()},
      {"start", &R::start, ShapeRule::scalar()},
      {"frequencyOffset", &R::frequencyOffset, ShapeRule::scalar()},
      {"phase", &R::phase, ShapeRule::scalar()},
      {"snrdB", &R::snrdB, ShapeRule::scalar()},
      {"metric", &R::metric, ShapeRule::scalar()},
      {"count", &R::count, ShapeRule::scalar()},
      {"countParity", &R::countParity, ShapeRule::scalar()},
      {"waveform", &R::waveform, ShapeRule::scalar()},
      {"modointer", &R::modointer, ShapeRule::row(20)},
      {"codLength", &R::codLength, ShapeRule::scalar()},
      {"widParity", &R::widParity, ShapeRule::scalar()},
      {"widBits", &R::widBits, ShapeRule::column()},
      {"probeFit", &R::probeFit, ShapeRule::scalar()},
  };
};

// Detection threshold of the metric; see docs/synchronisation.md for the
// false-alarm rule it gives on noise alone.
inline constexpr double kAcquireThreshold = 0.5;
// Smallest probe fit taken as a confirmation.
inline constexpr double kProbeFitLevel = 0.05;
// A metric far above noise's (a chance of about e^(-35 x 0.8^2) = 2e-10 per
// candidate): such a candidate needs its count and one of WID and probe.
inline constexpr double kStrongMetric = 0.8;

// rx: the matched filter's output, varShapping.oversamplingFactor samples
// per symbol.
AcquireOut hfwAcquire(const DynArray<cdouble>& rx, const VarShapping& varShapping, const VarAcquire& varAcquire);

// The block as the host calls it (its signature row).
HFW_BLOCK(hfwAcquire, "rx", "varShapping", "varAcquire")

}  // namespace hfw
