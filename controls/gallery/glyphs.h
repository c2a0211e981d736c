// Small pictures drawn in code for the gallery: glyph strips and page images.
#pragma once

#include <QImage>
#include <QPixmap>

namespace korvane::gallery {

// A telephone handset in `frames` frames (normal, disabled, down, under the mouse) of
// size x size pixels on a fuchsia background, the transparent colour.
QImage HandsetStrip(int frames, int size = 16);
// The handset alone on a transparent background (a tray icon).
QPixmap HandsetIcon(int size);
// A round page image of `size` pixels in one of six hues.
QPixmap PageImage(int hue, int size = 16);

}  // namespace korvane::gallery
