// The telephone window's drawn glyphs: the handsets of the call buttons are green to take a
// call and red to end one, the own-number button's arrow points down, and each has a grey
// picture for a disabled button.
#include "app/main/glyph_resources.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <vector>

namespace korvane::test {
namespace {

constexpr int kShown = 24;

struct Inks {
    int green = 0, red = 0, other = 0, saturated = 0, opaque = 0;
};

// The opaque pixels of a picture by their colour: strongly green, strongly red, or other.
Inks inksOf(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    Inks inks;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 128) {
                continue;
            }
            ++inks.opaque;
            if (c.hsvSaturation() > 100 && c.value() > 80) {
                ++inks.saturated;
                if (c.green() > c.red() + 40 && c.green() > c.blue() + 40) {
                    ++inks.green;
                } else if (c.red() > c.green() + 40 && c.red() > c.blue() + 40) {
                    ++inks.red;
                } else {
                    ++inks.other;
                }
            }
        }
    }
    return inks;
}

QImage picture(const char* name, QIcon::Mode mode) {
    return GlyphResource(name).pixmap(kShown, kShown, mode).toImage();
}

TEST(TelephoneGlyphs, TheHandsetsAreGreenToTakeACallAndRedToEndOne) {
    struct Case {
        const char* name;
        bool green;
    };
    for (const Case& c : {Case{"PHONEN", true}, Case{"PHONEX", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(GlyphResource(c.name).isNull());
        const Inks normal = inksOf(picture(c.name, QIcon::Normal));
        EXPECT_GT(normal.opaque, kShown * kShown / 8);  // a picture, not a speck
        EXPECT_GT(c.green ? normal.green : normal.red, normal.saturated * 9 / 10);
        // Disabled: the same shape in grey.
        const Inks disabled = inksOf(picture(c.name, QIcon::Disabled));
        EXPECT_EQ(disabled.saturated, 0);
        EXPECT_GT(disabled.opaque, normal.opaque / 2);
    }
    EXPECT_NE(picture("PHONEN", QIcon::Normal), picture("PHONEX", QIcon::Normal));
}

// The arrow of a drop-down: wider at the top than at the bottom, dark, grey when disabled.
TEST(TelephoneGlyphs, TheOwnNumberArrowPointsDown) {
    ASSERT_FALSE(GlyphResource("BTN_DROPMSN").isNull());
    const QImage arrow =
        picture("BTN_DROPMSN", QIcon::Normal).convertToFormat(QImage::Format_ARGB32);
    std::vector<int> widths;
    for (int y = 0; y < arrow.height(); ++y) {
        int width = 0;
        for (int x = 0; x < arrow.width(); ++x) {
            width += qAlpha(arrow.pixel(x, y)) >= 128 ? 1 : 0;
        }
        if (width > 0) {
            widths.push_back(width);
        }
    }
    ASSERT_GE(widths.size(), 3u);
    EXPECT_GT(widths.front(), widths.back() + 4);
    EXPECT_TRUE(std::is_sorted(widths.rbegin(), widths.rend()));  // narrowing downwards
    EXPECT_NE(picture("BTN_DROPMSN", QIcon::Disabled), picture("BTN_DROPMSN", QIcon::Normal));
}

}  // namespace
}  // namespace korvane::test
