#pragma once
// A parameter readout below a knob or the slider: one line of text, centred on a filled
// rectangle. The plug-in writes the parameter's display string straight into the readout's
// buffer (getText), and the readout shows "---" until it does.
//
// Only the kit display's font id, font colour and back colour take part in the drawing;
// its alignment, style, frame and shadow colours and transparency do not.
//
// Threads: the window's thread only, for drawing and for rewriting the buffer (plain bytes,
// always zero-terminated within its 256): a parameter changed on another thread is shown at
// the editor's next idle, on the window's thread (guikit/AEffGUIEditor.h).

#include "guikit/Kit.h"

#include <cstddef>

namespace plinkwell {

// The caption's and the readout's shared drawing: the back colour over the view's
// rectangle, then the text centred, not opaque, in the rectangle moved in one pixel
// from the left.
void drawFilledCaption(CDrawContext* context, const CParamDisplay& view, const char* text);

class ValueDisplay : public CParamDisplay {
public:
    // 255 characters and the terminating zero.
    static constexpr std::size_t textCapacity = 256;

    explicit ValueDisplay(const CRect& size);
    ~ValueDisplay() override;

    void draw(CDrawContext* context) override;

    // The 256-byte buffer the plug-in fills with the parameter's display string.
    char* getText() { return text; }

private:
    char text[textCapacity];
};

} // namespace plinkwell
