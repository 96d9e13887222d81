// The reference machinery on small hand-made signals: a render matches the reference made
// from it (also after a round trip through the text form), every changed bit is found, and
// the failure message names the first difference, or the frames it must lie in.

#include "tests/golden/GoldenReference.h"

#include <gtest/gtest.h>

#include <sstream>

namespace plinkwell::golden {
namespace {

// At 1000 Hz a frame's number is its time in milliseconds, so frame 300 must be reported as
// 0.300000 s.
constexpr int rate = 1000;
// Only recorded and read back; these signals are not rendered in blocks, and compare does not look
// at it.
constexpr int block = 7;

// A signal whose every sample differs from its neighbours: frame n holds n / 1024 on the
// left and -n / 2048 on the right.
StereoBuffer ramp(std::size_t frames) {
    // Dividing by powers of two is exact for these small numbers, so the bit patterns expected
    // below can be worked out by hand. The right channel starts with -0, since the negation also
    // applies to frame 0.
    StereoBuffer audio(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        audio.left[i] = static_cast<float>(i) / 1024.0f;
        audio.right[i] = -static_cast<float>(i) / 2048.0f;
    }
    return audio;
}

// A failed read is reported with its reason and then yields an empty reference, so the test goes
// on to its own checks instead of reading an empty optional.
GoldenReference roundTrip(const GoldenReference& reference) {
    std::stringstream text;
    write(text, reference);
    std::string error;
    std::optional<GoldenReference> back = read(text, error);
    EXPECT_TRUE(back) << error;
    return back.value_or(GoldenReference{});
}

TEST(GoldenReference, ARenderMatchesTheReferenceMadeFromItAlsoAfterARoundTripThroughText) {
    const StereoBuffer audio = ramp(1000);
    const GoldenReference reference =
        makeReference("Ramp", rate, block, audio, {{0, 64}, {500, 10}});
    // An empty optional is the success result of compare; a failure here would print the message
    // it holds.
    EXPECT_EQ(compare(reference, audio), std::nullopt);

    const GoldenReference back = roundTrip(reference);
    EXPECT_EQ(back.caseName, "Ramp");
    EXPECT_EQ(back.sampleRate, rate);
    EXPECT_EQ(back.blockSize, block);
    EXPECT_EQ(back.frames, 1000);
    EXPECT_EQ(back.hash, reference.hash);
    EXPECT_EQ(back.spanHashes, reference.spanHashes);
    // An assertion, because the lines below index the second window.
    ASSERT_EQ(back.windows.size(), 2u);
    EXPECT_EQ(back.windows[1].start, 500);
    EXPECT_EQ(back.windows[1].frames, reference.windows[1].frames);
    // Equal fields are not enough: the reference read back must also do its job in a comparison.
    EXPECT_EQ(compare(back, audio), std::nullopt);
}

// The requests are deliberately out of order. Once sorted, [25, 28) starts exactly where [20, 25)
// ends and joins it, while [32, 96) leaves a gap of four frames and opens a new window.
TEST(GoldenReference, TouchingWindowsAreMergedAndWindowsAreCutToTheRender) {
    const StereoBuffer audio = ramp(100);
    const GoldenReference reference = makeReference(
        "Ramp", rate, block, audio, {{90, 100}, {32, 64}, {-5, 10}, {20, 5}, {25, 3}});
    // [0, 5) from the one before the start; [20, 25) and [25, 28) touch; [32, 96) and
    // [90, 190) overlap and end with the render.
    ASSERT_EQ(reference.windows.size(), 3u);
    EXPECT_EQ(reference.windows[0].start, 0);
    EXPECT_EQ(reference.windows[0].frames.size(), 5u);
    EXPECT_EQ(reference.windows[1].start, 20);
    EXPECT_EQ(reference.windows[1].frames.size(), 8u);
    EXPECT_EQ(reference.windows[2].start, 32);
    // 64 frames from [32, 96) and the four frames 96 to 99 that [90, 190) still adds before the
    // render ends.
    ASSERT_EQ(reference.windows[2].frames.size(), 68u);
    for (std::size_t i = 0; i < 68; ++i)
        EXPECT_EQ(reference.windows[2].frames[i], frameBits(audio, 32 + static_cast<int>(i)));
}

TEST(GoldenReference, AChangedKeptSampleIsNamedWithItsFrameTimeAndBothValues) {
    const StereoBuffer audio = ramp(1000);
    const GoldenReference reference = makeReference("Ramp", rate, block, audio, {{256, 100}});
    StereoBuffer changed = audio;
    // Frame 300 lies in the second span, 256 to 511, and inside the kept frames 256 to 355, so the
    // search can walk over 44 matching frames and name the exact one.
    changed.right[300] = 0.5f;

    const std::optional<std::string> message = compare(reference, changed);
    ASSERT_TRUE(message);
    EXPECT_NE(message->find("first difference at frame 300 (0.300000 s), right channel"),
              std::string::npos)
        << *message;
    // -300 / 2048 = -0.146484375 (0xbe160000) recorded, 0.5 (0x3f000000) now.
    EXPECT_NE(message->find("expected    -0.146484375 (be160000), actual             0.5 "
                            "(3f000000)"),
              std::string::npos)
        << *message;
    // The distance is 0.5 + 0.146484375 = 0.646484375, which the stream prints with six
    // significant digits.
    EXPECT_NE(message->find("1 of 4 spans of 256 frames differ; 1 of the 100 stored frames "
                            "differ, by up to 0.646484"),
              std::string::npos)
        << *message;
    // The frames around it, the differing one marked.
    EXPECT_NE(message->find("     297 "), std::string::npos) << *message;
    // The table runs from three frames before the difference to four after it: 297 to 304.
    EXPECT_NE(message->find("     304 "), std::string::npos) << *message;
    // The changed sample is on the right, whose actual value is the last column, so the mark
    // follows it directly.
    EXPECT_NE(message->find("(3f000000)  <- differs"), std::string::npos) << *message;
}

TEST(GoldenReference, TheSignOfZeroIsPartOfTheSound) {
    const StereoBuffer silence(600);
    const GoldenReference reference = makeReference("Silence", rate, block, silence, {{0, 64}});
    StereoBuffer negativeZero = silence;
    // As floats, 0.0f and -0.0f compare equal; only the sign bit, 0x80000000, tells them apart.
    // This fails if the comparison is ever done on values.
    negativeZero.left[10] = -0.0f;

    const std::optional<std::string> message = compare(reference, negativeZero);
    ASSERT_TRUE(message);
    EXPECT_NE(message->find("first difference at frame 10 "), std::string::npos) << *message;
    EXPECT_NE(message->find("(80000000)"), std::string::npos) << *message;
}

TEST(GoldenReference, ADifferenceWhereNoSamplesAreKeptIsBoundedAndTheFirstKeptOneShown) {
    const StereoBuffer audio = ramp(1000);
    const GoldenReference reference =
        makeReference("Ramp", rate, block, audio, {{0, 64}, {600, 100}});
    // Frame 100 is in the first span and frame 650 in the third, so two spans differ although a
    // single kept sample does.
    StereoBuffer changed = audio;
    changed.left[100] = 1.0f; // not kept
    changed.left[650] = 2.0f; // kept

    const std::optional<std::string> message = compare(reference, changed);
    ASSERT_TRUE(message);
    // Frames 0 to 63 are kept and match, which gives the lower limit of 64. The first differing
    // span ends at 255, and the kept difference at 650 lies beyond it, so 255 is the upper limit.
    EXPECT_NE(message->find("first difference in frames 64 to 255 (0.064000 s to 0.255000 s), "
                            "whose expected samples are not kept"),
              std::string::npos)
        << *message;
    EXPECT_NE(message->find("first kept frame that differs: frame 650 (0.650000 s), left"),
              std::string::npos)
        << *message;
    EXPECT_NE(message->find("2 of 4 spans"), std::string::npos) << *message;
}

TEST(GoldenReference, ADifferenceInALaterSpanIsFoundAfterMatchingSpans) {
    const StereoBuffer audio = ramp(1000);
    const GoldenReference reference = makeReference("Ramp", rate, block, audio, {{0, 1000}});
    StereoBuffer changed = audio;
    // The last span holds 232 frames, 768 to 999. The table around this frame must also stop at
    // the end of the render instead of showing four frames more.
    changed.left[999] = 0.0f; // the last frame of the last, shorter span

    const std::optional<std::string> message = compare(reference, changed);
    ASSERT_TRUE(message);
    EXPECT_NE(message->find("first difference at frame 999 "), std::string::npos) << *message;
    EXPECT_NE(message->find("1 of 4 spans"), std::string::npos) << *message;
}

TEST(GoldenReference, ARenderOfAnotherLengthDoesNotMatch) {
    // No windows are requested: the length alone decides, before any hash or sample is looked at.
    const GoldenReference reference = makeReference("Ramp", rate, block, ramp(1000), {});
    const std::optional<std::string> message = compare(reference, ramp(999));
    ASSERT_TRUE(message);
    EXPECT_NE(message->find("the render has 999 frames, the reference 1000"), std::string::npos)
        << *message;
}

TEST(GoldenReference, DamagedTextIsRefusedWithAReason) {
    std::stringstream text;
    write(text, makeReference("Ramp", rate, block, ramp(300), {{0, 4}}));
    const std::string good = text.str();

    struct Damage {
        std::string text;
        std::string reason;
    };
    // "spans 2\n" is 8 characters long, and the line after it holds two hashes of 16 digits with a
    // space between them: 33 characters.
    const std::string spanLine = good.substr(good.find("spans 2\n") + 8, 33);
    // Each edit breaks one rule of read. 300 frames need two spans, so "spans 3" cannot fit; a
    // window of 4 frames at 298 would end at 302, past the render.
    const Damage damages[] = {
        {"", "expected \"plinkwell-golden\""},
        {good.substr(0, good.size() / 2), ""},
        {good.substr(0, good.rfind("end")), "expected \"end\""},
        {std::string(good).replace(good.find("spans 2"), 7, "spans 3"),
         "do not fit the render's length"},
        {std::string(good).replace(good.find(spanLine), 4, "zz00"), "hexadecimal"},
        {std::string(good).replace(good.find("window 0 4"), 10, "window 298 4"),
         "lies outside the render"},
    };
    for (const Damage& damage : damages) {
        std::istringstream in(damage.text);
        // A fresh string for every case, because read keeps a message that is already there.
        std::string error;
        EXPECT_EQ(read(in, error).has_value(), false) << damage.text;
        EXPECT_FALSE(error.empty()) << damage.text;
        EXPECT_NE(error.find(damage.reason), std::string::npos) << error;
    }
}

} // namespace
} // namespace plinkwell::golden
