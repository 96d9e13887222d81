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

Excitation unitRotation(double omega) {
    const SinCos w = sinCos(omega);
    return {w.cos, w.sin};
}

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

namespace {

// A loop tuned alone: its line delay and the decay per sample of its fundamental there.
struct TunedLoop {
    double delay, decay;
};

TunedLoop tuneLoop(double sampleRate, double frequency, double pole, double gain, bool inverted) {
    const double period = sampleRate / frequency;
    constexpr double outputToInput = 1.0; // the line's output enters the loop a tick later
    const double omega = (inverted ? pi : twoPi) / period;
    if (!(omega > 0.0 && omega <= pi)) {
        // No fundamental below the Nyquist frequency (or no number at all): the low-pass's
        // delay at low frequencies, pole / (1 - pole), is as good as any.
        return {period - outputToInput - pole / (1.0 - pole), 0.0};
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
    return {delay, decay};
}

} // namespace

double tunedLineDelay(double sampleRate, double frequency, double pole, double gain,
                      bool inverted) {
    return tuneLoop(sampleRate, frequency, pole, gain, inverted).delay;
}

namespace {

Complex minus(Complex a, Complex b) {
    return {a.real - b.real, a.imaginary - b.imaginary};
}

// a + b k.
Complex plusScaled(Complex a, Complex b, double k) {
    return {a.real + b.real * k, a.imaginary + b.imaginary * k};
}

Complex scaled(Complex a, double k) {
    return {a.real * k, a.imaginary * k};
}

Complex dividedBy(Complex a, Complex b) {
    const double norm = b.real * b.real + b.imaginary * b.imaginary;
    return {(a.real * b.real + a.imaginary * b.imaginary) / norm,
            (a.imaginary * b.real - a.real * b.imaginary) / norm};
}

// e^x for any x the solver meets: halved into the series' range, then squared back.
double wideExponential(double x) {
    constexpr int mostHalvings = 40;
    int halvings = 0;
    while (std::fabs(x) > 1.0 && halvings < mostHalvings) {
        x *= 0.5;
        ++halvings;
    }
    double result = exponential(x);
    for (int i = 0; i < halvings; ++i)
        result *= result;
    return result;
}

// e^{-s x}, s = -decay + i omega: x samples of delay for a component e^{s n}.
Complex delayed(double decay, double omega, double x) {
    const double grow = wideExponential(decay * x);
    const SinCos w = sinCos(omega * x);
    return {grow * w.cos, -grow * w.sin};
}

// The one-pole low-pass y = x + (y - x) pole at s: (1 - pole) / (1 - pole e^{-s}).
Complex lowPassResponse(double pole, Complex later) {
    return dividedBy({1.0 - pole, 0.0}, {1.0 - pole * later.real, -pole * later.imaginary});
}

// The DC blocker x - dc, dc = x + (dc - x) pole, at s: pole (1 - e^{-s}) / (1 - pole e^{-s}).
Complex dcBlockerResponse(double pole, Complex later) {
    return dividedBy({pole * (1.0 - later.real), -pole * later.imaginary},
                     {1.0 - pole * later.real, -pole * later.imaginary});
}

// One loop's response at s from its input to its low-passed output, times its gain and
// polarity: the tick's sample, the line's read and the low-pass.
Complex loopResponse(double delay, const LoopSettings& loop, double decay, double omega,
                     SampleStep step) {
    const Complex bulk = delayed(decay, omega, 1.0 + delay);
    const Complex read = lineReadResponse(delay, decay, omega, step);
    const Complex response = times(times(bulk, read), lowPassResponse(loop.pole, step.later));
    const double gain = loop.gain * loop.slope;
    return scaled(response, loop.inverted ? -gain : gain);
}

// The pair at s: its characteristic function (1 - A)(1 - B) - P A B, zero at the pair's
// modes, and string A's low-passed output for the two plucks before the division by that
// function. A and B are the loops' responses with their feedback gains gA and gB and B's
// polarity; P is the round trip through both leakage paths, divided by those gains, since
// the paths leave the loops' low-pass outputs before them. NaN outside the range solved in.
struct PairResponse {
    Complex characteristic, outputA, loopA, loopB, paths;
};

PairResponse pairResponse(double delayA, double delayB, const LoopSettings& a,
                          const LoopSettings& b, const LeakageSettings& leakage, Complex s) {
    const Complex pluckA{leakage.excitationA.real, leakage.excitationA.imaginary};
    const Complex pluckB{leakage.excitationB.real, leakage.excitationB.imaginary};
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const double decay = -s.real;
    const double omega = s.imaginary;
    if (!(std::fabs(decay) < maxDecay && omega > 0.0 && omega < pi))
        return {{nan, 0.0}, {nan, 0.0}, {nan, 0.0}, {nan, 0.0}, {nan, 0.0}};
    const SampleStep step = sampleStep(decay, sinCos(omega));
    const Complex loopA = loopResponse(delayA, a, decay, omega, step);
    const Complex loopB = loopResponse(delayB, b, decay, omega, step);
    const Complex blocker = dcBlockerResponse(leakage.dcPole, step.later);
    const double feedbackB = b.inverted ? -b.gain : b.gain;
    const Complex paths = scaled(
        times(times(blocker, blocker), lowPassResponse(leakage.leakPole, step.later)),
        leakage.sign * leakage.sourceGain * leakage.gainAB * leakage.gainBA / (a.gain * feedbackB));
    const Complex one{1.0, 0.0};
    const Complex characteristic =
        minus(times(minus(one, loopA), minus(one, loopB)), times(paths, times(loopA, loopB)));
    // Each pluck enters at its line's output: string A's through its low-pass (and on
    // round string B's loop), string B's through its low-pass, the B-to-A path and string
    // A's loop.
    const Complex ownA = times(scaled(lowPassResponse(a.pole, step.later), a.slope),
                               times(pluckA, minus(one, loopB)));
    const Complex fromB =
        times(times(scaled(lowPassResponse(b.pole, step.later), b.slope), pluckB),
              scaled(times(blocker, loopA), leakage.sign * leakage.gainBA / a.gain));
    return {characteristic, plusScaled(ownA, fromB, 1.0), loopA, loopB, paths};
}

// One mode of the pair: s = -decay + i omega, and its residue in string A's output (its
// amplitude and phase there after the plucks).
struct Mode {
    Complex s, residue;
};

// Newton's rounds on the pair's function from the mode's s; the derivative from a small
// step along the real axis, the function being analytic in s. A start from the two-mode
// model below is close enough that two rounds usually meet the bound; false when the rounds
// fail.
constexpr int newtonRounds = 6;
constexpr double newtonStep = 1e-7;
constexpr double newtonConverged = 1e-9;

bool refineMode(double delayA, double delayB, const LoopSettings& a, const LoopSettings& b,
                const LeakageSettings& leakage, Mode& mode) {
    for (int i = 0; i < newtonRounds; ++i) {
        const PairResponse here = pairResponse(delayA, delayB, a, b, leakage, mode.s);
        const PairResponse nearby = pairResponse(delayA, delayB, a, b, leakage,
                                                 {mode.s.real + newtonStep, mode.s.imaginary});
        const Complex slope =
            scaled(minus(nearby.characteristic, here.characteristic), 1.0 / newtonStep);
        const Complex move = dividedBy(here.characteristic, slope);
        if (!std::isfinite(move.real) || !std::isfinite(move.imaginary))
            return false;
        mode.s = minus(mode.s, move);
        mode.residue = dividedBy(here.outputA, slope);
        if (std::fabs(move.real) + std::fabs(move.imaginary) < newtonConverged)
            break;
    }
    return std::isfinite(mode.s.real) && std::isfinite(mode.s.imaginary) &&
           std::isfinite(mode.residue.real) && std::isfinite(mode.residue.imaginary);
}

Complex squareRoot(Complex c) {
    const double length = magnitude(c);
    const double real = std::sqrt(0.5 * (length + c.real));
    const double imaginary = std::sqrt(0.5 * (length - c.real));
    return {real, c.imaginary < 0.0 ? -imaginary : imaginary};
}

// Where the mode continuing from one loop's own lies with the coupling on, from the pair's
// response at that own mode, `at`: near it each loop's 1 - A moves along s as (1 - a0) tau
// (tau the loop's delay, a0 its value at `at`), which makes the pair's function
// (1 - P) a b + P (a + b) - P a quadratic in the step. Of its two roots, the one that
// continues from this loop's own as P grows from nothing; `ownIsA` tells which loop. The
// Newton rounds then finish what the model leaves.
bool startFromOwn(const PairResponse& at, double tauA, double tauB, bool ownIsA, Complex& step) {
    const Complex one{1.0, 0.0};
    const Complex a0 = minus(one, at.loopA);
    const Complex b0 = minus(one, at.loopB);
    const Complex slopeA = scaled(at.loopA, tauA);
    const Complex slopeB = scaled(at.loopB, tauB);
    const Complex keep = minus(one, at.paths);
    const Complex c2 = times(keep, times(slopeA, slopeB));
    const Complex c1 =
        plusScaled(times(keep, plusScaled(times(a0, slopeB), times(b0, slopeA), 1.0)),
                   times(at.paths, plusScaled(slopeA, slopeB, 1.0)), 1.0);
    const Complex c0 = at.characteristic;
    const Complex root = squareRoot(minus(times(c1, c1), scaled(times(c2, c0), 4.0)));
    // Uncoupled, the roots are -a0 / slopeA and -b0 / slopeB, and the own loop's is the one
    // whose root term runs along b0 slopeA - a0 slopeB (string A's) or its opposite.
    const Complex own = ownIsA ? minus(times(b0, slopeA), times(a0, slopeB))
                               : minus(times(a0, slopeB), times(b0, slopeA));
    const bool aligned = root.real * own.real + root.imaginary * own.imaginary >= 0.0;
    const Complex signedRoot = aligned ? root : scaled(root, -1.0);
    step = dividedBy(minus(signedRoot, c1), scaled(c2, 2.0));
    return std::isfinite(step.real) && std::isfinite(step.imaginary);
}

// The two modes' sum in string A, measured as the ear hears a note's pitch: the phase it
// advances by between two moments early in the note, heardFrom and heardTo periods of the
// target after the pluck, against the target's own (radians per sample). Two modes a few
// cents apart beat far slower than that: their sum's phase runs at a frequency between
// theirs, weighted by their amplitudes in string A.
constexpr double heardFrom = 7.0;
constexpr double heardTo = 31.0;

Complex sumAt(const Mode& first, const Mode& second, double target, double t) {
    const auto term = [&](const Mode& mode) {
        // e^{s t} against the target's rotation: a delay of -t.
        return times(mode.residue, delayed(mode.s.real, target - mode.s.imaginary, t));
    };
    const Complex one = term(first);
    const Complex other = term(second);
    return {one.real + other.real, one.imaginary + other.imaginary};
}

double heardOffset(const Mode& first, const Mode& second, double target) {
    const double period = twoPi / target;
    const double from = heardFrom * period;
    const double to = heardTo * period;
    // A mode that turns by half a cycle or more against the target over that time is a
    // partial of its own, heard apart: the one nearer the target alone sets the pitch.
    const auto apart = [&](const Mode& mode) {
        return std::fabs(mode.s.imaginary - target) * to >= pi;
    };
    if (apart(first) || apart(second)) {
        const Mode& nearer =
            std::fabs(first.s.imaginary - target) <= std::fabs(second.s.imaginary - target)
                ? first
                : second;
        return nearer.s.imaginary - target;
    }
    const Complex early = sumAt(first, second, target, from);
    const Complex late = sumAt(first, second, target, to);
    const Complex turn = dividedBy(late, early);
    return angle(turn.imaginary, turn.real) / (to - from);
}

} // namespace

double coupledFrequencyRatio(double sampleRate, const LoopSettings& a, const LoopSettings& b,
                             const LeakageSettings& leakage) {
    if (!(leakage.gainAB * leakage.gainBA * leakage.sourceGain != 0.0) || !(a.gain > 0.0) ||
        !(b.gain > 0.0))
        return 1.0;
    const double target = twoPi * a.frequency / sampleRate;
    const TunedLoop loopA = tuneLoop(sampleRate, a.frequency, a.pole, a.gain * a.slope, false);
    const TunedLoop loopB = tuneLoop(sampleRate, b.frequency, b.pole, b.gain * b.slope, b.inverted);
    // Each loop's own mode, the round trip's length its delay there.
    const Complex ownA{-loopA.decay, target};
    const Complex ownB{-loopB.decay, (b.inverted ? pi : twoPi) * b.frequency / sampleRate};
    const double tauA = 1.0 + loopA.delay + a.pole / (1.0 - a.pole);
    const double tauB = 1.0 + loopB.delay + b.pole / (1.0 - b.pole);
    Complex stepA{};
    Complex stepB{};
    if (!startFromOwn(pairResponse(loopA.delay, loopB.delay, a, b, leakage, ownA), tauA, tauB, true,
                      stepA) ||
        !startFromOwn(pairResponse(loopA.delay, loopB.delay, a, b, leakage, ownB), tauA, tauB,
                      false, stepB))
        return 1.0;
    Mode modeA{plusScaled(ownA, stepA, 1.0), {0.0, 0.0}};
    Mode modeB{plusScaled(ownB, stepB, 1.0), {0.0, 0.0}};
    if (!refineMode(loopA.delay, loopB.delay, a, b, leakage, modeA) ||
        !refineMode(loopA.delay, loopB.delay, a, b, leakage, modeB))
        return 1.0;
    const double heard = target + heardOffset(modeA, modeB, target);
    // Both strings retuned by the ratio the heard pitch is off by: the modes move with the
    // lengths all but for the leakage's fixed poles, which leaves under 1e-8 of the ratio
    // (a second round moved it by at most 3e-6, in program 7's limit cycle).
    const double ratio = target / heard;
    // A ratio far from 1 is no pull of the coupling but a solve gone astray.
    constexpr double mostPull = 1.06; // a semitone
    return heard > 0.0 && std::isfinite(ratio) && ratio < mostPull && ratio > 1.0 / mostPull ? ratio
                                                                                             : 1.0;
}

} // namespace plinkwell::loop
