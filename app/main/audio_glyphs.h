// The glyphs of the telephone window's sound and recording row, drawn in code by their
// resource names: "VOLEN" and "VOLDIS" (speaker on, muted), "MICEN" and "MICDIS"
// (microphone on, muted), "MIXER" (the speech processor's settings), "BTN_TAPEON" and
// "BTN_TAPEOFF" (recording on, off), "FOLDER" (the recordings folder). Each has a disabled
// picture too.
#pragma once

#include <QIcon>
#include <string_view>

namespace korvane {

// An empty icon for a name that is not one of the above.
QIcon AudioGlyph(std::string_view name);

}  // namespace korvane
