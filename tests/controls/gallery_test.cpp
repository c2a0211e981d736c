// The gallery rendered to PNG files under the build folder (build/screenshots/offscreen),
// with a check that the buttons' faces, the modern gradient and the LED colours are where
// the painting puts them.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "controls/color_qt.h"
#include "controls/gallery/widget_gallery.h"
#include "controls/led.h"
#include "controls/xp_speed_button.h"

namespace korvane::gallery {
namespace {

// The colour of row y of a 32-band gradient from a to b over y1..y2: the last band that
// covers the row wins.
QColor bandColour(QColor a, QColor b, int y1, int y2, int y) {
    const int span = y2 - y1;
    // One more than the truncated band height, so that no row is left between two bands. With a
    // span of 60 the step is 2 and the tops are 0, 1, 3, 5: band 1 covers rows 1 and 2, and row 1,
    // which band 0 covers too, takes band 1.
    const int step = span / 31 + 1;
    QColor colour;
    for (int i = 0; i <= 31; ++i) {
        const int top = y1 + i * span / 31;
        // The end is cut at y2, which is itself outside the gradient. Band 31 starts exactly at y2
        // and so covers no row: the last row gets band 30, just short of b.
        if (top <= y && y < std::min(top + step, y2)) {
            auto channel = [&](int from, int to) {
                // The sum is truncated, not rounded: from 128 to 255, band 10 gives 128 + 40.97,
                // so 168.
                return static_cast<int>(from + i * ((to - from) / 31.0));
            };
            colour = QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                            channel(a.blue(), b.blue()));
        }
    }
    // A row outside y1 to y2 - 1 matches no band and returns an invalid QColor.
    return colour;
}

class GalleryTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        gallery = new WidgetGallery;
        // The window must be shown, because picture() finds a control's page by isVisible(), which
        // is false while the window is hidden.
        gallery->show();
    }
    static void TearDownTestSuite() {
        delete gallery;
        gallery = nullptr;
    }
    // The picture of one control as it stands in the gallery page it belongs to.
    template <typename T>
    static QImage picture(const char* name, T** control = nullptr) {
        T* found = gallery->findChild<T*>(name);
        // An ASSERT cannot stand in a function that returns a value, so a missing control is
        // reported here and the caller gets a null image.
        EXPECT_NE(found, nullptr) << name;
        if (found == nullptr) {
            return {};
        }
        if (control != nullptr) {
            *control = found;
        }
        for (int i = 0; i < gallery->PageCount(); ++i) {
            const QImage shot = gallery->Screenshot(i);
            // Asked only after the shot: the control is visible when Screenshot(i) has brought its
            // page to the front.
            if (found->isVisible()) {
                const QPoint at = found->mapTo(gallery, QPoint(0, 0));
                // The position is relative to the gallery, as are the shot's pixels. RGB32 has no
                // alpha, so pixels compare equal to opaque colours.
                return shot.copy(QRect(at, found->size())).convertToFormat(QImage::Format_RGB32);
            }
        }
        return {};
    }

    static WidgetGallery* gallery;
};

WidgetGallery* GalleryTest::gallery = nullptr;

TEST_F(GalleryTest, EveryPageBecomesAPngFile) {
    const QString folder = QString(KORVANE_SCREENSHOT_DIR) + "/offscreen";
    const QStringList files = gallery->SaveScreenshots(folder);
    ASSERT_EQ(files.size(), gallery->PageCount());
    for (const char* name :
         {"buttons", "leds", "pages", "tray", "schemes", "themes", "phonebook"}) {
        const QFileInfo info(QDir(folder).filePath(name + QString(".png")));
        EXPECT_TRUE(info.exists()) << info.filePath().toStdString();
        EXPECT_GT(info.size(), 1000) << info.filePath().toStdString();
        QImage image(info.filePath());
        EXPECT_GE(image.width(), 900);
    }
}

TEST_F(GalleryTest, NormalFaceAndItsEdges) {
    // Passing &b lets the compiler deduce the template type; the calls without it must name the
    // type.
    TXPSpeedButton* b = nullptr;
    const QImage up = picture("btn_normal_up", &b);
    ASSERT_FALSE(up.isNull());
    const int W = b->width(), H = b->height();
    EXPECT_EQ(up.pixelColor(W - 4, 4), toQColor(clBtnFace, b->palette())) << "face";
    EXPECT_EQ(up.pixelColor(0, H / 2), QColor(0xFF, 0xFF, 0xFF)) << "light edge, raised";
    EXPECT_EQ(up.pixelColor(W - 1, H / 2), QColor(0x80, 0x80, 0x80)) << "shadow edge";

    const QImage down = picture<TXPSpeedButton>("btn_normal_down");
    EXPECT_EQ(down.pixelColor(0, H / 2), QColor(0x80, 0x80, 0x80)) << "sunken";

    const QImage flat = picture<TXPSpeedButton>("btn_flat_up");
    EXPECT_EQ(flat.pixelColor(0, H / 2), toQColor(clBtnFace, b->palette())) << "flat: no edge";

    const QImage transparent = picture<TXPSpeedButton>("btn_transparent_up");
    EXPECT_EQ(transparent.pixelColor(W - 4, 4), QColor(0xB6, 0xB6, 0xB6)) << "panel shows";
}

TEST_F(GalleryTest, ModernGradientFromTheLightColourToTheFace) {
    TXPSpeedButton* b = nullptr;
    const QImage blue = picture("btn_blue_up", &b);
    ASSERT_FALSE(blue.isNull());
    const int H = b->height();
    // The values in the trailing comments hold blue in the high byte and red in the low one:
    // 0xFF8000 is red 0x00, green 0x80, blue 0xFF.
    const QColor light(0x00, 0x80, 0x80);  // 0x808000
    const QColor face(0x00, 0x80, 0xFF);   // 0xFF8000
    // The upper quarter runs from light to face, the rest back to light. Rows start at 2 and the
    // column is 3, which keeps the probes inside the frame.
    for (int y = 2; y < H / 4; ++y) {
        EXPECT_EQ(blue.pixelColor(3, y), bandColour(light, face, 2, H / 4, y)) << "row " << y;
    }
    for (int y = H / 4; y < H - 2; ++y) {
        // The gradient ends at H - 1 although the loop stops before H - 2: the bands are spaced
        // over the full span, and a shorter one would shift their tops.
        EXPECT_EQ(blue.pixelColor(3, y), bandColour(face, light, H / 4, H - 1, y)) << "row " << y;
    }
    EXPECT_EQ(blue.pixelColor(0, H / 2), QColor(0x00, 0x00, 0xFF)) << "frame in the shadow";
    EXPECT_EQ(blue.pixelColor(0, 0), QColor(0xB6, 0xB6, 0xB6)) << "the corner lets the panel show";

    const QImage down = picture<TXPSpeedButton>("btn_blue_down");
    EXPECT_EQ(down.pixelColor(1, H / 2), QColor(0x00, 0x00, 0xFF)) << "down: shadow outline";
}

TEST_F(GalleryTest, LedsShowTheirColours) {
    struct Case {
        const char* name;
        QColor lamp;
    };
    const Case cases[] = {{"led_lsRect_flat_off", QColor(0x00, 0x80, 0x00)},
                          {"led_lsRect_flat_on", QColor(0x00, 0xFF, 0x00)},
                          {"led_lsRound_3d_on", QColor(0x00, 0xFF, 0x00)},
                          {"LedMWI_off", QColor(0xC0, 0xC0, 0xC0)},
                          {"LedMWI_on", QColor(0xFF, 0x00, 0x00)}};
    for (const Case& c : cases) {
        TLed* led = nullptr;
        const QImage image = picture(c.name, &led);
        ASSERT_FALSE(image.isNull()) << c.name;
        // The rectangle is in the LED's own coordinates, which match the image because picture()
        // crops it to the control.
        const QRect lamp = led->LampRect();
        // Away from the highlight, which sits a third into the lamp.
        const QPoint probe(lamp.left() + lamp.width() * 2 / 3, lamp.top() + lamp.height() * 2 / 3);
        EXPECT_EQ(image.pixelColor(probe), c.lamp) << c.name;
    }
}

}  // namespace
}  // namespace korvane::gallery
