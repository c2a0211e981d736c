#include "controls/fit_label.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include "controls/fit_text.h"

namespace korvane {
namespace {

// A text longer than its label is drawn smaller, whole; one that fits keeps the label's font;
// a wrapping label may use its lines first.
TEST(FitLabel, DrawsATextTooLargeForItsRoomSmallerNotCut) {
    struct Case {
        const char* name;
        const char* text;
        QSize size;
        bool wrap;
        bool smaller;
    };
    const Case cases[] = {
        {"fits", "AB aktiv", {120, 20}, false, false},
        {"too long for the line", "DEBUG-Modus ist aktiviert", {140, 16}, false, true},
        {"wraps onto its second line", "Kein Kanal verfügbar", {110, 40}, true, false},
        {"too long even on two lines", "Kein Kanal verfügbar, bitte später", {110, 34}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFitLabel label(c.text);
        QFont font = label.font();
        font.setPointSize(10);
        font.setBold(true);
        label.setFont(font);
        label.setWordWrap(c.wrap);
        label.resize(c.size);
        const QFont fitted = label.FittedFont();
        EXPECT_EQ(fitted.pointSizeF() < 10, c.smaller) << fitted.pointSizeF();
        EXPECT_GE(fitted.pointSizeF(), kSmallestFittedPointSize);
        EXPECT_TRUE(TextFits(fitted, label.text(), label.TextRoom(), label.TextFlags()));
        EXPECT_EQ(fitted.bold(), true);                 // only the size changes
        EXPECT_FALSE(label.grab().toImage().isNull());  // and it paints
    }
}

// A text that fits nowhere is drawn at the smallest size, not smaller.
TEST(FitLabel, StopsAtTheSmallestSize) {
    TFitLabel label("Eine sehr lange Zeile, die in kein Feld passt");
    label.resize(30, 12);
    EXPECT_EQ(label.FittedFont().pointSizeF(), kSmallestFittedPointSize);
}

}  // namespace
}  // namespace korvane
