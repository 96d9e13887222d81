/*
 * Turns the control's value into text and paints it inside the view's rectangle. draw only makes
 * the string, through the converter or printf, and hands it to the virtual drawText, which does
 * all the painting in layers: background, frame or 3D edges, shadow, text. The setters here
 * compare before storing, so setting the same value again asks for no redraw.
 */
#include "guikit/CParamDisplay.h"

#include "guikit/CBitmap.h"
#include "guikit/CDrawContext.h"

#include <cstdio>

namespace {

constexpr std::size_t kTextSize = 256;
constexpr CColor kEdgeLight = kWhiteCColor;
constexpr CColor kEdgeDark = kGreyCColor;

} // namespace

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, long style)
    : CControl(size, nullptr, 0, background), style(style) {
    // With kNoDrawStyle nothing would be painted, so the view starts clean and asks for no redraw.
    if ((style & kNoDrawStyle) != 0) {
        setDirty(false);
    }
}

CParamDisplay::~CParamDisplay() = default;

void CParamDisplay::draw(CDrawContext* context) {
    char text[kTextSize];
    if (stringConvert != nullptr) {
        // A converter that writes nothing then leaves an empty string instead of uninitialised
        // bytes.
        text[0] = '\0';
        stringConvert(value, text);
        text[kTextSize - 1] = '\0';
    } else {
        std::snprintf(text, sizeof text, "%2.2f", static_cast<double>(value));
    }
    drawText(context, text);
}

void CParamDisplay::drawText(CDrawContext* context, const char* text) {
    // Cleared before the early returns, so a kNoDrawStyle display does not stay dirty and come
    // back at every update.
    setDirty(false);
    if ((style & kNoDrawStyle) != 0) {
        return;
    }
    if (background != nullptr) {
        if (transparent) {
            background->drawTransparent(context, size, backOffset);
        } else {
            background->draw(context, size, backOffset);
        }
    } else if (!transparent) {
        context->setFillColor(backColor);
        context->fillRect(size);
        // A 3D style strokes the edges of the same rectangle below, so the plain frame is left
        // out.
        if ((style & (k3DIn | k3DOut)) == 0) {
            context->setFrameColor(frameColor);
            context->drawRect(size);
        }
    }
    if ((style & (k3DIn | k3DOut)) != 0) {
        // Two-tone edges: sunken shows dark at top and left, raised the opposite.
        const bool sunken = (style & k3DIn) != 0;
        context->setFrameColor(sunken ? kEdgeDark : kEdgeLight);
        context->moveTo(CPoint(size.left, size.bottom));
        context->lineTo(CPoint(size.left, size.top));
        context->lineTo(CPoint(size.right, size.top));
        // The first stroke ran bottom-left, top-left, top-right; this one closes the rectangle
        // through bottom-right in the other tone.
        context->setFrameColor(sunken ? kEdgeLight : kEdgeDark);
        context->moveTo(CPoint(size.right, size.top));
        context->lineTo(CPoint(size.right, size.bottom));
        context->lineTo(CPoint(size.left, size.bottom));
    }
    if ((style & kNoTextStyle) != 0 || text == nullptr) {
        return;
    }
    context->setFont(fontId, 0, txtFace);
    context->setFillColor(backColor);
    if ((style & kShadowText) != 0) {
        CRect shadow = size;
        // For a size of (10, 10, 60, 30) the shadow goes to (11, 11, 61, 31). It is drawn first so
        // that the text lands on top.
        shadow.offset(1, 1);
        context->setFontColor(shadowColor);
        context->drawString(text, shadow, !textTransparency, horiTxtAlign);
    }
    context->setFontColor(fontColor);
    context->drawString(text, size, !textTransparency, horiTxtAlign);
}

void CParamDisplay::setFont(CFont newFont) {
    if (fontId != newFont) {
        setDirty();
    }
    fontId = newFont;
}

void CParamDisplay::setTxtFace(long face) {
    if (txtFace != face) {
        setDirty();
    }
    txtFace = face;
}

void CParamDisplay::setFontColor(const CColor& color) {
    if (fontColor != color) {
        setDirty();
    }
    fontColor = color;
}

void CParamDisplay::setBackColor(const CColor& color) {
    if (backColor != color) {
        setDirty();
    }
    backColor = color;
}

void CParamDisplay::setFrameColor(const CColor& color) {
    if (frameColor != color) {
        setDirty();
    }
    frameColor = color;
}

void CParamDisplay::setShadowColor(const CColor& color) {
    if (shadowColor != color) {
        setDirty();
    }
    shadowColor = color;
}

void CParamDisplay::setHoriAlign(CHoriTxtAlign align) {
    if (horiTxtAlign != align) {
        setDirty();
    }
    horiTxtAlign = align;
}

void CParamDisplay::setStyle(long newStyle) {
    if (style != newStyle) {
        setDirty();
    }
    style = newStyle;
}
