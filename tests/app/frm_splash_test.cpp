// The start-up splash: the busy cursor while it shows, and the waiting animation that starts
// once the start-up has taken 5 seconds, by an injected clock; the About box has neither.
#include "app/frm_splash.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <filesystem>

#include "controls/busy_cursor.h"
#include "daemon/isdn_daemon.h"

namespace korvane::test {
namespace {

const TProductInfo kProduct{"Dravenholt Software", "Korvane 2", "2.4 BETA", "(c) Dravenholt", {}};

bool busyCursorShown() {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

TEST(SplashWindow, ShowsTheBusyCursorWhileTheStartUpRuns) {
    ASSERT_FALSE(busyCursorShown());
    {
        ManualClock clock;
        TfrmSplash splash(kProduct, nullptr, true, nullptr, clock);
        EXPECT_FALSE(busyCursorShown());  // from the moment it shows
        splash.show();
        EXPECT_TRUE(busyCursorShown());
        EXPECT_EQ(BusyCursorCount(), 1);
        splash.hide();
        splash.show();  // shown again: still one busy phase
        EXPECT_EQ(BusyCursorCount(), 1);
    }
    EXPECT_FALSE(busyCursorShown());
    EXPECT_EQ(BusyCursorCount(), 0);

    TfrmSplash about(kProduct, nullptr, false);
    about.show();
    EXPECT_FALSE(busyCursorShown());
}

TEST(SplashWindow, StandsInTheMiddleOfTheScreenAtItsSize) {
    TfrmSplash splash(kProduct, nullptr, true);
    splash.show();
    const QRect area = splash.screen()->availableGeometry();
    const QPoint off = splash.frameGeometry().center() - area.center();
    EXPECT_LE(off.manhattanLength(), 2) << off.x() << ", " << off.y();
    EXPECT_GE(splash.width(), 314);
    EXPECT_GE(splash.height(), 192);
}

TEST(SplashWindow, TheWaitingAnimationStartsOnceTheStartUpHasTakenFiveSeconds) {
    ManualClock clock(1000);
    TfrmSplash splash(kProduct, nullptr, true, nullptr, clock);
    splash.show();
    EXPECT_TRUE(splash.TimerAppStart.isActive());
    EXPECT_EQ(splash.TimerAppStart.interval(), 5000);
    // Stages that come within the first 5 seconds show no animation.
    clock.advance(4999);
    splash.ShowProgress(30);
    splash.Step();
    EXPECT_FALSE(splash.AnimateWait->isVisible());
    EXPECT_FALSE(splash.AnimateWait->Active());
    EXPECT_EQ(splash.AnimateWait->Frame(), TAnimateWait::kStopFrame);
    // The next stage after 5 seconds starts it, even where the start-up kept the timer
    // from running; it plays from frame 1 and over again.
    clock.advance(1);
    splash.ShowProgress(40);
    EXPECT_TRUE(splash.AnimateWait->isVisible());
    ASSERT_TRUE(splash.AnimateWait->Active());
    struct Case {
        Millis after;  // since the animation started
        int frame;
    };
    const Case cases[] = {{0, 1},
                          {124, 1},
                          {125, 2},
                          {3 * 125, 4},
                          {7 * 125, 8},
                          {8 * 125, 1},
                          {8 * 125 + 5 * 125 + 1, 6}};
    Millis played = 0;
    for (const Case& c : cases) {
        clock.advance(c.after - played);
        played = c.after;
        EXPECT_EQ(splash.AnimateWait->Frame(), c.frame) << c.after << " ms";
    }
    // Later ticks of the timer find it playing and leave it as it is.
    const int frame = splash.AnimateWait->Frame();
    splash.TimerAppStartTimer();
    EXPECT_EQ(splash.AnimateWait->Frame(), frame);
    EXPECT_TRUE(splash.TimerAppStart.isActive());
}

TEST(SplashWindow, TheTimersTickStartsTheAnimationAndTheAboutBoxHasNone) {
    ManualClock clock;
    TfrmSplash splash(kProduct, nullptr, true, nullptr, clock);
    splash.show();
    splash.TimerAppStartTimer();  // the tick comes 5 s after the splash was shown
    EXPECT_TRUE(splash.AnimateWait->isVisible());
    EXPECT_EQ(splash.AnimateWait->Frame(), 1);

    TfrmSplash about(kProduct, nullptr, false, nullptr, clock);
    about.show();
    EXPECT_FALSE(about.TimerAppStart.isActive());
    clock.advance(60000);
    about.ShowProgress(60);
    EXPECT_FALSE(about.AnimateWait->isVisible());
}

TEST(SplashWindow, EveryFrameOfTheAnimationDiffers) {
    for (int frame = 1; frame <= TAnimateWait::kFrameCount; ++frame) {
        SCOPED_TRACE(frame);
        const QImage picture = TAnimateWait::FramePicture(frame).toImage();
        EXPECT_EQ(picture.size(), TAnimateWait::kSize);
        const int next = frame % TAnimateWait::kFrameCount + 1;
        EXPECT_NE(picture, TAnimateWait::FramePicture(next).toImage());
        // Drawn inside its 32 by 32 pixels: the corners stay clear.
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
    }
}

// Pictures to look at: the splash with its animation playing, and the animation's frames
// side by side, four times their size.
TEST(SplashWindow, PicturesOfTheWaitingAnimation) {
    const std::filesystem::path folder = KORVANE_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    ManualClock clock;
    TfrmSplash splash(kProduct, nullptr, true, nullptr, clock);
    splash.show();
    splash.Step();
    splash.Step();
    clock.advance(5000);
    splash.ShowProgress(60);
    clock.advance(3 * TAnimateWait::kFrameInterval);
    splash.adjustSize();
    EXPECT_TRUE(
        splash.grab().save(QString::fromStdString((folder / "splash-waiting.png").string())));
    const int scale = 4;
    QPixmap strip(TAnimateWait::kSize.width() * scale * TAnimateWait::kFrameCount,
                  TAnimateWait::kSize.height() * scale);
    strip.fill(splash.palette().color(QPalette::Window));
    QPainter painter(&strip);
    for (int frame = 1; frame <= TAnimateWait::kFrameCount; ++frame) {
        painter.drawPixmap((frame - 1) * TAnimateWait::kSize.width() * scale, 0,
                           TAnimateWait::FramePicture(frame, TAnimateWait::kSize * scale));
    }
    painter.end();
    EXPECT_TRUE(strip.save(QString::fromStdString((folder / "splash-frames.png").string())));
}

}  // namespace
}  // namespace korvane::test
