// Glyphs of the telephone window: a green tick for a function the ISDN device supports and
// a red cross for one it does not ("BTN_YES2_DOUBLE", "BTN_NO2_DOUBLE"), each with a dark
// outline, so that it reads on the light and the dark button schemes; the same marks, alone,
// are the pictures of success and failure ("BTN_YES1", "BTN_NO1"); the dial icon of the
// clipboard-number dialog, a handset ("BTN_DIAL1"); the handsets of the call buttons, green
// and lifted to dial or take a call ("PHONEN"), red and laid on its rest to end or refuse
// one ("PHONEX"); and the drop arrow of the own-number button ("BTN_DROPMSN").
#include "app/main/glyph_resources.h"

#include <QPainter>
#include <QPainterPath>

namespace korvane {
namespace {

constexpr int kSize = 24;          // shown at 12 pixels, and sharp when the window is zoomed
constexpr double kDrawnOn = 16.0;  // the marks are drawn on a 16-pixel grid

const QColor kGreenInk(0x1E, 0x8C, 0x32);
const QColor kRedInk(0xD2, 0x28, 0x1E);
const QColor kGreyInk(0xA0, 0xA0, 0xA0);

// A picture of `size` pixels, drawn on the 16-pixel grid by `draw`.
template <typename Draw>
QPixmap drawn(int size, Draw draw) {
    QPixmap image(size, size);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kDrawnOn, size / kDrawnOn);
    draw(p);
    return image;
}

QPixmap drawMark(bool tick, bool enabled) {
    return drawn(kSize, [&](QPainter& p) {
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
        const QColor ink = !enabled ? kGreyInk : tick ? QColor(0x1E, 0xA0, 0x32) : kRedInk;
        p.setPen(QPen(QColor(0, 0, 0, enabled ? 140 : 60), 4.2, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.drawPath(path);
        p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    });
}

// A handset lying on its back, its ear and mouth pieces to the left and right, turned by
// `angle` degrees about the grid's middle; a dark outline keeps it apart from any face.
void paintHandset(QPainter& p, const QColor& ink, int outlineAlpha, double angle) {
    p.save();
    p.translate(8.0, 8.0);
    p.rotate(angle);
    p.translate(-8.0, -8.0);
    QPainterPath handle;
    handle.moveTo(3.0, 7.5);
    handle.cubicTo(5.0, 3.5, 11.0, 3.5, 13.0, 7.5);
    QPainterPath ends;
    ends.addRoundedRect(QRectF(0.8, 7.0, 4.6, 3.6), 1.2, 1.2);
    ends.addRoundedRect(QRectF(10.6, 7.0, 4.6, 3.6), 1.2, 1.2);
    const QColor outline(0, 0, 0, outlineAlpha);
    p.setPen(QPen(outline, 4.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(handle);
    p.setPen(QPen(outline, 1.0));
    p.setBrush(ink);
    p.drawPath(ends);
    p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(handle);
    p.restore();
}

// A green handset with the dial's keys below it.
QPixmap drawHandset() {
    return drawn(kSize, [](QPainter& p) {
        paintHandset(p, kGreenInk, 150, 0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        for (int k = 0; k < 3; ++k) {
            p.drawEllipse(QPointF(4.5 + 3.5 * k, 13.5), 1.1, 1.1);
        }
    });
}

// The call buttons' handsets: lifted from its rest (turned up at the ear piece) to dial or
// take a call, laid on its rest to end or refuse one. Large, for the big call buttons and
// their zoom.
constexpr int kCallGlyphSize = 48;

QPixmap drawCallHandset(bool lift, bool enabled) {
    return drawn(kCallGlyphSize, [&](QPainter& p) {
        const QColor ink = !enabled ? kGreyInk : lift ? kGreenInk : kRedInk;
        const int outline = enabled ? 150 : 60;
        if (lift) {
            paintHandset(p, ink, outline, -30);
            return;
        }
        p.translate(0, 1.5);
        paintHandset(p, ink, outline, 0);
        // The rest it lies on.
        p.setPen(QPen(QColor(0, 0, 0, outline), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 13.2), QPointF(12.5, 13.2));
        p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 13.2), QPointF(12.5, 13.2));
    });
}

// The arrow of a drop-down: a triangle pointing down.
QPixmap drawDropArrow(bool enabled) {
    return drawn(kSize, [&](QPainter& p) {
        QPainterPath arrow;
        arrow.moveTo(2.5, 5.0);
        arrow.lineTo(13.5, 5.0);
        arrow.lineTo(8.0, 11.5);
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(enabled ? QColor(0x30, 0x30, 0x30) : kGreyInk);
        p.drawPath(arrow);
    });
}

template <typename Draw>
QIcon withDisabled(Draw draw) {
    QIcon icon;
    icon.addPixmap(draw(true), QIcon::Normal);
    icon.addPixmap(draw(false), QIcon::Disabled);
    return icon;
}

QIcon twoState(bool tick) {
    return withDisabled([tick](bool enabled) { return drawMark(tick, enabled); });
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
    if (name == "PHONEN" || name == "PHONEX") {
        const bool lift = name == "PHONEN";
        return withDisabled([lift](bool enabled) { return drawCallHandset(lift, enabled); });
    }
    if (name == "BTN_DROPMSN") {
        return withDisabled(drawDropArrow);
    }
    if (name == "BTN_YES1" || name == "BTN_NO1") {  // success and failure pictures
        return QIcon(drawMark(name == "BTN_YES1", true));
    }
    return {};
}

}  // namespace korvane
