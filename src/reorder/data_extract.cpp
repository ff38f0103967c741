#include "reorder/data_extract.h"

#include <cstring>

#include "params/frame_layout.h"
#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "runtime/numeric.h"

namespace hfw {

DataExtractOut hfwDataExtract(const DynArray<cdouble>& DemultiplexIn, const FrameLengths& milstd) {
  HFW_CALL("hfwDataExtract");
  const int64_t n = DemultiplexIn.numel();
  const double head = milstd.preambleLength + milstd.probeLength;
  const double blockLength = milstd.dataLength + milstd.probeLength;

  // The stream after the head: elements head+1 .. n (one-based).
  int64_t skip = 0;
  int64_t m = 0;
  if (head + 1.0 <= static_cast<double>(n)) {
    skip = checkIndex(head + 1.0, n, HFW_SITE("dados_symbol_extr_in")) - 1;
    m = n - skip;
  }

  // Whole blocks only.
  const double c = static_cast<double>(m) - modRule(static_cast<double>(m), blockLength);
  int64_t kept = 0;
  if (c >= 1.0) kept = checkIndex(c, m, HFW_SITE("dados_symbol_extr"));

  Dims blocks;
  {
    HFW_CALL("reshape");
    blocks = reshapeDims(kept, blockLength, static_cast<double>(kept) / blockLength);
  }

  // The data rows of every block.
  int32_t d = 0;
  if (milstd.dataLength >= 1.0) d = checkIndex(milstd.dataLength, blocks.rows, HFW_SITE("dados_symbol_extr"));

  DataExtractOut result;
  result.out = DynArray<cdouble>::columnForOverwrite(sizeMul(d, blocks.cols, HFW_SITE("dados_symbol_extr")));
  // Data positions depend only on the head and the block length, which the
  // checks above have settled as whole numbers (skip, rows); the three lengths
  // of milstd need not be whole one by one, so the layout is built from the sums.
  const FrameLayout layout{skip, 0, blocks.rows};
  cdouble* dst = result.out.data();
  for (int32_t k = 1; k <= blocks.cols; ++k) {
    std::memcpy(static_cast<void*>(dst), DemultiplexIn.data() + layout.dataStart(k),
                static_cast<std::size_t>(d) * sizeof(cdouble));
    dst += d;
  }
  return result;
}

}  // namespace hfw
