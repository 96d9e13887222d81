#pragma once
// The few transcendental functions the sound depends on, written here instead of taken
// from the C library: every system's libm rounds some results differently (glibc's sinf and
// exp2f are not correctly rounded, and its pow even changes with the CPU's fused
// multiply-add), so the same calls would give other samples on Windows than on Linux, or
// on another Linux machine. These use only IEEE double additions, multiplications and
// divisions in a fixed order (the build forbids contraction into fused operations), so
// they give the same bits on every target we build for.
//
// Accuracy: the float functions evaluate in double (about one unit in the last place of a
// double) and round once to float, which is the correctly rounded result except for
// arguments whose exact value lies within about 2^-50 of a halfway point between two
// floats. exp2Product works in double-double and rounds once to double.

namespace plinkwell::portable {

// sin(x) for a float x, rounded to float. Arguments up to 2^24 in magnitude are reduced
// exactly enough for that accuracy (the plucks use 0..2 pi); larger ones get a coarser,
// still deterministic reduction. NaN and infinities give NaN.
float sin(float x);

// 2^x for a float x, rounded to float (0 below -150, infinity from 128 on, NaN for NaN).
float exp2(float x);

// 2^(y * (scaleHigh + scaleLow)) in double, where scaleHigh + scaleLow is a logarithm to
// base 2 held as a double-double (|scaleLow| at most half an ulp of scaleHigh). The exponent
// is formed exactly enough that the result is correctly rounded for |y * scale| up to
// about 1000. Meant for powers of a fixed base: base^y = 2^(y log2 base).
double exp2Product(double y, double scaleHigh, double scaleLow);

// log10(x) for a double x, within about one unit in the last place (-infinity for 0, NaN
// for negative numbers and NaN, infinity for infinity).
double log10(double x);

} // namespace plinkwell::portable
