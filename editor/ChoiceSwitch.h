#pragma once
// A row or column of up to ten captioned cells showing one choice of a parameter. The value
// (0..1) selects cell t((value - 0.0001) * N) of N, which is drawn in the selected colours;
// the others are drawn in the unselected colours. A click anywhere on the switch sets the
// value to the click's position along the cells (not to the middle of the clicked cell),
// and the drawing then selects the cell under the click. One click, one value: no drag and
// no edit gesture.
//
// Each cell has a caption for its selected and one for its unselected look (the editor
// gives both the same text). Captions are cut to 79 characters; an eleventh entry is
// ignored. The switch needs a nonzero extent along its cells.
//
// Threads: the window's thread only. A parameter changed on another thread reaches the
// control at the editor's next idle, on the window's thread (guikit/AEffGUIEditor.h).

#include "guikit/Kit.h"

#include <cstddef>

namespace plinkwell {

class ChoiceSwitch : public CParamDisplay {
public:
    static constexpr int maxEntries = 10;
    // 79 characters and the terminating zero.
    static constexpr std::size_t captionCapacity = 80;
    // The orientation that puts the cells side by side; any other value stacks them.
    static constexpr int sideBySide = 1;

    ChoiceSwitch(const CRect& size, CControlListener* listener, long tag,
                 const char* selectedCaption, const char* unselectedCaption,
                 const CColor& selectedBackColor, const CColor& selectedTextColor,
                 const CColor& unselectedBackColor, const CColor& unselectedTextColor,
                 int selectedExtra, int orientation);
    ~ChoiceSwitch() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;

    // Appends a cell; ignored once the switch has maxEntries.
    void addEntry(const char* selectedCaption, const char* unselectedCaption);

    int getEntryCount() const { return entryCount; }
    // The captions of entry `index`, 0 .. getEntryCount() - 1.
    const char* getSelectedCaption(int index) const { return entries[index].selectedCaption; }
    const char* getUnselectedCaption(int index) const { return entries[index].unselectedCaption; }
    // The cell the current value selects (it may lie outside 0..N-1 for a value outside
    // 0..1, and then no cell is drawn selected).
    int selectedEntry() const;

private:
    struct Entry {
        char selectedCaption[captionCapacity];
        char unselectedCaption[captionCapacity];
    };

    int orientation;
    CColor selectedBackColor;
    CColor unselectedBackColor;
    CColor selectedTextColor;
    CColor unselectedTextColor;
    int entryCount;
    // Added to the bottom of the selected cell's fill when the cells are side by side.
    int selectedExtra;
    Entry entries[maxEntries];
};

} // namespace plinkwell
