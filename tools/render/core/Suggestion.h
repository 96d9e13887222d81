#pragma once
// "Did you mean" for names typed on the command line: options, program names, parameter
// names. A typed name is compared in lower case with every name that would have been
// accepted; those a typing slip away (a letter missing, extra, wrong, or two letters
// swapped) are offered, else those that contain the typed word or a word a slip away from
// it ("kotto": "soft koto").

#include <cstddef>
#include <string>
#include <vector>

namespace plinkwell::render {

// Single-letter edits between two words: insertions, deletions, replacements and swaps of
// neighbouring letters (the optimal string alignment distance).
std::size_t editDistance(const std::string& a, const std::string& b);

// The candidates worth offering for a word that matched none, best first: the nearest ones
// within the slips a word of its length allows (one up to four letters, then one more per
// four), else up to four that contain the word or have a word of their own that near it.
// Empty when nothing is close.
std::vector<std::string> similarNames(const std::string& word,
                                      const std::vector<std::string>& candidates);

// "; did you mean 'a'?", "; did you mean 'a' or 'b'?", ... for similarNames(), or "".
std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates);

} // namespace plinkwell::render
