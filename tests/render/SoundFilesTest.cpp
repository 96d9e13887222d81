// Input sounds as the plug-in's two inputs take them: the channels kept, the samples exact
// when no resampling is needed, and the length limit.

#include "tools/render/core/SoundFiles.h"
#include "tests/render/ScratchFolder.h"
#include "tests/render/ToolRunner.h"
#include "tools/render/core/RenderError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace plinkwell::render::testing {
namespace {

// More frames than one piece of the reader holds for three channels, with an odd remainder,
// so that the pieces must join without a gap or a repeat.
constexpr std::size_t kLongerThanAPiece = 70001;

std::vector<float> ramp(std::size_t count, float start, float step) {
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = start + step * static_cast<float>(i % 1000);
    return values;
}

void expectSamples(const std::vector<float>& actual, const std::vector<float>& expected,
                   const char* side) {
    ASSERT_EQ(actual.size(), expected.size()) << side;
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(actual[i], expected[i]) << side << " frame " << i;
}

TEST(InputSound, KeepsTheFirstTwoChannelsAndPutsAMonoFileOnBoth) {
    ScratchFolder folder;
    const std::vector<float> first = ramp(kLongerThanAPiece, -0.5f, 0.001f);
    const std::vector<float> second = ramp(kLongerThanAPiece, 0.25f, -0.0005f);
    const std::vector<float> third(kLongerThanAPiece, 0.9f);
    writeSound(folder.file("three.wav"), 48000, {first, second, third});
    writeSound(folder.file("mono.wav"), 48000, {second});

    const StereoBuffer three = readInputSound(folder.file("three.wav"), 48000);
    expectSamples(three.left, first, "left");
    expectSamples(three.right, second, "right");
    const StereoBuffer mono = readInputSound(folder.file("mono.wav"), 48000);
    expectSamples(mono.left, second, "mono left");
    expectSamples(mono.right, second, "mono right");
}

TEST(InputSound, TakesThirtyMinutesAndRefusesAFrameMore) {
    // At one frame per second, thirty minutes are 1800 frames.
    ScratchFolder folder;
    writeSound(folder.file("long.wav"), 1, {std::vector<float>(1800, 0.1f)});
    writeSound(folder.file("longer.wav"), 1, {std::vector<float>(1801, 0.1f)});
    EXPECT_EQ(readInputSound(folder.file("long.wav"), 1).frames(), 1800u);
    try {
        readInputSound(folder.file("longer.wav"), 1);
        ADD_FAILURE() << "a sound longer than 30 minutes was read";
    } catch (const RenderError& error) {
        EXPECT_EQ(std::string(error.what()),
                  folder.file("longer.wav") + ": longer than 30 minutes");
    }
}

std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RenderError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(InputSound, NamesTheFileAndWhatIsWrongInItsOwnWords) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder.file("folder.wav"));
    std::ofstream(folder.file("text.wav")) << "hello, not a sound";
    // A WAV header that promises a format chunk longer than the file.
    std::ofstream(folder.file("cut.wav"), std::ios::binary)
        << std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0", 22);
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"missing.wav", ": no such file"},
        {"folder.wav", ": is a folder, not a sound file"},
        {"text.wav", ": not a sound file of a known format (WAV, FLAC, AIFF, Ogg and others)"},
        {"cut.wav", ": "},
    };
    for (const auto& c : cases) {
        const std::string path = folder.file(c.file);
        const std::string message = messageOf([&] { readInputSound(path, 44100); });
        EXPECT_EQ(message.rfind(path + c.message, 0), 0u) << message;
        EXPECT_EQ(message.find("rror :"), std::string::npos) << "libsndfile's text: " << message;
        EXPECT_EQ(message.find("System"), std::string::npos) << "libsndfile's text: " << message;
    }
}

std::uint32_t word(const std::vector<unsigned char>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

TEST(SoundFileWriter, GivesTheFloatFormatChunkItsSizeFieldWithoutMovingTheSamples) {
    ScratchFolder folder;
    // RIFF, WAVE, "fmt " of 16 bytes (tag 3, IEEE float), then fact, padding and data.
    std::vector<unsigned char> header{'R', 'I', 'F', 'F', 60, 0, 0, 0, 'W', 'A', 'V', 'E'};
    const auto add = [&](const char* id, std::vector<unsigned char> body) {
        header.insert(header.end(), id, id + 4);
        const auto length = static_cast<std::uint32_t>(body.size());
        for (int i = 0; i < 4; ++i)
            header.push_back(static_cast<unsigned char>(length >> (8 * i) & 0xFFu));
        header.insert(header.end(), body.begin(), body.end());
    };
    std::vector<unsigned char> format{3, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x20, 0x62, 5, 0, 8, 0, 32, 0};
    add("fmt ", format);
    add("fact", {3, 0, 0, 0});
    add("PAD ", std::vector<unsigned char>(24, 0));
    add("data", {1, 2, 3, 4, 5, 6, 7, 8});
    const std::vector<unsigned char> fixed = withCompleteFloatFormat(header);
    ASSERT_EQ(fixed.size(), header.size());
    // "fmt " now 18 bytes: the 16 as they were, then a zero size field.
    EXPECT_EQ(std::string(fixed.begin() + 12, fixed.begin() + 16), "fmt ");
    EXPECT_EQ(word(fixed, 16), 18u);
    EXPECT_TRUE(std::equal(format.begin(), format.end(), fixed.begin() + 20));
    EXPECT_EQ(fixed[36], 0);
    EXPECT_EQ(fixed[37], 0);
    EXPECT_EQ(std::string(fixed.begin() + 38, fixed.begin() + 42), "fact");
    EXPECT_EQ(word(fixed, 46), 3u);
    EXPECT_EQ(std::string(fixed.begin() + 50, fixed.begin() + 54), "JUNK");
    EXPECT_EQ(word(fixed, 54), 22u);
    // The data chunk where it was, and RIFF's size unchanged.
    EXPECT_TRUE(std::equal(header.end() - 16, header.end(), fixed.end() - 16));
    EXPECT_EQ(word(fixed, 4), 60u);

    // Nothing else is touched: PCM, a float chunk already complete, no padding to take from.
    std::vector<unsigned char> pcm = header;
    pcm[20] = 1;
    EXPECT_EQ(withCompleteFloatFormat(pcm), pcm);
    EXPECT_EQ(withCompleteFloatFormat(fixed), fixed);
    std::vector<unsigned char> noPadding = header;
    noPadding[48] = 'L'; // "PAD " becomes "LAD ", a chunk of no known use
    EXPECT_EQ(withCompleteFloatFormat(noPadding), noPadding);
    const std::vector<unsigned char> notWav{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'};
    EXPECT_EQ(withCompleteFloatFormat(notWav), notWav);
}

} // namespace
} // namespace plinkwell::render::testing
