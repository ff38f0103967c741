#include "fec/convcoder.h"

#include <bit>
#include <cmath>

#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "runtime/numeric.h"
#include "runtime/run_error.h"

namespace hfw {

namespace {

// Digit value of a character code: '0'..'9' give 0..9, every other code -1.
// Digits 8 and 9 are not rejected; they count with their face value.
int digitOfCode(double code) {
  return (code >= 48.0 && code <= 57.0) ? static_cast<int>(code) - 48 : -1;
}

// The octal value of a polynomial written as decimal digits.
double octalValue(double x) {
  const CheckSite site = HFW_SITE("milstd.genPolinomials");
  if (x < 0.0) raiseCatalogueError("Coder:toolbox:log10_domainError");
  // Number of decimal digits: 1 -> 1, 99 -> 2, 100 -> 3. x = 0 gives -Inf and
  // fails as a size.
  double D = std::ceil(std::log10(x));
  if (std::ceil(std::log10(x + 1.0)) != D) D = D + 1.0;
  checkSizeArg(D);
  const int32_t nd = D > 0.0 ? static_cast<int32_t>(D) : 0;

  // The decimal writing of x, last character first; positions never written
  // hold code 0, which is no digit.
  std::vector<double> codes(static_cast<std::size_t>(nd), 0.0);
  double h = x;
  double p = D;
  while (h > 0.0) {
    const double code = checkInteger(h - std::floor(h / 10.0) * 10.0 + 48.0, site);
    const int32_t at = checkIndex(p, nd, site);
    codes[static_cast<std::size_t>(at - 1)] = code;
    h = std::floor(h / 10.0);
    p = p - 1.0;
  }

  // Reversed digit row times 1, 8, 64, ..., summed from the last character.
  double value = 0.0;
  for (int32_t k = 0; k < nd; ++k)
    value += digitOfCode(codes[static_cast<std::size_t>(nd - 1 - k)]) * std::pow(8.0, static_cast<double>(k));
  return value;
}

}  // namespace

DynArray<double> generatorFromOctal(const DynArray<double>& genPolinomials) {
  HFW_CALL("generatorFromOctal");
  const int32_t p0 = genPolinomials.numel();
  std::vector<uint64_t> values(static_cast<std::size_t>(p0));
  std::vector<double> octal(static_cast<std::size_t>(p0));
  for (int32_t i = 0; i < p0; ++i) octal[static_cast<std::size_t>(i)] = octalValue(genPolinomials[i]);

  // Base 2 writing of the row of values: non-negative, finite, whole, below 2^52.
  uint64_t largest = 0;
  for (int32_t i = 0; i < p0; ++i) {
    const double v = octal[static_cast<std::size_t>(i)];
    if (!(v >= 0.0 && v < 4503599627370496.0) || std::floor(v) != v)
      raiseCatalogueError("MATLAB:dec2bin:MustBeNonNegativeFinite");
    values[static_cast<std::size_t>(i)] = static_cast<uint64_t>(v);
    if (values[static_cast<std::size_t>(i)] > largest) largest = values[static_cast<std::size_t>(i)];
  }
  const int32_t K = largest == 0 ? 1 : static_cast<int32_t>(std::bit_width(largest));

  DynArray<double> G0 = DynArray<double>::matrix(p0, K);
  for (int32_t i = 0; i < p0; ++i)
    for (int32_t j = 0; j < K; ++j) G0(i, j) = static_cast<double>((values[static_cast<std::size_t>(i)] >> (K - 1 - j)) & 1u);
  return G0;
}

DynArray<double> stackGenerator(const DynArray<double>& G0, double repFactor) {
  HFW_CALL("repmat");
  checkSizeArg(repFactor);
  checkNonNegative(repFactor, HFW_SITE("milstd.repFactor"));
  const int32_t p0 = G0.rows();
  const int32_t K = G0.cols();
  const int32_t P = sizeMul(p0, static_cast<int64_t>(repFactor), HFW_SITE("genPolinomials"));
  DynArray<double> G = DynArray<double>::matrix(P, K);
  for (int32_t j = 0; j < K; ++j)
    for (int32_t r = 0; r < P; ++r) G(r, j) = G0(r % p0, j);
  return G;
}

PuncturedEncoder::PuncturedEncoder(const DynArray<double>& genPolinomials, const DynArray<double>& puncturingMask) {
  P_ = genPolinomials.rows();
  K_ = genPolinomials.cols();
  L_ = puncturingMask.numel();
  for (double v : puncturingMask) R_ += v == 1.0 ? 1 : 0;

  for (double g : genPolinomials)
    if (g != 0.0 && g != 1.0) raiseProgramError("ERRO! Um ou mais polinomios geradores invalidos (genPolinomials).");
  for (double v : puncturingMask)
    if (v != 0.0 && v != 1.0) raiseProgramError("ERRO! Mascara de truncamento invalida (puncturingMask).");
  if (modRule(L_, P_) != 0.0)
    raiseProgramError(
        "ERRO! O comprimento da mascara de truncamento deve ser um multiplo do numero de polinomios geradores.");
  if (static_cast<double>(L_) / P_ >= R_) raiseProgramError("ERRO! Taxa de codificacao resultante igual ou superior a 1.");

  taps_.resize(static_cast<std::size_t>(P_) * static_cast<std::size_t>(K_));
  for (int32_t i = 0; i < P_; ++i)
    for (int32_t j = 0; j < K_; ++j) taps_[static_cast<std::size_t>(i) * K_ + j] = genPolinomials(i, j) == 1.0;
  if (K_ <= 64) {
    tapMask_.assign(static_cast<std::size_t>(P_), 0);
    for (int32_t i = 0; i < P_; ++i)
      for (int32_t j = 0; j < K_; ++j)
        if (taps_[static_cast<std::size_t>(i) * K_ + j]) tapMask_[static_cast<std::size_t>(i)] |= uint64_t{1} << j;
  }
  keep_.resize(static_cast<std::size_t>(L_));
  for (int32_t l = 0; l < L_; ++l) {
    keep_[static_cast<std::size_t>(l)] = puncturingMask[l] == 1.0;
    punctured_ = punctured_ || puncturingMask[l] == 0.0;
  }
}

int32_t PuncturedEncoder::outputLength(int32_t n) const {
  // The tail-biting extension repeats the first K - 1 bits of the block.
  if (K_ >= 2 && K_ - 1 > n) checkIndex(static_cast<int64_t>(K_ - 1), n, HFW_SITE("inputBits"));
  // The filter outputs are kept from column K on; without taps there is no column K.
  if (K_ == 0 && n > 0) checkIndex(int64_t{0}, n - 1, HFW_SITE("outputStreamMatrix"));
  const int64_t streamLength = sizeMul(P_, n, HFW_SITE("outputStreamMatrix"));

  int64_t available = streamLength;
  if (punctured_) {
    // Zeros appended up to a whole number of mask periods, then one row per mask element.
    const double f = modRule(L_ - modRule(static_cast<double>(streamLength), L_), L_);
    const Dims d = reshapeRows(streamLength + static_cast<int64_t>(f), L_);
    available = static_cast<int64_t>(R_) * d.cols;
  }
  // N divided by the code rate (L / P) / R, in doubles and in exactly this
  // order: its rounding decides the count.
  const double S = std::ceil(n / ((static_cast<double>(L_) / P_) / R_));
  if (S < 1.0) return 0;
  checkIndex(S, available, HFW_SITE("outputStreamMatrix"));
  return static_cast<int32_t>(S);
}

namespace {

// Writes the serial stream through the periodic mask until `count` bits are out.
class MaskedWriter {
 public:
  MaskedWriter(const std::vector<uint8_t>& keep, double* out, int32_t count)
      : keep_(keep.data()), period_(static_cast<int32_t>(keep.size())), out_(out), remaining_(count) {}
  bool done() const { return remaining_ == 0; }
  void put(double v) {
    if (keep_[pos_]) {
      *out_++ = v;
      --remaining_;
    }
    if (++pos_ == period_) pos_ = 0;
  }
  // The zeros appended after the stream reach the output when it is still short.
  void appendZeros() {
    while (remaining_ > 0) put(0.0);
  }

 private:
  const uint8_t* keep_;
  int32_t period_;
  int32_t pos_ = 0;
  double* out_;
  int32_t remaining_;
};

// Bit t of the circularly extended block, read in order.
class CircularReader {
 public:
  CircularReader(const double* in, int32_t n, int32_t start) : in_(in), n_(n), idx_(start) {}
  double next() {
    const double v = in_[idx_];
    if (++idx_ == n_) idx_ = 0;
    return v;
  }

 private:
  const double* in_;
  int32_t n_;
  int32_t idx_;
};

}  // namespace

void PuncturedEncoder::encode(const double* in, int32_t n, int32_t start, double* out, int32_t count) const {
  if (count == 0) return;
  bool bits = true;
  for (int32_t t = 0; t < n && bits; ++t) bits = in[t] == 0.0 || in[t] == 1.0;
  if (bits && K_ <= 64)
    encodeBits(in, n, start, out, count);
  else
    encodeValues(in, n, start, out, count);
}

// 0/1 input: the modulo-2 filter sum is the parity of the taps that meet a 1,
// taken from a shift register that holds the last K bits (newest in bit 0, so
// tap j meets bit j).
void PuncturedEncoder::encodeBits(const double* in, int32_t n, int32_t start, double* out, int32_t count) const {
  MaskedWriter w(keep_, out, count);
  if (n > 0) {
    CircularReader e(in, n, start);
    const uint64_t window = K_ >= 64 ? ~uint64_t{0} : (uint64_t{1} << K_) - 1;
    uint64_t reg = 0;
    for (int32_t t = 0; t + 1 < K_; ++t) reg = (reg << 1) | static_cast<uint64_t>(e.next() != 0.0);
    for (int32_t m = 0; m < n && !w.done(); ++m) {
      reg = ((reg << 1) | static_cast<uint64_t>(e.next() != 0.0)) & window;
      for (int32_t i = 0; i < P_; ++i) w.put(static_cast<double>(std::popcount(reg & tapMask_[static_cast<std::size_t>(i)]) & 1));
    }
  }
  w.appendZeros();
}

// Any other input: the filter sum in doubles, taps in order, then the remainder
// y - floor(y / 2) * 2.
void PuncturedEncoder::encodeValues(const double* in, int32_t n, int32_t start, double* out, int32_t count) const {
  MaskedWriter w(keep_, out, count);
  if (n > 0) {
    // e(t) for the K taps of output m: in[(start + m + K - 1 - j) mod n], j = 0..K-1.
    for (int32_t m = 0; m < n && !w.done(); ++m) {
      for (int32_t i = 0; i < P_; ++i) {
        double y = 0.0;
        for (int32_t j = 0; j < K_; ++j) {
          const int64_t t = (static_cast<int64_t>(start) + m + K_ - 1 - j) % n;
          y += static_cast<double>(taps_[static_cast<std::size_t>(i) * K_ + j]) * in[t];
        }
        w.put(y - std::floor(y / 2.0) * 2.0);
      }
    }
  }
  w.appendZeros();
}

DynArray<double> convcoder_puncturing(const DynArray<double>& inputBits, const DynArray<double>& genPolinomials,
                                      const DynArray<double>& puncturingMask) {
  HFW_CALL("convcoder_puncturing");
  const PuncturedEncoder enc(genPolinomials, puncturingMask);
  const int32_t n = inputBits.numel();
  const int32_t S = enc.outputLength(n);
  DynArray<double> outputBits = DynArray<double>::column(S);
  enc.encode(inputBits.data(), n, 0, outputBits.data(), S);
  return outputBits;
}

}  // namespace hfw
