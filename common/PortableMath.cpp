#include "common/PortableMath.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace plinkwell::portable {

namespace {

// ---- Bits and exact helpers (no libm call anywhere in this file)

std::uint64_t bitsOf(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

double fromBits(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

double magnitude(double x) {
    return fromBits(bitsOf(x) & ~(std::uint64_t{1} << 63));
}

// x rounded to the nearest integer (ties to even) for |x| < 2^51: adding and removing
// 1.5 * 2^52 leaves no fraction bits.
double roundToInteger(double x) {
    constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52
    return (x + shifter) - shifter;
}

// 2^k for -1022 <= k <= 1023, built from its exponent bits.
double powerOfTwo(int k) {
    return fromBits(static_cast<std::uint64_t>(k + 1023) << 52);
}

// ---- Double-double arithmetic: a value hi + lo with |lo| <= ulp(hi) / 2

struct DoubleDouble {
    double hi;
    double lo;
};

// a + b exactly, as a rounded sum and its error (Knuth's two-sum).
DoubleDouble twoSum(double a, double b) {
    const double sum = a + b;
    const double bVirtual = sum - a;
    const double aVirtual = sum - bVirtual;
    return {sum, (a - aVirtual) + (b - bVirtual)};
}

// a + b where |a| >= |b| (or a is 0).
DoubleDouble fastTwoSum(double a, double b) {
    const double sum = a + b;
    return {sum, b - (sum - a)};
}

// a split into two halves of 26 bits each (Dekker), so their products are exact.
DoubleDouble split(double a) {
    constexpr double splitter = 134217729.0; // 2^27 + 1
    const double t = splitter * a;
    const double high = t - (t - a);
    return {high, a - high};
}

// a * b exactly, as a rounded product and its error (Dekker's two-product, without a fused
// multiply-add so that every target computes the same).
DoubleDouble twoProduct(double a, double b) {
    const double product = a * b;
    const DoubleDouble as = split(a);
    const DoubleDouble bs = split(b);
    const double error =
        ((as.hi * bs.hi - product) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
    return {product, error};
}

DoubleDouble add(DoubleDouble a, DoubleDouble b) {
    DoubleDouble s = twoSum(a.hi, b.hi);
    s.lo += a.lo + b.lo;
    return fastTwoSum(s.hi, s.lo);
}

DoubleDouble multiply(DoubleDouble a, DoubleDouble b) {
    DoubleDouble p = twoProduct(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return fastTwoSum(p.hi, p.lo);
}

// ln 2 to 106 bits.
constexpr DoubleDouble ln2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};

// ---- sin

// pi/2 in four parts of at most 25 significant bits, so that k times each part is exact for
// every |k| below 2^28.
constexpr double halfPi1 = 0x1.921fb4p+0;
constexpr double halfPi2 = 0x1.4442d0p-24;
constexpr double halfPi3 = 0x1.846988p-48;
constexpr double halfPi4 = 0x1.8cc516p-72;
constexpr double twoOverPi = 0x1.45f306dc9c883p-1;
constexpr double exactReductionLimit = 16777216.0; // 2^24

// Taylor coefficients (-1)^n / (2n+1)! and (-1)^n / (2n)!: on |r| <= pi/4 the first omitted
// terms are below 2^-60 of the result.
constexpr double sinCoefficients[] = {
    -1.0 / 6.0,        1.0 / 120.0,        -1.0 / 5040.0,          1.0 / 362880.0,
    -1.0 / 39916800.0, 1.0 / 6227020800.0, -1.0 / 1307674368000.0, 1.0 / 355687428096000.0,
};
constexpr double cosCoefficients[] = {
    1.0 / 24.0,        -1.0 / 720.0,         1.0 / 40320.0,          -1.0 / 3628800.0,
    1.0 / 479001600.0, -1.0 / 87178291200.0, 1.0 / 20922789888000.0, -1.0 / 6402373705728000.0,
};

// sin r for |r| <= pi/4 (a little more is harmless).
double sinReduced(double r) {
    const double r2 = r * r;
    double p = sinCoefficients[7];
    for (int i = 6; i >= 0; --i)
        p = sinCoefficients[i] + r2 * p;
    return r + r * (r2 * p);
}

// cos r for |r| <= pi/4.
double cosReduced(double r) {
    const double r2 = r * r;
    double p = cosCoefficients[7];
    for (int i = 6; i >= 0; --i)
        p = cosCoefficients[i] + r2 * p;
    return (1.0 - 0.5 * r2) + (r2 * r2) * p;
}

// ---- exp2

// Taylor coefficients 1/n! of e^z; on |z| <= ln(2)/2 the first omitted term is below 2^-62.
constexpr double expCoefficients[] = {
    1.0,
    1.0,
    1.0 / 2.0,
    1.0 / 6.0,
    1.0 / 24.0,
    1.0 / 120.0,
    1.0 / 720.0,
    1.0 / 5040.0,
    1.0 / 40320.0,
    1.0 / 362880.0,
    1.0 / 3628800.0,
    1.0 / 39916800.0,
    1.0 / 479001600.0,
    1.0 / 6227020800.0,
    1.0 / 87178291200.0,
};
constexpr int expTerms = sizeof expCoefficients / sizeof expCoefficients[0];

// 2^f for |f| <= 1/2 in double.
double exp2Fraction(double f) {
    const double z = f * ln2.hi;
    double p = expCoefficients[expTerms - 1];
    for (int i = expTerms - 2; i >= 0; --i)
        p = expCoefficients[i] + z * p;
    return p;
}

// The same in double-double: 1/n! as double-doubles would be exact only to 53 bits, so the
// series runs on z = f ln 2 with coefficients 1/n computed as quotients at each step
// (e^z = 1 + z(1 + z/2 (1 + z/3 (...)))); 27 terms reach below 2^-106 for |z| <= ln(2)/2.
DoubleDouble exp2FractionPrecise(DoubleDouble f) {
    const DoubleDouble z = multiply(f, ln2);
    DoubleDouble p = {1.0, 0.0};
    for (int n = 27; n >= 1; --n) {
        // p = 1 + (z / n) p
        const double inverse = 1.0 / static_cast<double>(n);
        DoubleDouble inverseN = {inverse, 0.0};
        // the rounding error of 1/n, recovered exactly: (1 - n * inverse) / n
        const DoubleDouble nTimes = twoProduct(static_cast<double>(n), inverse);
        inverseN.lo = ((1.0 - nTimes.hi) - nTimes.lo) / static_cast<double>(n);
        p = add({1.0, 0.0}, multiply(multiply(z, inverseN), p));
    }
    return p;
}

// ---- log10

constexpr DoubleDouble log10Of2 = {0x1.34413509f79ffp-2, -0x1.9dc1da994fd21p-59};
constexpr DoubleDouble log10OfE = {0x1.bcb7b1526e50ep-2, 0x1.95355baaafad3p-57};
constexpr double sqrtHalf = 0x1.6a09e667f3bcdp-1;

} // namespace

float sin(float x) {
    const double d = static_cast<double>(x);
    if (!(magnitude(d) <= std::numeric_limits<double>::max()))
        return std::numeric_limits<float>::quiet_NaN();
    // Below 2^-12, x^3/6 is less than half a float unit of x: sin x rounds to x (and zeros
    // keep their sign).
    if (magnitude(d) < 0x1p-12)
        return x;
    double k = roundToInteger(d * twoOverPi);
    double r;
    if (magnitude(d) < exactReductionLimit) {
        // d - k pi/2 with each product exact; the partial differences lose nothing
        // significant because the first one cancels the leading bits.
        r = ((((d - k * halfPi1) - k * halfPi2) - k * halfPi3) - k * halfPi4);
    } else {
        // Beyond any phase the instrument forms: the quadrant count itself is too large for
        // exact products, so reduce by whole turns of the double-rounded 2 pi first.
        const double turns = roundToInteger(d / (4.0 * (halfPi1 + halfPi2)));
        const double reduced = d - turns * (4.0 * (halfPi1 + halfPi2));
        k = roundToInteger(reduced * twoOverPi);
        r = (((reduced - k * halfPi1) - k * halfPi2) - k * halfPi3) - k * halfPi4;
    }
    // The quadrant, k mod 4, from the integer k (|k| < 2^29 here).
    const int quadrant = static_cast<int>(static_cast<std::int64_t>(k) & 3);
    double value;
    switch (quadrant) {
    case 0:
        value = sinReduced(r);
        break;
    case 1:
        value = cosReduced(r);
        break;
    case 2:
        value = -sinReduced(r);
        break;
    default:
        value = -cosReduced(r);
        break;
    }
    return static_cast<float>(value);
}

float exp2(float x) {
    const double d = static_cast<double>(x);
    if (d != d)
        return x + x;
    if (d >= 128.0)
        return std::numeric_limits<float>::infinity();
    if (d < -151.0)
        return 0.0f;
    const double k = roundToInteger(d);
    const double f = d - k; // exact, within -1/2..1/2
    // The scaled product is exact in double (k >= -151), so the only rounding to float is
    // the final one, subnormal results included.
    return static_cast<float>(exp2Fraction(f) * powerOfTwo(static_cast<int>(k)));
}

double exp2Product(double y, double scaleHigh, double scaleLow) {
    // t = y (scaleHigh + scaleLow) as a double-double.
    DoubleDouble t = twoProduct(y, scaleHigh);
    t.lo += y * scaleLow;
    t = fastTwoSum(t.hi, t.lo);
    if (t.hi != t.hi)
        return t.hi;
    if (t.hi >= 1024.0)
        return std::numeric_limits<double>::infinity();
    if (t.hi <= -1022.0)
        return 0.0; // below the normal doubles: far outside any ratio the instrument forms
    const double k = roundToInteger(t.hi);
    const DoubleDouble f = fastTwoSum(t.hi - k, t.lo); // t.hi - k is exact
    const DoubleDouble p = exp2FractionPrecise(f);
    // The scale is a power of two, so the only rounding is hi + lo to double.
    return (p.hi + p.lo) * powerOfTwo(static_cast<int>(k));
}

double log10(double x) {
    if (x != x || x < 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    if (x == 0.0)
        return -std::numeric_limits<double>::infinity();
    if (x > std::numeric_limits<double>::max())
        return x;
    // x = m 2^e with m in [sqrt(1/2), sqrt(2)); subnormals are scaled into the normal range
    // first.
    int e = 0;
    if (x < std::numeric_limits<double>::min()) {
        x *= 18014398509481984.0; // 2^54
        e = -54;
    }
    const std::uint64_t bits = bitsOf(x);
    e += static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    double m = fromBits((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1023} << 52));
    if (m > 2.0 * sqrtHalf) {
        m *= 0.5;
        e += 1;
    }
    // ln m = 2 atanh(s) with s = (m - 1)/(m + 1), |s| <= 0.172: the odd series
    // 2 (s + s^3/3 + s^5/5 + ...) to s^29 leaves less than 2^-60 of the result. m - 1 is exact.
    // The quotient is kept with its rounding error (recovered exactly from the remainder), so
    // that the leading term 2s carries no error of its own.
    const double numerator = m - 1.0;
    const double denominator = m + 1.0;
    const double s = numerator / denominator;
    const DoubleDouble product = twoProduct(s, denominator);
    const double sLow = ((numerator - product.hi) - product.lo) / denominator;
    const double s2 = s * s;
    double p = 1.0 / 29.0;
    for (int n = 27; n >= 3; n -= 2)
        p = 1.0 / static_cast<double>(n) + s2 * p;
    const DoubleDouble lnM = fastTwoSum(2.0 * s, 2.0 * sLow + 2.0 * s * (s2 * p));
    // log10 x = e log10(2) + ln(m) log10(e), in double-double until the final rounding.
    const DoubleDouble whole = multiply({static_cast<double>(e), 0.0}, log10Of2);
    const DoubleDouble fraction = multiply(lnM, log10OfE);
    const DoubleDouble sum = add(whole, fraction);
    return sum.hi + sum.lo;
}

} // namespace plinkwell::portable
