/*
 * Keeps the caption in a fixed buffer that the constructor and onDrop write, each marking the view
 * dirty so that draw shows the new text.
 */
#include "editor/ParamLabel.h"

#include "editor/ValueDisplay.h"

#include <cstdio>

namespace plinkwell {

ParamLabel::ParamLabel(const CRect& size, const char* initialText)
    : CParamDisplay(size, nullptr, 0) {
    std::snprintf(text, sizeof text, "%s", initialText ? initialText : "");
    setDirty();
}

ParamLabel::~ParamLabel() = default;

void ParamLabel::draw(CDrawContext* context) {
    drawFilledCaption(context, *this, text);
    setDirty(false);
}

bool ParamLabel::onDrop(void** items, long count, long type, CPoint& where) {
    // items[0] is read as a path only once both tests pass; other drops leave the text unchanged.
    if (count >= 1 && type == kDropFiles) {
        const char* firstPath = static_cast<const char*>(items[0]);
        std::snprintf(text, sizeof text, "%d : %s at %d", static_cast<int>(count),
                      firstPath ? firstPath : "", static_cast<int>(where.h - size.left));
        setDirty();
    }
    return true;
}

} // namespace plinkwell
