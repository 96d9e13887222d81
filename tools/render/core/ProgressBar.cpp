/*
 * Draws the bar by writing over one terminal line: update() turns frame counts into seconds,
 * text() formats them, and finish() wipes the line again. The drawn flag ties these together:
 * printing a line sets it and finish() clears it, so a render too short to draw anything has
 * nothing erased either.
 */
#include "tools/render/core/ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace plinkwell::render {

namespace {

constexpr auto quietStart = std::chrono::seconds(1);
constexpr auto redrawInterval = std::chrono::milliseconds(100);
constexpr int barWidth = 30;

} // namespace

bool isTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

ProgressBar::ProgressBar(std::FILE* stream, bool show, std::string name, double sampleRate)
    : out(stream), enabled(show), label(std::move(name)), rate(sampleRate),
      started(std::chrono::steady_clock::now()), lastDrawn(started) {}

ProgressBar::~ProgressBar() {
    finish();
}

std::string ProgressBar::text(const std::string& label, double doneSeconds, double contentSeconds) {
    // A content length of zero counts as complete, which also avoids dividing by it. With 1.2 of
    // 2.4 s the fraction is 0.5, and floor(0.5 * 30 + 0.5) fills 15 cells.
    const double fraction =
        contentSeconds > 0 ? std::clamp(doneSeconds / contentSeconds, 0.0, 1.0) : 1.0;
    // The fraction is in 0..1, rounded half up to whole cells.
    const int filled = static_cast<int>(std::floor(fraction * barWidth + 0.5));
    std::string bar(1, '[');
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(barWidth - filled), '-');
    bar += ']';
    char figures[64];
    if (doneSeconds < contentSeconds)
        std::snprintf(figures, sizeof figures, "  %.1f / %.1f s", doneSeconds, contentSeconds);
    else
        std::snprintf(figures, sizeof figures, "  %.1f s, tail", doneSeconds);
    return (label.empty() ? "" : label + " ") + bar + figures;
}

void ProgressBar::update(std::int64_t done, std::int64_t contentEnd) {
    if (!enabled)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The first draw waits only for the quiet second; lastDrawn holds the time of a real draw only
    // once drawn is set.
    if (now - started < quietStart || (drawn && now - lastDrawn < redrawInterval))
        return;
    lastDrawn = now;
    drawn = true;
    const std::string line =
        text(label, static_cast<double>(done) / rate, static_cast<double>(contentEnd) / rate);
    // Carriage return and erase-to-end-of-line: the bar rewrites itself in place.
    std::fprintf(out, "\r%s\033[K", line.c_str());
    std::fflush(out);
}

void ProgressBar::finish() {
    if (!drawn)
        return;
    std::fprintf(out, "\r\033[K");
    std::fflush(out);
    drawn = false;
}

} // namespace plinkwell::render
