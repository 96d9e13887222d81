// body_tables: fits the eight instrument rows of the body tables to their targets and
// rewrites dsp/BodyTables.cpp. Run by hand, never by the build:
//   body_tables             rewrites the file in the source tree
//   body_tables PATH        writes to PATH instead
//   body_tables --check     regenerates in memory and fails if the committed file differs

#include "dsp/BodyTables.h"
#include "tools/body_tables/Fit.h"
#include "tools/body_tables/Stability.h"
#include "tools/body_tables/TableWriter.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace plinkwell;
using namespace plinkwell::tools;

namespace {

// Rounds to four decimals the way the table's description states its leading values.
double fourDecimals(double value) {
    // Scales, rounds halves away from zero and scales back: 0.12346 becomes 1234.6, then 1235,
    // then 0.1235.
    return std::round(value * 10000.0) / 10000.0;
}

// Prints every broken rule of a row to stderr instead of stopping at the first, so one run shows
// all that is wrong with it. The fit's target pointer must be set.
bool rowKeepsConstraints(const FitResult& fit) {
    const BodyTarget& target = *fit.target;
    bool ok = true;
    for (std::size_t i = 0; i < 4; ++i) {
        // Both sides go through the same rounding, so values that reach the same whole number give
        // identical doubles and the exact comparison holds.
        if (fourDecimals(fit.row[i]) != fourDecimals(target.leading[i])) {
            std::fprintf(stderr, "%s: k[%zu] = %.17g does not round to %.4f\n", target.name, i,
                         fit.row[i], target.leading[i]);
            ok = false;
        }
    }
    double largest = 0.0;
    for (double k : fit.row) {
        largest = std::max(largest, std::fabs(k));
    }
    // The second test is not redundant: 1.00004 rounds to 1.0000 and could match a target of 1,
    // yet a magnitude of 1 or more is refused.
    if (fourDecimals(largest) != target.largestMagnitude || largest >= 1.0) {
        std::fprintf(stderr, "%s: largest magnitude %.6f, wanted %.4f\n", target.name, largest,
                     target.largestMagnitude);
        ok = false;
    }
    if (!fit.stability.allDecay) {
        std::fprintf(stderr, "%s: grows at order %d, warp %g, gain %g\n", target.name,
                     fit.stability.failingOrder, fit.stability.failingWarp,
                     fit.stability.failingGain);
        ok = false;
    }
    return ok;
}

// The voice morphs between any two rows; check the midpoints of every pair too.
bool morphsDecay(const std::vector<FitResult>& fits) {
    // The neutral row takes index 0, so in the messages below the first fitted row is number 1.
    std::vector<CoefficientRow> rows = {neutralRow()};
    for (const FitResult& fit : fits) {
        rows.push_back(fit.row);
    }
    bool ok = true;
    for (std::size_t a = 0; a < rows.size(); ++a) {
        // Starting at a + 1 visits each pair once and never pairs a row with itself; eight fits
        // plus the neutral row make 36 pairs.
        for (std::size_t b = a + 1; b < rows.size(); ++b) {
            CoefficientRow mid{};
            for (std::size_t i = 0; i < mid.size(); ++i) {
                mid[i] = rows[a][i] + (rows[b][i] - rows[a][i]) * 0.5;
            }
            const StabilityReport report =
                checkRowStability(mid.data(), checkedWarps(), checkedGains());
            if (!report.allDecay) {
                std::fprintf(stderr, "morph of rows %zu and %zu grows at order %d, warp %g\n", a, b,
                             report.failingOrder, report.failingWarp);
                ok = false;
            }
        }
    }
    return ok;
}

// A file that cannot be opened gives an empty string, so --check reports a missing table file as
// differing.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main(int argc, char** argv) {
    const std::string defaultPath = std::string(PLINKWELL_SOURCE_DIR) + "/dsp/BodyTables.cpp";
    // Only the first argument is looked at; anything other than --check there is taken as the
    // output path.
    const bool checkOnly = argc > 1 && std::string(argv[1]) == "--check";
    const std::string path = argc > 1 && !checkOnly ? argv[1] : defaultPath;

    const FitSettings settings;
    const int rowCount = static_cast<int>(bodyTargets().size());
    // Sized before the threads start: each one writes only its own element and the vector never
    // reallocates, so no lock is needed.
    std::vector<FitResult> fits(static_cast<std::size_t>(rowCount));
    std::vector<std::thread> workers;
    workers.reserve(fits.size());
    for (int t = 0; t < rowCount; ++t) {
        // The index is captured by value because the loop goes on changing it; the results and
        // settings are shared by reference and outlive the threads.
        workers.emplace_back([t, &fits, &settings] {
            fits[static_cast<std::size_t>(t)] =
                fitRow(bodyTargets()[static_cast<std::size_t>(t)], settings);
        });
    }
    // All fits must be complete before they are read below, and destroying a thread that is still
    // joinable would end the program.
    for (std::thread& worker : workers) {
        worker.join();
    }

    bool ok = true;
    std::printf("row  name       rms error  level   spectral radius bound\n");
    for (const FitResult& fit : fits) {
        const BodyTarget& target = *fit.target;
        std::printf("%3d  %-9s  %6.2f dB  %+5.1f dB  %.9f\n", target.row, target.name,
                    fit.rmsErrorDb, fit.offsetDb, fit.stability.worstRadiusBound);
        // The call stands left of && so that later rows are still checked and reported after one
        // has failed.
        ok = rowKeepsConstraints(fit) && ok;
    }
    ok = morphsDecay(fits) && ok;
    // Applies to --check as well, and comes before the output is opened, since opening it empties
    // an existing file.
    if (!ok) {
        std::fprintf(stderr, "constraints violated; nothing written\n");
        return 1;
    }

    const std::string source = bodyTablesSource(fits);
    if (checkOnly) {
        if (readFile(defaultPath) != source) {
            std::fprintf(stderr, "%s differs from a fresh generation\n", defaultPath.c_str());
            return 1;
        }
        std::printf("%s is up to date\n", defaultPath.c_str());
        return 0;
    }
    // Binary mode, as in readFile, keeps line endings untouched so that a later --check compares
    // the same bytes.
    std::ofstream out(path, std::ios::binary);
    out << source;
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("wrote %s\n", path.c_str());
    return 0;
}
