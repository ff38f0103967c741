#include "tx/block_coding.h"

#include <optional>

#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "runtime/numeric.h"
#include "runtime/run_error.h"
#include "fec/convcoder.h"
#include "fec/tail_biting.h"

namespace hfw {

DynArray<double> encodeBlocks(const DynArray<double>& bits, const Milstd& m) {
  HFW_CALL("encodeBlocks");
  const DynArray<double> G0 = generatorFromOctal(m.genPolinomials);

  Dims blocks;
  {
    HFW_CALL("reshape");
    // dados_cod; its length is nframe*milstd.inputBitsPerInter
    blocks = reshapeRows(bits.numel(), m.inputBitsPerInter,
                         shapingText("the data bits (argument 'nframe' times milstd.inputBitsPerInter)",
                                     bits.numel(), "bits", "milstd.inputBitsPerInter", m.inputBitsPerInter));
  }
  const BlockRotation rot = blockRotation(blocks.rows, m.codLength);

  checkInteger(m.interLength, HFW_SITE("milstd.interLength"));
  checkNonNegative(m.interLength, HFW_SITE("milstd.interLength"));
  if (m.interLength > 2147483647.0) raiseCatalogueError("Coder:MATLAB:pmaxsize");
  const int64_t interLength = static_cast<int64_t>(m.interLength);
  // dados_cod_out, read column by column: the encoder writes every block in place.
  DynArray<double> coded = DynArray<double>::columnForOverwrite(sizeMul(interLength, blocks.cols, HFW_SITE("dados_cod_out")));

  // Every block meets the same generator, mask and length, so the checks of the
  // first block hold for all of them.
  std::optional<PuncturedEncoder> enc;
  int32_t S = 0;
  for (int32_t k = 0; k < blocks.cols; ++k) {
    if (k == 0) {
      HFW_CALL("convcoder_puncturing");
      const DynArray<double> G = stackGenerator(G0, m.repFactor);
      enc.emplace(G, m.puncturingMask);
      S = enc->outputLength(rot.length);
      checkSubAssign(interLength, 1, S, 1, HFW_SITE("dados_cod_out"));
    }
    enc->encode(bits.data() + static_cast<int64_t>(k) * blocks.rows, rot.length, rot.start,
                coded.data() + static_cast<int64_t>(k) * interLength, S);
  }
  return coded;
}

}  // namespace hfw
