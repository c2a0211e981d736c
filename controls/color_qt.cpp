/*
 * Converts between stored colour numbers and Qt colours, looking system colours up in a palette at
 * the moment of the call.
 */
#include "controls/color_qt.h"

#include <QApplication>

namespace korvane {

namespace {

// The palette role that stands for each system colour index the controls use.
QPalette::ColorRole roleOf(TColor index) {
    switch (index) {
        case 5:
            return QPalette::Base;  // window background
        case 8:
            return QPalette::Text;  // window text
        case 13:
            return QPalette::Highlight;
        case 14:
            return QPalette::HighlightedText;
        case 15:
            return QPalette::Button;  // button face
        case 16:
            return QPalette::Dark;  // button shadow
        case 18:
            return QPalette::ButtonText;
        case 20:
            return QPalette::Light;  // button highlight
        case 23:
            return QPalette::ToolTipText;
        case 24:
            return QPalette::ToolTipBase;
        default:
            return QPalette::Window;
    }
}

}  // namespace

QColor toQColor(TColor color) {
    return toQColor(color, QApplication::palette());
}

QColor toQColor(TColor color, const QPalette& palette) {
    // Must be tested first: clNone lacks the system flag, so its low 24 bits would otherwise come
    // out as white.
    if (color == clNone) {
        return QColor(Qt::transparent);
    }
    if (isSystemColor(color)) {
        const TColor index = color & 0xFF;
        // Grey text differs by palette group, not by role, so roleOf cannot express it.
        if (index == 17) {  // grey text
            return palette.color(QPalette::Disabled, QPalette::Text);
        }
        return palette.color(QPalette::Active, roleOf(index));
    }
    // Red is the lowest byte: 0x28E060 becomes red 0x60, green 0xE0, blue 0x28.
    return QColor(redOf(color), greenOf(color), blueOf(color));
}

// Alpha is dropped and the result is a plain colour, so neither clNone nor a system colour
// survives the way there and back.
TColor fromQColor(const QColor& color) {
    return rgbColor(color.red(), color.green(), color.blue());
}

}  // namespace korvane
