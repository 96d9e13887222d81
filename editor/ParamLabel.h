#pragma once
// The fixed caption above each of the editor's controls. It draws like a readout (the back
// colour, then its text centred). Files dropped on it replace the text with a short note of
// what was dropped ("<count> : <first path> at <x>"), which shows that drops reach the
// editor; every drop on a caption ends there.
//
// Threads: user-interface thread only.

#include "guikit/Kit.h"

#include <cstddef>

namespace plinkwell {

class ParamLabel : public CParamDisplay {
public:
    // 255 characters and the terminating zero.
    static constexpr std::size_t textCapacity = 256;

    // A null text gives an empty caption. Longer texts are cut to 255 characters.
    explicit ParamLabel(const CRect& size, const char* text = nullptr);
    ~ParamLabel() override;

    void draw(CDrawContext* context) override;
    // Answers true for every drop, so that none passes on to the views behind the caption.
    bool onDrop(void** items, long count, long type, CPoint& where) override;

    const char* getText() const { return text; }

private:
    char text[textCapacity];
};

} // namespace plinkwell
