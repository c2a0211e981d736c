// The room an XP-style button leaves its caption, as the checks of whole texts measure it:
// the button less its margins and its glyph, which takes its width beside the caption and
// its height above or below it.
#pragma once

#include <QRect>
#include <QSize>

#include "controls/xp_button_painter.h"

namespace korvane::test {

inline QRect XPCaptionRoom(const XPButtonLook& look, QSize button) {
    const bool sideways = look.layout == blGlyphLeft || look.layout == blGlyphRight;
    const int glyphWidth = look.glyph.isNull() || !sideways ? 0 : look.glyph.width() + 4;
    const int glyphHeight = look.glyph.isNull() || sideways ? 0 : look.glyph.height() + 4;
    return {0, 0, button.width() - 8 - glyphWidth, button.height() - glyphHeight};
}

}  // namespace korvane::test
