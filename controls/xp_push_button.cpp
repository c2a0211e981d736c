#include "controls/xp_push_button.h"

#include <QFontMetrics>
#include <QPainter>

#include "controls/color_qt.h"
#include "controls/readable_color.h"

namespace korvane {
namespace {

// A caption is shown smaller rather than cut, down to this size.
constexpr double kSmallestPointSize = 6.5;
constexpr double kPointStep = 0.5;

// The font in which `caption` fits into `width` pixels, the given one when it fits.
QFont fittingFont(QFont font, const QString& caption, int width) {
    while (font.pointSizeF() - kPointStep >= kSmallestPointSize &&
           QFontMetrics(font).horizontalAdvance(caption) > width) {
        font.setPointSizeF(font.pointSizeF() - kPointStep);
    }
    return font;
}

// A disabled modern caption is drawn in the button-shadow colour, which is faint on most
// faces. It is moved until it reads (3:1) where the caption sits, a third of the way from
// the face into the light part of the gradient: away from the enabled caption's colour
// (lighter where that is black) when that can reach it, else towards it.
QColor disabledModernCaption(const XPButtonLook& look) {
    const QColor shadow = look.palette.color(QPalette::Dark);
    const QColor under = QColor::fromRgbF((2 * look.color.redF() + look.lightColor.redF()) / 3,
                                          (2 * look.color.greenF() + look.lightColor.greenF()) / 3,
                                          (2 * look.color.blueF() + look.lightColor.blueF()) / 3);
    const QColor black(0, 0, 0), white(255, 255, 255);
    const bool enabledIsDark = RelativeLuminance(look.fontColor) < 0.5;
    const QColor away = enabledIsDark ? white : black;
    // White on the default scheme's grey face reaches a hair under 3:1 (2.99): still taken,
    // as it reads and stands far apart from the black of an enabled caption.
    constexpr double kAwayTolerance = 0.05;
    if (ContrastRatio(away, under) >= kRecognisableContrast - kAwayTolerance) {
        return ReadableTowards(shadow, away, under, kRecognisableContrast);
    }
    return ReadableTowards(shadow, enabledIsDark ? black : white, under, kRecognisableContrast);
}

}  // namespace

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

XPButtonLook TXPPushButton::Look() const {
    XPButtonLook look;
    look.width = width();
    look.height = height();
    look.alignment = taCenter;
    look.caption = text();
    look.layout = blGlyphLeft;
    look.font = font();
    look.fontColor = toQColor(scheme_.TextColor, palette());
    look.shadowColor = toQColor(scheme_.ShadowColor, palette());
    look.lightColor = toQColor(scheme_.LightColor, palette());
    look.color = toQColor(scheme_.Color, palette());
    look.style = scheme_.Style;
    look.flat = scheme_.Flat;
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
        look.glyph.setDevicePixelRatio(1.0);
        look.numGlyphs = 1;
    }
    // The painter's room for the caption: the button less its margins and the glyph.
    const int glyphRoom = look.glyph.isNull() ? 0 : look.glyph.width() + 4;
    if (look.font.pointSizeF() > 0) {
        look.font = fittingFont(look.font, look.caption, width() - 8 - glyphRoom);
    }
    look.palette = palette();
    if (!look.enabled && look.style == bsModern) {
        look.palette.setColor(QPalette::Dark, disabledModernCaption(look));
    }
    return look;
}

void TXPPushButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawXPButton(painter, Look());
}

}  // namespace korvane
