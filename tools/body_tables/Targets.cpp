/*
 * Holds the wanted sound of each instrument row as data and evaluates it at single frequencies.
 * targetDb adds the slopes and resonances into a level in dB, and fitWeight says how much an error
 * at that frequency matters. Both are pure functions of their arguments, so threads can call them
 * for the same target at once.
 */
#include "tools/body_tables/Targets.h"

#include <algorithm>
#include <cmath>

namespace plinkwell::tools {

// The list is built on the first call and lives until the program ends, so pointers to its
// entries, such as FitResult::target, stay valid. In each entry largestMagnitude equals the
// largest absolute value among the four leading coefficients, so a change to one of them may need
// a change to the other.
const std::vector<BodyTarget>& bodyTargets() {
    // Widths are what the lattice can reach at warp 0.8: its resolution is finest in
    // octaves around 1-3 kHz, coarser towards the bass and much coarser above 5 kHz.
    // One target per block reads better than one field per line.
    // clang-format off
    static const std::vector<BodyTarget> targets = {
        {1, "Guitar",
         "air resonance ~100 Hz, top ~290 Hz, back ~460 Hz, presence ~2.8 kHz",
         {-0.9287, 0.7298, -0.2622, 0.3024}, 0.9287, false,
         {70.0, 3.0}, {8000.0, 6.0}, {{70.0, 140.0, 8.0}, {180.0, 700.0, 3.0}},
         {{100.0, 14.0, 0.18}, {170.0, -4.0, 0.10}, {290.0, 8.0, 0.10}, {460.0, 7.0, 0.09},
          {800.0, -4.0, 0.25}, {2800.0, 6.0, 0.35}}},
        {2, "Guitar 2",
         "boomy air ~90 Hz, wood 185-480 Hz, strong nasal mode ~1.45 kHz, dark top",
         {-0.9878, 0.6687, -0.2732, 0.5273}, 0.9878, false,
         {60.0, 3.0}, {2500.0, 6.0}, {{60.0, 130.0, 6.0}, {150.0, 600.0, 3.0}},
         {{90.0, 14.0, 0.15}, {130.0, -4.0, 0.08}, {185.0, 8.0, 0.10}, {290.0, 7.0, 0.09},
          {480.0, 5.0, 0.10}, {850.0, -3.0, 0.25}, {1450.0, 10.0, 0.10}}},
        {3, "Clavi",
         "thin bass, narrow nasal peaks ~1.1, 2.3 and 3.6 kHz, bright top",
         {-0.8570, 0.9013, -0.6637, 0.4021}, 0.9013, false,
         {250.0, 4.0}, {10000.0, 6.0}, {{700.0, 5000.0, 2.0}},
         {{700.0, -4.0, 0.30}, {1100.0, 10.0, 0.10}, {1600.0, -6.0, 0.10}, {2300.0, 9.0, 0.10},
          {3600.0, 7.0, 0.12}, {5500.0, 5.0, 0.25}}},
        {4, "Sorbiel",
         "hollow, woody: bar partials 200, 780, 1840, 3200 Hz over deep gaps, dull top",
         {0.3701, 0.6324, -0.3098, 0.0501}, 0.6324, false,
         {120.0, 3.0}, {2500.0, 6.0}, {{120.0, 3000.0, 2.0}, {3000.0, 12000.0, 2.0}},
         {{200.0, 10.0, 0.10}, {400.0, -8.0, 0.15}, {780.0, 9.0, 0.06}, {1200.0, -8.0, 0.12},
          {1840.0, 6.0, 0.07}, {3200.0, 8.0, 0.05}}},
        {5, "Viola",
         "air ~270 Hz, main wood ~450 Hz, dip ~1.5 kHz, bridge hill 2-3 kHz",
         {-0.0856, 0.6651, -0.2563, 0.2207}, 0.6651, false,
         {200.0, 4.0}, {4000.0, 12.0}, {{200.0, 3500.0, 2.0}},
         {{270.0, 10.0, 0.08}, {340.0, -5.0, 0.07}, {450.0, 11.0, 0.08}, {600.0, 5.0, 0.08},
          {1000.0, -2.0, 0.30}, {1500.0, -6.0, 0.20}, {2500.0, 9.0, 0.30}}},
        {6, "Varne",
         "metallic, bell-like: narrow inharmonic peaks 480 Hz-3 kHz, clangy top",
         {0.2819, 0.8062, 0.0647, 0.0817}, 0.8062, false,
         {300.0, 4.0}, {14000.0, 6.0}, {{400.0, 3500.0, 2.0}},
         {{480.0, 12.0, 0.04}, {1150.0, 12.0, 0.035}, {1380.0, 10.0, 0.035}, {2040.0, 11.0, 0.03},
          {2930.0, 10.0, 0.03}, {4250.0, 8.0, 0.07}, {6600.0, 7.0, 0.10}}},
        {7, "Tessmir",
         "glassy, airy: glass ping ~650 Hz, partials 1.8-4.6 kHz, long rise, air on top",
         {0.3425, 0.6359, -0.1784, 0.1130}, 0.6359, false,
         {6000.0, 2.5}, {18000.0, 12.0}, {{500.0, 6000.0, 2.0}},
         {{650.0, 12.0, 0.04}, {1800.0, 8.0, 0.04}, {2900.0, 9.0, 0.04}, {4600.0, 9.0, 0.05},
          {11000.0, 7.0, 0.60}}},
        {8, "FormantA",
         "the vowel a: F1 750 Hz, F2 1150 Hz, F3 2550 Hz",
         {-0.9424, 0.5399, -0.1480, 0.7555}, 0.9424, true,
         {150.0, 3.0}, {4000.0, 12.0}, {{500.0, 3000.0, 2.0}},
         {{750.0, 18.0, 0.10}, {1150.0, 14.0, 0.08}, {2550.0, 8.0, 0.05}, {3500.0, 2.0, 0.05}}},
    };
    // clang-format on
    return targets;
}

// The frequency must be above zero for the logarithms. Only resonance widths follow widthScale;
// the slopes and the peak gains keep their values, so a blurred target has the same bumps, only
// broader.
double targetDb(const BodyTarget& target, double frequency, double widthScale) {
    double level = 0.0;
    if (frequency < target.lowCut.corner) {
        // For Guitar, with its corner at 70 Hz and 3 dB per octave, 35 Hz is one octave below and
        // loses 3 dB.
        level -= target.lowCut.dbPerOctave * std::log2(target.lowCut.corner / frequency);
    }
    if (frequency > target.highCut.corner) {
        level -= target.highCut.dbPerOctave * std::log2(frequency / target.highCut.corner);
    }
    for (const Resonance& r : target.resonances) {
        // Despite its name this is a distance in scaled widths, not octaves. Guitar's 14 dB bump
        // at 100 Hz has width 0.18, so at 113.3 Hz the value is 1 and the bump adds 14 * exp(-0.5)
        // = 8.5 dB. With widthScale 4 the value is 0.25 and it adds 13.6 dB.
        const double octaves = std::log2(frequency / r.frequency) / (r.widthOctaves * widthScale);
        level += r.gainDb * std::exp(-0.5 * octaves * octaves);
    }
    return level;
}

double fitWeight(const BodyTarget& target, double frequency) {
    constexpr double coreLow = 50.0;
    constexpr double coreHigh = 12000.0;
    constexpr double edgeWeight = 0.3;
    // The first band that contains the frequency wins, both ends included, and it takes precedence
    // over the edge weight below. For Guitar, 100 Hz weighs 8, 300 Hz weighs 3, 150 Hz lies
    // between the bands and weighs 1, and 30 Hz weighs 0.3.
    for (const Emphasis& band : target.emphasis) {
        if (frequency >= band.low && frequency <= band.high) {
            return band.weight;
        }
    }
    if (frequency < coreLow || frequency > coreHigh) {
        return edgeWeight;
    }
    return 1.0;
}

} // namespace plinkwell::tools
