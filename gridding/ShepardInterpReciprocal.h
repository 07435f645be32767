#pragma once

// The weight 1/d^E correctly rounded without the divider, as the AVX-512 lanes
// of TShepardGridInterp::TKernels::Avx512Estimate take it; the reference
// divides, and every route that rounds correctly gives its bits.
//
// The route: an estimate y of 1/D from the processor, refined with fused
// multiply-adds, then the residual r = 1 - D·y (one FMA) and the corrected
// w = y + y·r (one more). Why w is 1/D correctly rounded whenever |r| < 2^-53,
// whatever y is, for D whose reciprocal is a normal double (the range below):
// - Scale D = b·2^s, b in [1, 2); nothing below changes under the scaling.
// - r is exact: D·y near 1 puts y in [1/4, 1], so b·y is a whole multiple of
//   2^-106, and |1 - b·y| <= 2^-53 (2^-53 is a double, so a larger magnitude
//   would not round below it) is at most 2^53 of them: 53 bits.
// - So y·(1 + r) = (1 - r²)/D exactly, and the FMA rounds that. It rounds as
//   1/D does unless a midpoint m between doubles lies in [(1 - r²)/D, 1/D).
//   For b > 1, 1/b is in (1/2, 1) and such an m an odd multiple of 2^-54 (for
//   b = 1 the one below 1 is too), so 1 - b·m would be a positive multiple of
//   2^-106 no larger than r² < 2^-106: there is none. (1/b itself is never a
//   midpoint, so no tie arises either.)
// A y that is already 1/D rounded gives |r| = b·|1/b - y| < 2·2^-54, so only a
// lane whose estimate missed can fail the test; it goes to the divider, as do
// lanes out of range. With |r| allowed up to 2^-52 (any faithful y), the
// rounding goes wrong for a few mantissas, all ones among them: those whose
// reciprocal lies within r² of a midpoint.
namespace ShepardReciprocal {

// D in this range has a normal reciprocal, and so have y and y·r near it.
inline constexpr double kLow = 0x1p-1021;
inline constexpr double kHigh = 0x1p1021;

// The correction is proven where |r| lies below this.
inline constexpr double kResidualLimit = 0x1p-53;

}  // namespace ShepardReciprocal
