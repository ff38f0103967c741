// hfwModeSetup: validates the configuration and builds milstd.
#include <cmath>
#include <string>

#include "params/milstd.h"
#include "params/tables.h"
#include "runtime/call_site.h"
#include "runtime/numeric.h"
#include "runtime/run_error.h"

namespace hfw {

namespace {

constexpr int kWaveform = 6;
// One-based, as codingEntry expects. The entry has to agree with the codeRate of 0.75 set in build
// and with the block table, where waveforms 5 to 10 have inputBitsPerInter equal to 3/4 of
// interLength.
constexpr int kCodingEntry = 11;

// NaN fails the first comparison and infinity a bound, so a value that passes converts to int
// exactly.
bool isWholeIn(double v, double lo, double hi) { return v >= lo && v <= hi && std::floor(v) == v; }

// The match is exact, case included. The result counts from 1, as the interleaver tables expect,
// which leaves 0 free to mean no match.
int modeIndex(const std::string& m) {
  static constexpr const char* kModes[4] = {"ultrashort", "short", "medium", "long"};
  for (int i = 0; i < 4; ++i)
    if (m == kModes[i]) return i + 1;
  return 0;
}

// The six program messages, in order; returns the interleaver mode's index.
int validate(const VarMilstd& v) {
  const int mode = modeIndex(v.modointer);
  // Mode 0 must not reach the tables: for waveform 6 it would index the last row of waveform 5.
  if (mode == 0) raiseProgramError("ERRO! Modo interleaving inválido (varmilstd.modointer).");
  if (!isWholeIn(v.M, 1, 32))
    raiseProgramError("ERRO! O número de repetições do superquadro deve estar entre 1 e 32 (varmilstd.M).");
  if (!isWholeIn(v.N_tlc, 0, 255))
    raiseProgramError("ERRO! O número de blocos TLC deve estar entre 0 e 255 (varmilstd.N_tlc)");
  if (v.N_fixa != 1 && v.N_fixa != 9)
    raiseProgramError("ERRO! O tamanho da subseção fixa do superquadro deve ser 1 ou 9 (varmilstd.N_fixa).");
  // Comes after the separate checks of M and N_fixa, so this message is about the combination
  // alone: a fixed subsection of 1 allows no repetition, while 9 allows M from 1 to 32.
  if (v.N_fixa == 1 && v.M != 1)
    raiseProgramError(
        "ERRO! Quando o tamanho da subseção fixa (varmilstd.N_fixa) for 1, o número e repetições do subquadro "
        "(varmilstd.M) também deverá ser 1.");
  // Later choices test only for 9 and treat the rest as 7, so other lengths have to be stopped
  // here.
  if (v.codLength != 7 && v.codLength != 9)
    raiseProgramError("ERRO! Constraint Length do codificador deve ser 7 ou 9 (varmilstd.codLength).");
  return mode;
}

// milstd of waveform W (5..10) from a validated configuration: W chooses the
// modulation entry, the interleaver rows and the number the WID announces;
// the frame, the code (coding entry 11, rate 3/4) and the rest are shared.
Milstd build(const VarMilstd& v, int mode, int waveform) {
  Milstd m;
  Modulation mod = modulationEntry(modulationEntryOf(waveform));
  const auto block = interleaverBlock(waveform, mode);
  const CodingEntry coding = codingEntry(kCodingEntry);
  // Must follow the same constraint length as the polynomials: 7 takes mask 111001, 9 takes
  // 111010.
  const int maskColumn = v.codLength == 9 ? 1 : 0;
  const auto polys = generatorPolynomials(static_cast<int>(v.codLength));

  m.symbolRate = 19200;
  m.bitsToSym = mod.bitsToSym;
  m.mapper = std::move(mod.mapper);
  m.demapper = std::move(mod.demapper);
  m.constellation = std::move(mod.constellation);
  // The block sizes fit the frame length set below: for waveform 6, mode 1, one data block of 2176
  // symbols at 2 bits each is 4352 coded bits.
  m.dataFramesPerInter = block[0];
  m.interLength = block[1];
  m.inputBitsPerInter = block[2];
  m.interIncrement = interleaverIncrement(waveform, mode);
  m.codeRate = 0.75;
  m.codLength = v.codLength;
  m.genPolinomials = DynArray<double>::matrix(1, 2);
  m.genPolinomials[0] = polys[0];
  m.genPolinomials[1] = polys[1];
  m.puncturingMask = DynArray<double>::column(coding.mask.rows());
  for (int32_t i = 0; i < coding.mask.rows(); ++i) m.puncturingMask[i] = coding.mask(i, maskColumn);
  m.repFactor = coding.repFactor;
  m.dataLength = 2176;
  m.probeLength = 272;
  // Phase constellations use 3 even at 1 or 2 bits, because their scrambler value counts turns of
  // 45 degrees, eight in a circle. QAM combines the value with the point number by exclusive or,
  // so it takes the symbol's own bit count, such as 6 for 64-QAM.
  const int shifts = m.bitsToSym > 3 ? static_cast<int>(m.bitsToSym) : 3;
  // The length repeats dataLength: the scrambler needs one value per symbol of a data block, so
  // the two change together.
  m.scrambler = scramblerSequence(2176, shifts);
  PreambleParts pre = buildPreamble(static_cast<int>(v.M), static_cast<int>(v.N_tlc), static_cast<int>(v.N_fixa),
                                    static_cast<int>(v.codLength), mode, waveform);
  m.preambleFrame = std::move(pre.preambleFrame);
  // Read from m, since pre.preambleFrame has just been moved from.
  m.preambleLength = m.preambleFrame.numel();
  m.probeFrame = std::move(pre.probeFrame);
  m.probeShiftFrame = std::move(pre.probeShiftFrame);
  // Uses the length and increment stored above, so it has to come after them.
  m.interTable = interleaverTable(m.interLength, m.interIncrement);
  return m;
}

}  // namespace

// Valid for waveforms 5 to 10 only, unchecked here. The entries are not consecutive: 5 maps to 1,
// 6 to 3, and 10 to 7.
int modulationEntryOf(int waveform) {
  static constexpr int kEntry[kLastWaveform - kFirstWaveform + 1] = {1, 3, 4, 5, 6, 7};
  return kEntry[waveform - kFirstWaveform];
}

Milstd hfwModeSetup(const VarMilstd& v) {
  HFW_CALL("hfwModeSetup");
  const int mode = validate(v);
  return build(v, mode, kWaveform);
}

// The configuration is checked before the waveform, so a call with both wrong reports the
// configuration. The waveform is converted to int only after the range check, which also turns
// away fractions such as 6.5.
Milstd hfwWaveformSetup(const VarMilstd& v, double waveform) {
  HFW_CALL("hfwWaveformSetup");
  const int mode = validate(v);
  if (!isWholeIn(waveform, kFirstWaveform, kLastWaveform))
    raiseCheckError(kWaveformBadInput, "hfwWaveformSetup: argument 'waveform': expected a whole number from " +
                                           std::to_string(kFirstWaveform) + " to " + std::to_string(kLastWaveform) +
                                           " (5 BPSK, 6 QPSK, 7 8-PSK, 8 16-QAM, 9 32-QAM, 10 64-QAM); got " +
                                           numberText(waveform) + ".");
  return build(v, mode, static_cast<int>(waveform));
}

}  // namespace hfw
