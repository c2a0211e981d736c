/*
 * Finds a font size by trial: each size is measured in the real layout, and the first one that
 * fits is taken.
 */
#include "controls/fit_text.h"

#include <QFontMetrics>

namespace korvane {
namespace {

constexpr double kFitPointStep = 0.5;

}  // namespace

bool TextFits(const QFont& font, const QString& text, const QRect& room, int flags) {
    if (text.isEmpty()) {
        return true;
    }
    const QRect need = QFontMetrics(font).boundingRect(room, flags, text);
    return need.width() <= room.width() && need.height() <= room.height();
}

QFont FittingFont(QFont font, const QString& text, const QRect& room, int flags) {
    if (font.pointSizeF() <= 0) {
        return font;
    }
    // From 8 points the sizes tried are 8, 7.5 and 7; 6.5 is then returned unmeasured. A font
    // below 7 points is never changed.
    while (font.pointSizeF() - kFitPointStep >= kSmallestFittedPointSize &&
           !TextFits(font, text, room, flags)) {
        font.setPointSizeF(font.pointSizeF() - kFitPointStep);
    }
    return font;
}

}  // namespace korvane
