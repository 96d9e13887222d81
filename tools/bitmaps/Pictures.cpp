#include "tools/bitmaps/Pictures.h"

#include "plugin/MakerIdentity.h"
#include "tools/bitmaps/Canvas.h"

#include <string>

namespace plinkwell::tools {

namespace {

// ---- Window background ---------------------------------------------------------------

constexpr int backgroundWidth = 851;
constexpr int backgroundHeight = 311;

// The logo is a badge like the panels' group boxes: a rounded box with a light grey rim
// over the whole corner, here filled blue so that yellow ink reads as it does in the
// captions. Title and address sit at its top, the diagram below.
constexpr double badgeRadius = 7.0;
constexpr double titleSize = 20.0;
constexpr int titleBaseline = 34;
constexpr double addressSize = 10.0;
constexpr double smallestAddressSize = 8.0;
constexpr int addressRoom = logoRight - logoLeft - 6; // inside the rim, two pixels clear
constexpr int addressBaseline = 46;
constexpr int ruleY = 49; // a light grey rule between the lettering and the diagram
constexpr int ruleInset = 8;
// Origin of the diagram's own coordinates.
constexpr int diagramX = logoLeft + 4;
constexpr int diagramY = 52;

// Diagram lettering is crisp: at these sizes greyscale glyphs blur into the blue.
constexpr double labelSize = 10.0;
constexpr int labelDrop = 3;         // a box label's baseline below the box's middle row
constexpr double exponentSize = 9.0; // smaller still, the hinted N falls apart
constexpr int exponentRise = 3;      // the exponent's baseline above the label's

// Diagram geometry in its own coordinates (see drawDiagram).
constexpr int rowA = 11;       // signal line of string loop A
constexpr int rowB = 39;       // signal line of string loop B
constexpr int adderX = 11;     // centre column of both loops' adders
constexpr int adderReach = 4;  // adder ring: pixels adderX - 4 .. adderX + 4
constexpr int filterLeft = 20; // H(z) box
constexpr int delayLeft = 50;  // z^-N box
constexpr int boxWidth = 25;
constexpr int boxReach = 7;   // boxes span row - 7 .. row + 7
constexpr int nodeX = 78;     // where each loop's output is tapped
constexpr int feedbackA = 1;  // the row of loop A's return path, above it
constexpr int feedbackB = 49; // and of loop B's, below it
constexpr int crossAB = 22;   // A's output on its way to B's adder
constexpr int crossBA = 28;   // B's output on its way to A's adder
constexpr int crossABx = 0;   // the columns where the two paths come down and go up,
constexpr int crossBAx = 4;   // left of the adders
constexpr int mixX = 104;     // centre column of the mixing adder, which sits on row B
constexpr int outputFilterTop = 48;
constexpr int outputEnd = 66; // tip of the arrow out of L(z)

class Diagram {
public:
    Diagram(Canvas& canvas, int originX, int originY, Rgb ink)
        : canvas(canvas), x0(originX), y0(originY), ink(ink) {}

    void hline(int xa, int xb, int y) { canvas.horizontalLine(x0 + xa, x0 + xb, y0 + y, ink); }
    void vline(int x, int ya, int yb) { canvas.verticalLine(x0 + x, y0 + ya, y0 + yb, ink); }

    // Arrow heads: a 3-pixel-deep chevron whose tip is the given pixel.
    void arrowRight(int x, int y) {
        for (int depth = 0; depth < 3; ++depth)
            vline(x - depth, y - depth, y + depth);
    }
    void arrowDown(int x, int y) {
        for (int depth = 0; depth < 3; ++depth)
            hline(x - depth, x + depth, y - depth);
    }
    void arrowUp(int x, int y) {
        for (int depth = 0; depth < 3; ++depth)
            hline(x - depth, x + depth, y + depth);
    }

    // A junction where one signal goes several ways.
    void node(int x, int y) {
        hline(x - 1, x + 1, y - 1);
        hline(x - 1, x + 1, y);
        hline(x - 1, x + 1, y + 1);
    }

    // An adder: a ring with a plus inside, centred on pixel (x, y). The ring is drawn pixel
    // by pixel, a 9 x 9 circle with straight sides, which stays crisp where an antialiased
    // ring this small turns into a faint blur.
    void adder(int x, int y) {
        static_assert(adderReach == 4, "the ring below is drawn for a reach of 4");
        hline(x - 2, x + 2, y - adderReach);
        hline(x - 2, x + 2, y + adderReach);
        vline(x - adderReach, y - 2, y + 2);
        vline(x + adderReach, y - 2, y + 2);
        for (int dx : {-3, 3})
            for (int dy : {-3, 3})
                hline(x + dx, x + dx, y + dy);
        hline(x - 2, x + 2, y);
        vline(x, y - 2, y + 2);
    }

    // A labelled box whose outline covers (left, top) .. (left + width - 1, top + height - 1).
    void box(int left, int top, int width, int height, const std::string& label,
             const std::string& exponent = {}) {
        canvas.frameRect(x0 + left, y0 + top, x0 + left + width, y0 + top + height, ink);
        const int labelWidth = canvas.textWidth(label, labelSize, Weight::normal, Glyphs::crisp);
        const int exponentWidth =
            exponent.empty()
                ? 0
                : canvas.textWidth(exponent, exponentSize, Weight::normal, Glyphs::crisp);
        const int textLeft = left + (width - labelWidth - exponentWidth + 1) / 2;
        const int baseline = top + height / 2 + labelDrop;
        canvas.text(label, x0 + textLeft, y0 + baseline, labelSize, Weight::normal, Glyphs::crisp,
                    ink);
        if (!exponent.empty())
            canvas.text(exponent, x0 + textLeft + labelWidth, y0 + baseline - exponentRise,
                        exponentSize, Weight::normal, Glyphs::crisp, ink);
    }

    void label(const std::string& text, int x, int baseline, Rgb colour) {
        canvas.text(text, x0 + x, y0 + baseline, labelSize, Weight::normal, Glyphs::crisp, colour);
    }

private:
    Canvas& canvas;
    int x0, y0;
    Rgb ink;
};

// Two string loops, A above and B below. Each runs adder -> H(z) (the loop filter) ->
// z^-N (the string's delay) -> output node; the node feeds the loop's own adder back
// around the outside and the other loop's adder from the left, where the two cross-over
// paths meet. The loops' outputs are mixed by m and 1 - m, and the mix passes L(z) on its
// way out at the bottom.
void drawDiagram(Canvas& canvas, int originX, int originY) {
    Diagram d(canvas, originX, originY, yellow);

    for (int row : {rowA, rowB}) {
        d.adder(adderX, row);
        d.hline(adderX + adderReach + 1, filterLeft - 1, row);
        d.arrowRight(filterLeft - 1, row);
        d.box(filterLeft, row - boxReach, boxWidth, 2 * boxReach + 1, "H(z)");
        d.hline(filterLeft + boxWidth, delayLeft - 1, row);
        d.arrowRight(delayLeft - 1, row);
        d.box(delayLeft, row - boxReach, boxWidth, 2 * boxReach + 1, "z", "-N");
        d.hline(delayLeft + boxWidth, nodeX, row);
        d.node(nodeX, row);
    }

    // Each loop's own feedback, around the outside.
    d.vline(nodeX, feedbackA, rowA);
    d.hline(adderX, nodeX, feedbackA);
    d.vline(adderX, feedbackA, rowA - adderReach - 1);
    d.arrowDown(adderX, rowA - adderReach - 1);
    d.vline(nodeX, rowB, feedbackB);
    d.hline(adderX, nodeX, feedbackB);
    d.vline(adderX, rowB + adderReach + 1, feedbackB);
    d.arrowUp(adderX, rowB + adderReach + 1);

    // The coupling: A's output into B's adder and B's output into A's adder.
    d.vline(nodeX, rowA, crossAB);
    d.hline(crossABx, nodeX, crossAB);
    d.vline(crossABx, crossAB, rowB);
    d.hline(crossABx, adderX - adderReach - 1, rowB);
    d.arrowRight(adderX - adderReach - 1, rowB);
    d.vline(nodeX, crossBA, rowB);
    d.hline(crossBAx, nodeX, crossBA);
    d.vline(crossBAx, rowA, crossBA);
    d.hline(crossBAx, adderX - adderReach - 1, rowA);
    d.arrowRight(adderX - adderReach - 1, rowA);

    // Mixing: m of A, 1 - m of B, then the output filter and out at the bottom.
    d.hline(nodeX, mixX, rowA);
    d.vline(mixX, rowA, rowB - adderReach - 1);
    d.arrowDown(mixX, rowB - adderReach - 1);
    d.label("m", mixX + 3, (rowA + rowB) / 2 + 2, lightBlue); // right of the line, halfway
    d.hline(nodeX, mixX - adderReach - 1, rowB);
    d.arrowRight(mixX - adderReach - 1, rowB);
    d.label("1-m", nodeX + 2, rowB - 3, lightBlue); // on top of the line
    d.adder(mixX, rowB);
    d.vline(mixX, rowB + adderReach + 1, outputFilterTop - 1);
    d.arrowDown(mixX, outputFilterTop - 1);
    d.box(mixX - boxWidth / 2, outputFilterTop, boxWidth, 2 * boxReach + 1, "L(z)");
    d.vline(mixX, outputFilterTop + 2 * boxReach + 1, outputEnd);
    d.arrowDown(mixX, outputEnd);
}

void drawCentred(Canvas& canvas, const std::string& text, int baseline, double size, Weight weight,
                 Glyphs glyphs, Rgb colour) {
    const int width = canvas.textWidth(text, size, weight, glyphs);
    const int left = logoLeft + (logoRight - logoLeft - width) / 2;
    canvas.text(text, left, baseline, size, weight, glyphs, colour);
}

// ---- Knob ----------------------------------------------------------------------------

constexpr int knobSize = 40;
constexpr double knobRadius = 19.0; // a 38-pixel disc, one pixel of light blue around it

constexpr int handleSize = 7;

} // namespace

RgbImage backgroundPicture() {
    Canvas canvas(backgroundWidth, backgroundHeight, grey);
    canvas.clipTo(logoLeft, logoTop, logoRight, logoBottom);

    canvas.fillRoundedRect(logoLeft, logoTop, logoRight, logoBottom, badgeRadius, lightGrey);
    canvas.fillRoundedRect(logoLeft + 1, logoTop + 1, logoRight - 1, logoBottom - 1,
                           badgeRadius - 1, blue);
    // The title is large enough for smooth glyphs; the address is crisp, like the
    // diagram's labels, and a size smaller if a longer domain would not fit the badge.
    drawCentred(canvas, "Plinkwell", titleBaseline, titleSize, Weight::bold, Glyphs::smooth,
                yellow);
    const std::string address = std::string("www.") + makerDomain;
    double size = addressSize;
    while (size > smallestAddressSize &&
           canvas.textWidth(address, size, Weight::normal, Glyphs::crisp) > addressRoom)
        size -= 1.0;
    drawCentred(canvas, address, addressBaseline, size, Weight::normal, Glyphs::crisp, lightBlue);
    canvas.horizontalLine(logoLeft + ruleInset, logoRight - 1 - ruleInset, ruleY, lightGrey);
    drawDiagram(canvas, diagramX, diagramY);
    return canvas.image();
}

RgbImage knobFacePicture() {
    Canvas canvas(knobSize, knobSize, lightBlue);
    canvas.fillDisc(knobSize / 2.0, knobSize / 2.0, knobRadius, blue);
    return canvas.image();
}

RgbImage knobHandlePicture() {
    Canvas canvas(handleSize, handleSize, blue);
    // A disc filling the square; its antialiased rim blends into the blue that the knob
    // face has under the handle. The corner pixels lie outside the disc; they are set to
    // exact blue so that no rasteriser rounding can tint them.
    canvas.fillDisc(handleSize / 2.0, handleSize / 2.0, handleSize / 2.0, yellow);
    for (int x : {0, handleSize - 1})
        for (int y : {0, handleSize - 1})
            canvas.setPixel(x, y, blue);
    return canvas.image();
}

} // namespace plinkwell::tools
