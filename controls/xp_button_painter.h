// DrawXPButton: the face, border, caption and glyph of an XP-style speed button, for both
// styles, painted into any QPainter (the button itself, or one of its pre-rendered images).
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QString>
#include <optional>

namespace korvane {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TXPSpeedButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TXPSpeedButtonStyle { bsNormal, bsModern };

// Everything the painting reads, as it stands when the button is painted or rendered.
struct XPButtonLook {
    int width = 0;
    int height = 0;
    TAlignment alignment = taLeftJustify;
    QString caption;
    TXPSpeedButtonLayout layout = blGlyphLeft;
    QFont font;
    QColor fontColor;
    QColor shadowColor;
    QColor lightColor;
    std::optional<QColor> colorWhenDown;  // none: the face keeps `color`
    QColor color;
    TXPSpeedButtonStyle style = bsNormal;
    bool wordWrap = false;
    bool flat = false;
    bool enabled = true;
    bool transparent = false;
    bool mouseInControl = false;
    bool down = false;
    QImage glyph;
    int numGlyphs = 0;
    QPalette palette;  // button shadow and highlight of disabled captions
    // A disabled modern caption drawn over its light copy one pixel to the lower right, as
    // the standard style draws every disabled caption.
    bool embossDisabledCaption = false;
};

void DrawXPButton(QPainter& painter, const XPButtonLook& look);

// A disabled modern look (its palette and font colour set) gets a caption that can be read
// on its face: the palette's Dark becomes the caption's colour and, where it needs one, Light
// the colour of a copy beneath it (embossDisabledCaption). Other looks stay as they are.
void UseReadableDisabledCaption(XPButtonLook& look);

// A vertical gradient from `a` at y1 to `b` towards y2 over x1..x2, in 32 bands.
void GradientFill(QPainter& painter, const QColor& a, const QColor& b, int x1, int y1, int x2,
                  int y2);

// The glyph frame to show: 0 normally, 1 for a disabled button, 3 under the mouse, 2 when
// down (down wins); a frame the strip does not hold is never chosen.
int GlyphFrame(bool enabled, bool down, bool mouseInControl, int numGlyphs);

// The caption cut character by character from its end until it is at most `width` wide
// (no ellipsis).
QString CutCaption(const QFontMetrics& metrics, QString caption, int width);

// Makes every pixel of colour `key` transparent (an ARGB32 image).
void MakeTransparent(QImage& image, QRgb key);

// Turns the typed two characters backslash, n into line breaks.
QString ExpandLineBreaks(QString caption);

}  // namespace korvane
