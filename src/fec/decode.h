// hfwDecode: soft decoding of the transmitter's coded blocks back into data bits.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fec/convcoder.h"
#include "fec/siso.h"
#include "fec/tail_biting.h"
#include "fec/viterbi.h"
#include "params/milstd.h"
#include "runtime/block.h"
#include "runtime/dyn_array.h"
#include "runtime/record.h"

namespace hfw {

struct DecodeOut {
  DynArray<double> bits;    // decoded data bits, block 1 first (compare with BitInCodIn)
  DynArray<double> coded;   // the decoded bits encoded again (compare with CodOutInterIn)
  DynArray<double> flips;   // per block: coded bits whose sign disagrees with `coded` (zeros not counted)
  DynArray<double> metric;  // per block: sum of |llr| over those bits, the decoded path's distance
  DynArray<double> llrOut;  // extrinsic ratio of every coded bit, in the order of llr (a posteriori minus llr)
};

template <>
struct RecordDesc<DecodeOut> {
  using R = DecodeOut;
  static constexpr FieldDesc<R> fields[] = {
      {"bits", &R::bits, ShapeRule::column()},
      {"coded", &R::coded, ShapeRule::column()},
      {"flips", &R::flips, ShapeRule::column()},
      {"metric", &R::metric, ShapeRule::column()},
      {"llrOut", &R::llrOut, ShapeRule::column()},
  };
};

// The code of milstd, checked, and a decoder for its blocks: inputBitsPerInter
// How the soft-output decoder holds its metrics (see BlockDecoder::extrinsic).
enum class SoftMetrics { kShort, kFloat };

// data bits per block, interLength coded bits, rotated, encoded tail-biting,
// repeated and punctured exactly as the transmitter does.
class BlockDecoder {
 public:
  // Raises a RunError naming the field of milstd that does not describe a code
  // this decoder handles.
  explicit BlockDecoder(const CodeDefinition& milstd, fec::Isa isa = fec::bestIsa());
  explicit BlockDecoder(const Milstd& milstd, fec::Isa isa = fec::bestIsa())
      : BlockDecoder(narrowView<CodeDefinition>(milstd), isa) {}

  int32_t dataBits() const { return n_; }
  int32_t codedBits() const { return S_; }
  int32_t constraintLength() const { return K_; }
  fec::Isa isa() const { return viterbi_->isa(); }

  struct Stats {
    int32_t flips;
    double metric;
  };
  // One block: llr holds codedBits() finite values ln P(0)/P(1) in encoder
  // order; writes dataBits() bits (0/1) and, when coded is not null, the
  // codedBits() re-encoded bits.
  Stats decode(const double* llr, double* bits, double* coded);

  // One block's extrinsic ratios: ext[k] is the a posteriori log-likelihood
  // ratio of coded bit k (max-log, over the whole tail-biting trellis) minus
  // llr[k], so that it carries what the code and the other bits say about
  // bit k (a repeated bit: its other copies included). Bits that no
  // generator output makes (the zeros appended after the stream) get 0.
  // metrics: kShort decodes on 16-bit lanes (fastest; inputs scaled from
  // their root mean square and clipped, which suits ratios of one reliability
  // class such as the phase constellations'), kFloat on float lanes (the whole
  // range of the inputs kept: QAM ratios span orders of magnitude).
  void extrinsic(const double* llr, double* ext, SoftMetrics metrics = SoftMetrics::kShort);

  // Encodes one block of dataBits() bits (0/1) into codedBits() bits exactly as
  // the transmitter does (rotation, tail-biting code, repetition, puncturing).
  void encode(const double* bits, double* coded) const { enc_->encode(bits, n_, rot_.start, coded, S_); }

 private:
  void prepare();
  void combine(const double* llr);

  int32_t n_ = 0;   // data bits per block
  int32_t S_ = 0;   // coded bits per block
  int32_t K_ = 0;
  int32_t P_ = 0;   // generator rows, repetitions included
  int32_t P0_ = 0;  // distinct generators
  int32_t L_ = 0;   // mask period
  BlockRotation rot_{};
  std::optional<PuncturedEncoder> enc_;
  std::optional<fec::TailBitingViterbi> viterbi_;
  // Made on the first extrinsic call: LaneSiso for the codes it takes, else TailBitingSiso.
  std::optional<fec::LaneSiso> lanes_;
  std::optional<fec::TailBitingSiso> siso_;
  std::vector<float> sisoIn_, sisoApp_;
  // Per received value k: where it lands (2 m + generator, or the spare slot
  // 2 n for the zeros appended after the stream).
  std::vector<int32_t> target_;
  // Received positions that are the first to reach their slot, those that
  // add to a slot already written (repetitions), and the slots none reaches
  // (punctured: erasures).
  std::vector<int32_t> firsts_, repeats_, erased_;
  uint32_t taps_[2] = {0, 0};     // the distinct generators as register masks
  std::vector<uint8_t> outputs_;  // per register content: output of g0 + 2 x output of g1
  std::vector<uint8_t> reslot_;   // re-encoded bit per slot (2 m + generator), and 0
  std::vector<double> combined_;  // two per trellis step, and the spare slot
  std::vector<int16_t> soft_;
  std::vector<uint8_t> steps_;
  std::vector<double> reencoded_;
};

// Decodes every block of llr (a whole number of blocks of interLength values).
DecodeOut hfwDecode(const DynArray<double>& llr, const CodeDefinition& milstd);

inline DecodeOut hfwDecode(const DynArray<double>& llr, const Milstd& milstd) {
  return hfwDecode(llr, narrowView<CodeDefinition>(milstd));
}

// What decodeBlocks computes: the decisions (bits, coded, flips, metric), the
// extrinsic ratios (llrOut; they cost more than the decoding itself), or both.
// The parts not asked for are left empty.
enum class DecodeParts { kDecisions, kExtrinsic, kBoth };

DecodeOut decodeBlocks(const DynArray<double>& llr, const CodeDefinition& milstd, DecodeParts parts,
                       SoftMetrics metrics = SoftMetrics::kShort);

inline DecodeOut decodeBlocks(const DynArray<double>& llr, const Milstd& milstd, DecodeParts parts,
                              SoftMetrics metrics = SoftMetrics::kShort) {
  return decodeBlocks(llr, narrowView<CodeDefinition>(milstd), parts, metrics);
}

// The block as the host calls it (its signature row): the host passes the
// whole milstd; only the code's fields are copied in.
using DecodeEntry = DecodeOut (*)(const DynArray<double>&, const CodeDefinition&);
HFW_BLOCK_TYPED(hfwDecode, DecodeEntry, "llr", "milstd")

}  // namespace hfw
