// What the editor's three bitmaps show: a grey background whose only ink is in the logo
// corner that the panels leave free, a blue disc on a light-blue square for the knob face,
// and a yellow dot with blue corners and no white (the kit's transparent key) for the
// knob handle. The pictures are read from the embedded files; BitmapDecodingTest shows that
// the kit's loader sees the same pixels.

#include "guikit/BitmapResources.h"
#include "tests/resources/BmpReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace plinkwell::test {
namespace {

constexpr Rgb grey{128, 128, 128};
constexpr Rgb lightGrey{192, 192, 192};
constexpr Rgb lightBlue{75, 183, 228};
constexpr Rgb blue{22, 112, 150};
constexpr Rgb yellow{228, 189, 31};
constexpr Rgb white{255, 255, 255};

constexpr long backgroundId = 1;
constexpr long knobFaceId = 2;
constexpr long knobHandleId = 3;

// The logo corner, inclusive: left of the "String" panels (x 140 on) and above the "Main"
// panel (y 130 on), with a margin to the window's edge.
constexpr int cornerLeft = 6;
constexpr int cornerTop = 13;
constexpr int cornerRight = 130;
constexpr int cornerBottom = 124;

Picture readResource(long id) {
    const ResourceBytes bytes = findBitmapResource(id);
    return readBmpPicture(bytes.data, bytes.size);
}

bool inCorner(int x, int y) {
    return x >= cornerLeft && x <= cornerRight && y >= cornerTop && y <= cornerBottom;
}

// How far a pixel lies from `from` towards `to`, 0 .. 1, measured on the channel where the
// two colours differ most, and whether the other channels agree with that mixture. An
// antialiased edge between two colours gives only such mixtures.
struct Mixture {
    double amount = 0.0;
    bool onTheLine = false;
};

// Compositing rounds each channel to a whole number on its own.
constexpr double mixtureChannelTolerance = 2.0;

Mixture mixtureOf(Rgb pixel, Rgb from, Rgb to) {
    const int deltas[3] = {to.red - from.red, to.green - from.green, to.blue - from.blue};
    const int values[3] = {pixel.red - from.red, pixel.green - from.green, pixel.blue - from.blue};
    int widest = 0;
    for (int c = 1; c < 3; ++c)
        if (std::abs(deltas[c]) > std::abs(deltas[widest]))
            widest = c;
    Mixture m;
    m.amount = static_cast<double>(values[widest]) / deltas[widest];
    m.onTheLine = m.amount >= -0.01 && m.amount <= 1.01;
    for (int c = 0; c < 3; ++c)
        if (std::abs(values[c] - m.amount * deltas[c]) > mixtureChannelTolerance)
            m.onTheLine = false;
    return m;
}

TEST(BackgroundBitmap, IsExactlyGreyOutsideTheLogoCorner) {
    const Picture background = readResource(backgroundId);
    ASSERT_EQ(background.width, 851);
    ASSERT_EQ(background.height, 311);
    for (int y = 0; y < background.height; ++y) {
        for (int x = 0; x < background.width; ++x) {
            if (inCorner(x, y))
                continue;
            ASSERT_EQ(background.at(x, y), grey)
                << "first non-grey pixel outside the corner at (" << x << ", " << y
                << "): " << describe(background.at(x, y));
        }
    }
}

TEST(BackgroundBitmap, LogoCornerIsDrawnInTheEditorsPalette) {
    // Enough exact pixels of a colour that it is drawn with, not an accidental blend.
    constexpr int inkPixels = 20;
    const Picture background = readResource(backgroundId);
    ASSERT_EQ(background.width, 851);
    struct Ink {
        const char* name;
        Rgb colour;
    };
    for (const Ink& ink : {Ink{"yellow", yellow}, Ink{"blue", blue}, Ink{"light blue", lightBlue},
                           Ink{"light grey", lightGrey}}) {
        int count = 0;
        for (int y = cornerTop; y <= cornerBottom; ++y)
            for (int x = cornerLeft; x <= cornerRight; ++x)
                count += background.at(x, y) == ink.colour;
        EXPECT_GE(count, inkPixels) << ink.name;
    }
}

TEST(KnobFaceBitmap, IsABlueDiscOnALightBlueSquare) {
    const Picture face = readResource(knobFaceId);
    ASSERT_EQ(face.width, 40);
    ASSERT_EQ(face.height, 40);
    for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 39}, {39, 39}})
        EXPECT_EQ(face.at(x, y), lightBlue) << "corner (" << x << ", " << y << ")";
    for (auto [x, y] : {std::pair{19, 19}, {20, 19}, {19, 20}, {20, 20}, {10, 20}, {20, 30}})
        EXPECT_EQ(face.at(x, y), blue) << "inside the disc at (" << x << ", " << y << ")";
    for (int y = 0; y < face.height; ++y)
        for (int x = 0; x < face.width; ++x)
            ASSERT_TRUE(mixtureOf(face.at(x, y), lightBlue, blue).onTheLine)
                << "(" << x << ", " << y << ") " << describe(face.at(x, y))
                << " is no mixture of light blue and blue";
}

TEST(KnobFaceBitmap, DiscIsAbout38PixelsAcross) {
    // "About 38": the antialiased rim may shift the measured width by up to a pixel each side.
    constexpr double diameter = 38.0;
    constexpr double diameterTolerance = 1.5;
    const Picture face = readResource(knobFaceId);
    ASSERT_EQ(face.width, 40);
    // Along the middle row and the middle column the disc's share of each pixel adds up to
    // the chord through the centre.
    for (bool alongRow : {true, false}) {
        double chord = 0.0;
        for (int i = 0; i < 40; ++i) {
            const Rgb pixel = alongRow ? face.at(i, 20) : face.at(20, i);
            chord += mixtureOf(pixel, lightBlue, blue).amount;
        }
        EXPECT_NEAR(chord, diameter, diameterTolerance)
            << (alongRow ? "middle row" : "middle column");
    }
}

TEST(KnobFaceBitmap, DiscEdgeIsSoftAllRound) {
    // An antialiased circle of radius 19 blends most of the ~120 pixels its rim crosses; a
    // hard-edged disc blends none.
    constexpr int fewestBlendedPixels = 60;
    // Blends belong to the rim: within a pixel's diagonal of the radius.
    constexpr double radius = 19.0;
    constexpr double rimWidth = 1.5;
    const Picture face = readResource(knobFaceId);
    ASSERT_EQ(face.width, 40);
    int blended = 0;
    for (int y = 0; y < face.height; ++y) {
        for (int x = 0; x < face.width; ++x) {
            const double amount = mixtureOf(face.at(x, y), lightBlue, blue).amount;
            if (amount <= 0.05 || amount >= 0.95)
                continue;
            ++blended;
            const double distance = std::hypot(x + 0.5 - 20.0, y + 0.5 - 20.0);
            EXPECT_NEAR(distance, radius, rimWidth)
                << "blended pixel (" << x << ", " << y << ") away from the rim";
        }
    }
    EXPECT_GE(blended, fewestBlendedPixels);
}

TEST(KnobHandleBitmap, IsAYellowDotWithBlueCornersAndNoWhite) {
    const Picture handle = readResource(knobHandleId);
    ASSERT_EQ(handle.width, 7);
    ASSERT_EQ(handle.height, 7);
    for (auto [x, y] : {std::pair{0, 0}, {6, 0}, {0, 6}, {6, 6}})
        EXPECT_EQ(handle.at(x, y), blue) << "corner (" << x << ", " << y << ")";
    EXPECT_EQ(handle.at(3, 3), yellow);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            // The kit draws handles keyed on white: a white pixel would show the face through.
            EXPECT_NE(handle.at(x, y), white) << "(" << x << ", " << y << ")";
            EXPECT_TRUE(mixtureOf(handle.at(x, y), blue, yellow).onTheLine)
                << "(" << x << ", " << y << ") " << describe(handle.at(x, y))
                << " is no mixture of blue and yellow";
        }
}

} // namespace
} // namespace plinkwell::test
