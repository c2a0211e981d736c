// The rows of the connection list, painted into an image and read back pixel by pixel: the
// background by the display scheme's kind and the row's selection, the state's colour by the
// call's state, and a timed message in place of the remote party.
#include "app/main/connection_list_box.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>

#include "app/main/display_artwork.h"

namespace korvane::test {
namespace {

constexpr QSize kRow{196, 54};

QImage paint(const TConnectionRow& row, const TConnectionRowLook& look, bool selected) {
    QImage image(kRow, QImage::Format_RGB32);
    image.fill(Qt::magenta);  // shows where nothing was painted
    QPainter painter(&image);
    DrawConnectionRow(painter, QRect(QPoint(0, 0), kRow), row, look, selected);
    return image;
}

// How many pixels of `area` have exactly `colour`.
int count(const QImage& image, const QRect& area, const QColor& colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += image.pixelColor(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

TConnectionRow busyRow() {
    TConnectionRow row;
    row.valid = true;
    row.idle = false;
    row.stateText = "Verbunden";
    row.remoteName = "Anna Berg";
    row.calledMsn = "Office";
    row.duration = "0:01:05";
    return row;
}

// The height of the state line in view 2.
int stateHeight(const TConnectionRowLook& look) {
    QFont font(look.schemeFont);
    font.setPointSize(10);
    font.setBold(true);
    return QFontMetrics(font).height();
}

TEST(ConnectionList, RowsShareTheListsHeight) {
    struct Case {
        int height, first, second;
    };
    for (const Case& c : {Case{108, 54, 54}, Case{107, 53, 54}, Case{1, 0, 1}, Case{0, 0, 0}}) {
        EXPECT_EQ(ConnectionRowHeight(0, c.height), c.first) << c.height;
        EXPECT_EQ(ConnectionRowHeight(1, c.height), c.second) << c.height;
    }
}

TEST(ConnectionList, TheBackgroundFollowsTheSchemeAndTheSelection) {
    const QPoint bare{kRow.width() - 2, kRow.height() - 2};  // no text reaches this corner
    struct Case {
        const char* name;
        int type;
        QColor scheme;
        bool selected;
        QColor want;
    };
    const Case cases[] = {
        {"plain colour, selected", 1, QColor(30, 200, 100), true, QColor(30, 200, 100)},
        {"plain colour, not selected", 1, QColor(30, 200, 100), false, QColor(0, 150, 50)},
        {"bitmap file, not selected", 2, QColor(60, 70, 80), false, QColor(10, 20, 30)},
        {"dark colour not below zero", 1, QColor(20, 49, 255), false, QColor(0, 0, 205)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TConnectionRowLook look;
        look.schemeType = c.type;
        look.schemeColour = c.scheme;
        EXPECT_EQ(paint(busyRow(), look, c.selected).pixelColor(bare), c.want);
    }
    // The standard kind tiles the lit display line under the selected row, the unlit one
    // under the others.
    TConnectionRowLook standard;
    standard.schemeType = 0;
    for (bool selected : {true, false}) {
        const QImage tile = DisplayLineTile(selected).toImage();
        const QImage row = paint(busyRow(), standard, selected);
        EXPECT_EQ(row.pixelColor(bare),
                  tile.pixelColor(bare.x() % tile.width(), bare.y() % tile.height()))
            << selected;
    }
    EXPECT_NE(DisplayLineTile(true).toImage().pixelColor(0, 0),
              DisplayLineTile(false).toImage().pixelColor(0, 0));
}

// The pixels of `area` that no smoothing of a text in `text` over `background` gives: a
// smoothed edge mixes the two in each colour channel apart (greyscale or subpixel smoothing,
// as the font engine of the platform and build chooses), so its channels lie between theirs.
int countBeyondSmoothing(const QImage& image, const QRect& area, const QColor& text,
                         const QColor& background) {
    auto between = [](int value, int a, int b) {
        return value >= std::min(a, b) && value <= std::max(a, b);
    };
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += between(c.red(), text.red(), background.red()) &&
                         between(c.green(), text.green(), background.green()) &&
                         between(c.blue(), text.blue(), background.blue())
                     ? 0
                     : 1;
        }
    }
    return n;
}

TEST(ConnectionList, TheStateIsColouredByTheCallsState) {
    const QColor green(0, 128, 0), red(255, 0, 0), black(0, 0, 0), grey(128, 128, 128);
    struct Case {
        const char* name;
        bool idle, connected, selected;
        QColor want;
    };
    const Case cases[] = {
        {"connected", false, true, false, green},
        {"ringing", false, false, true, red},
        {"idle, selected", true, false, true, black},
        {"idle, not selected", true, false, false, grey},
    };
    TConnectionRowLook look;
    look.schemeType = 1;
    look.schemeColour = QColor(255, 255, 255);
    const QRect state(25, 0, 110, stateHeight(look));
    const QPoint bare{kRow.width() - 2, kRow.height() - 2};  // no text reaches this corner
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TConnectionRow row = busyRow();
        row.idle = c.idle;
        row.connected = c.connected;
        EXPECT_EQ(ConnectionStateColour(row, c.selected), c.want);
        const QImage image = paint(row, look, c.selected);
        // The state text is drawn in the colour, and in no other: every other pixel of its
        // line is the background or a smoothed edge between the two.
        EXPECT_GT(count(image, state, c.want), 10);
        EXPECT_EQ(countBeyondSmoothing(image, state, c.want, image.pixelColor(bare)), 0);
    }
}

TEST(ConnectionList, ATimedMessageIsDrawnInsideTheRowInsteadOfTheRemoteParty) {
    TConnectionRowLook look;
    look.schemeType = 1;
    look.schemeColour = QColor(255, 255, 255);
    const int top = stateHeight(look);
    const QRect message(25, top + 2, kRow.width() - 26, kRow.height() - top - 3);
    const QRect leftOfIt(0, top + 2, 24, kRow.height() - top - 2);  // where the name starts
    const QColor red(255, 0, 0), black(0, 0, 0);

    TConnectionRow row = busyRow();
    row.connected = true;
    const QImage plain = paint(row, look, true);
    EXPECT_GT(count(plain, leftOfIt, black), 10);  // the remote name, from x = 4
    EXPECT_EQ(count(plain, message, red), 0);

    row.timedActive = true;
    row.timedText = "Bitte Nr. wählen, dann die Taste drücken";
    const QImage timed = paint(row, look, true);
    EXPECT_GT(count(timed, message, red), 10);
    EXPECT_EQ(count(timed, leftOfIt, black), 0);  // no remote name
    // Word-wrapped inside the row: the message reaches a second line, nothing leaves the row.
    const QRect secondLine(25, top + 2 + message.height() / 2, message.width(),
                           message.height() / 2);
    EXPECT_GT(count(timed, secondLine, red), 0);
    EXPECT_EQ(count(timed, QRect(QPoint(0, 0), kRow), Qt::magenta), 0);
}

// A control that lies over the list's top-right corner (the window's minimise button) hides
// no text of the first row: the duration and charges move left just as far as the longer of
// them needs to end before it, whole, and the remote party ends before it too; the second
// row, below the corner, keeps its places.
TEST(ConnectionList, TheTextsKeepClearOfAControlInTheListsCorner) {
    TConnectionRowLook look;
    look.schemeType = 1;
    look.schemeColour = QColor(255, 255, 255);
    const QColor white(255, 255, 255);
    const QSize corner(20, 24);
    const QSize list(kRow.width(), 2 * kRow.height());
    TConnectionRowLook cornered = look;
    cornered.corner = corner;
    const QRect cornerArea(QPoint(list.width() - corner.width(), 0), corner);
    const int cornerPixels = cornerArea.width() * cornerArea.height();
    QFont small("Arial");
    small.setPointSize(7);
    small.setBold(true);
    const int line = QFontMetrics(small).height();
    // The ink of the time column's line from `top`: from its first to its last inked column,
    // right of where the state text ends (at 120 at the most).
    constexpr int kTextRoomEnd = 121;
    auto inkWidth = [&](const QImage& image, int top) {
        int left = image.width(), right = -1;
        for (int y = top; y < top + line; ++y) {
            for (int x = kTextRoomEnd; x < image.width(); ++x) {
                if (image.pixelColor(x, y) != white) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        return right - left;
    };
    // The longer charges, then the longer duration.
    for (const char* charges : {"12,34 EUR", "0,00 €"}) {
        SCOPED_TRACE(charges);
        TConnectionRow row = busyRow();
        row.connected = true;
        row.charges = QString::fromUtf8(charges);
        row.duration = "0:00:00";
        auto paintList = [&](const TConnectionRowLook& with) {
            QImage image(list, QImage::Format_RGB32);
            image.fill(Qt::magenta);
            QPainter painter(&image);
            DrawConnectionRow(painter, QRect(QPoint(0, 0), kRow), row, with, true);
            DrawConnectionRow(painter, QRect(QPoint(0, kRow.height()), kRow), row, with, true);
            return image;
        };
        const QImage free = paintList(look);
        const QImage kept = paintList(cornered);
        EXPECT_LT(count(free, cornerArea, white), cornerPixels);
        EXPECT_EQ(count(kept, cornerArea, white), cornerPixels);
        // Duration and charges as wide as without the corner: moved, not cut short.
        for (const int top : {0, line}) {
            SCOPED_TRACE(top == 0 ? "duration" : "charges");
            EXPECT_EQ(inkWidth(kept, top), inkWidth(free, top));
        }
        // The second row is painted as without the corner.
        const QRect second(QPoint(0, kRow.height()), kRow);
        EXPECT_EQ(kept.copy(second), free.copy(second));
        // A remote party too long for the row ends before the corner.
        row.remoteName = "Anna Berg-Lüdenscheidt von Oberammergau";
        EXPECT_EQ(count(paintList(cornered), cornerArea, white), cornerPixels);
    }
}

TEST(ConnectionList, AnInvalidLineShowsTwoDashesInTheSingleView) {
    TConnectionRowLook look;
    look.view = 1;
    look.schemeType = 1;
    look.schemeColour = QColor(255, 255, 255);
    TConnectionRow invalid = busyRow();
    invalid.valid = false;
    const QImage image = paint(invalid, look, false);
    const QColor grey(128, 128, 128);
    // Only the dashes and the circled number: grey, nothing of the call's texts in black.
    EXPECT_GT(count(image, QRect(25, 0, 100, 12), grey), 0);
    EXPECT_EQ(count(image, QRect(0, 0, kRow.width(), kRow.height()), QColor(0, 0, 0)), 0);
}

// The smallest rectangle holding every pixel of `colour`.
QRect boundsOf(const QImage& image, const QColor& colour) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

// A zoomed window's list reads as the unzoomed one, only larger: the texts grow with the
// factor and stand at places that grew with it, in both views.
TEST(ConnectionList, AZoomedWindowsRowsGrowWithTheZoom) {
    const QColor green(0, 128, 0);
    for (const int view : {1, 2}) {
        SCOPED_TRACE(view);
        TConnectionRowLook look;
        look.view = view;
        look.schemeType = 1;
        look.schemeColour = QColor(255, 255, 255);
        TConnectionRow row = busyRow();
        row.connected = true;
        row.duration.clear();  // the state text alone in its line
        const QRect plain = boundsOf(paint(row, look, true), green);
        look.scale = 1.5;
        const QSize zoomedRow = kRow * 1.5;
        QImage zoomed(zoomedRow, QImage::Format_RGB32);
        zoomed.fill(Qt::magenta);
        {
            QPainter painter(&zoomed);
            DrawConnectionRow(painter, QRect(QPoint(0, 0), zoomedRow), row, look, true);
        }
        const QRect large = boundsOf(zoomed, green);
        ASSERT_FALSE(plain.isEmpty());
        ASSERT_FALSE(large.isEmpty());
        // The circled digit, then the state text: both grow, so does the whole green area.
        EXPECT_GE(large.height() * 10, plain.height() * 13);
        EXPECT_LE(large.height() * 10, plain.height() * 17);
        EXPECT_GE(large.width() * 10, plain.width() * 13);
        EXPECT_LE(large.width() * 10, plain.width() * 17);
        EXPECT_EQ(count(zoomed, QRect(QPoint(0, 0), zoomedRow), Qt::magenta), 0);
    }
}

}  // namespace
}  // namespace korvane::test
