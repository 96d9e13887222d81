#include "dsp/LoopTuning.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace plinkwell::loop {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 6.28318530717958647692;
// Fixed-point rounds of tunedLineDelay: the read's delay error and the decay change
// slowly with the delay, so each round shrinks the remaining error by far more than ten.
constexpr int tuningIterations = 8;
constexpr double lnTwo = 0.69314718055994530942;
constexpr double sqrtHalf = 0.70710678118654752440;
// The rounds stop early once the delay moves less than this (samples): under 1e-4 cents
// even for a loop of five samples.
constexpr double convergedDelay = 1e-7;
// A loop that loses more than this per sample (in nepers) sounds no pitch worth tuning.
constexpr double maxDecay = 0.5;

// The reciprocals the series below multiply by, computed once by the compiler: a
// multiplication costs a fraction of a division, and the compiler rounds these exactly.
constexpr int sinCosTerms = 14;
constexpr int exponentialTerms = 20;
constexpr int logTerms = 11;
constexpr int arcTangentTerms = 12;

template <int Count, typename Step> constexpr std::array<double, Count> reciprocals(Step step) {
    std::array<double, Count> table{};
    for (int k = 0; k < Count; ++k)
        table[static_cast<std::size_t>(k)] = 1.0 / step(k);
    return table;
}

constexpr auto sineSteps =
    reciprocals<sinCosTerms>([](int k) { return static_cast<double>((2 * k + 2) * (2 * k + 3)); });
constexpr auto cosineSteps =
    reciprocals<sinCosTerms>([](int k) { return static_cast<double>((2 * k + 1) * (2 * k + 2)); });
constexpr auto exponentialSteps =
    reciprocals<exponentialTerms>([](int k) { return static_cast<double>(k + 1); });
constexpr auto oddReciprocals =
    reciprocals<arcTangentTerms>([](int k) { return static_cast<double>(2 * k + 1); });
static_assert(logTerms <= arcTangentTerms, "the log series uses the same odd reciprocals");

// sin and cos of x for |x| <= 3 pi (the arguments below), reduced to |x| <= pi and summed
// as Taylor series to a fixed number of terms: pi^27 / 27! is below 1e-15.
struct SinCos {
    double sin, cos;
};

SinCos sinCos(double x) {
    if (x > pi)
        x -= twoPi;
    if (x < -pi)
        x += twoPi;
    if (x > pi)
        x -= twoPi;
    if (x < -pi)
        x += twoPi;
    const double square = x * x;
    double sineTerm = x;
    double cosineTerm = 1.0;
    double sine = 0.0;
    double cosine = 0.0;
    for (int k = 0; k < sinCosTerms; ++k) {
        sine += sineTerm;
        cosine += cosineTerm;
        sineTerm = -sineTerm * square * sineSteps[static_cast<std::size_t>(k)];
        cosineTerm = -cosineTerm * square * cosineSteps[static_cast<std::size_t>(k)];
    }
    return {sine, cosine};
}

// e^x for |x| <= 1.5 (decays up to maxDecay over the read's offsets of -3..1), summed as
// a Taylor series: 1.5^20 / 20! is below 2e-15.
double exponential(double x) {
    double term = 1.0;
    double sum = 1.0;
    for (int k = 0; k + 1 < exponentialTerms; ++k) {
        term = term * x * exponentialSteps[static_cast<std::size_t>(k)];
        sum += term;
    }
    return sum;
}

// ln(x) for x > 0: x = m 2^e with sqrt(1/2) <= m < sqrt(2) (frexp is exact), and
// ln(m) = 2 atanh((m - 1) / (m + 1)) summed as a series in u = (m - 1) / (m + 1),
// |u| <= 0.172: u^21 / 21 is below 1e-17. NaN for anything else.
double naturalLog(double x) {
    if (!(x > 0.0) || !std::isfinite(x))
        return std::numeric_limits<double>::quiet_NaN();
    int exponent = 0;
    double m = std::frexp(x, &exponent);
    if (m < sqrtHalf) {
        m *= 2.0;
        --exponent;
    }
    const double u = (m - 1.0) / (m + 1.0);
    const double square = u * u;
    double power = u;
    double sum = 0.0;
    for (int k = 0; k < logTerms; ++k) {
        sum += power * oddReciprocals[static_cast<std::size_t>(k)];
        power *= square;
    }
    return static_cast<double>(exponent) * lnTwo + 2.0 * sum;
}

// atan(t) for any finite t: reduced to |t| <= 1 by atan(t) = pi/2 - atan(1/t), then halved
// twice by atan(t) = 2 atan(t / (1 + sqrt(1 + t^2))) to |t| <= 0.2, then summed as a series.
double arcTangent(double t) {
    const bool large = std::fabs(t) > 1.0;
    double u = large ? 1.0 / t : t;
    constexpr int halvings = 2;
    for (int i = 0; i < halvings; ++i)
        u = u / (1.0 + std::sqrt(1.0 + u * u));
    // arcTangentTerms = 12: 0.2^25 / 25 is below 1e-18.
    const double square = u * u;
    double power = u;
    double sum = 0.0;
    for (int k = 0; k < arcTangentTerms; ++k) {
        sum += power * oddReciprocals[static_cast<std::size_t>(k)];
        power = -power * square;
    }
    const double angle = sum * 4.0;
    if (!large)
        return angle;
    return (t > 0.0 ? pi / 2.0 : -pi / 2.0) - angle;
}

// The angle of x + iy, -pi..pi.
double angle(double y, double x) {
    if (x > 0.0)
        return arcTangent(y / x);
    if (x < 0.0)
        return arcTangent(y / x) + (y >= 0.0 ? pi : -pi);
    return y >= 0.0 ? pi / 2.0 : -pi / 2.0;
}

} // namespace

double lowPassPhaseDelay(double pole, double omega) {
    // H = (1 - pole) / (1 - pole e^{-i omega}): its phase lag is the angle of the
    // denominator.
    const SinCos w = sinCos(omega);
    return angle(pole * w.sin, 1.0 - pole * w.cos) / omega;
}

namespace {

// e^{-s x} for s = -decay + i omega: a component that decays by e^{-decay} per sample,
// x samples later.
struct Complex {
    double real, imaginary;
};

Complex times(Complex a, Complex b) {
    return {a.real * b.real - a.imaginary * b.imaginary,
            a.real * b.imaginary + a.imaginary * b.real};
}

double magnitude(Complex c) {
    return std::sqrt(c.real * c.real + c.imaginary * c.imaginary);
}

// One sample of a component e^{s n}, s = -decay + i omega, at a given decay: e^{-s} (a
// sample later, as seen from the present) and e^{s} (a sample earlier), from the sine and
// cosine of omega, which stay the same while the decay is refined.
struct SampleStep {
    Complex later, earlier;
};

SampleStep sampleStep(double decay, SinCos w) {
    const double grow = exponential(decay);
    const double shrink = 1.0 / grow;
    return {{grow * w.cos, -grow * w.sin}, {shrink * w.cos, shrink * w.sin}};
}

// DelayLine's read at `delay` for e^{s n}, times e^{s delay}: tap k (k = 0..3) is N - 3 + k
// samples old, so it weighs e^{-s (k - 3 + fraction)}; those offsets lie in -3..1, so the
// angle stays small and needs no unwrapping.
Complex lineReadResponse(double delay, double decay, double omega, SampleStep step) {
    const double whole = std::ceil(delay);
    const double fraction = whole - delay;
    const double d = 3.0 - fraction;
    const double weights[4] = {-(d - 1.0) * (d - 2.0) * (d - 3.0) / 6.0,
                               d * (d - 2.0) * (d - 3.0) / 2.0, -d * (d - 1.0) * (d - 3.0) / 2.0,
                               d * (d - 1.0) * (d - 2.0) / 6.0};
    const double growth = exponential(decay * fraction);
    const SinCos w = sinCos(omega * fraction);
    // The newest tap, k = 3, then each older one a sample earlier.
    Complex tap{growth * w.cos, -growth * w.sin};
    Complex sum{weights[3] * tap.real, weights[3] * tap.imaginary};
    for (int k = 2; k >= 0; --k) {
        tap = times(tap, step.earlier);
        sum.real += weights[k] * tap.real;
        sum.imaginary += weights[k] * tap.imaginary;
    }
    return sum;
}

} // namespace

double lineReadPhaseDelay(double delay, double omega) {
    const Complex response = lineReadResponse(delay, 0.0, omega, sampleStep(0.0, sinCos(omega)));
    return delay - angle(response.imaginary, response.real) / omega;
}

double tunedLineDelay(double sampleRate, double frequency, double pole, double gain,
                      bool inverted) {
    const double period = sampleRate / frequency;
    constexpr double outputToInput = 1.0; // the line's output enters the loop a tick later
    const double omega = (inverted ? pi : twoPi) / period;
    if (!(omega > 0.0 && omega <= pi)) {
        // No fundamental below the Nyquist frequency (or no number at all): the low-pass's
        // delay at low frequencies, pole / (1 - pole), is as good as any.
        return period - outputToInput - pole / (1.0 - pole);
    }
    // The loop's fundamental is the root z = e^{s}, s = -decay + i omega, of
    // z^-(1 + delay) g (1 - pole) R(z) / (1 - pole z^-1) = 1, R the read's response less
    // its delay. Its angle, not the frequency where the loop's phase on the unit circle
    // comes round, is the pitch one hears: the two part where the loop damps strongly per
    // sample (high notes, low rates). The angle condition gives the delay for a decay, the
    // magnitude condition the decay for a delay; a few rounds of each settle both.
    const double forward = gain * (1.0 - pole);
    const SinCos w = sinCos(omega);
    double decay = 0.0;
    double delay = period - outputToInput;
    for (int i = 0; i < tuningIterations; ++i) {
        const SampleStep step = sampleStep(decay, w);
        const Complex lowPass{1.0 - pole * step.later.real, -pole * step.later.imaginary};
        const Complex read = lineReadResponse(delay, decay, omega, step);
        const double previous = delay;
        delay = period - outputToInput +
                (angle(read.imaginary, read.real) - angle(lowPass.imaginary, lowPass.real)) / omega;
        if (std::fabs(delay - previous) < convergedDelay)
            break;
        // e^{decay (1 + delay)} forward |R| / |1 - pole z^-1| = 1.
        const double lossRatio = magnitude(lowPass) / (forward * magnitude(read));
        const double nextDecay = naturalLog(lossRatio) / (outputToInput + delay);
        decay = std::isfinite(nextDecay) ? std::clamp(nextDecay, -maxDecay, maxDecay) : 0.0;
    }
    return delay;
}

} // namespace plinkwell::loop
