// From coded bits to constellation points: interleaving, symbol formation and
// mapping, per-block scrambling and the point lookup. The receive side undoes
// these steps in the opposite order.
#pragma once

#include "runtime/dyn_array.h"
#include "runtime/numeric.h"

namespace hfw {

// Reorders the rows of every interLength-bit block through interTable: row j
// of a result block is row interTable(j) of the coded block, so
// out((k-1)*T + j) = codOut((k-1)*interLength + interTable(j)).
DynArray<double> interleave(const DynArray<double>& codOut, double interLength, const DynArray<double>& interTable);

// Groups of bitsToSym bits (most significant first) become symbol numbers s,
// replaced by mapper(s + 1).
DynArray<double> mapSymbols(const DynArray<double>& bits, double bitsToSym, const DynArray<double>& mapper);

// Combines every data block (a column of `blocks`) with the scrambler, which
// restarts at the first symbol of every block: modulo 8 for phase
// constellations (bitsToSym <= 3), 16-bit exclusive-or otherwise.
DynArray<double> scramble(const DynArray<double>& mapped, const Dims& blocks, double bitsToSym,
                          const DynArray<double>& scrambler);

// The constellation point of every scrambled number p: constellation(p + 1).
DynArray<cdouble> lookupPoints(const DynArray<double>& scrambled, const DynArray<cdouble>& constellation);

}  // namespace hfw
