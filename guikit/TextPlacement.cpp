/*
 * Computes a line's whole-pixel pen start from measurements alone, without platform calls.
 */
#include "guikit/TextEngine.h"

#include <cmath>

namespace plinkwell {

CPoint placeLine(const LineMetrics& metrics, const CRect& box, CHoriTxtAlign align) {
    constexpr double kHalf = 0.5;
    const double left = static_cast<double>(box.left);
    const double right = static_cast<double>(box.right);
    double x = left + 1; // the left alignment's inset
    if (align == kCenterText) {
        x = left + (right - left - metrics.advance) * kHalf;
    } else if (align == kRightText) {
        x = right - metrics.advance;
    }
    // Box top 10, height 20, ascent 12, descent 4: the spare 4 pixels split evenly, so the
    // baseline is 10 + 2 + 12 = 24.
    const double baseline =
        static_cast<double>(box.top) +
        (static_cast<double>(box.height()) - (metrics.ascent + metrics.descent)) * kHalf +
        metrics.ascent;
    // Halves round upward even below zero: -2.5 becomes -2.
    return CPoint(static_cast<CCoord>(std::floor(x + kHalf)),
                  static_cast<CCoord>(std::floor(baseline + kHalf)));
}

} // namespace plinkwell
