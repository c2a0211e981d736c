/*
 * Turns a push button's current state and colour scheme into an XPButtonLook and has DrawXPButton
 * paint it in place of the style's own drawing. Nothing is cached: each paint calls Look() afresh,
 * so the setters only store a value and ask for an update. CaptionRoom() gives the space that
 * Look() and ShowableCaption() fit the text to, and it has to agree with the layout arithmetic in
 * DrawXPButton.
 */
#include "controls/xp_push_button.h"

#include <QFontMetrics>
#include <QPainter>

#include "controls/color_qt.h"
#include "controls/fit_text.h"

namespace korvane {

TXPPushButton::TXPPushButton(QWidget* parent) : QPushButton(parent) {
    // The flat style shows its edge only under the mouse.
    setAttribute(Qt::WA_Hover);
}

void TXPPushButton::SetScheme(const XPButtonScheme& scheme) {
    if (scheme == scheme_) {
        return;
    }
    scheme_ = scheme;
    update();
}

void TXPPushButton::SetGlyphLayout(TXPSpeedButtonLayout layout) {
    if (layout != glyphLayout_) {
        glyphLayout_ = layout;
        update();
    }
}

XPButtonLook TXPPushButton::Look() const {
    XPButtonLook look;
    look.width = width();
    look.height = height();
    look.alignment = taCenter;
    look.caption = text();
    look.layout = glyphLayout_;
    look.font = font();
    look.fontColor = toQColor(scheme_.TextColor, palette());
    look.shadowColor = toQColor(scheme_.ShadowColor, palette());
    look.lightColor = toQColor(scheme_.LightColor, palette());
    look.color = toQColor(scheme_.Color, palette());
    look.style = scheme_.Style;
    look.flat = scheme_.Flat;
    // Only the normal style may go without a face; a modern scheme keeps its gradient even when
    // Transparent is set.
    look.transparent = scheme_.Transparent && scheme_.Style == bsNormal;
    look.enabled = isEnabled();
    look.mouseInControl = underMouse() && isEnabled();
    look.down = isDown() || isChecked();
    if (!icon().isNull()) {
        look.glyph = icon()
                         .pixmap(iconSize(), devicePixelRatio(),
                                 isEnabled() ? QIcon::Normal : QIcon::Disabled)
                         .toImage()
                         .convertToFormat(QImage::Format_ARGB32);
        // At ratio 1 the picture is drawn one unit per pixel, which is how DrawXPButton measures
        // it.
        look.glyph.setDevicePixelRatio(1.0);
        look.numGlyphs = 1;
    }
    if (look.font.pointSizeF() > 0) {
        // A caption is shown smaller rather than cut; its height is the button's.
        look.font = FittingFont(look.font, look.caption, CaptionRoom(),
                                Qt::AlignCenter | Qt::TextSingleLine);
    }
    look.palette = palette();
    // Comes last because it reads the colours, palette, style and enabled state set above.
    UseReadableDisabledCaption(look);
    return look;
}

QRect TXPPushButton::CaptionRoom() const {
    // The glyph as Look() takes it: its picture at the device's pixel ratio, with the gap
    // to the caption.
    QSize glyphRoom(0, 0);
    if (!icon().isNull()) {
        glyphRoom = icon().pixmap(iconSize(), devicePixelRatio()).size() + QSize(4, 4);
    }
    if (glyphLayout_ == blGlyphTop || glyphLayout_ == blGlyphBottom) {
        return QRect(0, 0, width() - 8, height() - glyphRoom.height());
    }
    // For a button 120 wide and a glyph of 32 by 32 pixels this is 120 - 8 - 36 = 76, the width
    // DrawXPButton leaves for the text.
    return QRect(0, 0, width() - 8 - glyphRoom.width(), height());
}

QString TXPPushButton::ShowableCaption(const QString& caption) const {
    QFont smallest = font();
    // A font sized in pixels reports no point size (-1); its caption comes back unchanged.
    if (smallest.pointSizeF() <= 0 ||
        TextFits(
            FittingFont(smallest, caption, CaptionRoom(), Qt::AlignCenter | Qt::TextSingleLine),
            caption, CaptionRoom(), Qt::AlignCenter | Qt::TextSingleLine)) {
        return caption;
    }
    smallest.setPointSizeF(kSmallestFittedPointSize);
    return QFontMetrics(smallest).elidedText(caption, Qt::ElideRight, CaptionRoom().width());
}

void TXPPushButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawXPButton(painter, Look());
}

}  // namespace korvane
