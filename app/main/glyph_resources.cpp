// Glyphs of the telephone window: a green tick for a function the ISDN device supports and
// a red cross for one it does not ("BTN_YES2_DOUBLE", "BTN_NO2_DOUBLE"), each with a dark
// outline, so that it reads on the light and the dark button schemes; the same marks, alone,
// are the pictures of success and failure ("BTN_YES1", "BTN_NO1"); and the dial icon of the
// clipboard-number dialog, a handset ("BTN_DIAL1").
#include "app/main/glyph_resources.h"

#include <QPainter>
#include <QPainterPath>

namespace korvane {
namespace {

constexpr int kSize = 24;          // shown at 12 pixels, and sharp when the window is zoomed
constexpr double kDrawnOn = 16.0;  // the marks are drawn on a 16-pixel grid

QPixmap drawMark(bool tick, bool enabled) {
    QPixmap image(kSize, kSize);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kSize / kDrawnOn, kSize / kDrawnOn);
    QPainterPath path;
    if (tick) {
        path.moveTo(2.5, 8.5);
        path.lineTo(6.5, 12.5);
        path.lineTo(13.5, 3.5);
    } else {
        path.moveTo(3.5, 3.5);
        path.lineTo(12.5, 12.5);
        path.moveTo(12.5, 3.5);
        path.lineTo(3.5, 12.5);
    }
    const QColor ink = !enabled ? QColor(0xA0, 0xA0, 0xA0)
                       : tick   ? QColor(0x1E, 0xA0, 0x32)
                                : QColor(0xD2, 0x28, 0x1E);
    p.setPen(
        QPen(QColor(0, 0, 0, enabled ? 140 : 60), 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    return image;
}

// A green handset lying on its back, its ear and mouth pieces to the left and right.
QPixmap drawHandset() {
    QPixmap image(kSize, kSize);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kSize / kDrawnOn, kSize / kDrawnOn);
    QPainterPath handle;
    handle.moveTo(3.0, 7.5);
    handle.cubicTo(5.0, 3.5, 11.0, 3.5, 13.0, 7.5);
    QPainterPath ends;
    ends.addRoundedRect(QRectF(0.8, 7.0, 4.6, 3.6), 1.2, 1.2);
    ends.addRoundedRect(QRectF(10.6, 7.0, 4.6, 3.6), 1.2, 1.2);
    const QColor outline(0, 0, 0, 150), ink(0x1E, 0x8C, 0x32);
    p.setPen(QPen(outline, 4.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(handle);
    p.setPen(QPen(outline, 1.0));
    p.setBrush(ink);
    p.drawPath(ends);
    p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(handle);
    // The dial's keys below the handset.
    p.setPen(Qt::NoPen);
    p.setBrush(outline);
    for (int k = 0; k < 3; ++k) {
        p.drawEllipse(QPointF(4.5 + 3.5 * k, 13.5), 1.1, 1.1);
    }
    return image;
}

QIcon twoState(bool tick) {
    QIcon icon;
    icon.addPixmap(drawMark(tick, true), QIcon::Normal);
    icon.addPixmap(drawMark(tick, false), QIcon::Disabled);
    return icon;
}

}  // namespace

QIcon GlyphResource(std::string_view name) {
    if (name == "BTN_YES2_DOUBLE") {
        return twoState(true);
    }
    if (name == "BTN_NO2_DOUBLE") {
        return twoState(false);
    }
    if (name == "BTN_DIAL1") {
        return QIcon(drawHandset());
    }
    if (name == "BTN_YES1" || name == "BTN_NO1") {  // success and failure pictures
        return QIcon(drawMark(name == "BTN_YES1", true));
    }
    return {};
}

}  // namespace korvane
