// The parameter display: its defaults, the background it paints (fill plus frame, or
// nothing when transparent or with kNoDrawStyle), the value's text, and setters that
// mark it dirty only when they change something.

#include "KitFixture.h"

#include <cstring>

using kittest::inkBounds;

namespace {

// Parameter displays are drawn into small offscreen contexts and judged by the pixels read back,
// with the paper colour standing for "nothing painted here". The display tests mostly build their
// object through one helper, draw it, and look at pixels or at isDirty() afterwards. The last two
// suites go below the display to a bare CControl and pin down how isDirty() weighs the current
// value against the old one, which setDirty() rewrites. Each control is made with new and ends
// with forget(), after the last check that reads it.
constexpr CColor kPaper{9, 9, 9, 0};
// Fill, frame, paper and the default white text are four different colours, so a pixel tells by
// itself which step of the drawing reached it.
constexpr CColor kBack{22, 112, 150, 0};
constexpr CColor kFrame{192, 192, 192, 0};

// The caller owns the result and must call forget() on it. The font colour stays at its white
// default, which the search for text pixels relies on.
CParamDisplay* makeDisplay(long style = 0) {
    auto* display = new CParamDisplay(CRect(2, 2, 42, 16), nullptr, style);
    display->setBackColor(kBack);
    display->setFrameColor(kFrame);
    return display;
}

TEST(ParamDisplay, DefaultsAreCentredWhiteTextOnBlackInTheNormalFont) {
    auto* display = new CParamDisplay(CRect(0, 0, 10, 10));
    EXPECT_EQ(display->getHoriAlign(), kCenterText);
    EXPECT_EQ(display->getFont(), kNormalFont);
    EXPECT_EQ(display->getFontColor(), kWhiteCColor);
    EXPECT_EQ(display->getBackColor(), kBlackCColor);
    EXPECT_EQ(display->getFrameColor(), kBlackCColor);
    EXPECT_EQ(display->getShadowColor(), kRedCColor);
    EXPECT_TRUE(display->getTextTransparency());
    EXPECT_EQ(display->getListener(), nullptr);
    EXPECT_EQ(display->getTag(), 0);
    display->forget();
}

TEST(ParamDisplay, PaintsItsBackColourFramedAndTheValueTextInside) {
    auto* display = makeDisplay();
    display->setValue(0.25f);
    // At 50 by 20 the context is larger than the display, so column 43, just past the outline at
    // 42, still exists and can be checked for stray paint.
    COffscreenContext context(nullptr, 50, 20, kPaper);
    display->draw(&context);
    EXPECT_EQ(context.getPixel(2, 2), kFrame) << "outline corner";
    EXPECT_EQ(context.getPixel(42, 16), kFrame) << "outline reaches right and bottom";
    EXPECT_EQ(context.getPixel(3, 3), kBack);
    EXPECT_EQ(context.getPixel(43, 10), kPaper);
    // White text somewhere inside.
    bool white = false;
    // The bounds leave out the outline at 2, 42 and 16, so only pixels inside the frame count as
    // text.
    for (long y = 3; y < 16; ++y) {
        for (long x = 3; x < 42; ++x) {
            white = white || context.getPixel(x, y) == kWhiteCColor;
        }
    }
    EXPECT_TRUE(white) << "the value's text in the font colour";
    EXPECT_FALSE(display->isDirty());
    display->forget();
}

TEST(ParamDisplay, TheConvertFunctionSuppliesTheText) {
    auto* plain = makeDisplay();
    auto* converted = makeDisplay();
    converted->setStringConvert([](float, char* text) { std::strcpy(text, "0.25"); });
    plain->setValue(0.25f); // "%2.2f" gives the same text
    // The default format would turn 0.9 into "0.90", so the two pictures can only agree if the
    // function's text is the one drawn.
    converted->setValue(0.9f);
    COffscreenContext a(nullptr, 50, 20, kPaper);
    COffscreenContext b(nullptr, 50, 20, kPaper);
    plain->draw(&a);
    converted->draw(&b);
    EXPECT_TRUE(kittest::pixelsMatch(b, [&](long x, long y) { return a.getPixel(x, y); }));
    plain->forget();
    converted->forget();
}

TEST(ParamDisplay, TransparentOrNoDrawStylePaintsNoBackground) {
    // Transparency removes only the background; without kNoTextStyle the value's text would still
    // leave ink and the check for an empty picture would fail.
    auto* transparent = makeDisplay(kNoTextStyle);
    transparent->setTransparency(true);
    auto* hidden = new CParamDisplay(CRect(2, 2, 42, 16), nullptr, kNoDrawStyle);
    EXPECT_FALSE(hidden->isDirty()) << "kNoDrawStyle starts clean";
    for (CParamDisplay* display : {transparent, hidden}) {
        COffscreenContext context(nullptr, 50, 20, kPaper);
        display->draw(&context);
        EXPECT_TRUE(inkBounds(context, kPaper).isEmpty());
        display->forget();
    }
}

TEST(ParamDisplay, SettersMarkDirtyOnlyWhenTheyChangeSomething) {
    auto* display = makeDisplay();
    using Setter = void (*)(CParamDisplay*, bool change);
    // With change false a setter gets back what its getter returns, with true a value the display
    // does not hold yet. The shadow turns blue, not red like the others, because red is its
    // default and would count as no change.
    const Setter setters[] = {
        [](CParamDisplay* d, bool c) { d->setFont(c ? kNormalFontSmall : d->getFont()); },
        [](CParamDisplay* d, bool c) { d->setFontColor(c ? kRedCColor : d->getFontColor()); },
        [](CParamDisplay* d, bool c) { d->setBackColor(c ? kRedCColor : d->getBackColor()); },
        [](CParamDisplay* d, bool c) { d->setFrameColor(c ? kRedCColor : d->getFrameColor()); },
        [](CParamDisplay* d, bool c) { d->setShadowColor(c ? kBlueCColor : d->getShadowColor()); },
        [](CParamDisplay* d, bool c) { d->setHoriAlign(c ? kLeftText : d->getHoriAlign()); },
    };
    for (std::size_t i = 0; i < std::size(setters); ++i) {
        // Clears the mark left by the previous setter's change, which would otherwise fail the
        // same-value check.
        display->setDirty(false);
        setters[i](display, false);
        EXPECT_FALSE(display->isDirty()) << "setter " << i << " with the same value";
        setters[i](display, true);
        EXPECT_TRUE(display->isDirty()) << "setter " << i << " with a new value";
    }
    display->forget();
}

TEST(ControlDirtyTracking, ComparesWithTheValueLastDrawn) {
    auto* control = new CControl(CRect(0, 0, 5, 5));
    EXPECT_TRUE(control->isDirty()) << "value 0 was never drawn (old value 1)";
    control->setDirty(false);
    EXPECT_FALSE(control->isDirty());
    control->setValue(0.3f);
    EXPECT_TRUE(control->isDirty()) << "setValue stores; the control is now out of date";
    control->setValue(0.0f);
    EXPECT_FALSE(control->isDirty()) << "back to the value drawn";
    control->setDirty(true);
    EXPECT_TRUE(control->isDirty());
    // The old value is set to -1, outside the default range of 0 to 1, so that it differs from the
    // current value 0. When the value is itself -1, as below, 0 is used instead.
    EXPECT_EQ(control->getOldValue(), -1.0f);
    control->setValue(-1.0f);
    control->setDirty(true);
    EXPECT_EQ(control->getOldValue(), 0.0f) << "forced to differ from a value of -1 too";
    control->forget();
}

TEST(ControlDefaults, MatchTheKitsStartingValues) {
    auto* control = new CControl(CRect(0, 0, 5, 5));
    EXPECT_EQ(control->getValue(), 0.0f);
    EXPECT_EQ(control->getMin(), 0.0f);
    EXPECT_EQ(control->getMax(), 1.0f);
    EXPECT_EQ(control->getDefaultValue(), 0.5f);
    EXPECT_FLOAT_EQ(control->getWheelInc(), 0.1f);
    // bounceValue() brings a value back to the nearer limit: 1.5 becomes the maximum 1, and -0.5
    // becomes the minimum 0.
    control->setValue(1.5f);
    control->bounceValue();
    EXPECT_EQ(control->getValue(), 1.0f);
    control->setValue(-0.5f);
    control->bounceValue();
    EXPECT_EQ(control->getValue(), 0.0f);
    control->forget();
}

} // namespace
