/*
 * Paints the captioned cells of a choice and turns a click into a value. The constructor stores
 * the first cell and addEntry the rest, so entryCount is at least 1 and can serve as a divisor.
 * mouse stores only a position from 0 to 1; draw asks selectedEntry which cell that means, so no
 * separate record of the selection has to be kept in step.
 */
#include "editor/ChoiceSwitch.h"

#include <cstdio>

namespace plinkwell {

namespace {

// Pulls a value that lies exactly on a cell boundary (1/N, 2/N, ...) into the lower cell,
// and a value of 1 into the last cell. Double precision, as the selection is computed.
constexpr double selectionBias = 0.0001;

// Taking the array by reference keeps its full size for sizeof, so snprintf cuts long captions and
// ends them with a zero; null becomes an empty caption.
void copyCaption(char (&destination)[ChoiceSwitch::captionCapacity], const char* caption) {
    std::snprintf(destination, sizeof destination, "%s", caption ? caption : "");
}

} // namespace

ChoiceSwitch::ChoiceSwitch(const CRect& size, CControlListener* listener, long tag,
                           const char* selectedCaption, const char* unselectedCaption,
                           const CColor& selectedBackColor, const CColor& selectedTextColor,
                           const CColor& unselectedBackColor, const CColor& unselectedTextColor,
                           int selectedExtra, int orientation)
    : CParamDisplay(size, nullptr, 0), orientation(orientation),
      selectedBackColor(selectedBackColor), unselectedBackColor(unselectedBackColor),
      selectedTextColor(selectedTextColor), unselectedTextColor(unselectedTextColor), entryCount(1),
      selectedExtra(selectedExtra), entries{} {
    setListener(listener);
    setTag(tag);
    value = 0;
    copyCaption(entries[0].selectedCaption, selectedCaption);
    copyCaption(entries[0].unselectedCaption, unselectedCaption);
}

ChoiceSwitch::~ChoiceSwitch() = default;

void ChoiceSwitch::addEntry(const char* selectedCaption, const char* unselectedCaption) {
    if (entryCount == maxEntries) {
        return;
    }
    copyCaption(entries[entryCount].selectedCaption, selectedCaption);
    copyCaption(entries[entryCount].unselectedCaption, unselectedCaption);
    ++entryCount;
}

int ChoiceSwitch::selectedEntry() const {
    // The cast truncates toward zero, so a value of 0, giving -0.0003 for three cells, still
    // selects cell 0. A value of 1 gives 2.9997 and selects cell 2; without the bias it would give
    // 3, past the last cell.
    return static_cast<int>((static_cast<double>(value) - selectionBias) * entryCount);
}

void ChoiceSwitch::draw(CDrawContext* context) {
    const CRect& area = size;
    const int selected = selectedEntry();
    for (int i = 0; i < entryCount; ++i) {
        const bool isSelected = i == selected;
        CRect textArea;
        CRect fillArea;
        if (orientation == sideBySide) {
            // Each start is taken from the full width, so rounding does not pile up: width 101
            // with three cells gives 0, 33 and 67, where adding the cut cell width of 33 would
            // give 66.
            const long x0 =
                area.left + static_cast<long>(static_cast<double>(area.width()) * i / entryCount);
            const long cellWidth = area.width() / entryCount;
            textArea(x0 + 2, area.top, x0 + cellWidth - 1, area.bottom);
            fillArea(x0 + 1, area.top, x0 + cellWidth - 1,
                     area.bottom + (isSelected ? selectedExtra : 0));
        } else {
            const long y0 =
                area.top + static_cast<long>(static_cast<double>(area.height()) * i / entryCount);
            const long cellHeight = area.height() / entryCount;
            textArea(area.left, y0 + 2, area.right, y0 + cellHeight - 1);
            fillArea(area.left, y0 + 1, area.right, y0 + cellHeight - 1);
        }
        const Entry& entry = entries[i];
        context->setFillColor(isSelected ? selectedBackColor : unselectedBackColor);
        context->fillRect(fillArea);
        context->setFont(getFont(), 0, 0);
        context->setFontColor(isSelected ? selectedTextColor : unselectedTextColor);
        context->drawString(isSelected ? entry.selectedCaption : entry.unselectedCaption, textArea,
                            false, kCenterText);
    }
    setDirty(false);
}

void ChoiceSwitch::mouse(CDrawContext* context, CPoint& where) {
    if (!getMouseEnabled()) {
        return;
    }
    const CRect& area = size;
    if (orientation == sideBySide) {
        value = static_cast<float>(where.h - area.left) / static_cast<float>(area.width());
    } else {
        value = static_cast<float>(where.v - area.top) / static_cast<float>(area.height());
    }
    if (value > 1) {
        value = 1;
    } else if (value < 0) {
        value = 0;
    }
    // The value keeps the exact click position, so another click in the same cell can still notify
    // the listener.
    notifyIfDirty(context);
}

} // namespace plinkwell
