#include "editor/SectionPanel.h"

#include <cstdio>

namespace plinkwell {

namespace {

// Below this corner diameter the panel is a plain outlined box without a title.
constexpr int minimumRoundedDiameter = 8;
// The box's border is two pixels wide; its top edge sits this far below the panel's top.
constexpr int borderWidth = 2;
constexpr long boxTop = 7;

// The title tab: its outer rectangle, its inner rectangle, the band that opens its lower
// edge into the box, and where the title is centred.
const CRect tabOuter(18, 0, 73, 14);
const CRect tabInner(20, 2, 71, 13);
const CRect tabOpening(18, 8, 73, 14);
const CRect titleArea(23, 1, 68, 13);

} // namespace

SectionPanel::SectionPanel(const CRect& size, CFrame* frame, const CColor& surroundColor,
                           const CColor& interiorColor, const CColor& borderColor, int cornerRadius,
                           const char* initialTitle, const CColor& titleColor)
    : CViewContainer(size, frame, nullptr), interiorColor(interiorColor), borderColor(borderColor),
      surroundColor(surroundColor), titleColor(titleColor), cornerDiameter(2 * cornerRadius) {
    setBackgroundColor(surroundColor);
    std::snprintf(title, sizeof title, "%s", initialTitle ? initialTitle : "");
    renderPanelImage(frame);
}

SectionPanel::~SectionPanel() {
    panelImage.reset();
}

void SectionPanel::renderPanelImage(CFrame* frame) {
    const long w = size.width();
    const long h = size.height();
    panelImage = std::make_unique<COffscreenContext>(frame, w, h, surroundColor);
    COffscreenContext& picture = *panelImage;

    picture.setFillColor(surroundColor);
    picture.fillRect(CRect(0, 0, w - 1, h - 1));
    if (cornerDiameter < minimumRoundedDiameter) {
        picture.setFrameColor(borderColor);
        picture.drawRect(CRect(0, 0, w - 1, h - 1));
        return;
    }

    // A disc with a two-pixel ring, whose four quarters become the box's corners.
    const long d = cornerDiameter;
    const long q = d / 2;
    COffscreenContext corner(frame, d + 1, d + 1, surroundColor);
    corner.setFrameColor(borderColor);
    corner.setFillColor(borderColor);
    corner.fillEllipse(CRect(0, 0, d, d));
    corner.setFillColor(interiorColor);
    corner.fillEllipse(CRect(borderWidth, borderWidth, d - borderWidth, d - borderWidth));

    picture.setFillColor(borderColor);
    picture.fillRect(CRect(0, boxTop, w - 1, h - 1));
    picture.setFillColor(interiorColor);
    picture.fillRect(
        CRect(borderWidth, boxTop + borderWidth, w - 1 - borderWidth, h - 1 - borderWidth));

    // Quarter images skip the disc's middle row and column (q), so each quarter is q x q.
    corner.copyFrom(&picture, CRect(0, boxTop, q, q + boxTop), CPoint(0, 0));
    corner.copyFrom(&picture, CRect(w - q, boxTop, w, q + boxTop), CPoint(q + 1, 0));
    corner.copyFrom(&picture, CRect(0, h - q, q, h), CPoint(0, q + 1));
    corner.copyFrom(&picture, CRect(w - q, h - q, w, h), CPoint(q + 1, q + 1));

    picture.setFont(kNormalFontSmall, 0, 0);
    picture.setFontColor(titleColor);
    picture.setFillColor(borderColor);
    picture.fillRect(tabOuter);
    picture.setFillColor(interiorColor);
    picture.fillRect(tabInner);
    picture.fillRect(tabOpening);
    picture.drawString(title, titleArea, false, kCenterText);
}

void SectionPanel::drawBackground(CDrawContext* target, const CRect& localArea) {
    panelImage->copyFrom(
        target, localArea,
        CPoint(localArea.left + backgroundOffset.h, localArea.top + backgroundOffset.v));
}

void SectionPanel::draw(CDrawContext* context) {
    const CRect whole(0, 0, size.width(), size.height());
    COffscreenContext* offscreen = offscreenForDrawing();
    if (offscreen) {
        drawBackground(offscreen, whole);
        drawChildren(offscreen);
        copyToParent(context, offscreen, whole);
    } else {
        // Straight into the parent's context, its origin moved to the panel's corner.
        const CPoint savedOffset = shiftToLocal(context);
        drawBackground(context, whole);
        drawChildren(context);
        restoreOffset(context, savedOffset);
    }
    setDirty(false);
}

} // namespace plinkwell
