#include "gridding/ShepardInterpReciprocal.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gridding/ShepardGridInterpRun.h"

// The AVX-512 lanes take a weight 1/D without the divider; these tests hold that
// route to the division, bit for bit, exhaustively where the grid of inputs
// allows: the division is correctly rounded, so it is the oracle.

namespace {

using TKernels = TShepardGridInterp::TKernels;

// 1.mantissa · 2^exponent, or the double of that bit field where the exponent
// field is given raw.
double FromFields(std::uint64_t exponentField, std::uint64_t mantissa) {
  return std::bit_cast<double>((exponentField << 52) | (mantissa & ((std::uint64_t{1} << 52) - 1)));
}
double WithMantissa(std::uint64_t mantissa, int exponent) { return FromFields(exponent + 1023, mantissa); }

std::string Hex(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

struct TTally {
  std::int64_t checked = 0, divided = 0;
  int failures = 0;
};

// The lane's 1/raised, from its own estimate or from `estimate`, against the
// divider's; lanes out of the proven range must have gone to the divider.
void Check(double raised, const double* estimate, TTally& tally) {
  bool divided = false;
  const double w = X86KernelReciprocal(TKernels::Avx512Estimate, raised, estimate, divided);
  const double expected = 1.0 / raised;
  ++tally.checked;
  tally.divided += divided;
  const bool same = std::bit_cast<std::uint64_t>(w) == std::bit_cast<std::uint64_t>(expected) ||
                    (std::isnan(w) && std::isnan(expected));
  const bool inRange = raised >= ShepardReciprocal::kLow && raised <= ShepardReciprocal::kHigh;
  if ((!same || (!inRange && !divided)) && ++tally.failures <= 10)
    ADD_FAILURE() << "1/" << Hex(raised) << (estimate ? " from " + Hex(*estimate) : std::string()) << ": got "
                  << Hex(w) << ", divider " << Hex(expected) << (divided ? " (divided)" : "");
}

bool HasTheLanes() { return X86ProcessorHas(TKernels::Avx512Estimate); }

// The mantissas b in [1, 2) (as whole numbers B of 53 bits) for which 1/b lies
// within 4·2^-106 of a midpoint between doubles: B·k = 2^106 - j for an odd k,
// j = 1, 2 or 4 (j = 3 has none). Only here can the correction of a faithful
// but not correctly rounded estimate round the wrong way. Found by factoring
// 2^106 - j; the test checks each entry.
struct THardMantissa {
  int j;
  std::uint64_t B;
};
const std::vector<THardMantissa>& HardMantissas() {
  static const std::vector<THardMantissa> table = [] {
    std::vector<THardMantissa> t{{1, 0x1fffffffffffffu}};
    for (std::uint64_t B :
         {0x1024a3bd98da02u, 0x10699d36aec84eu, 0x109107683ee29eu, 0x110af85de838ceu, 0x11d3799c32581eu,
          0x11f98ea5d9b262u, 0x12bf5907e316d2u, 0x12e93952a2ed6eu, 0x130a0dd90e13a2u, 0x134d8fe343ef42u,
          0x13a324a526d5eeu, 0x14a6fb45f5d782u, 0x14cad5a5fa03eeu, 0x155f2490c86132u, 0x163baaac17d1e2u,
          0x163dd0554d0122u, 0x17641c46f799eeu, 0x178cb7d5d6e322u, 0x17f52093014f0eu, 0x184a12efef626eu,
          0x199e1b447e99c2u, 0x19f142d24e1352u, 0x1a0b8ffffcbe8eu, 0x1a6f41dab98cb2u, 0x1b227794e85702u,
          0x1bea3278b789d2u, 0x1d5b9032f086beu, 0x1da210daeb138eu, 0x1de441d5331432u, 0x1e20adbc4078a2u,
          0x1e756f08df1792u, 0x1ef7930608393eu})
      t.push_back({2, B});
    for (std::uint64_t B :
         {0x10aadc6f562fdcu, 0x10ed85c351e224u, 0x12d2d2d2d2d2d4u, 0x12e3c6a0509ca4u, 0x132160ccc0848cu,
          0x13541c0067f83cu, 0x14873ecade304cu, 0x15555555555554u, 0x172f10bf899124u, 0x178d42e524dcdcu,
          0x194ab05a4ecedcu, 0x194c4511fa3124u, 0x199d2b42ffe9f4u, 0x1c36899addce3cu, 0x1c384d119331c4u,
          0x1c928b5b9dc714u, 0x1fe24bffeb8794u, 0x1ffb8a8b628dbcu})
      t.push_back({4, B});
    return t;
  }();
  return table;
}

}  // namespace

TEST(ShepardReciprocal, TheHardMantissasAreWhatTheTableSays) {
  const unsigned __int128 top = static_cast<unsigned __int128>(1) << 106;
  for (const auto& [j, B] : HardMantissas()) {
    ASSERT_GE(B, std::uint64_t{1} << 52);
    ASSERT_LT(B, std::uint64_t{1} << 53);
    const unsigned __int128 product = top - static_cast<unsigned __int128>(j);
    ASSERT_EQ(product % B, 0u) << std::hex << B;
    ASSERT_EQ(static_cast<std::uint64_t>(product / B) & 1, 1u) << std::hex << B;
  }
}

// The correction from every estimate within two ulps of 1/D: where the residual
// passes the test the result is the divider's, the correctly rounded estimate
// always passes, and on the hard mantissas the bare correction (without the
// test) is seen to go wrong, so that the test is what keeps them right.
TEST(ShepardReciprocal, AnyEstimateThatPassesTheResidualTestIsCorrected) {
  if (!HasTheLanes()) GTEST_SKIP() << "no AVX-512";
  TTally tally;
  int bareWrong = 0, correctOnesDivided = 0;
  const auto fromEstimates = [&](double raised) {
    const double correct = 1.0 / raised;
    double y = correct;
    for (int k = 0; k < 2; ++k) y = std::nextafter(y, 0.0);
    for (int k = -2; k <= 2; ++k, y = std::nextafter(y, HUGE_VAL)) {
      const std::int64_t before = tally.divided;
      Check(raised, &y, tally);
      correctOnesDivided += k == 0 && tally.divided > before;
      if (k == -1 || k == 1) bareWrong += std::fma(y, std::fma(-raised, y, 1.0), y) != correct;
    }
  };
  for (const auto& [j, B] : HardMantissas())
    for (const int exponent : {0, -1020, -300, 1, 700, 1020}) fromEstimates(WithMantissa(B, exponent));
  EXPECT_GT(bareWrong, 0);

  std::mt19937_64 random(45);
  for (int i = 0; i < 300000; ++i) {
    const int exponent = static_cast<int>(random() % 2040) - 1020;
    fromEstimates(WithMantissa(random(), exponent));
  }
  EXPECT_EQ(tally.failures, 0);
  EXPECT_EQ(correctOnesDivided, 0);
}

// The lanes' own route: every one of the 2^23 leading mantissas, each with its
// low bits clear, set, and at random, in the middle of the range and at both of
// its ends. The divider is for the rare miss, not the rule.
TEST(ShepardReciprocal, EveryLeadingMantissaIsTheDividers) {
  if (!HasTheLanes()) GTEST_SKIP() << "no AVX-512";
  TTally tally;
  std::mt19937_64 random(23);
  constexpr std::uint64_t kLowBits = (std::uint64_t{1} << 29) - 1;
  for (std::uint64_t leading = 0; leading < (std::uint64_t{1} << 23); ++leading) {
    const std::uint64_t mantissa = leading << 29;
    for (const std::uint64_t low : {std::uint64_t{0}, kLowBits, random() & kLowBits})
      for (const int exponent : {0, -1021, 1020}) Check(WithMantissa(mantissa | low, exponent), nullptr, tally);
  }
  EXPECT_EQ(tally.failures, 0);
  EXPECT_LT(tally.divided, tally.checked / 1000) << "of " << tally.checked;
}

// Every exponent field, subnormals, zero, infinity and NaN included, with the
// mantissas at both ends and random ones: the divider's bits everywhere, and
// the divider itself outside the proven range.
TEST(ShepardReciprocal, EveryExponentWithItsEdgeMantissasIsTheDividers) {
  if (!HasTheLanes()) GTEST_SKIP() << "no AVX-512";
  TTally tally;
  std::mt19937_64 random(52);
  constexpr std::uint64_t kAllOnes = (std::uint64_t{1} << 52) - 1;
  for (std::uint64_t field = 0; field < 2048; ++field)
    for (std::uint64_t k = 0; k < 256; ++k) {
      Check(FromFields(field, k), nullptr, tally);
      Check(FromFields(field, kAllOnes - k), nullptr, tally);
      Check(FromFields(field, random()), nullptr, tally);
    }
  EXPECT_EQ(tally.failures, 0);
}
