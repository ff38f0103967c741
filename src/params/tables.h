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

// Preamble (TLC, then M superframes of fixed, count and WID subsections) and probes.
PreambleParts buildPreamble(int M, int N_tlc, int N_fixa, int codLength, int indexModointer);

}  // namespace hfw
