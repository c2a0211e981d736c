/*
 * Draws the gallery's small pictures with QPainter at sizes the caller gives. The handset has one
 * drawing routine: the strip keeps its solid key colour, and the icon is a strip of one frame with
 * that colour made transparent. The page images start from a transparent pixmap instead and need
 * no key.
 */
#include "controls/gallery/glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include "controls/xp_button_painter.h"

namespace korvane::gallery {

QImage HandsetStrip(int frames, int size) {
    const QColor colours[4] = {QColor(0x1E, 0x7B, 0x34), QColor(0x90, 0x90, 0x90),
                               QColor(0x1A, 0x4F, 0xA8), QColor(0xE0, 0x7A, 0x10)};
    // Frames lie side by side: at size 16, frame 2 begins at x = 32. Antialiasing stays off, as
    // blended edge pixels would no longer match the key colour.
    QImage strip(frames * size, size, QImage::Format_RGB32);
    strip.fill(QColor(0xFF, 0x00, 0xFF));
    QPainter p(&strip);
    for (int f = 0; f < frames; ++f) {
        const double s = size;
        const double x = f * s;
        QPainterPath handset;
        handset.moveTo(x + s * 0.15, s * 0.30);
        handset.cubicTo(x + s * 0.15, s * 0.05, x + s * 0.85, s * 0.05, x + s * 0.85, s * 0.30);
        handset.lineTo(x + s * 0.85, s * 0.45);
        handset.lineTo(x + s * 0.62, s * 0.45);
        handset.lineTo(x + s * 0.62, s * 0.32);
        handset.lineTo(x + s * 0.38, s * 0.32);
        handset.lineTo(x + s * 0.38, s * 0.45);
        handset.lineTo(x + s * 0.15, s * 0.45);
        handset.closeSubpath();
        QPainterPath body;
        body.addRect(x + s * 0.22, s * 0.55, s * 0.56, s * 0.32);
        p.setPen(Qt::NoPen);
        // A fifth frame takes the first colour again.
        p.setBrush(colours[f % 4]);
        p.drawPath(handset);
        p.drawPath(body);
        p.setBrush(QColor(0xFF, 0xFF, 0xFF));
        p.drawRect(QRectF(x + s * 0.42, s * 0.62, s * 0.16, s * 0.16));
    }
    return strip;
}

QPixmap HandsetIcon(int size) {
    // RGB32 has no alpha channel, so the conversion must come before the key colour is cleared.
    QImage image = HandsetStrip(1, size).convertToFormat(QImage::Format_ARGB32);
    MakeTransparent(image, qRgb(0xFF, 0x00, 0xFF));
    return QPixmap::fromImage(image);
}

QPixmap PageImage(int hue, int size) {
    QPixmap image(size, size);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromHsv(hue * 60 % 360, 200, 120), 1));
    p.setBrush(QColor::fromHsv(hue * 60 % 360, 160, 230));
    // At size 16 the outline runs from 1.5 to 14.5; with its pen one pixel wide it stays within
    // the image.
    p.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
    return image;
}

}  // namespace korvane::gallery
