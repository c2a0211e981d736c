// TLed: defaults, OnChange on real changes only, blinking, the lamp growing the control,
// and the lamp, frame and highlight pixels of each shape.

#include "controls/led.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace korvane {
namespace {

// Checks a TLed through its setters and getters, its OnChange reports and pictures of the widget.
// The first tests read state; the LedPaint tests set up a lamp of known size and place, render it
// with this helper and compare pixels at computed spots. Colours go into the control as numbers
// with red in the lowest byte, while pixels are read as QColor in red, green, blue order, so
// 0x0000FF comes back as QColor(0xFF, 0, 0). The RGB32 format leaves out transparency, so that
// pixels compare by colour alone.
QImage grab(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(Led, DefaultsOfANewLed) {
    TLed led;
    EXPECT_EQ(led.width(), 66);
    EXPECT_EQ(led.height(), 42);
    EXPECT_EQ(led.Alignment(), laCenter);
    EXPECT_EQ(led.BorderColor(), clGreen);
    EXPECT_EQ(led.BorderStyle(), bsRaised);
    EXPECT_EQ(led.BorderWidth(), 2);
    EXPECT_EQ(led.Caption(), "Led");
    EXPECT_TRUE(led.Ctl3D());
    EXPECT_EQ(led.Interval(), 0);
    EXPECT_EQ(led.LedHeight(), 10);
    EXPECT_EQ(led.LedWidth(), 25);
    EXPECT_FALSE(led.LedOn());
    EXPECT_EQ(led.LedShape(), lsRect);
    EXPECT_EQ(led.Margin(), 3);
    EXPECT_EQ(led.OffColor(), clGreen);
    EXPECT_EQ(led.OnColor(), clLime);
    EXPECT_EQ(led.PhongSize(), 2);
    EXPECT_EQ(led.BlinkTimer(), nullptr);
}

TEST(Led, OnChangeReportsEveryRealChangeWithTheNewValue) {
    TLed led;
    std::vector<bool> changes;
    led.OnChange = [&](TLed* sender, bool on) {
        // The control has taken its new state before the handler runs, so a handler may read
        // LedOn() from the sender.
        EXPECT_EQ(sender->LedOn(), on);
        changes.push_back(on);
    };
    led.SetLedOn(false);  // no change
    led.SetLedOn(true);
    led.SetLedOn(true);
    led.SetLedOn(false);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST(Led, IntervalBlinksUntilItReturnsToZero) {
    TLed led;
    std::vector<bool> changes;
    led.OnChange = [&](TLed*, bool on) { changes.push_back(on); };
    led.SetInterval(500);
    // An ASSERT, because the next lines read through the pointer.
    ASSERT_NE(led.BlinkTimer(), nullptr);
    EXPECT_EQ(led.BlinkTimer()->interval(), 500);
    EXPECT_TRUE(led.BlinkTimer()->isActive());
    // Ticks are made by hand instead of waiting 500 ms each; from off, three of them give on, off,
    // on.
    led.Tick();
    led.Tick();
    led.Tick();
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));
    led.SetInterval(0);
    EXPECT_EQ(led.BlinkTimer(), nullptr);
    EXPECT_TRUE(led.LedOn()) << "stopping keeps the state of the last tick";
}

TEST(Led, ALargerLampGrowsTheControlAndASmallerOneDoesNotShrinkIt) {
    TLed led;
    // Starts below the lamp sizes set next, so that a width of 40 has to push the control out from
    // 30.
    led.resize(30, 20);
    led.SetLedWidth(40);
    EXPECT_EQ(led.width(), 40);
    led.SetLedWidth(10);
    EXPECT_EQ(led.width(), 40);
    led.SetLedHeight(50);
    EXPECT_EQ(led.height(), 50);
    led.SetLedHeight(500);
    EXPECT_EQ(led.LedHeight(), 150) << "kept within 5..150";
}

class LedPaint : public ::testing::Test {
  protected:
    LedPaint() {
        led.resize(66, 42);
        // No caption, so that no text is drawn near the pixels compared.
        led.SetCaption("");
        led.SetLedWidth(30);
        led.SetLedHeight(20);
        led.SetOnColor(0x0000FF);   // red
        led.SetOffColor(0x008000);  // green
        led.SetBorderColor(0xFF0000);
        // Lamp at ((66 - 30) / 2, (42 - 20) / 2) = (18, 11).
    }
    QPoint centre() const { return {18 + 15, 11 + 10}; }
    TLed led;
};

TEST_F(LedPaint, LampTakesTheOnAndOffColour) {
    EXPECT_EQ(grab(led).pixelColor(centre()), QColor(0, 0x80, 0));
    led.SetLedOn(true);
    EXPECT_EQ(grab(led).pixelColor(centre()), QColor(0xFF, 0, 0));
}

TEST_F(LedPaint, RectWith3DShowsAFrameInTheBevelColours) {
    // With a border one pixel wide the frame is the lamp's outermost pixels: columns 18 and 18 +
    // 30 - 1 = 47.
    led.SetBorderWidth(1);
    QImage raised = grab(led);
    EXPECT_EQ(raised.pixelColor(18, 11 + 10), QColor(Qt::white)) << "raised: left edge";
    EXPECT_EQ(raised.pixelColor(18 + 29, 11 + 10), QColor(0x80, 0x80, 0x80)) << "right edge";
    led.SetBorderStyle(bsLowered);
    QImage lowered = grab(led);
    EXPECT_EQ(lowered.pixelColor(18, 11 + 10), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(lowered.pixelColor(18 + 29, 11 + 10), QColor(Qt::white));
}

TEST_F(LedPaint, RectWithout3DHasTheBorderColourAndNoHighlight) {
    led.SetCtl3D(false);
    led.SetBorderWidth(1);
    QImage image = grab(led);
    EXPECT_EQ(image.pixelColor(19, 11 + 10), QColor(0, 0, 0xFF)) << "outline in BorderColor";
    // The highlight box would start at lamp + (30 div 3, 20 div 3) = (28, 17).
    EXPECT_EQ(image.pixelColor(28, 17), QColor(0, 0x80, 0));
}

TEST_F(LedPaint, RoundLampAlwaysShowsTheHighlight) {
    led.SetLedShape(lsRound);
    led.SetCtl3D(false);
    led.SetPhongSize(4);
    // One pixel inside the corner (28, 17) of the highlight box, in both directions.
    EXPECT_EQ(grab(led).pixelColor(29, 18), QColor(0xC0, 0xC0, 0xC0)) << "silver when off";
    led.SetLedOn(true);
    EXPECT_EQ(grab(led).pixelColor(29, 18), QColor(Qt::white)) << "white when on";
}

TEST_F(LedPaint, CaptionIsDrawnBelowTheLampOnlyWhenNotEmpty) {
    led.resize(80, 60);
    const QImage empty = grab(led);
    led.SetCaption("MWI");
    const QImage withText = grab(led);
    // Lamp at ((80 - 30) / 2, (60 - 20) / 2) = (25, 20); the caption starts 3 below it.
    const QRect below(0, 20 + 20 + 3, 80, 60 - 43);
    int differing = 0;
    for (int y = below.top(); y <= below.bottom(); ++y) {
        for (int x = below.left(); x <= below.right(); ++x) {
            // Each comparison adds 0 or 1, which counts the differing pixels.
            differing += empty.pixel(x, y) != withText.pixel(x, y);
        }
    }
    // A lower bound, since the exact number of text pixels depends on the font.
    EXPECT_GT(differing, 10);
    // Column 40 is the middle of the 80 wide control; rows 0 to 19 end just above the lamp's top
    // at 20.
    for (int y = 0; y < 20; ++y) {
        EXPECT_EQ(empty.pixel(40, y), withText.pixel(40, y)) << "nothing above the lamp";
    }
}

}  // namespace
}  // namespace korvane
