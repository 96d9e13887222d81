#include "tools/render/core/Suggestion.h"

#include "tools/render/core/Text.h"

#include <algorithm>

namespace plinkwell::render {

namespace {

// A word of up to four letters may be one slip away, then one more slip per four letters.
constexpr std::size_t lettersPerSlip = 4;
constexpr std::size_t mostContaining = 4;
// Shorter words are compared with a name's words only as part of it: a slip in one or two
// letters would match almost any short word.
constexpr std::size_t shortestWordCompared = 4;

// Whether a word of the name, between blanks, is within the slips of the typed word.
bool hasWordNear(const std::string& name, const std::string& typed, std::size_t allowed) {
    if (typed.size() < shortestWordCompared)
        return false;
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t end = name.find(' ', start);
        if (end == std::string::npos)
            end = name.size();
        if (end > start && editDistance(typed, name.substr(start, end - start)) <= allowed)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::size_t editDistance(const std::string& a, const std::string& b) {
    // Three rows of the dynamic programme: the swap looks two rows back.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t replace = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + replace});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::vector<std::string> similarNames(const std::string& word,
                                      const std::vector<std::string>& candidates) {
    const std::string typed = lowercase(word);
    if (typed.empty())
        return {};
    const std::size_t allowed = 1 + (typed.size() - 1) / lettersPerSlip;
    std::size_t best = allowed + 1;
    std::vector<std::string> nearest;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = editDistance(typed, lowercase(candidate));
        if (distance == 0 || distance > allowed || distance > best)
            continue;
        if (distance < best) {
            best = distance;
            nearest.clear();
        }
        if (std::find(nearest.begin(), nearest.end(), candidate) == nearest.end())
            nearest.push_back(candidate);
    }
    if (!nearest.empty())
        return nearest;
    std::vector<std::string> containing;
    for (const std::string& candidate : candidates) {
        const std::string name = lowercase(candidate);
        if ((name.find(typed) != std::string::npos || hasWordNear(name, typed, allowed)) &&
            std::find(containing.begin(), containing.end(), candidate) == containing.end() &&
            containing.size() < mostContaining)
            containing.push_back(candidate);
    }
    return containing;
}

std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates) {
    const std::vector<std::string> names = similarNames(word, candidates);
    if (names.empty())
        return {};
    std::string text = "; did you mean ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? " or " : ", ";
        text += "'" + names[i] + "'";
    }
    return text + "?";
}

} // namespace plinkwell::render
