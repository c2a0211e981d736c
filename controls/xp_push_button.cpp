#include "controls/xp_push_button.h"

#include <QFontMetrics>
#include <QPainter>
#include <optional>

#include "controls/color_qt.h"
#include "controls/fit_text.h"
#include "controls/readable_color.h"

namespace korvane {
namespace {

struct DisabledCaption {
    QColor caption;
    std::optional<QColor> emboss;  // a light copy below and right of the caption
};

// A disabled modern caption is drawn in the button-shadow colour, which is faint on most
// faces. Where the caption sits (a third of the way from the face into the light part of the
// gradient) it is moved towards the enabled caption's colour until it reads well (4:1), as
// long as it stays plainly apart from an enabled caption (2.5:1): a dark grey on a light
// face. On a mid-grey face under a dark enabled caption no grey does both: the caption is
// the darkest grey still plainly apart, over a white copy that lifts it off the face, as the
// standard style draws disabled captions. Otherwise (light captions on dark faces) it is
// moved until it can be recognised (3:1), away from the enabled caption's colour when that
// can reach it, else towards it.
DisabledCaption disabledModernCaption(const XPButtonLook& look) {
    constexpr double kReadsWell = 4.0;
    constexpr double kApartFromEnabled = 2.5;
    const QColor shadow = look.palette.color(QPalette::Dark);
    const QColor under = QColor::fromRgbF((2 * look.color.redF() + look.lightColor.redF()) / 3,
                                          (2 * look.color.greenF() + look.lightColor.greenF()) / 3,
                                          (2 * look.color.blueF() + look.lightColor.blueF()) / 3);
    const QColor enabled = look.fontColor;
    const QColor near = ReadableTowards(shadow, enabled, under, kReadsWell);
    if (ContrastRatio(near, under) >= kReadsWell &&
        ContrastRatio(near, enabled) >= kApartFromEnabled) {
        return {near, std::nullopt};
    }
    const QColor black(0, 0, 0), white(255, 255, 255);
    const bool enabledIsDark = RelativeLuminance(enabled) < 0.5;
    if (enabledIsDark && RelativeLuminance(under) < RelativeLuminance(white)) {
        // From the enabled caption's colour towards the shadow: the first grey apart from it.
        return {ReadableTowards(enabled, shadow, enabled, kApartFromEnabled), white};
    }
    const QColor away = enabledIsDark ? white : black;
    if (ContrastRatio(away, under) >= kRecognisableContrast) {
        return {ReadableTowards(shadow, away, under, kRecognisableContrast), std::nullopt};
    }
    return {ReadableTowards(shadow, enabledIsDark ? black : white, under, kRecognisableContrast),
            std::nullopt};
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
        // A caption is shown smaller rather than cut; its height is the button's.
        look.font =
            FittingFont(look.font, look.caption, QRect(0, 0, width() - 8 - glyphRoom, height()),
                        Qt::AlignCenter | Qt::TextSingleLine);
    }
    look.palette = palette();
    if (!look.enabled && look.style == bsModern) {
        const DisabledCaption disabled = disabledModernCaption(look);
        look.palette.setColor(QPalette::Dark, disabled.caption);
        if (disabled.emboss) {
            look.palette.setColor(QPalette::Light, *disabled.emboss);
            look.embossDisabledCaption = true;
        }
    }
    return look;
}

void TXPPushButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawXPButton(painter, Look());
}

}  // namespace korvane
