// TXPPushButton: the look it hands to the XP painter (scheme, state, glyph), a caption that
// is drawn smaller instead of cut, and the theme manager leaving it to paint itself.
#include "controls/xp_push_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "controls/color_qt.h"
#include "controls/readable_color.h"
#include "controls/theme_manager.h"

namespace korvane {
namespace {

TEST(XPPushButton, TheLookCarriesTheSchemeAndTheButtonsState) {
    QWidget parent;
    TXPPushButton button(&parent);
    button.setGeometry(0, 0, 96, 22);
    button.setText("Halten");
    XPButtonScheme modern;
    modern.Style = bsModern;
    modern.LightColor = 0xFFFFFF;
    modern.Color = 0xC0C0C0;
    modern.ShadowColor = 0x808080;
    modern.TextColor = clBlack;
    modern.Transparent = true;  // the modern face is always drawn
    button.SetScheme(modern);

    struct Case {
        const char* name;
        bool enabled;
        bool checked;
    };
    const Case cases[] = {{"up", true, false}, {"down", true, true}, {"disabled", false, false}};
    button.setCheckable(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        button.setEnabled(c.enabled);
        button.setChecked(c.checked);
        const XPButtonLook look = button.Look();
        EXPECT_EQ(look.style, bsModern);
        EXPECT_FALSE(look.transparent);
        EXPECT_EQ(look.color, QColor(0xC0, 0xC0, 0xC0));
        EXPECT_EQ(look.lightColor, QColor(0xFF, 0xFF, 0xFF));
        EXPECT_EQ(look.shadowColor, QColor(0x80, 0x80, 0x80));
        EXPECT_EQ(look.caption, "Halten");
        EXPECT_EQ(look.enabled, c.enabled);
        EXPECT_EQ(look.down, c.checked);
        EXPECT_TRUE(look.glyph.isNull());
    }
}

TEST(XPPushButton, TheIconIsTheGlyphInItsStatesPicture) {
    QIcon icon;
    QPixmap normal(12, 12), disabled(12, 12);
    normal.fill(Qt::green);
    disabled.fill(Qt::gray);
    icon.addPixmap(normal, QIcon::Normal);
    icon.addPixmap(disabled, QIcon::Disabled);
    TXPPushButton button;
    button.setIcon(icon);
    button.setIconSize({12, 12});
    EXPECT_EQ(button.Look().numGlyphs, 1);
    EXPECT_EQ(button.Look().glyph.pixelColor(5, 5), QColor(Qt::green));
    button.setEnabled(false);
    EXPECT_EQ(button.Look().glyph.pixelColor(5, 5), QColor(Qt::gray));
}

// A glyph beside the caption takes its width from the caption's room, one above or below it
// its height; the painter is told where the glyph lies.
TEST(XPPushButton, TheGlyphsPlaceDecidesTheCaptionsRoom) {
    QPixmap picture(24, 24);
    picture.fill(Qt::green);
    TXPPushButton button;
    button.setGeometry(0, 0, 84, 60);
    button.setIcon(QIcon(picture));
    button.setIconSize({24, 24});
    button.setText("Annehmen");
    const struct {
        TXPSpeedButtonLayout layout;
        QSize room;
    } cases[] = {{blGlyphLeft, {84 - 8 - 28, 60}},
                 {blGlyphRight, {84 - 8 - 28, 60}},
                 {blGlyphTop, {84 - 8, 60 - 28}},
                 {blGlyphBottom, {84 - 8, 60 - 28}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.layout));
        button.SetGlyphLayout(c.layout);
        EXPECT_EQ(button.GlyphLayout(), c.layout);
        EXPECT_EQ(button.Look().layout, c.layout);
        EXPECT_EQ(button.CaptionRoom().size(), c.room);
    }
    button.setIcon(QIcon());
    EXPECT_EQ(button.CaptionRoom().size(), QSize(84 - 8, 60));  // no glyph, no room taken
}

TEST(XPPushButton, ACaptionTooWideIsDrawnSmallerNotCut) {
    TXPPushButton button;
    QFont font = button.font();
    font.setPointSizeF(10);
    font.setBold(true);
    button.setFont(font);
    button.setGeometry(0, 0, 96, 22);
    struct Case {
        const char* caption;
        bool smaller;
    };
    const Case cases[] = {{"R", false}, {"Zurückholen und weiter", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        button.setText(QString::fromUtf8(c.caption));
        const XPButtonLook look = button.Look();
        EXPECT_EQ(look.caption, button.text());
        EXPECT_EQ(look.font.pointSizeF() < 10, c.smaller);
        EXPECT_GE(look.font.pointSizeF(), 6.5);
        if (c.smaller && look.font.pointSizeF() > 6.5) {
            EXPECT_LE(QFontMetrics(look.font).horizontalAdvance(look.caption), 96 - 8);
        }
    }
}

// The pixel inside a painted button (its border left out) nearest to `colour`, and how far
// it lies from it (the largest difference of one channel).
int nearestInside(QWidget& button, const QColor& colour) {
    const QImage image = button.grab().toImage();
    int nearest = 255;
    for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = 3; x < image.width() - 3; ++x) {
            const QColor p = image.pixelColor(x, y);
            nearest = std::min(nearest, std::max({std::abs(p.red() - colour.red()),
                                                  std::abs(p.green() - colour.green()),
                                                  std::abs(p.blue() - colour.blue())}));
        }
    }
    return nearest;
}

// A disabled caption on a modern button can be read where it sits (a third of the way from
// the face into the gradient's light part), and is plainly apart from an enabled caption. On
// a light face it is a dark grey that reads well, not a light colour that glares; on a
// mid-grey face, where no grey does both, it is a dark grey over a white copy of itself.
TEST(XPPushButton, ADisabledModernCaptionIsReadableAndPlainlyDisabled) {
    struct Case {
        const char* name;
        TColor light, face, border, text;
        bool readsWell;  // dark on the light face: 4:1 there
        bool embossed;   // over a white copy
    };
    const Case cases[] = {
        // The modern colour sets of the window's schemes.
        {"silver", 0xFFFFFF, 0xC0C0C0, 0x808080, clBlack, true, false},
        {"grey", 0xC0C0C0, 0x808080, 0x000000, clBlack, false, true},
        {"sand", 0xFCE6D4, 0xECCE94, 0x000000, clBlack, true, false},
        {"blue", 0xFFD801, 0xFF8000, 0xFF0000, clWhite, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXPPushButton button;
        button.setGeometry(0, 0, 96, 22);
        button.setText("Konferenz");
        QFont font = button.font();
        font.setBold(true);
        button.setFont(font);
        XPButtonScheme scheme;
        scheme.Style = bsModern;
        scheme.LightColor = c.light;
        scheme.Color = c.face;
        scheme.ShadowColor = c.border;
        scheme.TextColor = c.text;
        button.SetScheme(scheme);
        button.setEnabled(false);
        const XPButtonLook look = button.Look();
        const QColor caption = look.palette.color(QPalette::Dark);
        const QColor face = toQColor(c.face), light = toQColor(c.light);
        const QColor under((2 * face.red() + light.red()) / 3,
                           (2 * face.green() + light.green()) / 3,
                           (2 * face.blue() + light.blue()) / 3);
        EXPECT_EQ(look.embossDisabledCaption, c.embossed);
        if (c.embossed) {
            // The letters stand out against their white copy, and both are painted.
            const QColor copy = look.palette.color(QPalette::Light);
            EXPECT_EQ(copy, QColor(Qt::white));
            EXPECT_GE(ContrastRatio(caption, copy), 4.5) << caption.name().toStdString();
            EXPECT_LE(nearestInside(button, copy), 8);
        } else {
            EXPECT_GE(ContrastRatio(caption, under), kRecognisableContrast)
                << caption.name().toStdString() << " on " << under.name().toStdString();
        }
        EXPECT_GE(ContrastRatio(caption, toQColor(c.text)), 2.5) << caption.name().toStdString();
        if (c.readsWell) {
            EXPECT_LT(RelativeLuminance(caption), RelativeLuminance(under))
                << caption.name().toStdString();
            EXPECT_GE(ContrastRatio(caption, under), 4.0) << caption.name().toStdString();
        }
        // What is painted is that colour, not faded over.
        EXPECT_LE(nearestInside(button, caption), 8) << caption.name().toStdString();
    }
}

TEST(XPPushButton, TheThemeManagerLeavesItToPaintItself) {
    TXPPushButton button;
    EXPECT_EQ(ThemedControlClass(&button), kThemedControlClassCount);
    QPushButton plain;
    EXPECT_NE(ThemedControlClass(&plain), kThemedControlClassCount);
}

}  // namespace
}  // namespace korvane
