// Contrast as the web's accessibility guidelines measure it, and a text colour brought to a
// wanted contrast on its background with the least change.
#include "controls/readable_color.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ReadableColor, ContrastRatiosAreThoseOfTheGuidelines) {
    struct Case {
        QColor a, b;
        double ratio;
    };
    const Case cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0},
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},  // the well-known grey just below 4.5
        {QColor(0xAA, 0xAA, 0xAA), Qt::white, 2.32},
        {QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56), 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.name().toStdString() + " on " + c.b.name().toStdString());
        EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01);
    }
}

TEST(ReadableColor, AColourIsChangedOnlyAsFarAsItsBackgroundNeeds) {
    struct Case {
        const char* name;
        QColor text, background;
        double minimum;
        bool kept;
    };
    const Case cases[] = {
        {"white on light grey darkens", Qt::white, QColor(0xAA, 0xAA, 0xAA), 4.5, false},
        {"grey on dark blue lightens", QColor(0x60, 0x60, 0x60), QColor(0, 0, 0x60), 4.5, false},
        {"faint grey on a light face darkens", QColor(0xA0, 0xA0, 0xA0), QColor(0xC0, 0xC0, 0xC0),
         3.0, false},
        {"white on dark grey is kept", Qt::white, QColor(0x40, 0x40, 0x40), 4.5, true},
        {"black on the button face is kept", Qt::black, QColor(0xEF, 0xEF, 0xEF), 4.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor result = ReadableOn(c.text, c.background, c.minimum);
        EXPECT_GE(ContrastRatio(result, c.background), c.minimum);
        EXPECT_EQ(result == c.text, c.kept);
        if (!c.kept) {
            // The nearest colour that reads: hardly more than the minimum.
            EXPECT_LT(ContrastRatio(result, c.background), c.minimum + 1.0);
        }
    }
}

}  // namespace
}  // namespace korvane
