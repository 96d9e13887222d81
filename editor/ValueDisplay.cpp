/*
 * Draws a parameter's readout from a text buffer that is filled elsewhere and read afresh at each
 * draw.
 */
#include "editor/ValueDisplay.h"

#include <cstdio>

namespace plinkwell {

namespace {
// Shown until the plug-in writes the parameter's display string.
constexpr const char* emptyReadout = "---";
} // namespace

void drawFilledCaption(CDrawContext* context, const CParamDisplay& view, const char* text) {
    const CRect& area = view.getViewSize();
    context->setFillColor(view.getBackColor());
    // Erases the previous text, which would otherwise show through because the string is drawn
    // without its own background.
    context->fillRect(area);
    context->setFont(view.getFont(), 0, 0);
    context->setFontColor(view.getFontColor());
    const CRect textArea(area.left + 1, area.top, area.right, area.bottom);
    context->drawString(text, textArea, false, kCenterText);
}

ValueDisplay::ValueDisplay(const CRect& size) : CParamDisplay(size, nullptr, 0) {
    std::snprintf(text, sizeof text, "%s", emptyReadout);
}

ValueDisplay::~ValueDisplay() = default;

void ValueDisplay::draw(CDrawContext* context) {
    // Writing into the buffer does not mark the view dirty, so whoever fills it must also request
    // the redraw.
    drawFilledCaption(context, *this, text);
    setDirty(false);
}

} // namespace plinkwell
