#include "fec/viterbi.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#if defined(__x86_64__) || defined(__i386__)
#define HFW_VITERBI_X86 1
#include <immintrin.h>
#endif

namespace hfw::fec {

namespace {

// Decision bit of new state 2j + u within a step's row: rows are made of
// 16-bit words, word c covering j = 8c .. 8c + 7, its low byte for u = 0 and
// its high byte for u = 1. This is the order in which the SIMD kernels pack
// their comparison masks, so every kernel stores the same row.
inline int decisionBit(int j, int u) { return 16 * (j >> 3) + 8 * u + (j & 7); }

inline int16_t wrap16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Costs of the four output pairs (o0 + 2 o1) for soft values a, b: an output
// bit o costs -x when 0 and +x when 1.
inline uint64_t branchCosts(int a, int b) {
  auto lane = [](int v, int k) { return static_cast<uint64_t>(static_cast<uint16_t>(v)) << (16 * k); };
  return lane(-a - b, 0) | lane(a - b, 1) | lane(-a + b, 2) | lane(a + b, 3);
}

inline int16_t costOf(uint64_t packed, int idx) {
  return static_cast<int16_t>(static_cast<uint16_t>(packed >> (16 * idx)));
}

struct KernelArgs {
  int S;
  int T;                        // extended steps
  const uint64_t* branch;       // T packed costs
  uint16_t* decisions;          // T rows of `words` words
  int words;
  const uint8_t* outA[2];       // output-pair index from j, and from j + S/2
  const uint8_t* outB[2];
  const int16_t* init;          // S initial metrics
  int16_t* metrics;             // S final metrics
};

// The reference arithmetic every kernel reproduces.
void runPortable(const KernelArgs& k) {
  const int S = k.S;
  const int half = S / 2;
  int16_t buf[2][1 << (kMaxConstraint - 1)] = {};
  std::memcpy(buf[0], k.init, sizeof(int16_t) * S);
  int16_t* cur = buf[0];
  int16_t* nxt = buf[1];
  for (int t = 0; t < k.T; ++t) {
    const uint64_t bm = k.branch[t];
    uint16_t* row = k.decisions + static_cast<int64_t>(t) * k.words;
    std::fill(row, row + k.words, uint16_t{0});
    for (int j = 0; j < half; ++j) {
      for (int u = 0; u < 2; ++u) {
        const int16_t mA = wrap16(cur[j] + costOf(bm, k.outA[u][j]));
        const int16_t mB = wrap16(cur[j + half] + costOf(bm, k.outB[u][j]));
        const bool takeB = wrap16(mA - mB) > 0;
        nxt[2 * j + u] = takeB ? mB : mA;
        if (takeB) {
          const int bit = decisionBit(j, u);
          row[bit >> 4] = static_cast<uint16_t>(row[bit >> 4] | (1u << (bit & 15)));
        }
      }
    }
    std::swap(cur, nxt);
  }
  std::memcpy(k.metrics, cur, sizeof(int16_t) * S);
}

#ifdef HFW_VITERBI_X86

// SSE2: eight states per vector. Branch costs are formed per lane from sign
// masks: (x ^ m) - m is x when m = 0 and -x when m = -1.
template <int S, bool Sym>
__attribute__((always_inline)) inline void sse2Step(const KernelArgs& k, const __m128i* m, int t,
                                                    const __m128i* cur, __m128i* nxt) {
  constexpr int G = S / 16;  // butterfly groups
  const __m128i zero = _mm_setzero_si128();
  const uint64_t bm = k.branch[t];
  // Soft values back from the packed costs: c[3] = a + b, c[1] = a - b.
  const int a = (costOf(bm, 3) + costOf(bm, 1)) / 2;
  const int b = (costOf(bm, 3) - costOf(bm, 1)) / 2;
  const __m128i va = _mm_set1_epi16(static_cast<int16_t>(a));
  const __m128i vb = _mm_set1_epi16(static_cast<int16_t>(b));
  uint16_t* row = k.decisions + static_cast<int64_t>(t) * k.words;
  for (int g = 0; g < G; ++g) {
    const __m128i* mg = m + g * 8;
    auto cost = [&](int ab, int u) {
      const __m128i m0 = mg[(ab * 2 + u) * 2 + 0];
      const __m128i m1 = mg[(ab * 2 + u) * 2 + 1];
      return _mm_add_epi16(_mm_sub_epi16(_mm_xor_si128(va, m0), m0), _mm_sub_epi16(_mm_xor_si128(vb, m1), m1));
    };
    const __m128i A = cur[g];
    const __m128i B = cur[g + G];
    __m128i mA0, mA1, mB0, mB1;
    if constexpr (Sym) {  // costs c, -c, -c, c as in the AVX2 kernel
      const __m128i c0 = cost(0, 0);
      mA0 = _mm_add_epi16(A, c0);
      mA1 = _mm_sub_epi16(A, c0);
      mB0 = _mm_sub_epi16(B, c0);
      mB1 = _mm_add_epi16(B, c0);
    } else {
      mA0 = _mm_add_epi16(A, cost(0, 0));
      mB0 = _mm_add_epi16(B, cost(1, 0));
      mA1 = _mm_add_epi16(A, cost(0, 1));
      mB1 = _mm_add_epi16(B, cost(1, 1));
    }
    const __m128i k0 = _mm_cmpgt_epi16(_mm_sub_epi16(mA0, mB0), zero);
    const __m128i k1 = _mm_cmpgt_epi16(_mm_sub_epi16(mA1, mB1), zero);
    const __m128i n0 = _mm_xor_si128(mA0, _mm_and_si128(_mm_xor_si128(mA0, mB0), k0));
    const __m128i n1 = _mm_xor_si128(mA1, _mm_and_si128(_mm_xor_si128(mA1, mB1), k1));
    nxt[2 * g] = _mm_unpacklo_epi16(n0, n1);
    nxt[2 * g + 1] = _mm_unpackhi_epi16(n0, n1);
    row[g] = static_cast<uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(k0, k1)));
  }
}

template <int S, bool Sym>
void runSse2(const KernelArgs& k, const int16_t* masks /* [G][2 (A,B)][2 u][2 gen][8] */) {
  constexpr int V = S / 8;  // vectors of metrics
  const __m128i* m = reinterpret_cast<const __m128i*>(masks);
  if constexpr (V <= 8) {
    // Few states: the metrics stay in registers, and the copy is free.
    __m128i cur[V], nxt[V];
    for (int v = 0; v < V; ++v) cur[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.init + 8 * v));
    for (int t = 0; t < k.T; ++t) {
      sse2Step<S, Sym>(k, m, t, cur, nxt);
      for (int v = 0; v < V; ++v) cur[v] = nxt[v];
    }
    for (int v = 0; v < V; ++v) _mm_storeu_si128(reinterpret_cast<__m128i*>(k.metrics + 8 * v), cur[v]);
  } else {
    // Many states: two banks of metrics used in turn (copying the new bank
    // back would cost as much as a step's arithmetic).
    alignas(16) __m128i bank[2][V];
    for (int v = 0; v < V; ++v) bank[0][v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.init + 8 * v));
    int t = 0;
    for (; t + 1 < k.T; t += 2) {
      sse2Step<S, Sym>(k, m, t, bank[0], bank[1]);
      sse2Step<S, Sym>(k, m, t + 1, bank[1], bank[0]);
    }
    int last = 0;
    if (t < k.T) {
      sse2Step<S, Sym>(k, m, t, bank[0], bank[1]);
      last = 1;
    }
    for (int v = 0; v < V; ++v) _mm_storeu_si128(reinterpret_cast<__m128i*>(k.metrics + 8 * v), bank[last][v]);
  }
}

// AVX2: sixteen states per vector; the four branch costs of a step sit in
// every 128-bit lane and each state's cost is picked by a byte shuffle.
// Sym: the code has both end taps on both generators, so the four costs of a
// butterfly are c, -c, -c, c (input 1 complements both outputs, and so does
// the oldest bit): one shuffle instead of four.
template <int S, bool Sym>
__attribute__((target("avx2"), always_inline)) inline void avx2Step(const KernelArgs& k, const __m256i* c, int t,
                                                                   const __m256i* cur, __m256i* nxt) {
  constexpr int G = S / 32;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i tbl = _mm256_set1_epi64x(static_cast<long long>(k.branch[t]));
  uint16_t* row = k.decisions + static_cast<int64_t>(t) * k.words;
  for (int g = 0; g < G; ++g) {
    const __m256i A = cur[g];
    const __m256i B = cur[g + G];
    __m256i mA0, mA1, mB0, mB1;
    if constexpr (Sym) {
      const __m256i bm = _mm256_shuffle_epi8(tbl, _mm256_load_si256(c + 4 * g + 0));
      mA0 = _mm256_add_epi16(A, bm);
      mA1 = _mm256_sub_epi16(A, bm);
      mB0 = _mm256_sub_epi16(B, bm);
      mB1 = _mm256_add_epi16(B, bm);
    } else {
      mA0 = _mm256_add_epi16(A, _mm256_shuffle_epi8(tbl, _mm256_load_si256(c + 4 * g + 0)));
      mA1 = _mm256_add_epi16(A, _mm256_shuffle_epi8(tbl, _mm256_load_si256(c + 4 * g + 1)));
      mB0 = _mm256_add_epi16(B, _mm256_shuffle_epi8(tbl, _mm256_load_si256(c + 4 * g + 2)));
      mB1 = _mm256_add_epi16(B, _mm256_shuffle_epi8(tbl, _mm256_load_si256(c + 4 * g + 3)));
    }
    const __m256i k0 = _mm256_cmpgt_epi16(_mm256_sub_epi16(mA0, mB0), zero);
    const __m256i k1 = _mm256_cmpgt_epi16(_mm256_sub_epi16(mA1, mB1), zero);
    const __m256i n0 = _mm256_blendv_epi8(mA0, mB0, k0);
    const __m256i n1 = _mm256_blendv_epi8(mA1, mB1, k1);
    const __m256i lo = _mm256_unpacklo_epi16(n0, n1);
    const __m256i hi = _mm256_unpackhi_epi16(n0, n1);
    nxt[2 * g] = _mm256_permute2x128_si256(lo, hi, 0x20);
    nxt[2 * g + 1] = _mm256_permute2x128_si256(lo, hi, 0x31);
    const uint32_t word = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(k0, k1)));
    std::memcpy(row + 2 * g, &word, sizeof word);
  }
}

template <int S, bool Sym>
__attribute__((target("avx2"))) void runAvx2(const KernelArgs& k, const uint8_t* ctrl /* [G][4][32] */) {
  constexpr int V = S / 16;
  const __m256i* c = reinterpret_cast<const __m256i*>(ctrl);
  if constexpr (V <= 8) {
    // Few states: the metrics stay in registers, and the copy is free.
    __m256i cur[V], nxt[V];
    for (int v = 0; v < V; ++v) cur[v] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(k.init + 16 * v));
    for (int t = 0; t < k.T; ++t) {
      avx2Step<S, Sym>(k, c, t, cur, nxt);
      for (int v = 0; v < V; ++v) cur[v] = nxt[v];
    }
    for (int v = 0; v < V; ++v) _mm256_storeu_si256(reinterpret_cast<__m256i*>(k.metrics + 16 * v), cur[v]);
  } else {
    alignas(32) __m256i bank[2][V];
    for (int v = 0; v < V; ++v) bank[0][v] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(k.init + 16 * v));
    int t = 0;
    for (; t + 1 < k.T; t += 2) {
      avx2Step<S, Sym>(k, c, t, bank[0], bank[1]);
      avx2Step<S, Sym>(k, c, t + 1, bank[1], bank[0]);
    }
    int last = 0;
    if (t < k.T) {
      avx2Step<S, Sym>(k, c, t, bank[0], bank[1]);
      last = 1;
    }
    for (int v = 0; v < V; ++v) _mm256_storeu_si256(reinterpret_cast<__m256i*>(k.metrics + 16 * v), bank[last][v]);
  }
}

#endif  // HFW_VITERBI_X86

}  // namespace

bool isaAvailable(Isa isa) {
  switch (isa) {
    case Isa::Portable:
      return true;
#ifdef HFW_VITERBI_X86
    case Isa::Sse2:
      return __builtin_cpu_supports("sse2");
    case Isa::Avx2:
      return __builtin_cpu_supports("avx2");
#endif
    default:
      return false;
  }
}

Isa bestIsa() {
  static const Isa best = isaAvailable(Isa::Avx2) ? Isa::Avx2 : isaAvailable(Isa::Sse2) ? Isa::Sse2 : Isa::Portable;
  return best;
}

const char* isaName(Isa isa) {
  switch (isa) {
    case Isa::Sse2:
      return "sse2";
    case Isa::Avx2:
      return "avx2";
    default:
      return "portable";
  }
}

TailBitingViterbi::TailBitingViterbi(int K, uint32_t g0, uint32_t g1, Isa isa) : K_(K), S_(1 << (K - 1)), g_{g0, g1} {
  if (K < 2 || K > kMaxConstraint) throw std::invalid_argument("TailBitingViterbi: K must be 2..9");
  // Kernels need whole vectors of butterflies: 8 per group for SSE2, 16 for AVX2.
  if (isa == Isa::Avx2 && !(isaAvailable(Isa::Avx2) && S_ >= 32)) isa = Isa::Sse2;
  if (isa == Isa::Sse2 && !(isaAvailable(Isa::Sse2) && S_ >= 16)) isa = Isa::Portable;
  isa_ = isa;
  // The extension: long enough that the survivors have merged well inside it
  // at rate 3/4 after puncturing.
  wrap_ = 20 * (K - 1);
  const int half = S_ / 2;
  const uint32_t window = (1u << K) - 1;
  for (int u = 0; u < 2; ++u) {
    outA_[u].resize(static_cast<std::size_t>(half));
    outB_[u].resize(static_cast<std::size_t>(half));
    for (int j = 0; j < half; ++j) {
      auto pair = [&](uint32_t from) {
        const uint32_t reg = ((from << 1) | static_cast<uint32_t>(u)) & window;
        return static_cast<uint8_t>((std::popcount(reg & g0) & 1) | ((std::popcount(reg & g1) & 1) << 1));
      };
      outA_[u][j] = pair(static_cast<uint32_t>(j));
      outB_[u][j] = pair(static_cast<uint32_t>(j + half));
    }
  }
  words_ = std::max(1, S_ / 16);
  symmetric_ = true;
  for (int j = 0; j < half; ++j)
    symmetric_ = symmetric_ && outA_[1][j] == 3 - outA_[0][j] && outB_[0][j] == outA_[1][j] && outB_[1][j] == outA_[0][j];
  if (isa_ == Isa::Avx2) {
    // Shuffle controls: for group g, (A,u0), (A,u1), (B,u0), (B,u1), 16 lanes of
    // byte pairs (2 idx, 2 idx + 1).
    const int G = S_ / 32;
    tables_.assign(static_cast<std::size_t>(G) * 4 * 32 + 64, 0);
    uint8_t* ctrl = alignedTables();
    for (int g = 0; g < G; ++g)
      for (int q = 0; q < 4; ++q)
        for (int r = 0; r < 16; ++r) {
          const int j = 16 * g + r;
          const int idx = q < 2 ? outA_[q][j] : outB_[q - 2][j];
          ctrl[(g * 4 + q) * 32 + 2 * r] = static_cast<uint8_t>(2 * idx);
          ctrl[(g * 4 + q) * 32 + 2 * r + 1] = static_cast<uint8_t>(2 * idx + 1);
        }
  } else if (isa_ == Isa::Sse2) {
    // Sign masks: for group g, (A|B, u, generator), 8 lanes: 0 when the output
    // bit is 1 (cost +x), -1 when it is 0 (cost -x).
    const int G = S_ / 16;
    tables_.assign(static_cast<std::size_t>(G) * 8 * 8 * 2 + 64, 0);
    int16_t* masks = reinterpret_cast<int16_t*>(alignedTables());
    for (int g = 0; g < G; ++g)
      for (int ab = 0; ab < 2; ++ab)
        for (int u = 0; u < 2; ++u)
          for (int gen = 0; gen < 2; ++gen)
            for (int r = 0; r < 8; ++r) {
              const int j = 8 * g + r;
              const int idx = ab == 0 ? outA_[u][j] : outB_[u][j];
              masks[(((g * 2 + ab) * 2 + u) * 2 + gen) * 8 + r] = static_cast<int16_t>(((idx >> gen) & 1) ? 0 : -1);
            }
  }
}

uint8_t* TailBitingViterbi::alignedTables() {
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(tables_.data()) + 63) & ~uintptr_t{63});
}

void TailBitingViterbi::run(int64_t T, const int16_t* init, int16_t* metrics) {
  KernelArgs k{S_, static_cast<int>(T), branch_.data(), decisions_.data(), words_,
               {outA_[0].data(), outA_[1].data()}, {outB_[0].data(), outB_[1].data()}, init, metrics};
#ifdef HFW_VITERBI_X86
  if (isa_ == Isa::Avx2) {
    const uint8_t* ctrl = alignedTables();
    switch (S_ * 2 + (symmetric_ ? 1 : 0)) {
      case 64: return runAvx2<32, false>(k, ctrl);
      case 65: return runAvx2<32, true>(k, ctrl);
      case 128: return runAvx2<64, false>(k, ctrl);
      case 129: return runAvx2<64, true>(k, ctrl);
      case 256: return runAvx2<128, false>(k, ctrl);
      case 257: return runAvx2<128, true>(k, ctrl);
      case 512: return runAvx2<256, false>(k, ctrl);
      case 513: return runAvx2<256, true>(k, ctrl);
    }
  } else if (isa_ == Isa::Sse2) {
    const int16_t* masks = reinterpret_cast<const int16_t*>(alignedTables());
    switch (S_ * 2 + (symmetric_ ? 1 : 0)) {
      case 32: return runSse2<16, false>(k, masks);
      case 33: return runSse2<16, true>(k, masks);
      case 64: return runSse2<32, false>(k, masks);
      case 65: return runSse2<32, true>(k, masks);
      case 128: return runSse2<64, false>(k, masks);
      case 129: return runSse2<64, true>(k, masks);
      case 256: return runSse2<128, false>(k, masks);
      case 257: return runSse2<128, true>(k, masks);
      case 512: return runSse2<256, false>(k, masks);
      case 513: return runSse2<256, true>(k, masks);
    }
  }
#endif
  runPortable(k);
}

int TailBitingViterbi::traceback(int64_t last, int64_t first, int64_t keepFrom, int s, uint8_t* out, int* endState) {
  const int half = S_ / 2;
  const uint16_t* dec = decisions_.data();
  const int words = words_;
  // One step back from state s at step e: the predecessor.
  auto back = [&](int64_t e, int st) {
    const int j = st >> 1;
    const int bit = decisionBit(j, st & 1);
    int d;
    if (words % 4 == 0) {
      // Rows of whole 64-bit words: with 64 states the load does not wait for s.
      uint64_t w;
      std::memcpy(&w, dec + e * words + 4 * (bit >> 6), sizeof w);
      d = static_cast<int>((w >> (bit & 63)) & 1);
    } else {
      d = (dec[e * words + (bit >> 4)] >> (bit & 15)) & 1;
    }
    return j + d * half;
  };
  const int64_t blockEnd = keepFrom + n_ - 1;  // last step kept
  int64_t e = last;
  for (; e > blockEnd && e >= first; --e) s = back(e, s);
  if (endState != nullptr) *endState = s;
  for (; e >= first && e >= keepFrom; --e) {
    out[e - keepFrom] = static_cast<uint8_t>(s & 1);
    s = back(e, s);
  }
  for (; e >= first; --e) s = back(e, s);
  return s;
}

int64_t TailBitingViterbi::cost(const int16_t* soft, const uint8_t* u) const {
  // The tail-biting path of the inputs u: the register starts with the block's
  // last K - 1 inputs.
  const uint32_t window = (1u << K_) - 1;
  uint32_t reg = 0;
  for (int j = K_ - 1; j >= 1; --j) reg = (reg << 1) | u[(n_ - j % n_) % n_];
  int64_t c = 0;
  for (int32_t t = 0; t < n_; ++t) {
    reg = ((reg << 1) | u[t]) & window;
    // The transition from state reg >> 1 with input reg & 1.
    const int from = static_cast<int>(reg >> 1), in = static_cast<int>(reg & 1), half = S_ / 2;
    const int idx = from < half ? outA_[in][from] : outB_[in][from - half];
    c += costOf(branchCosts(soft[2 * t], soft[2 * t + 1]), idx);
  }
  return c;
}

void TailBitingViterbi::decode(const int16_t* soft, int32_t n, uint8_t* out) {
  if (n <= 0) return;
  n_ = n;
  const int D = wrap_;
  const int64_t T = static_cast<int64_t>(n) + 2 * D;
  branch_.resize(static_cast<std::size_t>(T));
  decisions_.resize(static_cast<std::size_t>(T * words_));
  // Step e of the extended run is step (e - D) mod n of the block: the block
  // itself in the middle, in one straight loop, and its wrapped ends copied.
  uint64_t* br = branch_.data();
  for (int32_t s = 0; s < n; ++s) br[D + s] = branchCosts(soft[2 * s], soft[2 * s + 1]);
  for (int e = 0; e < D; ++e) {
    const int64_t back = ((static_cast<int64_t>(e) - D) % n + n) % n;  // steps -D .. -1
    br[e] = br[D + back];
    br[D + n + e] = br[D + e % n];
  }

  alignas(64) int16_t init[1 << (kMaxConstraint - 1)] = {};
  alignas(64) int16_t metrics[1 << (kMaxConstraint - 1)];
  run(T, init, metrics);

  // The best final state: smallest metric, compared modulo 2^16; the lowest
  // state wins ties.
  int best = 0;
  for (int s = 1; s < S_; ++s)
    if (wrap16(metrics[s] - metrics[best]) < 0) best = s;

  // Trace back through the extension, then through the block.
  int endState = -1;
  const int startState = traceback(T - 1, D, D, best, out, &endState);
  if (startState == endState) return;

  // The survivor does not bite its tail within the block (it happens on short
  // blocks and in deep noise): decode again with the start state pinned to each
  // of its two ends and keep the cheaper tail-biting path. A start state is
  // pinned by a head start of (K - 1) times the largest branch-cost spread,
  // more than another start can win back before the paths merge; the metric
  // spread then stays below 2^15.
  for (int64_t e = 0; e < n; ++e) branch_[static_cast<std::size_t>(e)] = branchCosts(soft[2 * e], soft[2 * e + 1]);
  const int penalty = (K_ - 1) * 4 * kMaxSoft + 1;
  std::vector<uint8_t>& trial = trial_;
  trial.resize(static_cast<std::size_t>(n));
  int64_t bestCost = 0;
  bool have = false;
  for (int s0 : {endState, startState}) {
    for (int s = 0; s < S_; ++s) init[s] = static_cast<int16_t>(s == s0 ? 0 : penalty);
    run(n, init, metrics);
    traceback(n - 1, 0, 0, s0, trial.data(), nullptr);
    const int64_t c = cost(soft, trial.data());
    if (!have || c < bestCost) {
      bestCost = c;
      have = true;
      std::copy(trial.begin(), trial.end(), out);
    }
  }
}


}  // namespace hfw::fec
