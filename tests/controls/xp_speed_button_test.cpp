// TXPSpeedButton: defaults, presets, latching and groups, the glyph frame of each state,
// caption cutting, the redraw lock, and the pixels of both styles where the painting puts
// them.

#include "controls/xp_speed_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include "controls/color_qt.h"
#include "controls/readable_color.h"

namespace korvane {
namespace {

// A glyph strip of `frames` square frames of `size` pixels; frame i is filled with
// colours[i], its bottom-left pixel is the transparent fuchsia.
QImage strip(int frames, int size, const std::vector<QColor>& colours) {
    // The frames lie side by side: strip(4, 16, ...) is 64 pixels wide and 16 high. RGB32 carries
    // no alpha, so a colour has to mark the transparent pixel. `colours` needs at least `frames`
    // entries, because the index is not checked.
    QImage image(frames * size, size, QImage::Format_RGB32);
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                image.setPixelColor(f * size + x, y, colours[f]);
            }
        }
        // Set after the fill, which would otherwise paint over it, and once per frame: with 16
        // pixel frames, frame 1 has its mark at (16, 15).
        image.setPixelColor(f * size, size - 1, QColor(0xFF, 0x00, 0xFF));
    }
    return image;
}

// Paints the widget off screen through its own paint code. The fixed format makes each pixel
// opaque, so it compares equal to a plain QColor, whose comparison includes alpha.
QImage grab(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The form is the parent of the buttons that the tests create on the stack. They are destroyed at
// the end of the test body, before the fixture's form, so the form never deletes a stack object as
// its child.
class SpeedButtonTest : public ::testing::Test {
  protected:
    SpeedButtonTest() {
        form.resize(400, 200);
        form.setAutoFillBackground(true);
        QPalette p = form.palette();
        // A colour that none of the tested faces uses, so that the form showing through a button
        // could not be mistaken for the button's face.
        p.setColor(QPalette::Window, QColor(0x30, 0x60, 0x90));
        form.setPalette(p);
    }
    QWidget form;
};

TEST_F(SpeedButtonTest, DefaultsOfANewButton) {
    TXPSpeedButton b(&form);
    EXPECT_EQ(b.width(), 100);
    EXPECT_EQ(b.height(), 23);
    EXPECT_EQ(b.Alignment(), taLeftJustify);
    EXPECT_FALSE(b.AllowAllUp());
    EXPECT_TRUE(b.Caption().isEmpty());
    EXPECT_EQ(b.ColorWhenDown(), clNone);
    EXPECT_EQ(b.ColorStyle(), xpcsCustom);
    EXPECT_FALSE(b.Down());
    EXPECT_FALSE(b.Flat());
    EXPECT_TRUE(b.Glyph().isNull());
    EXPECT_EQ(b.GroupIndex(), 0);
    EXPECT_EQ(b.Layout(), blGlyphLeft);
    EXPECT_EQ(b.LightColor(), clWhite);
    EXPECT_EQ(b.NumGlyphs(), 0);
    EXPECT_EQ(b.ShadowColor(), clBlack);
    EXPECT_EQ(b.Style(), bsNormal);
    EXPECT_FALSE(b.Transparent());
    EXPECT_FALSE(b.WordWrap());
    EXPECT_EQ(b.Color(), clWindow);
    EXPECT_TRUE(b.ParentColor());
    EXPECT_EQ(b.focusPolicy(), Qt::NoFocus);
}

// Flat, ColorWhenDown and Transparent are first moved away from their defaults; otherwise a preset
// that did not touch them would pass as one that resets them. The preset is applied once and not
// remembered: ColorStyle() reads xpcsCustom straight afterwards.
TEST_F(SpeedButtonTest, PresetsSetColoursAndStyleAndReadBackAsCustom) {
    struct Case {
        TXPColorStyle preset;
        TColor color, light, shadow;
        TXPSpeedButtonStyle style;
    };
    // The colours are written 0x00BBGGRR: the 0x0000FF of xpcsRed is pure red, and the 0xECCE94 of
    // xpcsAqua is r 0x94, g 0xCE, b 0xEC.
    const Case cases[] = {
        {xpcsYellow, 0x00C0C0, 0x00FFFF, 0x008080, bsModern},
        {xpcsChrome, 0xC0C0C0, 0xFFFFFF, 0x808080, bsModern},
        {xpcsBlue, 0xFF8000, 0x808000, 0xFF0000, bsModern},
        {xpcsRed, 0x0000FF, 0xC0C0FF, 0x0000C0, bsModern},
        {xpcsAqua, 0xECCE94, 0xFCE6D4, 0x000000, bsModern},
        {xpcsDefault, clBtnFace, 0xFFFFFF, 0x808080, bsNormal},
    };
    for (const Case& c : cases) {
        TXPSpeedButton b(&form);
        b.SetFlat(true);
        b.SetColorWhenDown(0x123456);
        b.SetTransparent(true);
        b.SetColorStyle(c.preset);
        EXPECT_EQ(b.Color(), c.color) << c.preset;
        EXPECT_EQ(b.LightColor(), c.light) << c.preset;
        EXPECT_EQ(b.ShadowColor(), c.shadow) << c.preset;
        EXPECT_EQ(b.ColorWhenDown(), clNone) << c.preset;
        EXPECT_FALSE(b.Flat()) << c.preset;
        EXPECT_EQ(b.Style(), c.style) << c.preset;
        // This differs from SetStyle(bsModern), which clears Transparent: a modern preset sets the
        // style but keeps the flag, so one way cannot simply be replaced by the other.
        EXPECT_TRUE(b.Transparent()) << "a preset leaves Transparent alone";
        EXPECT_EQ(b.ColorStyle(), xpcsCustom);
        EXPECT_FALSE(b.ParentColor());
    }
}

TEST_F(SpeedButtonTest, ModernStyleForcesAnOpaqueFace) {
    TXPSpeedButton b(&form);
    // Transparent is false by default, so it has to be set first for the style change to have
    // something to clear.
    b.SetTransparent(true);
    b.SetStyle(bsModern);
    EXPECT_EQ(b.Style(), bsModern);
    EXPECT_FALSE(b.Transparent());
}

// Reports 8 bits per pixel, that is 2^8 = 256 colours, through the virtual function the button
// asks, so the case needs no such screen.
class PaletteScreenButton : public TXPSpeedButton {
  public:
    using TXPSpeedButton::TXPSpeedButton;

  protected:
    int ScreenColorDepth() const override { return 8; }
};

TEST_F(SpeedButtonTest, ModernOnA256ColourScreenStaysNormal) {
    PaletteScreenButton b(&form);
    b.SetStyle(bsModern);
    // The request is dropped when the style is set, not when the button is painted: Style() itself
    // stays normal and no modern image is rendered, so ModernImage() can hand back a null image.
    EXPECT_EQ(b.Style(), bsNormal);
    EXPECT_TRUE(b.ModernImage(0).isNull());
}

TEST_F(SpeedButtonTest, GlyphStripGivesNumGlyphsFromItsShape) {
    TXPSpeedButton b(&form);
    // The strip is 64 by 16 pixels, and 64 / 16 gives the 4 frames; nobody sets the count.
    b.SetGlyph(strip(4, 16, {Qt::red, Qt::green, Qt::blue, Qt::yellow}));
    EXPECT_EQ(b.NumGlyphs(), 4);
    // Taking the glyph away must also bring the count back to 0, or a frame would be chosen from a
    // strip that is gone.
    b.SetGlyph(QImage());
    EXPECT_EQ(b.NumGlyphs(), 0);
    EXPECT_TRUE(b.Glyph().isNull());
}

TEST(GlyphFrame, EachStateChoosesAFrameTheStripHolds) {
    struct Case {
        bool enabled, down, hover;
        int numGlyphs, want;
    };
    // Frame 0 is the plain state, 1 disabled, 2 down and 3 under the mouse. A state whose frame
    // the strip lacks falls back to frame 0: down with 2 glyphs would need frame 2, but only 0 and
    // 1 exist. With no glyphs the answer is 0 as well, so that result does not prove there is a
    // picture to draw.
    const Case cases[] = {
        {true, false, false, 4, 0},
        {false, false, false, 4, 1},
        {true, true, false, 4, 2},
        {true, false, true, 4, 3},
        {true, true, true, 4, 2},  // down wins
        {true, true, false, 2, 0},
        {true, false, true, 2, 0},
        {false, false, false, 2, 1},
        {true, false, true, 3, 0},
        {true, true, false, 3, 2},
        {false, false, false, 1, 0},  // a single frame: no frame 1 outside the strip
        {false, true, false, 0, 0},
        {true, true, true, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GlyphFrame(c.enabled, c.down, c.hover, c.numGlyphs), c.want)
            << c.enabled << c.down << c.hover << " glyphs " << c.numGlyphs;
    }
}

TEST_F(SpeedButtonTest, GlyphFramesShowInTheirStates) {
    TXPSpeedButton b(&form);
    b.SetGlyph(strip(4, 16, {Qt::red, Qt::green, Qt::blue, Qt::yellow}));
    // A known face colour, different from the four frame colours, for the check of the transparent
    // pixel further down.
    b.SetColor(clWhite);
    b.move(10, 10);
    form.show();
    // Glyph left, no caption: glyph at (4, (23 - 16) / 2) = (4, 3).
    auto glyphPixel = [&] { return grab(b).pixelColor(4 + 8, 3 + 4); };
    // The sampled point (12, 7) lies well inside the 16 pixel frame, away from the button's edge
    // and from the marked corner.
    EXPECT_EQ(glyphPixel(), QColor(Qt::red));
    b.SetDown(true);
    // The glyph's corner moves from (4, 3) to (5, 4), so (13, 8) is the same spot of the frame
    // that glyphPixel() reads in the up state.
    EXPECT_EQ(grab(b).pixelColor(5 + 8, 4 + 4), QColor(Qt::blue)) << "down: frame 2, moved by 1";
    b.SetDown(false);
    b.setEnabled(false);
    EXPECT_EQ(glyphPixel(), QColor(Qt::green));
    b.setEnabled(true);
    // The transparent pixel shows the face.
    EXPECT_EQ(grab(b).pixelColor(4, 3 + 15), QColor(Qt::white));
    form.hide();
}

TEST_F(SpeedButtonTest, ClickLatchesOnlyWhileTheMouseIsDownWithoutAGroup) {
    TXPSpeedButton b(&form);
    form.show();
    int clicks = 0;
    b.OnClick = [&](TXPSpeedButton*) { ++clicks; };
    // The button has GroupIndex 0, so Down() only follows the mouse: it is set by the press and
    // cleared by the release, and the click is counted once.
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(b.Down());
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(b.Down());
    EXPECT_EQ(clicks, 1);
    // Released outside: no click.
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
    // The button is 100 pixels wide, so x = 150 is outside it. The count stays at the 1 of the
    // first click.
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(150, 5));
    EXPECT_EQ(clicks, 1);
    // The right button does not press.
    QTest::mousePress(&b, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(b.Down());
    form.hide();
}

TEST_F(SpeedButtonTest, GroupActsAsRadioButtonsAndAllowAllUpReleases) {
    TXPSpeedButton a(&form), b(&form), other(&form);
    a.SetGroupIndex(1);
    b.SetGroupIndex(1);
    other.SetGroupIndex(2);
    // Put down before the clicks, so that a click in group 1 that reached beyond its own group
    // would be seen here.
    other.SetDown(true);
    b.move(0, 30);
    form.show();

    QTest::mouseClick(&a, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(a.Down());
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(b.Down());
    EXPECT_FALSE(a.Down());
    EXPECT_TRUE(other.Down()) << "another group is left alone";

    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(b.Down()) << "without AllowAllUp a latched button stays down";
    // Set on b only, which is the button clicked next; the same click that left it down a moment
    // ago now releases it.
    b.SetAllowAllUp(true);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(b.Down());
    form.hide();
}

TEST_F(SpeedButtonTest, AFailingEventHandlerDoesNotUnwindThroughQt) {
    TXPSpeedButton b(&form);
    form.show();
    // Qt does not support exceptions passing through its event dispatch, so the button has to stop
    // them itself. It must also finish the release: Down() is checked afterwards because a handler
    // that throws must not leave the button pressed.
    b.OnClick = [](TXPSpeedButton*) { throw std::runtime_error("handler failed"); };
    EXPECT_NO_THROW(QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5)));
    EXPECT_FALSE(b.Down());
    form.hide();
}

TEST_F(SpeedButtonTest, ClickPopsUpTheMenuAndFiresOnClick) {
    TXPSpeedButton b(&form);
    QMenu menu;
    menu.addAction("Eins");
    b.SetPopupMenu(&menu);
    bool clicked = false;
    // Becomes true only if the handler ran and the menu was already visible, so one flag checks
    // both the call and the order.
    b.OnClick = [&](TXPSpeedButton*) { clicked = menu.isVisible(); };
    form.show();
    // The menu has to open without an event loop of its own. With QMenu::exec() this call would
    // wait for the menu to close, and nothing here closes it before the next lines.
    b.Click();
    EXPECT_TRUE(clicked) << "the menu is up before OnClick";
    menu.hide();
    form.hide();
}

TEST(CutCaption, CutsFromTheEndWithoutEllipsis) {
    const QFont font("DejaVu Sans", 10);
    const QFontMetrics m(font);
    const QString text = "Rufumleitung";
    // The extra pixel leaves room for "Rufum" but not for the next letter. The limit is measured
    // with the same metrics that do the cutting, so the result does not hang on exact glyph
    // widths.
    const QString cut = CutCaption(m, text, m.horizontalAdvance("Rufum") + 1);
    EXPECT_EQ(cut, "Rufum");
    EXPECT_EQ(CutCaption(m, text, 1000), text);
    // No room gives an empty text; the first letter is not kept at any price.
    EXPECT_EQ(CutCaption(m, text, 0), "");
    // The input holds a backslash followed by an n, two characters; each pair becomes one line
    // break, also at the very end.
    EXPECT_EQ(ExpandLineBreaks("Zeile\\neins\\n"), "Zeile\neins\n");
}

TEST_F(SpeedButtonTest, RedrawLockRendersOnceWhenReleased) {
    TXPSpeedButton b(&form);
    b.SetStyle(bsModern);
    b.SetColor(0x0000FF);
    const QColor before = b.ModernImage(0).pixelColor(50, 20);

    b.SetRedrawLocked(true);
    b.SetColor(0x00FF00);
    // Light and face colour are now the same green, so the gradient is flat and the pixel is
    // exactly that green after the release, whichever band it falls in.
    b.SetLightColor(0x00FF00);
    // While locked, ModernImage() keeps returning the last rendered picture; the setters only
    // store their values until the lock is released.
    EXPECT_EQ(b.ModernImage(0).pixelColor(50, 20), before) << "nothing rendered while locked";
    b.SetRedrawLocked(false);
    EXPECT_EQ(b.ModernImage(0).pixelColor(50, 20), QColor(0, 0xFF, 0));
}

TEST_F(SpeedButtonTest, NormalFacesAndEdgesAreWhereThePaintingPutsThem) {
    TXPSpeedButton b(&form);
    b.SetColor(0x40A040);  // r 0x40, g 0xA0, b 0x40
    b.SetLightColor(0xFFFFFF);
    b.SetShadowColor(0x000000);
    form.show();
    QImage up = grab(b);
    EXPECT_EQ(up.pixelColor(50, 12), QColor(0x40, 0xA0, 0x40)) << "face";
    EXPECT_EQ(up.pixelColor(0, 10), QColor(Qt::white)) << "raised: light left edge";
    EXPECT_EQ(up.pixelColor(99, 10), QColor(Qt::black)) << "raised: dark right edge";
    b.SetDown(true);
    QImage down = grab(b);
    EXPECT_EQ(down.pixelColor(0, 10), QColor(Qt::black)) << "sunken";
    EXPECT_EQ(down.pixelColor(99, 10), QColor(Qt::white));

    b.SetDown(false);
    b.SetFlat(true);
    EXPECT_EQ(grab(b).pixelColor(0, 10), QColor(0x40, 0xA0, 0x40)) << "flat: no edge";
    b.SetDown(true);
    EXPECT_EQ(grab(b).pixelColor(0, 10), QColor(Qt::black)) << "flat and down: sunken edge";

    b.SetDown(false);
    // In 0x00BBGGRR order this is red, not blue, as the check below expects. It replaces the face
    // colour only while the button is down.
    b.SetColorWhenDown(0x0000FF);
    b.SetDown(true);
    EXPECT_EQ(grab(b).pixelColor(50, 12), QColor(Qt::red)) << "ColorWhenDown";
    form.hide();
}

TEST_F(SpeedButtonTest, FlatButtonShowsItsEdgeUnderTheMouseAndReportsEnterAndExit) {
    TXPSpeedButton b(&form);
    b.SetColor(0x40A040);
    b.SetFlat(true);
    std::vector<std::string> events;
    b.OnMouseEnter = [&](TXPSpeedButton*) { events.push_back("enter"); };
    b.OnMouseExit = [&](TXPSpeedButton*) { events.push_back("exit"); };
    form.show();
    EXPECT_EQ(grab(b).pixelColor(0, 10), QColor(0x40, 0xA0, 0x40));

    // The events are sent straight to the button, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&b, &enter);
    EXPECT_TRUE(b.MouseInControl());
    EXPECT_EQ(grab(b).pixelColor(0, 10), QColor(Qt::white)) << "raised edge under the mouse";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&b, &leave);
    EXPECT_FALSE(b.MouseInControl());
    EXPECT_EQ(grab(b).pixelColor(0, 10), QColor(0x40, 0xA0, 0x40));
    EXPECT_EQ(events, (std::vector<std::string>{"enter", "exit"}));

    // Disabled before the same enter event is sent again, so MouseInControl() would turn true here
    // if the button did not check its state.
    b.setEnabled(false);
    QApplication::sendEvent(&b, &enter);
    EXPECT_FALSE(b.MouseInControl()) << "a disabled button ignores the mouse";
    form.hide();
}

TEST_F(SpeedButtonTest, ModernGradientRunsFromLightToFaceAndBack) {
    TXPSpeedButton b(&form);
    // A height of 64 makes the quarter points whole rows: 64 div 4 = 16 is the first row checked
    // for the plain face colour.
    b.resize(100, 64);
    b.SetColorStyle(xpcsBlue);  // face 0xFF8000 (r 0, g 0x80, b 0xFF), light 0x808000
    // The index picks the state: 0 up, 1 down, 2 disabled. Light and face differ only in blue, 128
    // against 255, so band 2 is 128 + 2 * 127 / 31, about 136, and band 30 on the way back is 255
    // - 30 * 127 / 31, about 132.
    const QImage& image = b.ModernImage(0);
    ASSERT_FALSE(image.isNull());
    const QColor face(0x00, 0x80, 0xFF);
    // The upper gradient spans 14 rows in 32 bands: later bands paint over the first rows,
    // so row 2 holds band 2 (light + 2 * (face - light) / 31).
    EXPECT_EQ(image.pixelColor(50, 2), QColor(0x00, 0x80, 136));
    EXPECT_EQ(image.pixelColor(50, 16), face) << "H div 4: the face colour";
    // The lower gradient turns back towards the light colour: row 61 holds band 30, row 62
    // the inner outline in the face colour.
    EXPECT_EQ(image.pixelColor(50, 61), QColor(0x00, 0x80, 132));
    EXPECT_EQ(image.pixelColor(50, 62), face);
    // Read from the rendered image itself, since grab() converts to a format without alpha and
    // could not show this.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "corner outside the arc is transparent";
    const QColor shadow(0x00, 0x00, 0xFF);  // 0xFF0000 as 0x00BBGGRR
    EXPECT_EQ(image.pixelColor(0, 32), shadow) << "frame in the shadow colour";

    // Down: the inner outline takes the shadow colour; disabled: its own image.
    EXPECT_EQ(b.ModernImage(1).pixelColor(1, 32), shadow);
    // Column 0 is the frame, column 1 the inner outline. It keeps the face colour while up, so the
    // shadow colour seen there in the down image comes from the state.
    EXPECT_EQ(b.ModernImage(0).pixelColor(1, 32), face);
    EXPECT_FALSE(b.ModernImage(2).isNull());
}

// The caption of a disabled modern button can still be recognised on every colour preset
// (3:1 against the face where its letters stand), and stays plainly apart from an enabled
// caption. Qt's own grey for disabled texts all but vanishes on the lighter faces.
TEST_F(SpeedButtonTest, ADisabledModernCaptionCanBeRecognisedOnEveryPreset) {
    const std::pair<TXPColorStyle, const char*> presets[] = {{xpcsChrome, "chrome"},
                                                             {xpcsBlue, "blue"},
                                                             {xpcsAqua, "aqua"},
                                                             {xpcsYellow, "yellow"},
                                                             {xpcsRed, "red"}};
    for (const auto& [preset, name] : presets) {
        SCOPED_TRACE(name);
        // Two buttons alike in size, colours and state, of which only one gets a caption: wherever
        // their pictures differ, a letter was painted.
        TXPSpeedButton captioned(&form), blank(&form);
        for (TXPSpeedButton* b : {&captioned, &blank}) {
            b->resize(104, 26);
            b->SetColorStyle(preset);
            b->SetAlignment(taCenter);
            b->setEnabled(false);
        }
        captioned.SetCaption(QString::fromUtf8("Wählen"));
        const QImage letters = captioned.ModernImage(2);
        const QImage face = blank.ModernImage(2);
        ASSERT_EQ(letters.size(), face.size());
        // The letters' pixels: where the caption changed the picture.
        double best = 1.0;
        QColor darkest;
        for (int y = 0; y < face.height(); ++y) {
            for (int x = 0; x < face.width(); ++x) {
                if (letters.pixel(x, y) != face.pixel(x, y)) {
                    const double contrast =
                        ContrastRatio(letters.pixelColor(x, y), face.pixelColor(x, y));
                    // Smoothed letter edges are mixtures with the face, so the pixel with the
                    // strongest contrast stands for the caption's own colour. It may be lighter
                    // than the face, despite the variable's name. If no pixel differs, `best`
                    // stays at 1.0, the lowest possible ratio, and the check below fails.
                    if (contrast > best) {
                        best = contrast;
                        darkest = letters.pixelColor(x, y);
                    }
                }
            }
        }
        EXPECT_GE(best, kRecognisableContrast) << darkest.name().toStdString();
        // The Active group is named because the button is disabled; its current group would give
        // the disabled colour instead.
        const QColor enabled = captioned.palette().color(QPalette::Active, QPalette::WindowText);
        EXPECT_GE(ContrastRatio(darkest, enabled), 2.0)
            << darkest.name().toStdString() << " apart from " << enabled.name().toStdString();
    }
}

TEST(GradientFill, BandsFollowTheStepsOfThirtyOne) {
    QImage image(4, 62, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        // The painter lives in its own block because it must have finished with the image before
        // the pixels are read.
        QPainter p(&image);
        // The end colour is 31 times (1, 2, 3) and the height 2 * 31, so each band steps by whole
        // numbers and rounding plays no part: band 15 starts at row 30 with (15, 30, 45).
        GradientFill(p, QColor(0, 0, 0), QColor(31, 62, 93), 0, 0, 4, 62);
    }
    // Band i starts at i * 62 div 31 = 2i and has A + i * (B - A) / 31 per channel.
    for (int i : {0, 1, 15, 30}) {
        EXPECT_EQ(image.pixelColor(1, 2 * i), QColor(i, 2 * i, 3 * i)) << i;
    }
}

}  // namespace
}  // namespace korvane
