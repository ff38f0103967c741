#include "fec/decode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "runtime/numeric.h"
#include "runtime/run_error.h"
#include "runtime/stage_clock.h"

namespace hfw {

namespace {

constexpr const char* kBadCode = "hfw:decode:badCode";
constexpr const char* kBadLlr = "hfw:decode:badLlr";

std::string num(double v) { return numberText(v); }

[[noreturn]] void badField(const char* field, const std::string& expected, const std::string& got) {
  raiseCheckError(kBadCode, std::string("hfwDecode: argument 'milstd', field '") + field + "': expected " + expected +
                                "; got " + got + ".");
}

bool whole(double v, double lo, double hi) { return v >= lo && v <= hi && std::floor(v) == v; }

// A generator written in octal digits (133 for binary 1011011), checked here
// so that a bad one is named before the transmitter's own conversion sees it.
bool octalDigitsOnly(double x) {
  if (!whole(x, 1.0, 777777777.0)) return false;
  for (auto h = static_cast<int64_t>(x); h > 0; h /= 10)
    if (h % 10 > 7) return false;
  return true;
}

std::string rowText(const DynArray<double>& a) {
  std::string s = "[";
  for (int32_t i = 0; i < a.numel(); ++i) {
    if (i > 0) s += ' ';
    s += num(a[i]);
  }
  return s + "]";
}

}  // namespace

BlockDecoder::BlockDecoder(const CodeDefinition& m, fec::Isa isa) {
  if (m.codeRate == 1.0) badField("codeRate", "a coded configuration (a code rate other than 1)", "1");

  // Generators: one or two, octal digits, register of 2 to 9 bits.
  const int32_t p0 = m.genPolinomials.numel();
  if (p0 < 1 || p0 > 2) badField("genPolinomials", "1 or 2 generators", std::to_string(p0) + " values");
  for (int32_t i = 0; i < p0; ++i)
    if (!octalDigitsOnly(m.genPolinomials[i]))
      badField("genPolinomials", "generators written as octal digits, such as [133 171]", rowText(m.genPolinomials));
  const DynArray<double> G0 = generatorFromOctal(m.genPolinomials);
  if (G0.cols() < 2 || G0.cols() > fec::kMaxConstraint)
    badField("genPolinomials", "generators of constraint length 2 to 9",
             rowText(m.genPolinomials) + " (constraint length " + std::to_string(G0.cols()) + ")");
  if (!whole(m.repFactor, 1.0, 64.0)) badField("repFactor", "a whole number from 1 to 64", num(m.repFactor));

  // Mask: 0/1 values, a whole number of generator rows per period, rate below 1.
  const int32_t P = p0 * static_cast<int32_t>(m.repFactor);
  const int32_t L = m.puncturingMask.numel();
  int32_t R = 0;
  for (int32_t l = 0; l < L; ++l) {
    if (m.puncturingMask[l] != 0.0 && m.puncturingMask[l] != 1.0)
      badField("puncturingMask", "values 0 or 1", num(m.puncturingMask[l]) + " at element " + std::to_string(l + 1));
    R += m.puncturingMask[l] == 1.0;
  }
  if (L == 0 || L % P != 0)
    badField("puncturingMask", "a length that is a multiple of the " + std::to_string(P) +
                                   " generator rows (genPolinomials repeated repFactor times)",
             std::to_string(L) + " values");
  if (static_cast<double>(L) / P >= R)
    badField("puncturingMask", "a code rate below 1 (more than " + std::to_string(L / P) + " kept values per period)",
             std::to_string(R) + " kept values");

  if (!whole(m.inputBitsPerInter, 1.0, 2147483647.0))
    badField("inputBitsPerInter", "a whole number of data bits per block, at least 1", num(m.inputBitsPerInter));
  n_ = static_cast<int32_t>(m.inputBitsPerInter);
  // The coded stream of a block (P values per data bit) is one array.
  if (static_cast<int64_t>(n_) * P > 2147483647)
    badField("inputBitsPerInter",
             "at most " + std::to_string(2147483647 / P) + " data bits, so that a block's " + std::to_string(P) +
                 " coded values per bit fit in one array",
             num(m.inputBitsPerInter));
  K_ = G0.cols();
  if (n_ < K_ - 1)
    badField("inputBitsPerInter", "at least " + std::to_string(K_ - 1) + " bits, the register's memory", num(n_));
  if (!whole(m.codLength, 1.0, static_cast<double>(n_) + 1.0))
    badField("codLength", "a whole number from 1 to inputBitsPerInter + 1 (the block rotation)", num(m.codLength));
  rot_ = blockRotation(n_, m.codLength);

  enc_.emplace(stackGenerator(G0, m.repFactor), m.puncturingMask);
  const int32_t made = enc_->outputLength(n_);
  if (!(m.interLength == made))
    badField("interLength",
             std::to_string(made) + ", the coded bits of a block of inputBitsPerInter = " + std::to_string(n_) +
                 " data bits",
             num(m.interLength));
  S_ = made;
  P_ = enc_->generatorRows();
  P0_ = p0;
  L_ = L;
  for (int32_t g = 0; g < p0; ++g) taps_[g] = static_cast<uint32_t>(enc_->tapMask(g));
  // Both outputs of every register content (no population-count instruction
  // is assumed of the processor).
  outputs_.resize(std::size_t{1} << K_);
  for (uint32_t r = 0; r < outputs_.size(); ++r)
    outputs_[r] = static_cast<uint8_t>((std::popcount(r & taps_[0]) & 1) | ((std::popcount(r & taps_[1]) & 1) << 1));
  viterbi_.emplace(K_, taps_[0], taps_[1], isa);
}

// The maps and buffers, sized by the block; made on the first block decoded,
// so that a code with huge blocks costs nothing until such a block arrives.
void BlockDecoder::prepare() {
  if (!target_.empty()) return;
  const int32_t L = L_;
  // The received values in order: serial position p = m P + i carries row i
  // (generator i mod P0) of step m; the mask keeps or drops it; past the end
  // of the stream come the appended zeros.
  const std::vector<uint8_t>& keep = enc_->keepMask();
  target_.resize(static_cast<std::size_t>(S_));
  // p's remainders by L and P and its quotient by P, kept as counters.
  int64_t p = 0;
  int32_t pl = 0, m = 0, i = 0;
  const int64_t streamEnd = static_cast<int64_t>(P_) * n_;
  for (int32_t k = 0; k < S_; ++p) {
    const bool kept = keep[static_cast<std::size_t>(pl)];
    if (kept) {
      target_[static_cast<std::size_t>(k)] = p < streamEnd ? 2 * m + i % P0_ : 2 * n_;
      ++k;
    }
    if (++pl == L) pl = 0;
    if (++i == P_) {
      i = 0;
      ++m;
    }
  }
  combined_.resize(static_cast<std::size_t>(2) * n_ + 1);
  {
    std::vector<uint8_t> written(combined_.size(), 0);
    for (int32_t k = 0; k < S_; ++k) {
      const auto t = static_cast<std::size_t>(target_[static_cast<std::size_t>(k)]);
      (written[t] ? repeats_ : firsts_).push_back(k);
      written[t] = 1;
    }
    for (std::size_t t = 0; t < written.size(); ++t)
      if (!written[t]) erased_.push_back(static_cast<int32_t>(t));
  }
  reslot_.assign(static_cast<std::size_t>(2) * n_ + 1, 0);
  soft_.resize(static_cast<std::size_t>(2) * n_);
  steps_.resize(static_cast<std::size_t>(n_));
  reencoded_.resize(static_cast<std::size_t>(S_));
}

// Undo puncturing and repetition: dropped positions stay erasures (0),
// copies of a generator's output add up.
// Copies add in received order, as a sum over k would.
void BlockDecoder::combine(const double* llr) {
  prepare();
  double* c = combined_.data();
  const int32_t* target = target_.data();
  for (int32_t t : erased_) c[t] = 0.0;
  for (int32_t k : firsts_) c[target[k]] = llr[k];
  for (int32_t k : repeats_) c[target[k]] += llr[k];
}

void BlockDecoder::extrinsic(const double* llr, double* ext, SoftMetrics metrics) {
  stageclock::Scope clock("decoder: extrinsic ratios");
  combine(llr);
  if (!lanes_ && !siso_) {
    if (fec::LaneSiso::suits(K_, taps_[0], taps_[1])) lanes_.emplace(K_, taps_[0], taps_[1]);
    else siso_.emplace(K_, taps_[0], taps_[1]);
  }
  const std::size_t values = static_cast<std::size_t>(2) * n_;
  sisoIn_.resize(values);
  sisoApp_.resize(values);
  for (std::size_t q = 0; q < values; ++q) sisoIn_[q] = static_cast<float>(combined_[q]);
  if (lanes_ && metrics == SoftMetrics::kShort) lanes_->decodeShort(sisoIn_.data(), n_, sisoApp_.data());
  else if (lanes_) lanes_->decode(sisoIn_.data(), n_, sisoApp_.data());
  else siso_->decode(sisoIn_.data(), n_, sisoApp_.data());
  for (int32_t k = 0; k < S_; ++k) {
    const auto t = static_cast<std::size_t>(target_[static_cast<std::size_t>(k)]);
    ext[k] = t < values ? static_cast<double>(sisoApp_[t]) - llr[k] : 0.0;
  }
}

BlockDecoder::Stats BlockDecoder::decode(const double* llr, double* bits, double* coded) {
  stageclock::Scope clock("decoder: Viterbi");
  combine(llr);

  // Quantise: the block's largest magnitude maps to kMaxSoft.
  const std::size_t values = static_cast<std::size_t>(2) * n_;
  // Four running maxima (the maximum does not depend on the order), so that
  // the loop is not one long dependency chain.
  double top[4] = {0.0, 0.0, 0.0, 0.0};
  std::size_t q4 = 0;
  for (; q4 + 4 <= values; q4 += 4)
    for (int r = 0; r < 4; ++r) top[r] = std::max(top[r], std::fabs(combined_[q4 + r]));
  for (; q4 < values; ++q4) top[0] = std::max(top[0], std::fabs(combined_[q4]));
  const double largest = std::max(std::max(top[0], top[1]), std::max(top[2], top[3]));
  const double scale = largest > 0.0 ? fec::kMaxSoft / largest : 0.0;
  // Round to nearest, ties to even (as nearbyint in the default rounding
  // mode): adding and removing 1.5 * 2^52 leaves the rounded value of any
  // |x| < 2^51, in a form the compiler vectorises.
  constexpr double kRound = 6755399441055744.0;
  for (std::size_t q = 0; q < values; ++q) soft_[q] = static_cast<int16_t>((combined_[q] * scale + kRound) - kRound);

  viterbi_->decode(soft_.data(), n_, steps_.data());

  // Step m carries bit (start + m + K - 1) mod n of the block as sent.
  int32_t b = bitAtStep(0, n_, K_, rot_.start);
  for (int32_t m = 0; m < n_; ++m) {
    bits[b] = steps_[static_cast<std::size_t>(m)];
    if (++b == n_) b = 0;
  }

  // Encode the decoded path again: the register of every step (its newest bit
  // in bit 0, preloaded with the block's last K - 1 steps) gives each slot's
  // bit; a received position takes its slot's (the spare slot stays 0).
  const uint32_t window = (1u << K_) - 1;
  uint32_t reg = 0;
  for (int32_t j = K_ - 1; j >= 1; --j) reg = (reg << 1) | steps_[static_cast<std::size_t>(n_ - j)];
  uint8_t* slot = reslot_.data();
  for (int32_t m = 0; m < n_; ++m) {
    reg = ((reg << 1) | steps_[static_cast<std::size_t>(m)]) & window;
    const uint8_t pair = outputs_[reg];
    slot[2 * m] = pair & 1;
    slot[2 * m + 1] = pair >> 1;
  }
  double* re = coded != nullptr ? coded : reencoded_.data();
  Stats st{0, 0.0};
  // The metric is summed in four interleaved partial sums (k mod 4), added
  // at the end: a fixed order, so the same on every run and processor.
  double part[4] = {0.0, 0.0, 0.0, 0.0};
  for (int32_t k = 0; k < S_; ++k) {
    const unsigned o = slot[target_[static_cast<std::size_t>(k)]];
    re[k] = o;
    // A hard decision that disagrees with the path (an erasure never does),
    // counted without branches: the signs are as good as random in noise.
    const double v = llr[k];
    const unsigned flip = (o & static_cast<unsigned>(v > 0.0)) | ((o ^ 1u) & static_cast<unsigned>(v < 0.0));
    st.flips += static_cast<int32_t>(flip);
    part[k & 3] += static_cast<double>(flip) * std::fabs(v);
  }
  st.metric = (part[0] + part[1]) + (part[2] + part[3]);
  return st;
}

DecodeOut hfwDecode(const DynArray<double>& llr, const CodeDefinition& milstd) {
  return decodeBlocks(llr, milstd, DecodeParts::kBoth);
}

DecodeOut decodeBlocks(const DynArray<double>& llr, const CodeDefinition& milstd, DecodeParts parts,
                       SoftMetrics metrics) {
  HFW_CALL("hfwDecode");
  BlockDecoder dec(milstd);
  const int32_t S = dec.codedBits();
  const int32_t n = dec.dataBits();
  const int32_t count = llr.numel();
  if (count % S != 0)
    raiseCheckError(kBadLlr, "hfwDecode: argument 'llr': expected a whole number of code blocks of milstd.interLength = " +
                                 std::to_string(S) + " values; got " + std::to_string(count) + " values.");
  for (int32_t q = 0; q < count; ++q)
    if (!std::isfinite(llr[q]))
      raiseCheckError(kBadLlr, "hfwDecode: argument 'llr': expected finite values; got " + num(llr[q]) +
                                   " at element " + std::to_string(q + 1) + ".");
  const int32_t blocks = count / S;

  const bool decisions = parts != DecodeParts::kExtrinsic;
  const bool extrinsic = parts != DecodeParts::kDecisions;
  DecodeOut out;
  out.bits = DynArray<double>::column(decisions ? sizeMul(blocks, n, HFW_SITE("bits")) : 0);
  out.coded = DynArray<double>::column(decisions ? count : 0);
  out.flips = DynArray<double>::column(decisions ? blocks : 0);
  out.metric = DynArray<double>::column(decisions ? blocks : 0);
  out.llrOut = DynArray<double>::column(extrinsic ? count : 0);
  for (int32_t b = 0; b < blocks; ++b) {
    if (decisions) {
      const BlockDecoder::Stats st = dec.decode(llr.data() + static_cast<int64_t>(b) * S,
                                                out.bits.data() + static_cast<int64_t>(b) * n,
                                                out.coded.data() + static_cast<int64_t>(b) * S);
      out.flips[b] = st.flips;
      out.metric[b] = st.metric;
    }
    if (extrinsic)
      dec.extrinsic(llr.data() + static_cast<int64_t>(b) * S, out.llrOut.data() + static_cast<int64_t>(b) * S, metrics);
  }
  return out;
}

}  // namespace hfw
