// Preamble (TLC section, then M superframes of fixed, count and WID
// subsections) and the two probe sequences.
#include <cmath>

#include "params/bits.h"
#include "params/tables.h"
#include "runtime/call_site.h"

namespace hfw {

namespace {

// Point numbers of the three 256-symbol scrambling sequences.
constexpr const char* kPnFixed =
    "2400621461057341" "2617073222324636" "6375475674026153" "0424645254531545"
    "6510710105352245" "4064140330033734" "2744403476426203" "5322452003503266"
    "1423613033242265" "5367656652542333" "5755370470416235" "5626463407005215"
    "4345705376664560" "2042344076620033" "0524224546663210" "3260624064133536";
constexpr const char* kPnCount =
    "5522025671351565" "3704033213031626" "0641256353742673" "0201750615032252"
    "5234276115215403" "5503140503060031" "6144770570151013" "1507122271250332"
    "2045131353175271" "3156246061003627" "3247641366030075" "4512150310466105"
    "2632742401707051" "4572044352774514" "4633051554320304" "7451557762435224";
constexpr const char* kPnWid =
    "2303733014465545" "6205665355221236" "1143105103303044" "6256172620047235"
    "2716504162154350" "3413216157047660" "4766662350703151" "2053245667735160"
    "1445606724403720" "0140717454555332" "0513153415414422" "4307415714725566"
    "1656302577443446" "0722002100366402" "4345263775730700" "7262261437650654";

// preambleWalshMapper, one row per dibit value.
constexpr double kWalsh[4][4] = {{1, 1, 1, 1}, {1, -1, 1, -1}, {1, 1, -1, -1}, {1, -1, -1, 1}};

// The Walsh symbol of dibit d spread by sequence `pn`, written at `out`.
void walshSymbol(int d, const char* pn, cdouble* out) {
  for (int t = 0; t < 256; ++t) {
    // The Walsh row repeats every four symbols, so symbols with equal t mod 4 share one sign;
    // searchFixedSubsection sums by those residue classes and depends on this period. Row 0 is all
    // ones, which is why hfwAcquire gets the bare sequence by asking for dibit 0.
    const double w = kWalsh[d][t % 4];
    const cdouble p = pskPoint(pn[t] - '0');
    // Multiplying by -1 negates both parts.
    out[t] = cdouble(w * p.real(), w * p.imag());
  }
}

// The bits arrive as doubles from int2bin, and ^ needs integers.
int xor2(double a, double b) { return static_cast<int>(a) ^ static_cast<int>(b); }

}  // namespace

void preambleWalshSymbol(int subsection, int d, cdouble* out) {
  walshSymbol(d, subsection == 0 ? kPnFixed : subsection == 1 ? kPnCount : kPnWid, out);
}

// The returned table is static, so the pointer stays valid. Its length is not passed along: the
// caller must give 9 or 1 and read just that many entries.
const int* preambleFixedDibits(int N_fixa) {
  static constexpr int kFixed9[9] = {0, 0, 2, 1, 2, 1, 0, 2, 3};
  static constexpr int kFixed1[1] = {3};
  return N_fixa == 9 ? kFixed9 : kFixed1;
}

std::array<int, 10> widBits(int waveform, int indexModointer, int codLength) {
  const int w1 = (waveform >> 3) & 1, w2 = (waveform >> 2) & 1, w3 = (waveform >> 1) & 1, w4 = waveform & 1;
  // Modes 1..4 are sent as 0..3, high bit first: mode 3 gives 2, so i1 = 1 and i2 = 0.
  const int i1 = ((indexModointer - 1) >> 1) & 1, i2 = (indexModointer - 1) & 1;
  const int k = codLength == 9 ? 1 : 0;
  // Waveform 6, mode 3, length 7 gives 0110, 10, 0, 0, then c1 = 1^1^0^0 = 0 and c2 = 1^0^0^1^1 =
  // 1.
  return {w1, w2, w3, w4, i1, i2, k, 0, 1 ^ i1 ^ w1 ^ w4, i1 ^ i2 ^ k ^ w2 ^ w3};
}

PreambleParts buildPreamble(int M, int N_tlc, int N_fixa, int codLength, int indexModointer, int waveform) {
  HFW_CALL("preamble");
  // 2304 is nine Walsh symbols of 256: four for the count and five for the WID. With N_fixa = 9 a
  // superframe has 4608 symbols.
  const int32_t superLen = 256 * N_fixa + 2304;
  const int32_t total = 256 * N_tlc + M * superLen;
  PreambleParts p;
  p.preambleFrame = DynArray<cdouble>::column(total);
  // This pointer runs through the whole frame unchecked, so the sections below must write exactly
  // `total` symbols.
  cdouble* out = p.preambleFrame.data();

  // TLC section: the conjugate of pnFixed, N_tlc times (imaginary part negated).
  for (int b = 0; b < N_tlc; ++b)
    for (int t = 0; t < 256; ++t) {
      const cdouble q = pskPoint(kPnFixed[t] - '0');
      *out++ = cdouble(q.real(), -q.imag());
    }

  // Fixed subsection.
  const int* fixedDibits = preambleFixedDibits(N_fixa);
  DynArray<cdouble> fixed = DynArray<cdouble>::column(256 * N_fixa);
  for (int i = 0; i < N_fixa; ++i) walshSymbol(fixedDibits[i], kPnFixed, fixed.data() + 256 * i);

  // WID subsection: waveform number, interleaver mode, constraint length.
  const std::array<int, 10> widb = widBits(waveform, indexModointer, codLength);
  DynArray<double> wb = DynArray<double>::column(10);
  for (int i = 0; i < 10; ++i) wb[i] = widb[static_cast<std::size_t>(i)];
  // Pairs of bits become dibits, first bit high: 0110100001 gives 1, 2, 2, 0, 1.
  const DynArray<double> widDibits = bin2int(wb, 2);
  DynArray<cdouble> wid = DynArray<cdouble>::column(1280);
  for (int i = 0; i < 5; ++i) walshSymbol(static_cast<int>(widDibits[i]), kPnWid, wid.data() + 256 * i);

  // Superframes: fixed, count (M - q down to 0), WID.
  for (int q = 1; q <= M; ++q) {
    // Five bits, most significant first, hold counts 0..31, so M may be at most 32.
    const DynArray<double> b = int2bin(M - q, 5);
    const int e1 = xor2(xor2(b[1], b[2]), b[3]);
    const int e2 = xor2(xor2(b[0], b[1]), b[2]);
    const int e3 = xor2(xor2(b[2], b[3]), b[4]);
    // The order sent is e1 e2 e3 b1..b5, which hfwAcquire unpacks and checks. With M = 3 and q = 1
    // the count is 2, bits 00010, so e1 = 1, e2 = 0, e3 = 1 and the dibits are 2, 2, 0, 2.
    const int dibits[4] = {2 * e1 + e2, 2 * e3 + static_cast<int>(b[0]), static_cast<int>(2 * b[1] + b[2]),
                           static_cast<int>(2 * b[3] + b[4])};
    for (int32_t i = 0; i < fixed.numel(); ++i) *out++ = fixed[i];
    for (int i = 0; i < 4; ++i) {
      walshSymbol(dibits[i], kPnCount, out);
      out += 256;
    }
    for (int32_t i = 0; i < 1280; ++i) *out++ = wid[i];
  }

  // Probes: a 144-symbol Frank sequence, P(12p + q + 1) = exp(-i*2*pi*p*q/12).
  cdouble frank[144];
  for (int pp = 0; pp < 12; ++pp)
    for (int qq = 0; qq < 12; ++qq) {
      // Reducing the product mod 12 drops whole turns and keeps the angle within one: 5 * 7 = 35
      // becomes 11.
      const double ph = -2.0 * 3.141592653589793 * ((pp * qq) % 12) / 12.0;
      frank[12 * pp + qq] = cdouble(std::cos(ph), std::sin(ph));
    }
  p.probeFrame = DynArray<cdouble>::column(272);
  p.probeShiftFrame = DynArray<cdouble>::column(272);
  // 272 is 144 + 128, so each probe is one full period plus its first 128 symbols again. The
  // shifted probe starts half a period later, at element 72, and reaches element 0 at t = 72.
  for (int t = 0; t < 272; ++t) {
    p.probeFrame[t] = frank[t % 144];
    p.probeShiftFrame[t] = frank[(t + 72) % 144];
  }
  return p;
}

}  // namespace hfw
