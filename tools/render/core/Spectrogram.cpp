/*
 * Turns two channels of samples into a labelled PNG. The channels are averaged, cut into
 * overlapping Hann-windowed frames, transformed by one reused FFTW plan and stored as rows of
 * decibels; each plot pixel then looks up its frame and bins, and cairo adds the axes and colour
 * scale. The plot and the tick marks share the same layout constants and the same log mapping, so
 * a change to either moves both together. The finished picture goes to a temporary file and takes
 * its final name only after a successful write.
 */
#include "tools/render/core/Spectrogram.h"

#include "tools/render/core/AtomicOutput.h"
#include "tools/render/core/RenderError.h"

#include <cairo.h>
#include <fftw3.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <numbers>

namespace plinkwell::render {

namespace {

// Picture layout, in pixels.
constexpr int imageWidth = 960;
constexpr int imageHeight = 480;
constexpr int plotLeft = 70;
constexpr int plotTop = 36;
constexpr int plotRight = imageWidth - 110; // room for the colour scale
constexpr int plotBottom = imageHeight - 50;
// The plot is 780 by 394 pixels; the scale fills x from 874 to 889 and leaves 70 pixels on its
// right for the marks and their labels.
constexpr int scaleLeft = plotRight + 24;
constexpr int scaleWidth = 16;

// The frequency axis spans the strings' lowest fundamentals to the top of hearing.
constexpr double lowestFrequency = 30.0;
// An upper limit only: writeSpectrogramPng lowers the top to half the sample rate when that is
// smaller.
constexpr double highestFrequency = 20000.0;
// The colour scale: the loudest partials near 0 dBFS, the quietest shown at -120.
constexpr double topDecibels = 0.0;
// Higher than floorDecibels, so levels from -140 to -120 all get the darkest colour.
constexpr double bottomDecibels = -120.0;
constexpr double windowSeconds = 0.093;

struct Colour {
    double red, green, blue;
};

// A dark-to-bright ramp (black, indigo, crimson, orange, pale yellow): loudness reads as
// brightness, and neighbouring levels stay apart in hue.
Colour levelColour(double fraction) {
    static constexpr std::array<Colour, 5> stops{{{0.0, 0.0, 0.02},
                                                  {0.26, 0.04, 0.42},
                                                  {0.72, 0.13, 0.33},
                                                  {0.98, 0.55, 0.04},
                                                  {0.99, 0.99, 0.75}}};
    // Stretches 0..1 over the four gaps between the five stops: -60 dB arrives as 0.5, becomes 2.0
    // and gives exactly the middle stop. The clamp also takes in levels below the scale's bottom,
    // which arrive negative.
    fraction = std::clamp(fraction, 0.0, 1.0) * (stops.size() - 1);
    // Held to the last gap, so that a fraction of 1 gives low = 3 and t = 1, the last stop,
    // instead of reading a stop past the end.
    const auto low = std::min(static_cast<std::size_t>(fraction), stops.size() - 2);
    const double t = fraction - static_cast<double>(low);
    const Colour& a = stops[low];
    const Colour& b = stops[low + 1];
    return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t,
            a.blue + (b.blue - a.blue) * t};
}

// Frequency at a height inside the plot, 0 at the bottom and 1 at the top, on a log scale.
double frequencyAt(double height, double top) {
    // Equal steps in height are equal frequency ratios: with a top of 20000 Hz, height 0.5 is the
    // geometric mean of 30 and 20000, about 775 Hz.
    return lowestFrequency * std::pow(top / lowestFrequency, height);
}

// The inverse of frequencyAt; the ticks land on the right rows only while the two agree.
double heightOf(double frequency, double top) {
    return std::log(frequency / lowestFrequency) / std::log(top / lowestFrequency);
}

// The level a pixel row shows: where a row spans less than a bin, the level interpolated
// at its middle; where it spans several (high up), the loudest of them, so narrow partials
// do not vanish between rows.
float rowLevel(const Spectrogram& spectrogram, int frame, double lowBin, double highBin) {
    // At 44.1 kHz with 4096 points a bin is about 10.8 Hz wide and a row covers about 1.7 % of its
    // frequency, so rows below roughly 650 Hz are interpolated.
    if (highBin - lowBin < 1.0) {
        const double middle = 0.5 * (lowBin + highBin);
        const int below = std::clamp(static_cast<int>(middle), 0, spectrogram.binCount - 1);
        const int above = std::min(below + 1, spectrogram.binCount - 1);
        const double t = middle - below;
        return static_cast<float>(spectrogram.level(frame, below) * (1.0 - t) +
                                  spectrogram.level(frame, above) * t);
    }
    // The row spans at least one bin here, so a whole bin number lies inside it: 100.4 to 102.1
    // takes bins 101 and 102. The clamps catch rounding at the top edge, where highBin may be the
    // last bin.
    const int first = std::clamp(static_cast<int>(std::ceil(lowBin)), 0, spectrogram.binCount - 1);
    const int last = std::clamp(static_cast<int>(highBin), first, spectrogram.binCount - 1);
    float loudest = floorDecibels;
    for (int bin = first; bin <= last; ++bin)
        loudest = std::max(loudest, spectrogram.level(frame, bin));
    return loudest;
}

// Places text by its inked box: alignment 0 puts the box's left or top edge at the point, 0.5 its
// centre, 1 its right or bottom edge. The bearings are subtracted because cairo draws from the
// baseline origin, not from the box's corner.
void drawText(cairo_t* cr, const std::string& text, double x, double y, double alignX,
              double alignY) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_move_to(cr, x - extents.width * alignX - extents.x_bearing,
                  y - extents.height * alignY - extents.y_bearing);
    cairo_show_text(cr, text.c_str());
}

// The %g form drops trailing zeros: 50 gives "50" and 2000 gives "2k".
std::string frequencyLabel(double frequency) {
    char text[16];
    if (frequency >= 1000)
        std::snprintf(text, sizeof text, "%gk", frequency / 1000);
    else
        std::snprintf(text, sizeof text, "%g", frequency);
    return text;
}

void drawPlot(cairo_t* cr, const Spectrogram& spectrogram, double seconds, double topFrequency) {
    const int width = plotRight - plotLeft;
    const int height = plotBottom - plotTop;
    cairo_surface_t* plot = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // Cairo requires a flush before its pixels are touched directly, and cairo_surface_mark_dirty
    // afterwards, so that it does not draw from stale contents.
    cairo_surface_flush(plot);
    unsigned char* pixels = cairo_image_surface_get_data(plot);
    const int stride = cairo_image_surface_get_stride(plot);
    const double binWidth = spectrogram.sampleRate / spectrogram.fftSize;
    for (int x = 0; x < width; ++x) {
        // The frame whose window is centred nearest this column's time.
        const double time = (x + 0.5) / width * seconds;
        // Frame f is centred at f * hop + fftSize / 2 samples. For 2 s at 44.1 kHz with hop 113,
        // column 390 lies at sample 44156.5; less 2048 and divided by 113 that is 372.6, so frame
        // 373. Columns within the first half window clamp to frame 0.
        const double centreOffset = 0.5 * spectrogram.fftSize / spectrogram.sampleRate;
        const int frame =
            std::clamp(static_cast<int>(std::lround((time - centreOffset) * spectrogram.sampleRate /
                                                    spectrogram.hop)),
                       0, spectrogram.frameCount - 1);
        for (int y = 0; y < height; ++y) {
            // Row 0 is the top of the picture, so heights count down: y = 0 covers 393/394 to 1.
            // Adjacent rows share an edge, which leaves no gap in frequency.
            const double lowHeight = static_cast<double>(height - 1 - y) / height;
            const double highHeight = static_cast<double>(height - y) / height;
            const float level =
                rowLevel(spectrogram, frame, frequencyAt(lowHeight, topFrequency) / binWidth,
                         frequencyAt(highHeight, topFrequency) / binWidth);
            const Colour colour =
                levelColour((level - bottomDecibels) / (topDecibels - bottomDecibels));
            // The stride is in bytes and may exceed width * 4, so it is added before the cast.
            // RGB24 keeps each pixel in a native-endian 32-bit word with red in bits 16 to 23 and
            // the top byte unused.
            auto* pixel = reinterpret_cast<std::uint32_t*>(pixels + y * stride) + x;
            // Each colour is in 0..1, rounded half up to its byte.
            *pixel = static_cast<std::uint32_t>(std::floor(colour.red * 255.0 + 0.5)) << 16 |
                     static_cast<std::uint32_t>(std::floor(colour.green * 255.0 + 0.5)) << 8 |
                     static_cast<std::uint32_t>(std::floor(colour.blue * 255.0 + 0.5));
        }
    }
    cairo_surface_mark_dirty(plot);
    cairo_set_source_surface(cr, plot, plotLeft, plotTop);
    cairo_paint(cr);
    // Drops only our reference; the context keeps its own while the plot is its source.
    cairo_surface_destroy(plot);
}

void drawAxes(cairo_t* cr, double seconds, double topFrequency, const std::string& title) {
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 1.0);
    // A one-pixel line centred on a half coordinate fills whole pixels and stays sharp. The frame
    // covers columns 69 and 850, just outside the plot's 70 to 849.
    cairo_rectangle(cr, plotLeft - 0.5, plotTop - 0.5, plotRight - plotLeft + 1,
                    plotBottom - plotTop + 1);
    cairo_stroke(cr);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);

    // Frequency ticks at 1, 2 and 5 times the powers of ten.
    for (double decade = 10; decade <= topFrequency; decade *= 10) {
        for (double step : {1.0, 2.0, 5.0}) {
            const double frequency = decade * step;
            // The first tick is 50, as 10 and 20 lie below the axis; with a top of 20000 the last
            // is 20k, and 50k is skipped.
            if (frequency < lowestFrequency || frequency > topFrequency)
                continue;
            const double y =
                plotBottom - heightOf(frequency, topFrequency) * (plotBottom - plotTop);
            cairo_move_to(cr, plotLeft - 5, y);
            cairo_line_to(cr, plotLeft, y);
            cairo_stroke(cr);
            drawText(cr, frequencyLabel(frequency), plotLeft - 8, y, 1.0, 0.5);
        }
    }
    // Time ticks every half second, or every second on long sounds.
    const double timeStep = seconds > 8 ? 1.0 : 0.5;
    // Dividing by seconds relies on the caller's minimum of 0.1. The small allowance keeps the
    // final tick if the length falls a rounding error short of it.
    for (double time = 0; time <= seconds + 1e-9; time += timeStep) {
        const double x = plotLeft + time / seconds * (plotRight - plotLeft);
        cairo_move_to(cr, x, plotBottom);
        cairo_line_to(cr, x, plotBottom + 5);
        cairo_stroke(cr);
        char text[16];
        std::snprintf(text, sizeof text, "%g", time);
        drawText(cr, text, x, plotBottom + 8, 0.5, 0.0);
    }
    drawText(cr, "Time (s)", (plotLeft + plotRight) / 2.0, imageHeight - 10, 0.5, 1.0);
    // Moves the origin to the middle of the axis and turns it a quarter anticlockwise, so the
    // label reads upwards; the restore is needed before the scale is drawn in picture coordinates.
    cairo_save(cr);
    cairo_translate(cr, 16, (plotTop + plotBottom) / 2.0);
    cairo_rotate(cr, -std::numbers::pi / 2);
    drawText(cr, "Frequency (Hz)", 0, 0, 0.5, 0.5);
    cairo_restore(cr);

    // Colour scale with its dB marks.
    const int scaleHeight = plotBottom - plotTop;
    for (int y = 0; y < scaleHeight; ++y) {
        // Uses the plot's own ramp, sampled at the middle of each pixel row with the loudest at
        // the top, so the scale cannot drift from the picture's colours.
        const Colour colour = levelColour(1.0 - (y + 0.5) / scaleHeight);
        cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
        cairo_rectangle(cr, scaleLeft, plotTop + y, scaleWidth, 1);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    constexpr double decibelStep = 20.0;
    // Seven marks, 0 to -120; -60 falls halfway down, at y = 233.
    for (double level = topDecibels; level >= bottomDecibels - 1e-9; level -= decibelStep) {
        const double y =
            plotTop + (topDecibels - level) / (topDecibels - bottomDecibels) * scaleHeight;
        cairo_move_to(cr, scaleLeft + scaleWidth, y);
        cairo_line_to(cr, scaleLeft + scaleWidth + 4, y);
        cairo_stroke(cr);
        char text[16];
        std::snprintf(text, sizeof text, "%g", level);
        drawText(cr, text, scaleLeft + scaleWidth + 7, y, 0.0, 0.5);
    }
    drawText(cr, "dBFS", scaleLeft + scaleWidth / 2.0, plotTop - 8, 0.5, 1.0);

    cairo_set_font_size(cr, 15);
    drawText(cr, title, plotLeft, plotTop - 12, 0.0, 1.0);
}

} // namespace

RealTransform::RealTransform(int size) : length(size) {
    const auto count = static_cast<std::size_t>(std::max(size, 1));
    frame = static_cast<double*>(fftw_malloc(sizeof(double) * count));
    // FFTW documents fftw_complex as layout-compatible with std::complex<double>, which lets the
    // header do without FFTW's types.
    bins = reinterpret_cast<std::complex<double>*>(
        fftw_malloc(sizeof(fftw_complex) * (count / 2 + 1)));
    if (frame == nullptr || bins == nullptr) {
        // The destructor does not run when a constructor throws, so whichever buffer was obtained
        // is freed here.
        fftw_free(frame);
        fftw_free(bins);
        throw std::bad_alloc();
    }
    std::fill(frame, frame + count, 0.0);
    // FFTW_ESTIMATE picks a plan without timing trial runs, so that the input stays as it is
    // and two runs of the tool draw the same picture.
    plan = fftw_plan_dft_r2c_1d(size, frame, reinterpret_cast<fftw_complex*>(bins), FFTW_ESTIMATE);
}

RealTransform::~RealTransform() {
    fftw_destroy_plan(static_cast<fftw_plan>(plan));
    fftw_free(frame);
    fftw_free(bins);
}

// The plan is tied to the two buffers it was made with: fill input() in place, call this, then
// read output(), which the next run overwrites.
void RealTransform::run() {
    fftw_execute(static_cast<fftw_plan>(plan));
}

int spectrogramFftSize(double sampleRate) {
    // At 48 kHz this is 4464; the loop stops at 4096, which is 368 away against 3728 for 8192, so
    // 4096 is chosen. A tie keeps the smaller size.
    const double wanted = windowSeconds * sampleRate;
    int size = 1;
    while (size * 2 <= wanted)
        size *= 2;
    // The nearer of the two powers of two around the wanted length.
    return wanted - size > size * 2 - wanted ? size * 2 : size;
}

Spectrogram computeSpectrogram(const std::vector<float>& samples, double sampleRate, int fftSize,
                               int hop) {
    Spectrogram result;
    result.sampleRate = sampleRate;
    result.fftSize = fftSize;
    result.hop = hop;
    result.binCount = fftSize / 2 + 1;
    // Division rounded up, so hop must be at least 1: 1000 samples with hop 300 give 4 frames,
    // starting at 0, 300, 600 and 900. An empty sound still gets one silent frame, which
    // drawPlot's clamp needs.
    result.frameCount =
        std::max(1, static_cast<int>((samples.size() + static_cast<std::size_t>(hop) - 1) /
                                     static_cast<std::size_t>(hop)));

    // Periodic Hann window; its coherent gain (sum / size) is one half.
    std::vector<double> window(static_cast<std::size_t>(fftSize));
    double windowSum = 0;
    for (int n = 0; n < fftSize; ++n) {
        window[static_cast<std::size_t>(n)] =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / fftSize);
        windowSum += window[static_cast<std::size_t>(n)];
    }
    // A sine of amplitude A at a bin's centre gives |X| = A * windowSum / 2 there.
    const double fullScale = windowSum / 2.0;

    result.decibels.resize(static_cast<std::size_t>(result.frameCount) *
                           static_cast<std::size_t>(result.binCount));
    RealTransform transform(fftSize);
    double* input = transform.input();
    for (int frame = 0; frame < result.frameCount; ++frame) {
        const std::size_t start = static_cast<std::size_t>(frame) * static_cast<std::size_t>(hop);
        for (std::size_t n = 0; n < window.size(); ++n) {
            const std::size_t at = start + n;
            const double sample = at < samples.size() ? samples[at] : 0.0;
            input[n] = sample * window[n];
        }
        transform.run();
        for (int bin = 0; bin < result.binCount; ++bin) {
            // For 4096 points the window sums to 2048 and fullScale is 1024: a sine of amplitude
            // 0.5 at a bin's centre gives 512, so 0.5, or about -6 dB.
            const double magnitude =
                std::abs(transform.output()[static_cast<std::size_t>(bin)]) / fullScale;
            // Digital silence would give minus infinity from the logarithm, so zero goes straight
            // to the floor.
            const double level = magnitude > 0 ? 20.0 * std::log10(magnitude) : floorDecibels;
            result.decibels[static_cast<std::size_t>(frame) *
                                static_cast<std::size_t>(result.binCount) +
                            static_cast<std::size_t>(bin)] =
                std::max(static_cast<float>(level), floorDecibels);
        }
    }
    return result;
}

// The length is taken from left, so right must hold at least as many samples.
void writeSpectrogramPng(const std::vector<float>& left, const std::vector<float>& right,
                         double sampleRate, const std::string& title, const std::string& path) {
    std::vector<float> mono(left.size());
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (left[i] + right[i]);
    // The minimum keeps the time axis from dividing by zero on an empty sound; anything shorter
    // than 0.1 s is drawn on a 0.1 s axis.
    const double seconds = std::max(static_cast<double>(mono.size()) / sampleRate, 0.1);
    const int fftSize = spectrogramFftSize(sampleRate);
    // About one frame per pixel column.
    const int hop =
        std::max(1, static_cast<int>(mono.size() / static_cast<std::size_t>(plotRight - plotLeft)));
    // The hop is rounded down, so 88200 samples over 780 columns give 113 and 781 frames; sounds
    // shorter than the plot is wide use a hop of 1.
    const Spectrogram spectrogram = computeSpectrogram(mono, sampleRate, fftSize, hop);
    const double topFrequency = std::min(highestFrequency, sampleRate / 2);

    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, imageWidth, imageHeight);
    cairo_t* cr = cairo_create(surface);
    // A new RGB24 surface starts black, so the white ground has to be painted before anything
    // else.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    drawPlot(cr, spectrogram, seconds, topFrequency);
    drawAxes(cr, seconds, topFrequency, title);
    cairo_destroy(cr);

    TemporaryOutput output(path);
    const cairo_status_t status =
        cairo_surface_write_to_png(surface, output.temporaryPath().c_str());
    // Released before the status is checked, so the throw below does not leak it; the status is a
    // plain value and outlives the surface.
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        throw RenderError(path + ": cannot write the picture: " + cairo_status_to_string(status));
    output.commit();
}

// Every cairo object and RealTransform must be gone by now, since these calls discard state they
// depend on. Cairo goes first because its font caches hold fontconfig objects that FcFini expects
// to be released.
void releaseDrawingCaches() {
    cairo_debug_reset_static_data();
    FcFini();
    fftw_cleanup();
}

} // namespace plinkwell::render
