#pragma once
// A titled group box with rounded corners holding one section of the editor's controls.
// The box picture (surround, two-pixel border, interior, corners, title tab and title) is
// rendered once, at construction, into an image of the panel's size; every later draw
// copies that picture and draws the children over it. A corner radius below 4 gives a
// plain box with a one-pixel outline and no title.
//
// The box starts 7 pixels below the panel's top, which leaves room for the title tab at
// x 18..73, y 0..14. Children are placed in the panel's own coordinates. Colours and title
// are fixed once the picture is made. A partial repaint (drawRect, as a host's expose
// request comes) copies the same picture, limited to the area asked for.
//
// Threads: user-interface thread only.

#include "guikit/Kit.h"

#include <memory>

namespace plinkwell {

class SectionPanel : public CViewContainer {
public:
    // 79 characters and the terminating zero.
    static constexpr int titleCapacity = 80;

    SectionPanel(const CRect& size, CFrame* frame, const CColor& surroundColor,
                 const CColor& interiorColor, const CColor& borderColor, int cornerRadius,
                 const char* title, const CColor& titleColor);
    ~SectionPanel() override;

    void draw(CDrawContext* context) override;

    const char* getTitle() const { return title; }
    // The finished box picture (for snapshots and tests).
    const COffscreenContext& getPanelImage() const { return *panelImage; }

protected:
    // The box picture in place of the kit's background, shifted by the background offset;
    // the kit's partial repaint (drawRect) copies just the area asked for.
    void drawBackground(CDrawContext* target, const CRect& localArea) override;

private:
    void renderPanelImage(CFrame* frame);

    CColor interiorColor;
    CColor borderColor;
    CColor surroundColor;
    CColor titleColor;
    std::unique_ptr<COffscreenContext> panelImage;
    int cornerDiameter;
    char title[titleCapacity];
};

} // namespace plinkwell
