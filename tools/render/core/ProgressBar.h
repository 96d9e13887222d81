#pragma once
// A one-line progress bar on a terminal: how much of the song's content has been rendered,
// then that the tail is being rendered. It stays invisible for the first second, so short
// renders print nothing, and redraws at most ten times a second. Disabled (nothing is ever
// printed) when the stream is not a terminal or the user asked for quiet.
// One thread.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace plinkwell::render {

class ProgressBar {
public:
    ProgressBar(std::FILE* stream, bool enabled, std::string label, double sampleRate);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(std::int64_t done, std::int64_t contentEnd);
    // Clears the bar's line, if one was drawn.
    void finish();

    // The bar's text for a state: "[#####-----]  1.2 / 2.4 s" while the content plays,
    // "[##########]  2.6 s, tail" after it.
    static std::string text(const std::string& label, double doneSeconds, double contentSeconds);

private:
    std::FILE* out;
    bool enabled;
    bool drawn = false;
    std::string label;
    double rate;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point lastDrawn;
};

// True when the stream goes to a terminal.
bool isTerminal(std::FILE* stream);

} // namespace plinkwell::render
