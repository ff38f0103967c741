// The configuration record varmilstd and the waveform parameter record milstd.
#pragma once

#include <string>

#include "runtime/block.h"
#include "runtime/dyn_array.h"
#include "runtime/record.h"

namespace hfw {

// What the caller chooses: interleaver mode, preamble shape, constraint length.
struct VarMilstd {
  std::string modointer;  // "ultrashort", "short", "medium" or "long"
  double M = 0;           // superframe repetitions, 1..32
  double N_tlc = 0;       // TLC blocks, 0..255
  double N_fixa = 0;      // fixed-subsection length in Walsh symbols, 1 or 9
  double codLength = 0;   // constraint length, 7 or 9
  double nFrames = 0;     // carried along for the caller; not read here
  double seed = 0;        // carried along for the caller; not read here
};

template <>
struct RecordDesc<VarMilstd> {
  using R = VarMilstd;
  static constexpr FieldDesc<R> fields[] = {
      {"modointer", &R::modointer, ShapeRule::row(20)},
      {"M", &R::M, ShapeRule::scalar()},
      {"N_tlc", &R::N_tlc, ShapeRule::scalar()},
      {"N_fixa", &R::N_fixa, ShapeRule::scalar()},
      {"codLength", &R::codLength, ShapeRule::scalar()},
      {"nFrames", &R::nFrames, ShapeRule::scalar()},
      {"seed", &R::seed, ShapeRule::scalar()},
  };
};

// The waveform parameter record every later block reads. Members follow the
// host's field order.
struct Milstd {
  double symbolRate = 0;
  double bitsToSym = 0;
  DynArray<double> mapper;
  DynArray<double> demapper;
  DynArray<cdouble> constellation;
  double dataFramesPerInter = 0;
  double interLength = 0;
  double inputBitsPerInter = 0;
  double interIncrement = 0;
  double codeRate = 0;
  double codLength = 0;
  DynArray<double> genPolinomials{2};  // 1-by-P0 row
  DynArray<double> puncturingMask;
  double repFactor = 0;
  double dataLength = 0;
  double probeLength = 0;
  DynArray<double> scrambler;
  DynArray<cdouble> preambleFrame;
  double preambleLength = 0;
  DynArray<cdouble> probeFrame;
  DynArray<cdouble> probeShiftFrame;
  DynArray<double> interTable;
};

template <>
struct RecordDesc<Milstd> {
  using R = Milstd;
  static constexpr FieldDesc<R> fields[] = {
      {"symbolRate", &R::symbolRate, ShapeRule::scalar()},
      {"bitsToSym", &R::bitsToSym, ShapeRule::scalar()},
      {"mapper", &R::mapper, ShapeRule::column(256)},
      {"demapper", &R::demapper, ShapeRule::column(256)},
      {"constellation", &R::constellation, ShapeRule::column(256)},
      {"dataFramesPerInter", &R::dataFramesPerInter, ShapeRule::scalar()},
      {"interLength", &R::interLength, ShapeRule::scalar()},
      {"inputBitsPerInter", &R::inputBitsPerInter, ShapeRule::scalar()},
      {"interIncrement", &R::interIncrement, ShapeRule::scalar()},
      {"codeRate", &R::codeRate, ShapeRule::scalar()},
      {"codLength", &R::codLength, ShapeRule::scalar()},
      {"genPolinomials", &R::genPolinomials, ShapeRule::row(2)},
      {"puncturingMask", &R::puncturingMask, ShapeRule::column(16)},
      {"repFactor", &R::repFactor, ShapeRule::scalar()},
      {"dataLength", &R::dataLength, ShapeRule::scalar()},
      {"probeLength", &R::probeLength, ShapeRule::scalar()},
      {"scrambler", &R::scrambler, ShapeRule::column()},
      {"preambleFrame", &R::preambleFrame, ShapeRule::column()},
      {"preambleLength", &R::preambleLength, ShapeRule::scalar()},
      {"probeFrame", &R::probeFrame, ShapeRule::column()},
      {"probeShiftFrame", &R::probeShiftFrame, ShapeRule::column()},
      {"interTable", &R::interTable, ShapeRule::column()},
  };
};

// The lengths of milstd that place symbols in the frame, for the blocks that
// read nothing else of it (a narrow record: the host passes the whole milstd).
struct FrameLengths {
  double dataLength = 0;
  double probeLength = 0;
  double preambleLength = 0;
};

template <>
struct RecordDesc<FrameLengths> {
  using R = FrameLengths;
  using Full = Milstd;
  static constexpr FieldDesc<R> fields[] = {
      {"dataLength", &R::dataLength, ShapeRule::scalar()},
      {"probeLength", &R::probeLength, ShapeRule::scalar()},
      {"preambleLength", &R::preambleLength, ShapeRule::scalar()},
  };
};

// The known preamble, for the frame search (hfwFrameLock).
struct FramePreamble {
  DynArray<cdouble> preambleFrame;
};

template <>
struct RecordDesc<FramePreamble> {
  using R = FramePreamble;
  using Full = Milstd;
  static constexpr FieldDesc<R> fields[] = {
      {"preambleFrame", &R::preambleFrame, ShapeRule::column()},
  };
};

// What hard decisions, descrambling and demapping read (hfwBitRecover).
struct DemapTables {
  double bitsToSym = 0;
  DynArray<double> demapper;
  DynArray<cdouble> constellation;
  double dataLength = 0;
  DynArray<double> scrambler;
};

template <>
struct RecordDesc<DemapTables> {
  using R = DemapTables;
  using Full = Milstd;
  static constexpr FieldDesc<R> fields[] = {
      {"bitsToSym", &R::bitsToSym, ShapeRule::scalar()},
      {"demapper", &R::demapper, ShapeRule::column(256)},
      {"constellation", &R::constellation, ShapeRule::column(256)},
      {"dataLength", &R::dataLength, ShapeRule::scalar()},
      {"scrambler", &R::scrambler, ShapeRule::column()},
  };
};

// What puts the bits of an interleaver block back in order (hfwUnshuffle).
struct InterleaverTable {
  double interLength = 0;
  double codeRate = 0;
  DynArray<double> interTable;
};

template <>
struct RecordDesc<InterleaverTable> {
  using R = InterleaverTable;
  using Full = Milstd;
  static constexpr FieldDesc<R> fields[] = {
      {"interLength", &R::interLength, ShapeRule::scalar()},
      {"codeRate", &R::codeRate, ShapeRule::scalar()},
      {"interTable", &R::interTable, ShapeRule::column()},
  };
};

// The code of the data blocks: generators, repetition, puncturing, the block
// rotation and the block lengths (hfwDecode).
struct CodeDefinition {
  double inputBitsPerInter = 0;
  double interLength = 0;
  double codeRate = 0;
  double codLength = 0;
  DynArray<double> genPolinomials{2};  // 1-by-P0 row
  DynArray<double> puncturingMask;
  double repFactor = 0;
};

template <>
struct RecordDesc<CodeDefinition> {
  using R = CodeDefinition;
  using Full = Milstd;
  static constexpr FieldDesc<R> fields[] = {
      {"inputBitsPerInter", &R::inputBitsPerInter, ShapeRule::scalar()},
      {"interLength", &R::interLength, ShapeRule::scalar()},
      {"codeRate", &R::codeRate, ShapeRule::scalar()},
      {"codLength", &R::codLength, ShapeRule::scalar()},
      {"genPolinomials", &R::genPolinomials, ShapeRule::row(2)},
      {"puncturingMask", &R::puncturingMask, ShapeRule::column(16)},
      {"repFactor", &R::repFactor, ShapeRule::scalar()},
  };
};

// Builds milstd from a validated configuration; raises the six program
// messages, in order, for an invalid one.
Milstd hfwModeSetup(const VarMilstd& varmilstd);

// The block as the host calls it (its signature row).
HFW_BLOCK(hfwModeSetup, "varmilstd")

// milstd of any waveform of the family: the same checks and messages as
// hfwModeSetup, then `waveform` (5 BPSK, 6 QPSK, 7 8-PSK, 8 16-QAM, 9 32-QAM,
// 10 64-QAM; "hfw:waveform:badInput" otherwise). Waveform 6 gives exactly
// hfwModeSetup's record.
inline constexpr const char* kWaveformBadInput = "hfw:waveform:badInput";
Milstd hfwWaveformSetup(const VarMilstd& varmilstd, double waveform);
HFW_BLOCK(hfwWaveformSetup, "varmilstd", "waveform")

}  // namespace hfw
