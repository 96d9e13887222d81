// body_plot: draws the magnitude responses of the nine body table rows (dB over a log
// frequency axis, 20 Hz to 20 kHz at 44.1 kHz, order 30, gain 1, morph 0) at warp 0 and at
// the reference warp, one panel per row, with each instrument row's design target dashed.
//   body_plot            writes docs/body-responses.png in the source tree
//   body_plot PATH       writes PATH instead

#include "dsp/BodyTables.h"
#include "dsp/BodyTypes.h"
#include "tools/body_tables/Spectrum.h"
#include "tools/body_tables/Targets.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace plinkwell;
using namespace plinkwell::tools;

namespace {

// The grid must have a cell for each of the bodyTableCount rows, since a further row of panels
// would land on the legend and beyond the image.
constexpr int columns = 3;
constexpr int rows = 3;
constexpr int panelWidth = 620;
constexpr int panelHeight = 400;
constexpr int titleHeight = 60;
constexpr int legendHeight = 40;
// The margins lie inside the panel and leave a plot area of 554 x 330 pixels. The left one holds
// the dB labels, the bottom one the frequency labels and the "Hz", the top one the row's name.
constexpr double marginLeft = 52.0;
constexpr double marginRight = 14.0;
constexpr double marginTop = 34.0;
constexpr double marginBottom = 36.0;
constexpr double lowFrequency = 20.0;
constexpr double highFrequency = 20000.0;
constexpr int curvePoints = 600;
constexpr int impulseLength = 65536; // 0.67 Hz bins: fine enough for the narrowest peaks
constexpr double dbStep = 10.0;      // horizontal grid lines
// Has to be a multiple of dbStep, or the widened upper limit would fall between grid lines.
constexpr double smallestSpanDb = 40.0;

struct Colour {
    double r, g, b;
};
constexpr Colour flatColour{0.15, 0.35, 0.75};   // warp 0
constexpr Colour warpedColour{0.85, 0.40, 0.05}; // reference warp
constexpr Colour targetColour{0.35, 0.35, 0.35};
constexpr Colour gridColour{0.85, 0.85, 0.85};
constexpr Colour textColour{0.1, 0.1, 0.1};

void setColour(cairo_t* cr, Colour c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// Maps frequencies and levels to pixels inside the frame. highDb must be greater than lowDb, or
// y() divides by zero; main ensures this with smallestSpanDb.
struct Panel {
    double left, top, width, height;
    double lowDb, highDb;

    // Equal frequency ratios take equal widths: 200 Hz is one of the three decades from 20 Hz to
    // 20 kHz, so it lands a third of the way across. The frequency must be positive.
    double x(double frequency) const {
        return left +
               width * std::log(frequency / lowFrequency) / std::log(highFrequency / lowFrequency);
    }
    // Cairo's y grows downwards, so highDb maps to the top edge and lowDb to the bottom.
    double y(double db) const { return top + height * (highDb - db) / (highDb - lowDb); }
};

// y is the baseline. Colour and font face are taken from the context as the caller left them,
// while the font size stays changed afterwards.
void drawText(cairo_t* cr, double x, double y, const std::string& text, double size, bool centred) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // Subtracting the bearing as well as half the width centres the visible ink on x, not the
    // pen's starting point.
    cairo_move_to(cr, centred ? x - extents.width / 2.0 - extents.x_bearing : x, y);
    cairo_show_text(cr, text.c_str());
}

// Needs a level for each frequency, in the same order. The save and restore keep the clip, dashes,
// colour and line width from reaching whatever is drawn next.
void drawCurve(cairo_t* cr, const Panel& panel, const std::vector<double>& frequencies,
               const std::vector<double>& levels, Colour colour, double width, bool dashed) {
    cairo_save(cr);
    cairo_rectangle(cr, panel.left, panel.top, panel.width, panel.height);
    cairo_clip(cr);
    setColour(cr, colour);
    cairo_set_line_width(cr, width);
    if (dashed) {
        const double dashes[] = {6.0, 4.0};
        cairo_set_dash(cr, dashes, 2, 0.0);
    }
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        const double px = panel.x(frequencies[i]);
        const double py = panel.y(levels[i]);
        if (i == 0) {
            cairo_move_to(cr, px, py);
        } else {
            cairo_line_to(cr, px, py);
        }
    }
    // The curve is stroked as a single path, so the dash pattern runs on across the points instead
    // of restarting at each short segment.
    cairo_stroke(cr);
    cairo_restore(cr);
}

void drawAxes(cairo_t* cr, const Panel& panel) {
    cairo_set_line_width(cr, 1.0);
    setColour(cr, gridColour);
    // Visits 1 to 9 times each power of ten and skips what is off the axis: 10 Hz is dropped at
    // the low end, 20 kHz is kept as 2 x 10000, and 30 kHz upwards is dropped.
    for (double decade = 10.0; decade <= highFrequency; decade *= 10.0) {
        for (int multiple = 1; multiple < 10; ++multiple) {
            const double f = decade * multiple;
            if (f < lowFrequency || f > highFrequency) {
                continue;
            }
            cairo_move_to(cr, panel.x(f), panel.top);
            cairo_line_to(cr, panel.x(f), panel.top + panel.height);
        }
    }
    // The small slack keeps the line at highDb even if the repeated addition ends slightly above
    // it.
    for (double db = panel.lowDb; db <= panel.highDb + 1e-9; db += dbStep) {
        cairo_move_to(cr, panel.left, panel.y(db));
        cairo_line_to(cr, panel.left + panel.width, panel.y(db));
    }
    cairo_stroke(cr);

    // The frame comes after the grid so that it covers the pale lines lying on its edges.
    setColour(cr, textColour);
    cairo_rectangle(cr, panel.left, panel.top, panel.width, panel.height);
    cairo_stroke(cr);
    const std::pair<double, const char*> labels[] = {
        {20.0, "20"},   {50.0, "50"},   {100.0, "100"}, {200.0, "200"},   {500.0, "500"},
        {1000.0, "1k"}, {2000.0, "2k"}, {5000.0, "5k"}, {10000.0, "10k"}, {20000.0, "20k"}};
    for (const auto& [f, label] : labels) {
        drawText(cr, panel.x(f), panel.top + panel.height + 16.0, label, 12.0, true);
    }
    drawText(cr, panel.left + panel.width / 2.0, panel.top + panel.height + 31.0, "Hz", 12.0, true);
    for (double db = panel.lowDb; db <= panel.highDb + 1e-9; db += dbStep) {
        char text[16];
        std::snprintf(text, sizeof text, "%+.0f", db);
        drawText(cr, panel.left - 40.0, panel.y(db) + 4.0, text, 12.0, false);
    }
}

// Level of the target that lines it up with the warped response (same weighted mean).
std::vector<double> alignedTarget(const BodyTarget& target, const std::vector<double>& frequencies,
                                  const std::vector<double>& warped) {
    // Only the shape of the target matters, so it may be shifted as a whole. Problem::residuals in
    // the fit likewise removes a weighted mean difference.
    std::vector<double> levels;
    double weightSum = 0.0;
    double differenceSum = 0.0;
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        levels.push_back(targetDb(target, frequencies[i]));
        const double w = fitWeight(target, frequencies[i]);
        weightSum += w;
        differenceSum += w * (warped[i] - levels.back());
    }
    // With weights 1 and 3 and differences of 4 and 8 dB, the shift is 28 / 4 = 7 dB; the
    // remaining -3 and +1 dB cancel under the weights. The weights must not sum to zero.
    for (double& level : levels) {
        level += differenceSum / weightSum;
    }
    return levels;
}

} // namespace

int main(int argc, char** argv) {
    const std::string path =
        argc > 1 ? argv[1] : std::string(PLINKWELL_SOURCE_DIR) + "/docs/body-responses.png";
    const int width = columns * panelWidth;
    const int height = titleHeight + rows * panelHeight + legendHeight;
    // Cairo ignores drawing on an object in an error state, so a surface that could not be created
    // only shows up in the status of the PNG write at the end.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    // A new RGB24 surface starts out black, so the white has to be painted before anything else.
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    setColour(cr, textColour);
    char title[160];
    std::snprintf(title, sizeof title,
                  "Body resonator rows: magnitude response at 44.1 kHz, order 30, gain 1 "
                  "(dB over frequency)");
    drawText(cr, width / 2.0, 38.0, title, 22.0, true);

    const ResponseAnalyser analyser(impulseLength);
    const std::vector<double> frequencies =
        logFrequencyGrid(lowFrequency, highFrequency, curvePoints);
    for (int row = 0; row < bodyTableCount; ++row) {
        // Both measurements use the same frequencies, so the curves and the target can be compared
        // point by point.
        const BodyResponse flat =
            analyser.measure(bodyTables[row], bodyCoefficientCount, 0.0, 1.0, frequencies);
        const BodyResponse warped = analyser.measure(bodyTables[row], bodyCoefficientCount,
                                                     referenceWarp, 1.0, frequencies);
        std::vector<double> target;
        // Row 0 has no target, and the list starts with row 1: row 3 takes entry 2. For row 0 the
        // vector stays empty, which adds nothing to the range below and skips the dashed curve.
        if (row > 0) {
            target = alignedTarget(bodyTargets()[static_cast<std::size_t>(row - 1)], frequencies,
                                   warped.magnitudeDb);
        }

        // Starting from zero keeps the 0 dB line in every panel, even if all levels lie on one
        // side of it.
        double lowest = 0.0;
        double highest = 0.0;
        const std::vector<double>* curves[] = {&flat.magnitudeDb, &warped.magnitudeDb, &target};
        for (const std::vector<double>* curve : curves) {
            for (double level : *curve) {
                lowest = std::min(lowest, level);
                highest = std::max(highest, level);
            }
        }
        // Rounds outwards to whole grid steps: levels from -37.2 to 4.1 dB give an axis from -40
        // to 10.
        double lowDb = std::floor(lowest / dbStep) * dbStep;
        double highDb = std::ceil(highest / dbStep) * dbStep;
        // Widens a short axis about evenly, with an odd step going below. From -20 to 10, grow is
        // 10, half a step rounds up to one, and the axis becomes -30 to 10. The upper limit never
        // drops, because grow is a multiple of dbStep and the lower limit moves by at most grow.
        if (highDb - lowDb < smallestSpanDb) {
            const double grow = smallestSpanDb - (highDb - lowDb);
            lowDb -= std::ceil(grow / 2.0 / dbStep) * dbStep;
            highDb = lowDb + smallestSpanDb;
        }

        const int column = row % columns;
        const int line = row / columns;
        const Panel panel{column * panelWidth + marginLeft,
                          titleHeight + line * panelHeight + marginTop,
                          panelWidth - marginLeft - marginRight,
                          panelHeight - marginTop - marginBottom,
                          lowDb,
                          highDb};
        // Later drawing covers earlier, so the axes come first and the warped response ends up on
        // top.
        drawAxes(cr, panel);
        if (!target.empty()) {
            drawCurve(cr, panel, frequencies, target, targetColour, 1.2, true);
        }
        drawCurve(cr, panel, frequencies, flat.magnitudeDb, flatColour, 1.6, false);
        drawCurve(cr, panel, frequencies, warped.magnitudeDb, warpedColour, 2.0, false);
        setColour(cr, textColour);
        const std::string label = std::to_string(row) + "  \"" + bodyTypeNames[row] + "\"";
        drawText(cr, panel.left + 4.0, panel.top - 10.0, label, 17.0, false);
    }

    const double legendY = titleHeight + rows * panelHeight + 24.0;
    const struct {
        Colour colour;
        bool dashed;
        const char* text;
    } legend[] = {{flatColour, false, "warp 0"},
                  {warpedColour, false, "warp 0.8 (the default \"Warp\")"},
                  {targetColour, true, "design target at warp 0.8, level-matched"}};
    // Items are 290 pixels apart, starting at x = 510, 800 and 1090. After the 40 pixel sample and
    // its gap, each text has 242 pixels before the next item begins.
    double legendX = width / 2.0 - 420.0;
    for (const auto& item : legend) {
        cairo_save(cr);
        setColour(cr, item.colour);
        cairo_set_line_width(cr, 2.0);
        if (item.dashed) {
            // Same pattern as in drawCurve, so that the sample looks like the curve it explains.
            const double dashes[] = {6.0, 4.0};
            cairo_set_dash(cr, dashes, 2, 0.0);
        }
        cairo_move_to(cr, legendX, legendY - 5.0);
        cairo_line_to(cr, legendX + 40.0, legendY - 5.0);
        cairo_stroke(cr);
        cairo_restore(cr);
        setColour(cr, textColour);
        drawText(cr, legendX + 48.0, legendY, item.text, 15.0, false);
        legendX += 290.0;
    }

    // The status is a plain value, so it can still be examined once the context and surface are
    // gone, and both are released on the failure path too.
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
        return 1;
    }
    std::printf("wrote %s\n", path.c_str());
    return 0;
}
