// The telephone window's layouts per display mode: the stored mode the window starts in,
// compact at a resolution other than the 96-dpi design, and the undo of compact and simple
// when the mode changes.
#include <QAction>
#include <QActionGroup>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <filesystem>

#include "controls/fit_label.h"
#include "controls/fit_text.h"
#include "controls/led.h"
#include "foundation/trace.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

QPoint placeOf(TfrmMain* window, const char* name) {
    return window->findChild<QWidget*>(name)->pos();
}

TEST_F(MainWindowTest, TheStoredDisplayModeDecidesTheFirstLayout) {
    struct Case {
        const char* name;
        std::function<void(TEZRegistry&)> settings;
        int mode;
        QSize client;
    };
    const Case cases[] = {
        {"stored 3 is standard",
         [](TEZRegistry& s) { s.WriteValue("Windows\\DisplayMode", Variant(std::int32_t{3})); },
         0,
         {216, 357}},
        {"stored 6",
         [](TEZRegistry& s) { s.WriteValue("Windows\\DisplayMode", Variant(std::int32_t{6})); },
         6,
         {602, 357}},
        {"the older extended switch",
         [](TEZRegistry& s) { s.WriteValue("Windows\\EnhancedMainWnd", Variant(true)); },
         2,
         {414, 357}},
        {"nothing stored", [](TEZRegistry&) {}, 0, {216, 357}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hidden.reset();
        daemon.reset();
        std::filesystem::remove_all(home.configFolder());  // a fresh settings store
        start(c.settings);
        EXPECT_EQ(window->DisplayMode, c.mode);
        EXPECT_EQ(window->centralWidget()->size(), c.client);
    }
}

// The window as the start shows it, in the layout it was left in: the menu bar's height
// counts already in the first layout, which is made before the window is shown, so that
// no row is cut at the bottom.
TEST_F(MainWindowTest, EveryStoredLayoutIsWholeWhenTheWindowFirstShows) {
    for (int mode : {0, 1, 2, 4, 5, 6}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        hidden.reset();
        daemon.reset();
        std::filesystem::remove_all(home.configFolder());
        start([mode](TEZRegistry& s) {
            s.WriteValue("Windows\\DisplayMode", Variant(std::int32_t{mode}));
        });
        QApplication::processEvents();
        ASSERT_EQ(window->DisplayMode, mode);
        ExpectEveryControlWholeAndOnTop(*window);
    }
}

TEST_F(MainWindowTest, CompactNeedsTheDesignResolution) {
    start();
    window->Layout().PixelsPerInch = 120;
    window->SetDisplayMode(1);
    EXPECT_EQ(window->DisplayMode, 0);
    EXPECT_TRUE(window->findChild<QAction*>("miDisplayStandard")->isChecked());
    EXPECT_FALSE(window->findChild<QAction*>("miDisplayKompakt")->isChecked());
    EXPECT_EQ(window->centralWidget()->size(), QSize(216, 357));
    EXPECT_TRUE(button("BtnKey5")->isVisibleTo(window));
}

TEST_F(MainWindowTest, LeavingCompactOrSimpleUndoesItsChanges) {
    start();
    window->SetDisplayMode(1);
    EXPECT_EQ(placeOf(window, "BtnDial"), QPoint(18, 168));
    EXPECT_EQ(placeOf(window, "BtnAws"), QPoint(316, 8));
    EXPECT_EQ(placeOf(window, "BtnECT"), QPoint(316, 144));
    EXPECT_EQ(placeOf(window, "BtnKeyR"), QPoint(212, 204));  // bottom-aligned with BtnDial

    // Compact to simple: the compact changes are undone, then simple goes on standard.
    window->SetDisplayMode(4);
    EXPECT_EQ(placeOf(window, "BtnAws"), QPoint(212, 80));
    EXPECT_EQ(placeOf(window, "BtnECT"), QPoint(212, 304));
    EXPECT_EQ(placeOf(window, "BtnDial"), QPoint(8, 176));
    EXPECT_EQ(placeOf(window, "BtnReject"), QPoint(124, 176));
    EXPECT_EQ(placeOf(window, "BtnHangUp"), QPoint(124, 176));
    EXPECT_FALSE(button("BtnKey5")->isVisibleTo(window));
    EXPECT_FALSE(window->findChild<QWidget*>("BevelBottomSeparator")->isVisibleTo(window));
    // The rows below the keypad follow the dial buttons up.
    EXPECT_EQ(placeOf(window, "BtnKeyR"), QPoint(8, 244));
    EXPECT_EQ(placeOf(window, "BtnWaveIsOn"), QPoint(8, 275));
    EXPECT_EQ(window->centralWidget()->size(), QSize(216, 319));

    window->SetDisplayMode(0);
    EXPECT_EQ(placeOf(window, "BtnDial"), QPoint(124, 176));
    EXPECT_EQ(placeOf(window, "BtnReject"), QPoint(124, 240));
    EXPECT_EQ(placeOf(window, "BtnKeyR"), QPoint(8, 304));
    EXPECT_EQ(placeOf(window, "BtnWaveIsOn"), QPoint(8, 335));
    EXPECT_TRUE(button("BtnKey5")->isVisibleTo(window));
    EXPECT_TRUE(window->findChild<QWidget*>("BevelBottomSeparator")->isVisibleTo(window));
    EXPECT_EQ(window->centralWidget()->size(), QSize(216, 357));
}

// Every control a layout shows lies wholly inside the client area, whichever layout came
// before (the undo of compact and simple included), with the trace's notice shown: nothing is
// cut off at the window's edge or lies beyond it, and no button or volume bar lies under
// another control, where a click would not reach it.
TEST_F(MainWindowTest, NoLayoutShowsAControlCutOffAtTheEdge) {
    // The notice that the trace is written takes a row of its own.
    struct TraceOn {
        TraceOn() { StartDebug(); }
        ~TraceOn() { StopDebug(); }
    } trace;
    start();
    ASSERT_TRUE(window->LabDebugInfo->isVisibleTo(window));
    for (int from : {0, 1, 2, 4, 5, 6}) {
        for (int mode : {0, 1, 2, 4, 5, 6}) {
            SCOPED_TRACE("from " + std::to_string(from) + " to " + std::to_string(mode));
            window->SetDisplayMode(from);
            QApplication::processEvents();  // the menu bar fits its font to the width
            window->SetDisplayMode(mode);
            QApplication::processEvents();
            ExpectEveryControlWholeAndOnTop(*window);
        }
    }
}

// The menu bar shows all five menus beside each other in every layout and language, the
// narrow standard layout too: none waits behind the toolkit's extension arrow, and the font
// stays readable; it is smaller only where the window is narrow.
TEST_F(MainWindowTest, TheMenuBarShowsEveryMenuInEveryLayout) {
    start();
    QMenuBar* bar = window->menuBar();
    const auto* arrow = bar->findChild<QToolButton*>("qt_menubar_ext_button");
    for (const char* language : {"Default", "English"}) {
        localize.SetLanguage(language);
        for (int mode : {0, 1, 2, 4, 5, 6}) {
            SCOPED_TRACE(std::string(language) + " mode " + std::to_string(mode));
            window->SetDisplayMode(mode);
            QApplication::processEvents();
            EXPECT_EQ(bar->width(), window->width());
            const QList<QAction*> menus = bar->actions();
            ASSERT_EQ(menus.size(), 5);
            int left = 0;
            for (QAction* menu : menus) {
                const QRect place = bar->actionGeometry(menu);
                EXPECT_TRUE(bar->rect().contains(place))
                    << menu->text().toStdString() << " at " << place.x() << ".." << place.right()
                    << " of " << bar->width();
                EXPECT_GE(place.left(), left) << menu->text().toStdString();  // side by side
                left = place.right() + 1;
            }
            EXPECT_TRUE(arrow == nullptr || !arrow->isVisibleTo(bar));
            EXPECT_GE(bar->font().pointSizeF(), 6.5);
            if (mode != 0 && mode != 4) {  // the wide layouts have room for the usual font
                EXPECT_EQ(bar->font().pointSizeF(), QApplication::font(bar).pointSizeF());
            }
        }
    }
    localize.SetLanguage("Default");
}

// The layouts exclude each other, and the View menu shows them alike: radio items, one
// group in the menu (Standard, Extended, Simple, Compact) and one in Extended's submenu (the
// numbers of keys). A user's click on an item leaves it the only one checked, with Extended
// beside a number of keys.
TEST_F(MainWindowTest, TheViewMenuOffersTheLayoutsAsOneChoiceOfRadioItems) {
    start();
    QMenuBar* bar = window->menuBar();
    auto* view = window->findChild<QMenu*>("miAnsicht");
    auto* extended = window->findChild<QMenu*>("miDisplayErweitert");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(extended, nullptr);
    const std::vector<std::string> top{"miDisplayStandard", "miDisplayErweitertItem",
                                       "miDisplaySimple", "miDisplayKompakt"};
    const std::vector<std::string> keys{"miExtendedKw10", "miExtendedKw20", "miExtendedKw30"};
    auto item = [&](const std::string& name) {
        auto* a = window->findChild<QAction*>(QString::fromStdString(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    };
    for (const auto* names : {&top, &keys}) {
        const QActionGroup* group = item(names->front())->actionGroup();
        for (const std::string& name : *names) {
            QAction* a = item(name);
            EXPECT_TRUE(a->isCheckable()) << name;
            ASSERT_NE(a->actionGroup(), nullptr) << name;
            EXPECT_EQ(a->actionGroup(), group) << name;
            EXPECT_TRUE(a->actionGroup()->isExclusive()) << name;  // drawn as a radio item
        }
    }
    auto checked = [&](const std::vector<std::string>& names) {
        std::vector<std::string> on;
        for (const std::string& name : names) {
            if (item(name)->isChecked()) {
                on.push_back(name);
            }
        }
        return on;
    };
    auto clickIn = [](QMenu* menu, QAction* a) {
        ASSERT_TRUE(menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    };
    struct Case {
        const char* item;
        int mode;
        const char* topChecked;
        const char* keysChecked;  // nullptr: none
    };
    const Case cases[] = {
        {"miExtendedKw20", 5, "miDisplayErweitertItem", "miExtendedKw20"},
        {"miDisplaySimple", 4, "miDisplaySimple", nullptr},
        {"miExtendedKw10", 2, "miDisplayErweitertItem", "miExtendedKw10"},
        {"miDisplayKompakt", 1, "miDisplayKompakt", nullptr},
        {"miExtendedKw30", 6, "miDisplayErweitertItem", "miExtendedKw30"},
        {"miDisplayStandard", 0, "miDisplayStandard", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        QApplication::processEvents();  // the menu bar follows the window's new width
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(view->menuAction()).center());
        const bool inSubmenu = std::find(keys.begin(), keys.end(), c.item) != keys.end();
        if (inSubmenu) {
            // The arrow keys: down to Extended, right into its submenu.
            while (view->activeAction() != extended->menuAction()) {
                QTest::keyClick(view, Qt::Key_Down);
            }
            QTest::keyClick(view, Qt::Key_Right);
            clickIn(extended, item(c.item));
        } else {
            clickIn(view, item(c.item));
        }
        EXPECT_FALSE(view->isVisible());
        EXPECT_EQ(window->DisplayMode, c.mode);
        EXPECT_EQ(checked(top), std::vector<std::string>{c.topChecked});
        EXPECT_EQ(checked(keys), c.keysChecked == nullptr
                                     ? std::vector<std::string>{}
                                     : std::vector<std::string>{c.keysChecked});
    }
}

// While messages wait, the lit LED and the count take the mailbox button's place: the count
// lies beside the LED and the own-number button in every layout, under neither.
TEST_F(MainWindowTest, TheMessageCountLiesBesideItsLedInEveryLayout) {
    start();
    // Twelve messages: the count "0/12" is shown whole, not cut to ")/12".
    simOk("mwi 1 count=12 status=0 user=5551 controlling=5550100 to=5551");
    ASSERT_TRUE(pump([&] { return window->MailboxMessages() == 12; }));
    window->LedMWI->SetLedOn(true);
    ASSERT_TRUE(window->LabMessageIndication->isVisibleTo(window));
    ASSERT_EQ(window->LabMessageIndication->text(), "0/12");
    auto* label = dynamic_cast<TFitLabel*>(window->LabMessageIndication);
    ASSERT_NE(label, nullptr);
    for (int mode : {0, 1, 2, 4, 5, 6}) {
        SCOPED_TRACE(mode);
        window->SetDisplayMode(mode);
        const QRect count = window->LabMessageIndication->geometry();
        EXPECT_FALSE(count.intersects(window->LedMWI->geometry()));
        EXPECT_FALSE(count.intersects(window->BtnMSNExtended->geometry()));
        EXPECT_TRUE(
            TextFits(label->FittedFont(), label->text(), label->TextRoom(), label->TextFlags()))
            << "\"" << label->text().toStdString() << "\" in " << count.width() << " pixels";
    }
    window->SetDisplayMode(0);
    const std::filesystem::path folder = KORVANE_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(window->grab().save(
        QString::fromStdString((folder / "main-messages-waiting-lit.png").string()), "PNG"));
}

}  // namespace
}  // namespace korvane::test
