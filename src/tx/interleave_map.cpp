#include "tx/interleave_map.h"

#include <cmath>
#include <vector>

#include "params/bits.h"
#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "runtime/numeric.h"
#include "runtime/run_error.h"

namespace hfw {

namespace {

// True when v is a whole number in 1..extent; the full check (and its error)
// runs only for a value that is not.
inline bool validIndex(double v, int64_t extent) { return v >= 1.0 && v <= static_cast<double>(extent) && v == floorOf(v); }

}  // namespace

DynArray<double> interleave(const DynArray<double>& codOut, double interLength, const DynArray<double>& interTable) {
  HFW_CALL("interleave");
  Dims d;
  {
    HFW_CALL("reshape");
    d = reshapeRows(codOut.numel(), interLength);  // dados_inter
  }
  // Every entry is checked before any row moves.
  const int32_t T = interTable.numel();
  for (int32_t j = 0; j < T; ++j)
    if (!validIndex(interTable[j], d.rows)) checkIndex(interTable[j], d.rows, HFW_SITE("dados_inter"));

  DynArray<double> out = DynArray<double>::columnForOverwrite(sizeMul(T, d.cols, HFW_SITE("dados_inter")));
  double* o = out.data();
  for (int32_t k = 0; k < d.cols; ++k) {
    const double* block = codOut.data() + static_cast<int64_t>(k) * d.rows;
    for (int32_t j = 0; j < T; ++j) *o++ = block[static_cast<int32_t>(interTable[j]) - 1];
  }
  return out;
}

DynArray<double> mapSymbols(const DynArray<double>& bits, double bitsToSym, const DynArray<double>& mapper) {
  HFW_CALL("mapSymbols");
  // Symbol numbers, mapped in place: the row from bin2int becomes MapOutScrambIn.
  DynArray<double> s = bin2int(bits, bitsToSym);
  const int32_t n = s.numel();
  const int32_t size = mapper.numel();
  for (int32_t k = 0; k < n; ++k)
    if (!validIndex(s[k] + 1.0, size)) checkIndex(s[k] + 1.0, size, HFW_SITE("milstd.mapper"));
  for (int32_t k = 0; k < n; ++k) s[k] = mapper[static_cast<int32_t>(s[k])];
  s.asColumn();
  return s;
}

DynArray<double> scramble(const DynArray<double>& mapped, const Dims& blocks, double bitsToSym,
                          const DynArray<double>& scrambler) {
  HFW_CALL("scramble");
  // The scrambler is expanded along the blocks, so it must have one value per
  // data symbol of a block.
  const int32_t rows = blocks.rows;
  const int32_t len = scrambler.numel();
  if (len != rows) {
    if (len != 1 && rows != 1) raiseCatalogueError("Coder:MATLAB:bsxfun_arrayDimensionsMustMatch");
    raiseCatalogueError("Coder:toolbox:bsxfun_dynamicExpansion");
  }

  DynArray<double> out = DynArray<double>::columnForOverwrite(mapped.numel());
  const double* in = mapped.data();
  double* o = out.data();
  if (bitsToSym <= 3.0) {
    // Phase constellations: a scrambler value s turns the point by s * 45 degrees.
    for (int32_t k = 0; k < blocks.cols; ++k)
      for (int32_t j = 0; j < rows; ++j) {
        const double v = *in++ + scrambler[j];
        *o++ = v - floorOf(v / 8.0) * 8.0;
      }
  } else {
    // QAM constellations: bitwise exclusive-or of the 16-bit values.
    std::vector<uint16_t> key(static_cast<std::size_t>(rows));
    for (int32_t j = 0; j < rows; ++j) key[static_cast<std::size_t>(j)] = toUint16(scrambler[j]);
    for (int32_t k = 0; k < blocks.cols; ++k)
      for (int32_t j = 0; j < rows; ++j)
        *o++ = static_cast<double>(toUint16(*in++) ^ key[static_cast<std::size_t>(j)]);
  }
  return out;
}

DynArray<cdouble> lookupPoints(const DynArray<double>& scrambled, const DynArray<cdouble>& constellation) {
  HFW_CALL("lookupPoints");
  const int32_t n = scrambled.numel();
  const int32_t size = constellation.numel();
  for (int32_t k = 0; k < n; ++k)
    if (!validIndex(scrambled[k] + 1.0, size)) checkIndex(scrambled[k] + 1.0, size, HFW_SITE("milstd.constellation"));
  DynArray<cdouble> out = DynArray<cdouble>::columnForOverwrite(n);
  for (int32_t k = 0; k < n; ++k) out[k] = constellation[static_cast<int32_t>(scrambled[k])];
  return out;
}

}  // namespace hfw
