#include "controls/xp_button_painter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <optional>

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

constexpr int kTextFlagsBase = Qt::TextWordWrap | Qt::TextShowMnemonic;

int alignmentFlag(TAlignment a) {
    switch (a) {
        case taRightJustify:
            return Qt::AlignRight;
        case taCenter:
            return Qt::AlignHCenter;
        default:
            return Qt::AlignLeft;
    }
}

// The width of a caption as drawn (a single '&' marks the accelerator and takes no room).
int captionWidth(const QFontMetrics& metrics, const QString& caption) {
    return metrics.boundingRect(QRect(0, 0, 0, 0), Qt::TextShowMnemonic, caption).width();
}

QImage glyphFrameImage(const QImage& glyph, int frame, int frameWidth) {
    QImage image = glyph.copy(frame * frameWidth, 0, frameWidth, glyph.height())
                       .convertToFormat(QImage::Format_ARGB32);
    // The frame's bottom-left pixel names its transparent colour.
    MakeTransparent(image, image.pixel(0, image.height() - 1));
    return image;
}

// A strip of one frame has no disabled picture: the frame is shown greyed instead.
QImage disabledLook(const QImage& frame, const QPalette& palette) {
    QStyleOption option;
    option.palette = palette;
    const QPixmap greyed = QApplication::style()->generatedIconPixmap(
        QIcon::Disabled, QPixmap::fromImage(frame), &option);
    return greyed.toImage();
}

}  // namespace

void MakeTransparent(QImage& image, QRgb key) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == key) {
                line[x] = qRgba(0, 0, 0, 0);
            }
        }
    }
}

QString ExpandLineBreaks(QString caption) {
    return caption.replace(QStringLiteral("\\n"), "\n");
}

QString CutCaption(const QFontMetrics& metrics, QString caption, int width) {
    while (!caption.isEmpty() && captionWidth(metrics, caption) > width) {
        caption.chop(1);
    }
    return caption;
}

int GlyphFrame(bool enabled, bool down, bool mouseInControl, int numGlyphs) {
    int frame = 0;
    if (!enabled) {
        frame = 1;
    } else if (down && numGlyphs > 2) {
        frame = 2;
    } else if (mouseInControl && numGlyphs > 3) {
        frame = 3;
    }
    return frame < numGlyphs ? frame : 0;
}

void GradientFill(QPainter& painter, const QColor& a, const QColor& b, int x1, int y1, int x2,
                  int y2) {
    const int span = y2 - y1;
    const int step = span / 31 + 1;
    double r = a.red(), g = a.green(), bl = a.blue();
    const double dr = (b.red() - a.red()) / 31.0;
    const double dg = (b.green() - a.green()) / 31.0;
    const double db = (b.blue() - a.blue()) / 31.0;
    for (int i = 0; i <= 31; ++i) {
        const int top = y1 + i * span / 31;
        const int bottom = std::min(top + step, y2);
        if (bottom > top && x2 > x1) {
            painter.fillRect(
                QRect(x1, top, x2 - x1, bottom - top),
                QColor(static_cast<int>(r), static_cast<int>(g), static_cast<int>(bl)));
        }
        r += dr;
        g += dg;
        bl += db;
    }
}

void DrawXPButton(QPainter& painter, const XPButtonLook& look) {
    const int W = look.width;
    const int H = look.height;
    const QString caption = look.wordWrap ? ExpandLineBreaks(look.caption) : look.caption;
    const bool down = look.enabled && look.down;  // a disabled button counts as up
    const int d = down ? 1 : 0;

    const QColor face = down && look.colorWhenDown ? *look.colorWhenDown : look.color;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (!look.transparent) {
        if (look.style == bsNormal) {
            painter.fillRect(QRect(0, 0, W, H), face);
        } else {
            GradientFill(painter, look.lightColor, face, 2, 2, W - 2, H / 4 + d);
            GradientFill(painter, face, look.lightColor, 2, H / 4 + d, W - 2, H - 1);
        }
    }
    painter.setBrush(Qt::NoBrush);

    if (look.style == bsNormal) {
        const bool edge = (look.enabled && (!look.flat || look.mouseInControl || down)) ||
                          (!look.enabled && !look.flat);
        if (edge) {
            painter.setPen(down ? look.shadowColor : look.lightColor);
            painter.drawLine(0, H - 1, 0, 0);
            painter.drawLine(0, 0, W - 1, 0);
            painter.setPen(down ? look.lightColor : look.shadowColor);
            painter.drawLine(W - 1, 0, W - 1, H - 1);
            painter.drawLine(W - 1, H - 1, 0, H - 1);
        }
    } else {
        painter.setPen(down ? look.shadowColor : face);
        painter.drawRect(QRect(1, 1, W - 3, H - 3));
        painter.setPen(look.shadowColor);
        painter.drawRoundedRect(QRect(0, 0, W - 1, H - 1), 3, 3);
    }

    painter.setFont(look.font);
    const QFontMetrics metrics(look.font);
    const int GW = look.numGlyphs > 0 ? look.glyph.width() / look.numGlyphs : 0;
    const int GH = look.glyph.isNull() ? 0 : look.glyph.height();
    const int frame = GlyphFrame(look.enabled, down, look.mouseInControl, look.numGlyphs);
    const int flags = kTextFlagsBase | alignmentFlag(look.alignment);

    const bool sideways = look.layout == blGlyphLeft || look.layout == blGlyphRight;
    int TW = W - 8;
    if (sideways && GW > 0) {
        TW -= GW + 4;
    }
    TW = std::max(TW, 0);
    const QString text = look.wordWrap ? caption : CutCaption(metrics, caption, TW);
    const QRect measured = metrics.boundingRect(QRect(0, 0, TW, 0), flags, text);
    const int TH = text.isEmpty() ? 0 : measured.height();

    int textTop = 0, textLeft = d + 4, glyphTop = 0, glyphLeft = 0;
    if (sideways) {
        textTop = (H - TH) / 2 + d;
        glyphTop = (H - GH) / 2 + d;
        const int textW = text.isEmpty() ? 0 : measured.width() + 4;
        if (look.layout == blGlyphLeft) {
            if (GW > 0) {
                textLeft += GW + 4;
            }
            if (look.alignment == taLeftJustify || look.wordWrap) {
                glyphLeft = d + 4;
            } else if (look.alignment == taRightJustify) {
                glyphLeft = W - 4 - GW - textW + d;
            } else {
                glyphLeft = (W - GW) / 2 + d - textW / 2;
            }
        } else {
            if (look.alignment == taLeftJustify || look.wordWrap) {
                glyphLeft = d + 4 + textW;
            } else if (look.alignment == taRightJustify) {
                glyphLeft = W - 4 + d - GW;
            } else {
                glyphLeft = (W - GW) / 2 + d + textW / 2;
            }
        }
    } else {
        const int block = GH > 0 ? TH + GH + 4 : TH;
        if (look.layout == blGlyphTop) {
            glyphTop = (H - block) / 2 + d;
            textTop = (H - block) / 2 + GH + d;
        } else {
            textTop = (H - block) / 2 + d;
            glyphTop = (H - block) / 2 + TH + d;
        }
        if (look.alignment == taLeftJustify) {
            glyphLeft = d + 4;
        } else if (look.alignment == taRightJustify) {
            glyphLeft = W - GW - 4 + d;
        } else {
            glyphLeft = (W - GW) / 2 + d;
        }
    }

    if (!text.isEmpty()) {
        const QRect textRect(textLeft, textTop, TW, TH);
        if (look.enabled) {
            painter.setPen(look.fontColor);
            painter.drawText(textRect, flags, text);
        } else if (look.style == bsModern && !look.embossDisabledCaption) {
            painter.setPen(look.palette.color(QPalette::Dark));
            painter.drawText(textRect, flags, text);
        } else {
            painter.setPen(look.palette.color(QPalette::Light));
            painter.drawText(textRect.translated(1, 1), flags, text);
            painter.setPen(look.palette.color(QPalette::Dark));
            painter.drawText(textRect, flags, text);
        }
    }

    if (GW > 0 && GH > 0) {
        QImage image = glyphFrameImage(look.glyph, frame, GW);
        if (!look.enabled && look.numGlyphs < 2) {
            image = disabledLook(image, look.palette);
        }
        painter.drawImage(glyphLeft, glyphTop, image);
    }
    painter.restore();
}

void UseReadableDisabledCaption(XPButtonLook& look) {
    if (look.enabled || look.style != bsModern) {
        return;
    }
    const DisabledCaption disabled = disabledModernCaption(look);
    look.palette.setColor(QPalette::Dark, disabled.caption);
    if (disabled.emboss) {
        look.palette.setColor(QPalette::Light, *disabled.emboss);
        look.embossDisabledCaption = true;
    }
}

}  // namespace korvane
