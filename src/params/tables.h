// The waveform's constant tables, every entry (not only those waveform 6 uses).
#pragma once

#include <array>
#include <cstdint>

#include "runtime/dyn_array.h"

namespace hfw {

// One modulation: bits per symbol, mapper, demapper and the constellation.
struct Modulation {
  double bitsToSym;
  DynArray<double> mapper;
  DynArray<double> demapper;
  DynArray<cdouble> constellation;
};

// Modulation entries 1..8 (8-PSK based, then 16-, 32-, 64- and 256-QAM).
Modulation modulationEntry(int entry);

// The 8-PSK point k: cos(2*pi*k/8) + i*sin(2*pi*k/8).
cdouble pskPoint(int k);

// Interleaver block table: {dataFramesPerInter, interLength, inputBitsPerInter}
// for waveform 1..12 and mode 1..4.
std::array<int32_t, 3> interleaverBlock(int waveform, int mode);
// Interleaver increment for waveform 0..12 and mode 1..4.
int32_t interleaverIncrement(int waveform, int mode);

// Coding table entry 1..17: repetition factor and the R-by-2 puncturing mask
// (column 0 for constraint length 7, column 1 for 9).
struct CodingEntry {
  double repFactor;
  DynArray<double> mask;  // R-by-2
};
CodingEntry codingEntry(int entry);

// Generator polynomials as octal digits: {133, 171} for 7, {561, 753} for 9.
std::array<int16_t, 2> generatorPolynomials(int constraintLength);

// interTable(k) = mod((k-1)*I, L) + 1, k = 1..L.
DynArray<double> interleaverTable(double interLength, double interIncrement);

// The data scrambler: `count` symbol numbers, `shifts` register shifts per symbol.
DynArray<double> scramblerSequence(int32_t count, int shifts);

struct PreambleParts {
  DynArray<cdouble> preambleFrame;
  DynArray<cdouble> probeFrame;
  DynArray<cdouble> probeShiftFrame;
};
// The preamble's Walsh symbol of dibit d (0..3) spread by the sequence of a
// subsection (0 fixed, 1 count, 2 WID): 256 symbols written at `out`.
void preambleWalshSymbol(int subsection, int d, cdouble* out);
// The fixed subsection's dibits: N_fixa (9 or 1) values.
const int* preambleFixedDibits(int N_fixa);


// Preamble (TLC, then M superframes of fixed, count and WID subsections) and
// probes. The WID announces `waveform` (5..10; see widBits).
PreambleParts buildPreamble(int M, int N_tlc, int N_fixa, int codLength, int indexModointer, int waveform = 6);

// The WID's ten bits: the waveform number (four bits, most significant first),
// the interleaver mode (i1, i2), the constraint length (k = 1 for 9), a zero,
// and two check bits c1 = 1 xor i1 xor w1 xor w4, c2 = i1 xor i2 xor k xor w2
// xor w3 (w1..w4 the waveform number's bits). For waveform 6 (w = 0110) they
// are c1 = 1 - i1 and c2 = i1 xor i2 xor k; for every waveform a single wrong
// bit among the first nine changes a check bit.
std::array<int, 10> widBits(int waveform, int indexModointer, int codLength);

// The waveforms of the family: number, modulation entry, bits per symbol.
// 5 BPSK, 6 QPSK, 7 8-PSK, 8 16-QAM, 9 32-QAM, 10 64-QAM; all share the
// frame (2176 data symbols, 272-symbol probes) and the rate-3/4 code
// (coding entry 11).
inline constexpr int kFirstWaveform = 5, kLastWaveform = 10;
int modulationEntryOf(int waveform);

}  // namespace hfw
