// hfwSender: the transmitter entry, stage by stage.
#include "tx/sender.h"

#include "runtime/call_site.h"
#include "runtime/numeric.h"
#include "tx/bit_source.h"
#include "tx/block_coding.h"
#include "tx/interleave_map.h"
#include "tx/multiplexer.h"
#include "runtime/stage_clock.h"

namespace hfw {

// Each stage reads the field filled by the stage before it, so the order is fixed by the data. The
// host is used only for drawing the bits.
SenderOut hfwSender(const Milstd& m, double nframe, double seed, Host& host) {
  HFW_CALL("hfwSender");
  stageclock::Scope clock("transmitter");
  SenderOut out;
  out.BitInCodIn = randomBits(nframe * m.inputBitsPerInter, seed, host);

  // Any code rate other than exactly 1 (NaN included) means the coded path.
  if (m.codeRate != 1.0) {
    out.CodOutInterIn = encodeBlocks(out.BitInCodIn, m);
    out.InterOutMapIn = interleave(out.CodOutInterIn, m.interLength, m.interTable);
  } else {
    // Without coding there is no interleaving either; both fields repeat the data bits, so the
    // mapper reads InterOutMapIn on either path.
    out.CodOutInterIn = out.BitInCodIn;
    out.InterOutMapIn = out.BitInCodIn;
  }

  out.MapOutScrambIn = mapSymbols(out.InterOutMapIn, m.bitsToSym, m.mapper);
  Dims blocks;  // dados_map: one column per data block
  {
    HFW_CALL("reshape");
    // Only the dimensions are computed here; scrambling and multiplexing share them and so split
    // the symbols into the same blocks.
    blocks = reshapeRows(out.MapOutScrambIn.numel(), m.dataLength);
  }
  out.ScrambOutMultiplexIn = scramble(out.MapOutScrambIn, blocks, m.bitsToSym, m.scrambler);
  out.ComplexPSKSymbols = lookupPoints(out.ScrambOutMultiplexIn, m.constellation);

  out.MultiplexOut = multiplex(out.ComplexPSKSymbols, blocks, m.preambleFrame, m.probeFrame, m.probeShiftFrame);
  // Must follow multiplex, since the block count is derived from the length of MultiplexOut.
  out.ProbeInfo = probeInfo(out.MultiplexOut.numel(), m.preambleLength, m.dataLength, m.probeLength);

  out.ModConstellation = m.constellation;
  out.ModConstellation.asColumn();
  return out;
}

}  // namespace hfw
