// TFitMenuBar: every top menu shows at the bar's width, in a smaller font only where the
// usual one does not fit, and never below 6.5 points, however narrow the bar.
#include "controls/fit_menu_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenu>

namespace korvane {
namespace {

TEST(FitMenuBar, TheFontShrinksOnlyAsFarAsTheWidthNeeds) {
    QMainWindow window;
    auto* bar = new TFitMenuBar(&window);
    window.setMenuBar(bar);
    for (const char* title : {"&Telefon", "&Ansicht", "&Kurzwahl", "&Sprache", "&Hilfe"}) {
        bar->addMenu(title);
    }
    window.show();
    const double usual = QApplication::font(bar).pointSizeF();
    struct Case {
        const char* name;
        int width;
        bool shown;
        bool smaller;
    };
    const Case cases[] = {
        {"wide: the usual font", 600, true, false},
        {"the standard layout's width: smaller", 216, true, true},
        {"far too narrow: the smallest font, the rest behind the arrow", 60, false, true},
        {"wide again: the usual font back", 600, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.resize(c.width, 200);
        bar->resize(c.width, bar->height());
        QApplication::processEvents();
        EXPECT_EQ(bar->AllMenusShown(), c.shown);
        EXPECT_EQ(bar->font().pointSizeF() < usual, c.smaller);
        EXPECT_GE(bar->font().pointSizeF(), 6.5);
    }
    // A longer caption (another language) is fitted as it comes.
    window.resize(216, 200);
    bar->resize(216, bar->height());
    QApplication::processEvents();
    const double before = bar->font().pointSizeF();
    bar->actions().at(2)->setText("&Kurzwahlen");
    EXPECT_TRUE(bar->AllMenusShown());
    EXPECT_LT(bar->font().pointSizeF(), before);
}

}  // namespace
}  // namespace korvane
