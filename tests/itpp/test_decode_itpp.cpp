// The encoder and the decoder against an independent implementation of the
// same punctured tail-biting code (IT++'s, whose tail-biting decoder tries
// every start state: maximum likelihood).
#include <gtest/gtest.h>

#include <itpp/itcomm.h>

#include <cmath>
#include <string>
#include <vector>

#include "fec/decode.h"
#include "fec/tail_biting.h"
#include "params/milstd.h"
#include "runtime/native_host.h"
#include "tx/sender.h"

namespace hfw {
namespace {

Milstd setup(int K) {
  VarMilstd v;
  v.modointer = "ultrashort";
  v.M = 1;
  v.N_tlc = 0;
  v.N_fixa = 1;
  v.codLength = K;
  return hfwModeSetup(v);
}

// The same code written in IT++'s terms: octal generators with the newest bit
// on the top tap, and the rate-3/4 pattern as a 2-by-3 matrix.
itpp::Punctured_Convolutional_Code itppCode(int K) {
  itpp::Punctured_Convolutional_Code c;
  c.set_generator_polynomials(K == 7 ? itpp::ivec("0133 0171") : itpp::ivec("0561 0753"), K);
  c.set_puncture_matrix(K == 7 ? itpp::bmat("1 1 0; 1 0 1") : itpp::bmat("1 1 1; 1 0 0"));
  c.set_method(itpp::Tailbite);
  return c;
}

// The bits of one block in the order they enter the register.
itpp::bvec trellisInputs(const DynArray<double>& bits, int64_t offset, int n, int K, int start) {
  itpp::bvec u(n);
  for (int t = 0; t < n; ++t) u(t) = itpp::bin(static_cast<int>(bits[offset + bitAtStep(t, n, K, start)]));
  return u;
}

class AgainstItpp : public ::testing::TestWithParam<int> {};

// The transmitter's coded blocks are IT++'s tail-biting encoding of the block
// read from bit 2 (K - 1) on.
TEST_P(AgainstItpp, EncoderAgrees) {
  const int K = GetParam();
  const Milstd m = setup(K);
  NativeHost host(1);
  const SenderOut tx = hfwSender(m, 3, 8, host);
  const int n = static_cast<int>(m.inputBitsPerInter), S = static_cast<int>(m.interLength);
  const BlockRotation rot = blockRotation(n, m.codLength);
  auto code = itppCode(K);
  for (int b = 0; b < 3; ++b) {
    const itpp::bvec c = code.encode_tailbite(trellisInputs(tx.BitInCodIn, int64_t{b} * n, n, K, rot.start));
    ASSERT_EQ(c.size(), S);
    int differ = 0;
    for (int q = 0; q < S; ++q) differ += static_cast<int>(c(q)) != tx.CodOutInterIn[int64_t{b} * S + q];
    EXPECT_EQ(differ, 0) << "block " << b;
  }
}

// Same noisy LLRs into both decoders: the decisions agree but for a few bits,
// and the error counts against the data sent are close.
TEST_P(AgainstItpp, DecoderAgreesOnNoisyBlocks) {
  const int K = GetParam();
  const Milstd m = setup(K);
  const int blocks = K == 7 ? 6 : 1;  // the exhaustive decoder costs 2^(K-1) runs a block
  NativeHost host(21);
  const SenderOut tx = hfwSender(m, blocks, 21, host);
  const int n = static_cast<int>(m.inputBitsPerInter), S = static_cast<int>(m.interLength);
  const BlockRotation rot = blockRotation(n, m.codLength);
  // Ec/N0 = 2 dB per coded bit (Eb/N0 3.25 dB): errors left after decoding.
  const double sigma = std::sqrt(1.0 / (2.0 * std::pow(10.0, 0.2)));
  DynArray<double> llr = DynArray<double>::column(blocks * S);
  for (int32_t q = 0; q < llr.numel(); ++q)
    llr[q] = 2.0 * (1.0 - 2.0 * tx.CodOutInterIn[q] + sigma * host.normal()) / (sigma * sigma);
  const DecodeOut ours = hfwDecode(llr, m);
  auto code = itppCode(K);
  int disagree = 0, errOurs = 0, errItpp = 0;
  for (int b = 0; b < blocks; ++b) {
    itpp::vec y(S);
    for (int q = 0; q < S; ++q) y(q) = llr[int64_t{b} * S + q];
    const itpp::bvec u = code.decode_tailbite(y);
    ASSERT_EQ(u.size(), n);
    const itpp::bvec sent = trellisInputs(tx.BitInCodIn, int64_t{b} * n, n, K, rot.start);
    const itpp::bvec mine = trellisInputs(ours.bits, int64_t{b} * n, n, K, rot.start);
    for (int t = 0; t < n; ++t) {
      disagree += u(t) != mine(t);
      errOurs += mine(t) != sent(t);
      errItpp += u(t) != sent(t);
    }
  }
  std::printf("K=%d: %d blocks of %d bits, %d decisions differ; errors %d (ours) vs %d (IT++)\n", K, blocks, n,
              disagree, errOurs, errItpp);
  EXPECT_GT(errItpp, 0) << "the point must leave errors to compare";
  EXPECT_LE(disagree, (errItpp + 9) / 10 + 2);
  EXPECT_LE(errOurs, errItpp + errItpp / 10 + 2);
}

INSTANTIATE_TEST_SUITE_P(ConstraintLength, AgainstItpp, ::testing::Values(7, 9),
                         [](const auto& info) {
                           std::string name = "K";
                           name += std::to_string(info.param);
                           return name;
                         });

}  // namespace
}  // namespace hfw
