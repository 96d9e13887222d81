#pragma once
// A control that shows its value as text: "%2.2f" of the value, or what a convert
// function writes. Background: its bitmap (drawn transparently when the view's
// transparency flag is set), else, unless the view is transparent, a fill in the back
// colour framed in the frame colour (no frame with a 3D style). Then the text in its font
// and font colour, a shadow copy one pixel right and down first with kShadowText, on an
// opaque box in the back colour only when text transparency is off. No mouse handling:
// clicks on it are swallowed.
//
// Defaults: centred, kNormalFont, white text, black back and frame, red shadow, text
// transparency on. Setters mark the view dirty only when they change something.
//
// Threads: user-interface thread only.

#include "guikit/CControl.h"

class CParamDisplay : public CControl {
public:
    // Fills `text` (256 bytes) with the display text of `value`.
    typedef void (*StringConvert)(float value, char* text);

    CParamDisplay(const CRect& size, CBitmap* background = nullptr, long style = 0);
    ~CParamDisplay() override;

    void draw(CDrawContext* context) override;

    void setFont(CFont newFont);
    CFont getFont() const { return fontId; }
    void setTxtFace(long face);
    long getTxtFace() const { return txtFace; }
    void setFontColor(const CColor& color);
    CColor getFontColor() const { return fontColor; }
    void setBackColor(const CColor& color);
    CColor getBackColor() const { return backColor; }
    void setFrameColor(const CColor& color);
    CColor getFrameColor() const { return frameColor; }
    void setShadowColor(const CColor& color);
    CColor getShadowColor() const { return shadowColor; }
    void setHoriAlign(CHoriTxtAlign align);
    CHoriTxtAlign getHoriAlign() const { return horiTxtAlign; }
    void setTextTransparency(bool state) { textTransparency = state; }
    bool getTextTransparency() const { return textTransparency; }
    void setStyle(long newStyle);
    long getStyle() const { return style; }
    void setStringConvert(StringConvert convert) { stringConvert = convert; }

protected:
    // Background, then `text` in the font colour (with a shadow for kShadowText); clears
    // the dirty flag first. kNoDrawStyle draws nothing, kNoTextStyle no text.
    virtual void drawText(CDrawContext* context, const char* text);

    CHoriTxtAlign horiTxtAlign = kCenterText;
    long style;
    CFont fontId = kNormalFont;
    long txtFace = kNormalFace;
    bool textTransparency = true;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    CColor shadowColor = kRedCColor;
    StringConvert stringConvert = nullptr;
};
