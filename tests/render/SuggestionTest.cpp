// "Did you mean": the edit distance against hand-counted cases, and which names are offered.

#include "tools/render/core/Suggestion.h"

#include <gtest/gtest.h>

namespace plinkwell::render {
namespace {

TEST(Suggestion, CountsInsertionsDeletionsReplacementsAndSwapsAsOneEditEach) {
    const struct {
        const char *a, *b;
        std::size_t distance;
    } cases[] = {
        {"", "", 0},
        {"", "abc", 3},
        {"abc", "", 3},
        {"bright", "bright", 0},
        {"brigth", "bright", 1}, // neighbours swapped
        {"brght", "bright", 1},
        {"brightt", "bright", 1},
        {"brigkt", "bright", 1},
        {"ca", "abc", 3}, // a swap is not followed by an edit of the same letters
        {"kitten", "sitting", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(editDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

TEST(Suggestion, OffersTheNearestNamesWithinTheSlipsAWordAllowsElseThoseContainingIt) {
    const std::vector<std::string> names{"--output", "--outputs", "--input", "--normalize",
                                         "--notes"};
    using Names = std::vector<std::string>;
    EXPECT_EQ(similarNames("--outptu", names), (Names{"--output"}));
    EXPECT_EQ(similarNames("--OUTPUT", names), (Names{"--outputs"})) << "case is ignored";
    EXPECT_EQ(similarNames("--note", names), (Names{"--notes"}));
    EXPECT_EQ(similarNames("tput", names), (Names{"--output", "--outputs"}));
    EXPECT_EQ(similarNames("--frobnicate", names), Names{});
    // Four letters allow one slip, five allow two.
    EXPECT_EQ(similarNames("abcd", {"abxy"}), Names{});
    EXPECT_EQ(similarNames("abcde", {"abxye"}), (Names{"abxye"}));
    EXPECT_EQ(didYouMean("--outptu", names), "; did you mean '--output'?");
    EXPECT_EQ(didYouMean("tput", names), "; did you mean '--output' or '--outputs'?");
    EXPECT_EQ(didYouMean("n", names), "; did you mean '--input', '--normalize' or '--notes'?");
    EXPECT_EQ(didYouMean("--frobnicate", names), "");
}

TEST(Suggestion, OffersNamesOfSeveralWordsOneOfWhichIsASlipAway) {
    const std::vector<std::string> programs{"pneumatic koto", "chimar", "soft koto",
                                            "rattling koto cc105", "hybrid 1"};
    using Names = std::vector<std::string>;
    EXPECT_EQ(similarNames("kotto", programs),
              (Names{"pneumatic koto", "soft koto", "rattling koto cc105"}));
    EXPECT_EQ(similarNames("Pnuematic", programs), (Names{"pneumatic koto"}));
    EXPECT_EQ(similarNames("chimra", programs), (Names{"chimar"})) << "a whole name first";
    // Short words match only as part of a name, not one slip from any short word.
    EXPECT_EQ(similarNames("hy", programs), (Names{"hybrid 1"}));
    EXPECT_EQ(similarNames("2", programs), Names{});
    EXPECT_EQ(similarNames("koot", programs).size(), 3u) << "four letters allow one slip";
    EXPECT_EQ(similarNames("kxtx", programs), Names{}) << "but not two";
}

} // namespace
} // namespace plinkwell::render
