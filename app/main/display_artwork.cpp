#include "app/main/display_artwork.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTransform>

namespace korvane {

QPixmap DisplayLineTile(bool dark) {
    // A line of a liquid-crystal display: pale when unlit, a deeper green when lit, with
    // the faint rows of its pixels.
    const QColor base = dark ? QColor(168, 214, 146) : QColor(222, 238, 212);
    QPixmap tile(16, 16);
    QPainter p(&tile);
    QLinearGradient light(0, 0, 0, 16);
    light.setColorAt(0, base.lighter(104));
    light.setColorAt(1, base);
    p.fillRect(tile.rect(), light);
    p.setPen(QColor(0, 0, 0, dark ? 14 : 8));
    for (int y = 1; y < 16; y += 2) {
        p.drawLine(0, y, 15, y);
    }
    return tile;
}

QPixmap DisplayLogo(const QColor& ink, QSize size) {
    QPixmap logo(size);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    QColor soft = ink;
    soft.setAlphaF(0.55f);
    // A handset lying on its side: a curved grip with the ear and mouth pieces at its ends.
    const qreal h = size.height() * 0.6;
    const qreal top = (size.height() - h) / 2;
    const QRectF arc(2 + h * 0.15, top, h * 1.5, h * 1.3);
    QPainterPath grip;
    grip.arcMoveTo(arc, 160);
    grip.arcTo(arc, 160, -140);
    QPainterPathStroker stroker;
    stroker.setWidth(h * 0.22);
    stroker.setCapStyle(Qt::RoundCap);
    QPainterPath handset = stroker.createStroke(grip);
    for (const qreal angle : {160.0, 20.0}) {
        QPainterPath end;
        end.arcMoveTo(arc, angle);
        QPainterPath piece;
        piece.addRoundedRect(QRectF(-h * 0.3, -h * 0.05, h * 0.6, h * 0.32), h * 0.12, h * 0.12);
        QTransform place;
        place.translate(end.currentPosition().x(), end.currentPosition().y());
        place.rotate(angle > 90 ? -20 : 20);
        handset = handset.united(place.map(piece));
    }
    p.fillPath(handset.simplified(), soft);
    const qreal textLeft = handset.boundingRect().right() + h * 0.25;
    QFont name("Arial");
    name.setPixelSize(static_cast<int>(h));
    name.setBold(true);
    name.setItalic(true);
    // Smaller where the desktop's font runs wide, so that the name is never cut.
    const qreal room = size.width() - textLeft - 2;
    while (name.pixelSize() > 6 && QFontMetricsF(name).horizontalAdvance("Korvane") > room) {
        name.setPixelSize(name.pixelSize() - 1);
    }
    p.setFont(name);
    p.setPen(soft);
    p.drawText(QRectF(textLeft, 0, size.width() - textLeft, size.height()),
               Qt::AlignLeft | Qt::AlignVCenter, "Korvane");
    return logo;
}

}  // namespace korvane
