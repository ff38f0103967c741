// The convolutional encoder: polynomial conversion, tail-biting encoding and puncturing.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "runtime/checks.h"
#include "runtime/run_error.h"
#include "fec/convcoder.h"

using namespace hfw;

namespace {

using hfw::test_support::errorOf;
using hfw::test_support::Vec;
using hfw::test_support::vec;
using hfw::test_support::col;


// Takes the values row by row, so a literal reads like the matrix on paper, and writes them by
// index because the array's own storage is column-major, as vec() shows. rowMajor must hold at
// least rows * cols values; nothing here checks it.
DynArray<double> mat(int32_t rows, int32_t cols, const Vec& rowMajor) {
  DynArray<double> a = DynArray<double>::matrix(rows, cols);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) a(r, c) = rowMajor[static_cast<std::size_t>(r * cols + c)];
  return a;
}



// The encoder written out step by step (extension, filter, remainder, column
// selection, zero padding, row selection), independent of the shift register.
Vec literalEncoder(const Vec& in, const DynArray<double>& G, const Vec& mask) {
  // G has one row per output stream (P) and one column per register position (K). The input needs
  // at least K - 1 values, since the extension below reads that many from its head.
  const int N = static_cast<int>(in.size()), P = G.rows(), K = G.cols(), L = static_cast<int>(mask.size());
  Vec e = in;
  // Tail-biting: the head of the block is repeated after its end, so the register finishes in the
  // state it started from. 1 0 1 1 with K = 3 becomes 1 0 1 1 1 0.
  for (int t = 0; t < K - 1; ++t) e.push_back(in[static_cast<std::size_t>(t)]);
  Vec stream;
  // Starts at the first position with a full register, so the first outputs belong to in[K - 1],
  // not in[0]. For 1 0 1 1 and generators 111 and 101, n = 2 sums 1+0+1 and 1+1, both 2, giving 0
  // 0.
  for (int n = K - 1; n < N + K - 1; ++n)
    for (int i = 0; i < P; ++i) {
      double y = 0;
      for (int j = 0; j < K; ++j) y += G(i, j) * e[static_cast<std::size_t>(n - j)];
      // A remainder by floor rather than an integer modulo, so that inputs that are not bits keep
      // their fraction: 2.5 gives 0.5.
      stream.push_back(y - std::floor(y / 2) * 2);
    }
  int R = 0;
  bool punct = false;
  for (double m : mask) R += m == 1, punct = punct || m == 0;
  // A mask of ones skips padding and selection. Otherwise the stream is filled with zeros to whole
  // mask periods, and those zeros can survive the selection.
  if (punct) {
    while (stream.size() % static_cast<std::size_t>(L)) stream.push_back(0);
    Vec kept;
    for (std::size_t s = 0; s < stream.size(); ++s)
      if (mask[s % static_cast<std::size_t>(L)] == 1) kept.push_back(stream[s]);
    stream = kept;
  }
  // L / P input bits enter per mask period and R bits leave. For three ones and mask 1011, six
  // bits are padded to eight, six are kept, and S = ceil(3 / (2 / 3)) = 5 cuts the last one.
  const double S = std::ceil(N / ((double(L) / P) / R));
  stream.resize(static_cast<std::size_t>(S));
  return stream;
}

}  // namespace

TEST(TxConvcoder, WorkedExamples) {
  const DynArray<double> G = mat(2, 3, {1, 1, 1, 1, 0, 1});
  struct Case {
    Vec in, mask, expected;
  } cases[] = {
      {{1, 0, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1, 1, 0, 0, 1}},  // rate 1/2
      {{1, 0, 1, 1}, {1, 1, 1, 0}, {0, 0, 0, 1, 0, 0}},        // rate 2/3, S = 6
      {{1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1, 0}},              // last bit is an appended zero
      {{0, 0, 0, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
      // All ones: each generator gives the parity of its weight (3 -> 1, 2 -> 0).
      {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 0, 1, 0, 1, 0, 1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(vec(convcoder_puncturing(col(c.in), G, col(c.mask))), c.expected);
}

// The first case breaks the generator, the mask's values and its length at once, which fixes the
// generator as the first check. Mask 1 0 keeps one bit per input bit, a rate of exactly 1, and a
// mask of zeros keeps none; both get the rate message.
TEST(TxConvcoder, ValidationMessagesInOrder) {
  const DynArray<double> G = mat(2, 3, {1, 1, 1, 1, 0, 1});
  const std::string gen = "ERRO! Um ou mais polinomios geradores invalidos (genPolinomials).";
  const std::string mask = "ERRO! Mascara de truncamento invalida (puncturingMask).";
  const std::string multiple =
      "ERRO! O comprimento da mascara de truncamento deve ser um multiplo do numero de polinomios geradores.";
  const std::string rate = "ERRO! Taxa de codificacao resultante igual ou superior a 1.";
  struct Case {
    DynArray<double> G;
    Vec mask;
    std::string message;
  } cases[] = {
      {mat(2, 3, {1, 2, 1, 1, 0, 1}), {1, 2, 1}, gen},  // generator tested first
      {mat(1, 2, {1, NAN}), {1, 1, 1, 0}, gen},
      {G, {1, 0.5, 1, 1}, mask},
      {G, {1, 1, 2, 1}, mask},
      {G, {1, 1, 1}, multiple},
      {G, {1, 0}, rate},
      {G, {0, 0, 0, 0}, rate},
  };
  for (const Case& c : cases) {
    const RunError e = errorOf([&] { convcoder_puncturing(col({1, 0, 1, 1}), c.G, col(c.mask)); });
    EXPECT_EQ(e.kind(), ErrorKind::Program);
    EXPECT_EQ(e.identifier(), "");
    EXPECT_EQ(e.message(), c.message);
  }
}

// With K = 3 the extension needs two bits and the block has one.
TEST(TxConvcoder, BlockShorterThanRegisterFailsOnInputBits) {
  const RunError e = errorOf([] { convcoder_puncturing(col({1}), mat(2, 3, {1, 1, 1, 1, 0, 1}), col({1, 1, 1, 1})); });
  EXPECT_EQ(e.identifier(), check_id::kIndex);
  EXPECT_NE(e.message().find("'inputBits'"), std::string::npos) << e.message();
}

// The shift-register encoder against the step-by-step one, on the codes the
// waveform uses (with repetition too) and on inputs that are not bits.
TEST(TxConvcoder, AgreesWithLiteralEncoder) {
  // One generator with a constant seed runs through all the cases, so inserting or reordering
  // cases changes the later inputs.
  std::mt19937 rng(7);
  std::bernoulli_distribution coin(0.5);
  // Each mask length must be a multiple of the stacked row count, polynomials times rep: two
  // polynomials repeated twice need a multiple of 4.
  struct Case {
    Vec polys, mask;
    double rep;
  } cases[] = {
      {{133, 171}, {1, 1, 1, 0, 0, 1}, 1},
      {{561, 753}, {1, 1, 1, 0, 1, 0}, 1},
      {{133, 171}, {1, 1, 1, 0}, 2},
      {{7, 5}, {1, 1, 1, 1, 1, 1, 1, 0}, 2},
  };
  for (const Case& c : cases) {
    const DynArray<double> polys = [&] {
      DynArray<double> p = DynArray<double>::matrix(1, static_cast<int32_t>(c.polys.size()));
      for (std::size_t i = 0; i < c.polys.size(); ++i) p[static_cast<int64_t>(i)] = c.polys[i];
      return p;
    }();
    const DynArray<double> G = stackGenerator(generatorFromOctal(polys), c.rep);
    // The shortest block still covers the K - 1 = 8 bits that the nine-column code repeats. With a
    // six-bit mask, N = 10 gives 20 bits, padded to 24, of which 16 are kept and 14 remain.
    for (int N : {9, 10, 37, 200}) {
      Vec in(static_cast<std::size_t>(N));
      for (double& b : in) b = coin(rng);
      EXPECT_EQ(vec(convcoder_puncturing(col(in), G, col(c.mask))), literalEncoder(in, G, c.mask));
      in[3] = 2;  // not a bit: the sums are taken in doubles
      // Halves are exact in binary, so the sums do not depend on the order of addition and exact
      // comparison holds.
      in[5] = 0.5;
      EXPECT_EQ(vec(convcoder_puncturing(col(in), G, col(c.mask))), literalEncoder(in, G, c.mask));
    }
  }
}

// The decimal digits are read as octal ones: 133 is 64 + 3 * 8 + 3 = 91, or 1011011. The widest
// value sets the number of columns.
TEST(TxPolynomials, OctalDigitsToGeneratorRows) {
  const DynArray<double> G7 = generatorFromOctal(mat(1, 2, {133, 171}));
  ASSERT_EQ(G7.rows(), 2);
  ASSERT_EQ(G7.cols(), 7);
  EXPECT_EQ(vec(G7), (Vec{1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1}));  // column-major of [1011011; 1111001]

  const DynArray<double> G9 = generatorFromOctal(mat(1, 2, {561, 753}));
  EXPECT_EQ(G9.cols(), 9);
  // Narrower values are padded on the left; 8 and 9 count with their face value.
  const DynArray<double> g = generatorFromOctal(mat(1, 2, {19, 1}));
  EXPECT_EQ(g.cols(), 5);
  EXPECT_EQ(vec(g), (Vec{1, 0, 0, 0, 0, 0, 0, 0, 1, 1}));  // 17 = 10001, 1 = 00001

  // The matrix is repeated as a block, giving rows 10, 11, 10, 11, 10, 11; repeating each row in
  // place would make the second column 0 0 0 1 1 1.
  const DynArray<double> rep = stackGenerator(mat(2, 2, {1, 0, 1, 1}), 3);
  EXPECT_EQ(rep.rows(), 6);
  EXPECT_EQ(vec(rep), (Vec{1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 1}));
}

// Callers can tell failures apart by identifier, so each is pinned: 1.5 as a polynomial and 1.5 as
// a repetition count give different ones.
TEST(TxPolynomials, RejectedValues) {
  struct Case {
    double poly;
    const char* id;
  } cases[] = {
      {0, "Coder:MATLAB:NonIntegerInput"},
      {NAN, "Coder:MATLAB:NonIntegerInput"},
      {-5, "Coder:toolbox:log10_domainError"},
      {1.5, check_id::kInteger},
  };
  for (const Case& c : cases)
    EXPECT_EQ(errorOf([&] { generatorFromOctal(mat(1, 1, {c.poly})); }).identifier(), c.id) << c.poly;
  EXPECT_EQ(errorOf([] { stackGenerator(mat(1, 1, {1}), 1.5); }).identifier(), "Coder:MATLAB:NonIntegerInput");
  EXPECT_EQ(errorOf([] { stackGenerator(mat(1, 1, {1}), -1); }).identifier(), check_id::kNonNegative);
}
