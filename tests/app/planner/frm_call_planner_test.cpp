// The call planner's window, driven as a user does, against the daemon and the simulated
// network: the planned calls with their due texts, images and counts, the selected call's
// details, re-planning and completing (saved at once), dialling, the linked file, the two
// panes and their switches, the window items, closing and minimising, the ways that open the
// planner, and the refresh every twenty seconds.
#include <QAction>
#include <QMenu>
#include <QPalette>
#include <cstdlib>
#include <fstream>

#include "app/lists/list_glyphs.h"
#include "controls/qt_text.h"
#include "daemon/daemon_messages.h"
#include "daemon/settings_values.h"
#include "tests/app/planner/planner_fixture.h"
#include "tests/daemon/daemon_telephone.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace korvane::test {
namespace {

// Three open calls and a completed one.
class PlannedCallsTest : public CallPlannerTest {
  protected:
    // Due times are offsets in days from the test's clock: -2 minutes is already due, 50 minutes
    // and 2.5 days lie ahead. The calls are planned in the order the default sort shows them, so
    // at first row n of the list is record n of the table; the tests below pick rows by that.
    void fill() {
        plan("Angebot", "Anna Berg", "030 1234567", -2 * kMinute, false,
             "Preise nennen\r\nRabatt erw\xC3\xA4hnen", "/home/anna/angebot.pdf");
        // The name is split after \xA4 because a hex escape takes in as many hex digits as follow
        // it: the "c" of "ckerei" would become part of the character code. "erw\xC3\xA4hnen" above
        // needs no split, since "h" is no hex digit.
        plan("Reklamation",
             "B\xC3\xA4"
             "ckerei M\xC3\xBCller",
             "033203 77810", 50 * kMinute);
        // Two and a half days show as "2Tage": the due text counts whole days and drops the rest.
        plan("Termin", "Dr. Lange", "0221 9876543", 2.5);
        plan("Abrechnung", "Jens Albrecht", "089 445566", -1.0, true);
    }
};

// Needs the rows in the order of fill(): the texts, images and person column are all compared by
// row number. The language is then switched with the window open, and the due call is deleted
// last, because that shifts the records.
TEST_F(PlannedCallsTest, ShowsEachCallWithItsDueTextImageAndPerson) {
    startPlanner();
    fill();
    showPlanner();
    // Sorted by the schedule: the completed call last.
    const std::vector<std::vector<QString>> want = {
        {"Sofort", "Angebot", "Anna Berg, 030-1234567 (Berlin)"},
        {"50min", "Reklamation", QString::fromUtf8("Bäckerei Müller, 033203-77810 (Kleinmachnow)")},
        {"2Tage", "Termin", QString::fromUtf8("Dr. Lange, 0221-9876543 (Köln)")},
        {"Erledigt", "Abrechnung", QString::fromUtf8("Jens Albrecht, 089-445566 (München)")}};
    EXPECT_EQ(rows(), want);
    // The images: due now, later, later, completed.
    const std::unique_ptr<TImageList> images = MakeCallPlanImages();
    const int image[] = {kCallPlanImageDue, kCallPlanImageLater, kCallPlanImageLater,
                         kCallPlanImageDone};
    for (int row = 0; row < 4; ++row) {
        const QVariant shown = list()->model()->index(row, 0).data(Qt::DecorationRole);
        // Without this stop a cell lacking an icon would go on as an empty QIcon, and the
        // comparison below would say little about the cause.
        ASSERT_TRUE(shown.canConvert<QIcon>()) << row;
        // QIcon has no comparison of its own, so both icons are drawn at 32 pixels and the
        // pictures compared.
        EXPECT_EQ(shown.value<QIcon>().pixmap(32).toImage(),
                  images->Icon(image[row]).pixmap(32).toImage())
            << row;
    }
    // One call is due now: the count says so in red and bold.
    EXPECT_EQ(planner->LabCallPlannerInfo->text(),
              "Es sind insgesamt 3 Anrufe geplant, davon 1 sofort.");
    EXPECT_TRUE(planner->LabCallPlannerInfo->font().bold());
    EXPECT_EQ(planner->LabCallPlannerInfo->palette().color(QPalette::WindowText),
              QColor(255, 0, 0));
    EXPECT_EQ(planner->windowTitle(), "Anruf-Planer - Korvane 2");

    // The open window must change its texts on the switch itself: nothing is reopened and no event
    // loop runs before the checks.
    localize.SetLanguage("English");
    EXPECT_EQ(cell(list(), 0, 0), "Now");
    EXPECT_EQ(cell(list(), 2, 0), "2days");
    EXPECT_EQ(cell(list(), 3, 0), "Completed");
    EXPECT_EQ(planner->LabCallPlannerInfo->text(), "3 calls are planned in all, 1 of them now.");
    EXPECT_EQ(planner->windowTitle(), "Call planner - Korvane 2");
    // Back to German, as the count below is compared with the German sentence.
    localize.SetLanguage("Default");

    // Nothing due now: the count in the window's own colour.
    table().DeleteRecord(table().FindById(table().GetRecord(0).Id()));
    table().Pack();
    // Record 0 was "Angebot", the one call already due. Three open calls become two with none due;
    // the completed call was not in the count before either.
    EXPECT_EQ(planner->LabCallPlannerInfo->text(),
              "Es sind insgesamt 2 Anrufe geplant, davon 0 sofort.");
    EXPECT_FALSE(planner->LabCallPlannerInfo->font().bold());
    // Compared with the planner's own palette and not with a fixed colour, so the check holds
    // under whatever colours the desktop style sets.
    EXPECT_EQ(planner->LabCallPlannerInfo->palette().color(QPalette::WindowText),
              planner->palette().color(QPalette::WindowText));
}

// Where `icon` is painted in a row of the list's picture: the left edge of the first place
// whose pixels are the icon's opaque pixels; -1 where it is not painted.
int iconLeftIn(const QImage& picture, const QRect& row, const QImage& icon) {
    // The columns are the outer loop, so the first hit is the leftmost one at whatever height the
    // icon sits. QRect::right() is left + width - 1, hence the + 1: in a row from 0 to 99 a 16
    // pixel icon is last tried at x = 84, since 84 + 16 = 100. The row's coordinates index the
    // picture directly, so both must have the same scale.
    for (int x = row.left(); x + icon.width() <= row.right() + 1; ++x) {
        for (int y = row.top(); y + icon.height() <= row.bottom() + 1; ++y) {
            bool same = true;
            // Both loops test `same` first and so end at the first pixel that differs; most places
            // are given up after a few pixels.
            for (int iy = 0; same && iy < icon.height(); ++iy) {
                for (int ix = 0; same && ix < icon.width(); ++ix) {
                    const QColor want = icon.pixelColor(ix, iy);
                    // Pixels that are not fully opaque are mixed with the row's background when
                    // painted, so their colour cannot be foretold and they count as equal. An icon
                    // without an opaque pixel would therefore match at the row's left edge.
                    same = want.alpha() < 255 || picture.pixelColor(x + ix, y + iy) == want;
                }
            }
            if (same) {
                return x;
            }
        }
    }
    // Also the result for an icon wider or higher than the row, as the loops then do not run at
    // all.
    return -1;
}

// The indent is measured in the painted list, not asked of the model: the viewport is grabbed,
// each row searched for its image, and the distances between the left edges are compared.
TEST_F(PlannedCallsTest, EachRowIsIndentedByItsDueStateBeforeItsImage) {
    startPlanner();
    fill();
    showPlanner();
    list()->clearSelection();  // the icons as they are, not tinted by a selection
    // The condition never holds, so the event loop runs for the full time given and the cleared
    // selection is settled before the picture is taken.
    pump([] { return false; }, 50);
    const QImage picture = list()->viewport()->grab().toImage();
    // The images as the list shows them: at its icon size.
    const int side = list()->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list());
    // A Qt view without an icon size of its own returns an invalid one and draws at the style's
    // small icon size. The icons searched for must have the painted size, or no pixel pattern
    // would match.
    const QSize shown = list()->iconSize().isValid() ? list()->iconSize() : QSize(side, side);
    const std::unique_ptr<TImageList> images = MakeCallPlanImages();
    auto shownImage = [&](int image) {
        return images->Icon(image).pixmap(shown).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    // Rows as sorted: due now, later, later, completed.
    const struct {
        int image;
        int indent;  // in image widths
    } rows[] = {{kCallPlanImageDue, 0},
                {kCallPlanImageLater, 1},
                {kCallPlanImageLater, 1},
                {kCallPlanImageDone, 2}};
    // Left edge of the due call's image, set by row 0 and the zero point for the rows after it.
    // Measuring from there cancels the style's margins: with 16 pixel images and the due one at 4,
    // the later ones must be at 20 and the completed one at 36.
    int dueLeft = -1;
    for (int row = 0; row < 4; ++row) {
        const QRect rect = list()->visualRect(list()->model()->index(row, 0));
        const int left = iconLeftIn(picture, rect, shownImage(rows[row].image));
        // Stops at -1, which would otherwise enter the subtraction below as if it were a position.
        ASSERT_GE(left, 0) << "row " << row << " shows its image";
        if (row == 0) {
            dueLeft = left;
            // Less than one image width leaves room for the style's margin but not for a step of
            // indentation.
            EXPECT_LT(left - rect.left(), shown.width()) << "a due call is not indented";
        }
        EXPECT_EQ(left - dueLeft, rows[row].indent * shown.width()) << "row " << row;
    }
    // The indented texts show whole, in both languages.
    for (const char* language : {"Default", "English"}) {
        localize.SetLanguage(language);
        // sizeHintForColumn is public in QAbstractItemView but protected in Qt's derived views, so
        // it is called through the base; being virtual, it still reaches the list's own version.
        const QAbstractItemView& cells = *list();
        // The due texts differ in length between the languages, so the column must be wide enough
        // again after each switch, indent included.
        EXPECT_GE(list()->header()->sectionSize(0), cells.sizeHintForColumn(0)) << language;
    }
    localize.SetLanguage("Default");
}

TEST_F(PlannedCallsTest, AHeaderClickSortsByTheColumnAndTheSortIsKept) {
    startPlanner();
    fill();
    showPlanner();
    auto projects = [&] {
        QStringList all;
        for (int row = 0; row < list()->ItemCount(); ++row) {
            all.append(cell(list(), row, 1));
        }
        return all;
    };
    auto clickHeader = [&](int column) {
        QHeaderView* header = list()->header();
        // Ten pixels into the section, because a press close to its edge would take hold of the
        // grip that resizes the column.
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    };
    clickHeader(1);
    EXPECT_EQ(projects(), (QStringList{"Abrechnung", "Angebot", "Reklamation", "Termin"}));
    // A second click on the same column turns the order round; the click on another column below
    // starts ascending again.
    clickHeader(1);
    EXPECT_EQ(projects(), (QStringList{"Termin", "Reklamation", "Angebot", "Abrechnung"}));
    clickHeader(2);  // by the person's name
    EXPECT_EQ(cell(list(), 0, 2).left(9), "Anna Berg");
    EXPECT_EQ(cell(list(), 3, 2).left(9), "Jens Albr");
    EXPECT_TRUE(list()->ColumnCaption(2).endsWith('+'));
    hidden.reset();  // the window goes and stores its sort
    // The daemon outlives the window, so its store can still be read here. The defaults "" and 0
    // differ from the expected values, so a sort that was not stored fails the checks.
    EXPECT_EQ(ReadSettingText(daemon->SettingsStore(), "Windows\\CallPlanner\\SortCol", ""), "2");
    EXPECT_EQ(ReadSettingInt(daemon->SettingsStore(), "Windows\\CallPlanner\\SortOrder", 0), 1);
}

// Goes from no selection to an open call with a file, one without a file and a completed one, so
// each step also shows that nothing of the previous selection is left behind.
TEST_F(PlannedCallsTest, TheSelectedCallsDetailsFollowTheSelection) {
    startPlanner();
    fill();
    showPlanner();
    // Nothing selected.
    list()->ClearSelection();
    EXPECT_EQ(planner->LabCallPlannerCurrentName->text(), "---");
    EXPECT_TRUE(planner->MemoCallPlannerCurrentComment->toPlainText().isEmpty());
    for (QWidget* control : std::initializer_list<QWidget*>{
             planner->BtnCallPlannerDial, planner->BtnCallPlannePlan5Min,
             planner->CBCallPlannerCallCompleted, planner->CBCallPlannerOpenLinkedFile}) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    clickRow(list(), 0);
    EXPECT_EQ(planner->LabCallPlannerCurrentName->text(), "Anna Berg, 030-1234567 (Berlin)");
    // The comment is stored with CR LF, but the text field gives its lines back parted by a single
    // LF.
    EXPECT_EQ(planner->MemoCallPlannerCurrentComment->toPlainText(),
              QString::fromUtf8("Preise nennen\nRabatt erwähnen"));
    // The caption is only the file's name; the folder is in the tool tip.
    EXPECT_EQ(planner->CBCallPlannerOpenLinkedFile->text(), "angebot.pdf");
    EXPECT_EQ(planner->CBCallPlannerOpenLinkedFile->toolTip(), "/home/anna/angebot.pdf");
    EXPECT_TRUE(planner->CBCallPlannerOpenLinkedFile->isEnabled());
    EXPECT_TRUE(planner->BtnCallPlannerDial->isEnabled());
    EXPECT_FALSE(planner->CBCallPlannerCallCompleted->isChecked());
    // Without a linked file its button stays disabled.
    clickRow(list(), 1);
    EXPECT_FALSE(planner->CBCallPlannerOpenLinkedFile->isEnabled());
    // The caption "angebot.pdf" of the call selected before must go as well, not just the button's
    // enabled state.
    EXPECT_TRUE(planner->CBCallPlannerOpenLinkedFile->text().isEmpty());
    // A completed call can be neither dialled nor re-planned here.
    clickRow(list(), 3);
    EXPECT_TRUE(planner->CBCallPlannerCallCompleted->isChecked());
    for (QWidget* control : std::initializer_list<QWidget*>{
             planner->BtnCallPlannerDial, planner->BtnCallPlannePlan5Min,
             planner->BtnCallPlannePlan15Min, planner->BtnCallPlannePlan1Hr,
             planner->CBCallPlannerCallCompleted, planner->LabCallPlannerChangeSchedule}) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
}

TEST_F(PlannedCallsTest, RePlanningAndCompletingStampTheClockAndAreSavedAtOnce) {
    startPlanner();
    fill();
    showPlanner();
    // The id is kept instead of the row or a pointer: a new due time can move the call in the
    // list, while the id still finds it.
    const std::int32_t id = table().GetRecord(0).Id();  // "Angebot", due now
    auto call = [&] { return static_cast<TJCallPlannerData*>(table().FindById(id)); };
    // Reads the stored calls afresh on each use, so a change shows here only if it was really
    // saved. The match is moved out of the list onDisk() returned; the result is null if no such
    // call is stored.
    auto saved = [&]() -> std::unique_ptr<TJCallPlannerData> {
        for (auto& c : onDisk()) {
            if (c->Project() == "Angebot") {
                return std::move(c);
            }
        }
        return nullptr;
    };
    const std::pair<QPushButton*, int> buttons[] = {{planner->BtnCallPlannePlan5Min, 5},
                                                    {planner->BtnCallPlannePlan15Min, 15},
                                                    {planner->BtnCallPlannePlan1Hr, 60}};
    // The row is searched by its project because re-planning can move it: the third click sets the
    // call 63 minutes after the start, behind "Reklamation" at 50.
    auto selectAngebot = [&] {
        for (int row = 0; row < list()->ItemCount(); ++row) {
            if (cell(list(), row, 1) == "Angebot") {
                clickRow(list(), row);
            }
        }
    };
    for (const auto& [button, minutes] : buttons) {
        SCOPED_TRACE(minutes);
        // A due time reckoned from the old due time, or from a clock read once at the start, would
        // miss the expected value after this step.
        now += kMinute;  // the clock moves between the clicks
        selectAngebot();
        clickPlanner(button);
        // The tolerance of 1e-9 days is less than a tenth of a millisecond: enough for rounding in
        // the sum, far too small to hide a wrong minute.
        EXPECT_NEAR(call()->DueTime(), now + minutes * kMinute, 1e-9);
        auto stored = saved();
        ASSERT_NE(stored, nullptr);
        EXPECT_NEAR(stored->DueTime(), now + minutes * kMinute, 1e-9);
    }
    // The clock has not moved since the last click, so exactly 60 minutes remain, which show as
    // "1h" and not as "60min".
    EXPECT_EQ(planner->DueText(*call()), "1h");
    // Completed: stamped with the moment, and then fixed here.
    now += 7 * kMinute;
    // Clicked near the left edge, where the box itself is: a click in the empty space right of a
    // check box's caption does not toggle it.
    QTest::mouseClick(planner->CBCallPlannerCallCompleted, Qt::LeftButton, {},
                      QPoint(8, planner->CBCallPlannerCallCompleted->height() / 2));
    EXPECT_EQ(call()->Done(), 1);
    // The moment of completing replaces the planned time: 10 minutes after the start instead of
    // 63.
    EXPECT_DOUBLE_EQ(call()->DueTime(), now);
    auto stored = saved();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Done(), 1);
    EXPECT_DOUBLE_EQ(stored->DueTime(), now);
    EXPECT_FALSE(planner->CBCallPlannerCallCompleted->isEnabled());
    EXPECT_FALSE(planner->BtnCallPlannePlan5Min->isEnabled());
    // "Reklamation" still has 40 of its 50 minutes and "Termin" more than two days; the two
    // completed calls are not counted.
    EXPECT_EQ(planner->LabCallPlannerInfo->text(),
              "Es sind insgesamt 2 Anrufe geplant, davon 0 sofort.");
}

TEST_F(PlannedCallsTest, TheDialButtonAndADoubleClickDialTheSelectedCall) {
    startPlanner();
    plan("Echo", "Echo", "100", 0);
    // Same person, number and due time as the open call, so only the completed mark can keep the
    // double click from dialling. It also sorts this call into row 1.
    plan("Erledigt", "Echo", "100", 0, true);
    showPlanner();
    clickRow(list(), 0);
    clickPlanner(planner->BtnCallPlannerDial);
    // Two waits for the two ends: first the simulated network must know of the call, then the
    // engine must hold a busy line that can be hung up.
    ASSERT_TRUE(pump([&] { return simSays("call", "100"); })) << simOk("status");
    ASSERT_TRUE(pump([&] { return busyCallLine(daemon->Engine()) != 0; }));
    daemon->Engine().HangUp(busyCallLine(daemon->Engine()), 0);
    // The line must be idle again first, or the next wait for a busy line would be met by the old
    // call.
    ASSERT_TRUE(pump([&] { return busyCallLine(daemon->Engine()) == 0; }));
    // A double click dials the open call, and not the completed one.
    const QRect rect = list()->visualRect(list()->model()->index(0, 0));
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(pump([&] { return busyCallLine(daemon->Engine()) != 0; }));
    daemon->Engine().HangUp(busyCallLine(daemon->Engine()), 0);
    ASSERT_TRUE(pump([&] { return busyCallLine(daemon->Engine()) == 0; }));
    const QRect completed = list()->visualRect(list()->model()->index(1, 0));
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, completed.center());
    // A call that must not come gives nothing to wait for, so events run for the whole time limit
    // and the lines are looked at afterwards.
    pump([] { return false; }, 300);
    EXPECT_EQ(busyCallLine(daemon->Engine()), 0u);
}

// The planned call is dialled on the line the telephone window shows (F12: the second).
TEST_F(PlannedCallsTest, ThePlannedCallIsDialledOnTheLineTheTelephoneWindowShows) {
    startPlanner();
    plan("Echo", "Echo", "100", 0);
    window->activateWindow();
    // Qt gives keyboard shortcuts to the active window only, so F12 must wait until the window
    // system has activated it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F12);
    // Without the second line selected, the checks at the end would say nothing about which line
    // the planner follows.
    ASSERT_EQ(window->SelectedSlot, 2);
    showPlanner();
    clickRow(list(), 0);
    clickPlanner(planner->BtnCallPlannerDial);
    ASSERT_TRUE(pump([&] { return busyCallLine(daemon->Engine()) != 0; }));
    EXPECT_NE(stateOf(2), kLineIdle);
    EXPECT_EQ(stateOf(1), kLineIdle);
}

// A stand-in xdg-open early on PATH records what it was asked to open.
TEST_F(PlannedCallsTest, TheLinkedFilesButtonOpensTheFile) {
    testing::TempFolder bin;
    const std::filesystem::path opener = bin.path() / "xdg-open";
    // The script appends each argument as a line to "opened". The stream is a temporary and closes
    // at the end of the statement, so the script is fully written before it is made executable.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '"
                          << (bin.path() / "opened").string() << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    testing::ScopedEnvironment environment;
    environment.set("PATH", bin.path().string() + ":" + path);
    startPlanner();
    fill();
    showPlanner();
    clickRow(list(), 0);
    clickPlanner(planner->CBCallPlannerOpenLinkedFile);
    std::string line;
    // The opener is a process of its own and may write after the click has returned, so the file
    // is tried again until it has a line, which stays in `line` for the check.
    ASSERT_TRUE(pump([&] {
        std::ifstream in(bin.path() / "opened");
        return static_cast<bool>(std::getline(in, line));
    }));
    EXPECT_EQ(line, "/home/anna/angebot.pdf");
}

TEST_F(PlannedCallsTest, EveryTwentySecondsTheDueTextsFollowTheClock) {
    startPlanner();
    fill();
    showPlanner();
    ASSERT_EQ(cell(list(), 1, 0), "50min");
    // "Reklamation", planned 50 minutes ahead, has 20 minutes left here, so just one call is due.
    now += 30 * kMinute;
    // A tick between the twenty-second steps changes nothing; the step shows the new texts.
    platform::sendMessage(planner->Handle(), WM_DAEMON_TICK, 41, 0);
    EXPECT_EQ(planner->LabCallPlannerInfo->text(),
              "Es sind insgesamt 3 Anrufe geplant, davon 1 sofort.");
    now += 30 * kMinute;
    // 60 is a multiple of twenty, 41 above is not. The clock now stands 60 minutes after the
    // start, which makes the call planned at 50 minutes due as well; "Termin" remains the only
    // later one.
    platform::sendMessage(planner->Handle(), WM_DAEMON_TICK, 60, 0);
    EXPECT_EQ(planner->LabCallPlannerInfo->text(),
              "Es sind insgesamt 3 Anrufe geplant, davon 2 sofort.");
    EXPECT_EQ(cell(list(), 1, 0), "Sofort");
}

// Each pane has two switches, the check box in its head and a menu item. Either one is used in
// turn, and the other must follow it.
TEST_F(CallPlannerTest, ThePanesFollowTheirSwitchesAndTheViewIsKept) {
    startPlanner();
    showPlanner();
    EXPECT_TRUE(planner->PanelCCBSCCNR->isVisible());
    EXPECT_TRUE(planner->PanelCallPlanner->isVisible());
    // The check box in the head of the callback pane.
    clickHeadCheckBox(planner->GBCCBSCCNR);
    EXPECT_FALSE(planner->PanelCCBSCCNR->isVisible());
    EXPECT_FALSE(planner->miShowCCBS->isChecked());
    // Its menu item turns it on again.
    planner->miAnsicht->popup(planner->mapToGlobal(QPoint(0, 0)));
    // popup() returns at once, unlike exec(), so the item can be triggered while the menu is open;
    // the menu is then closed before the next clicks.
    planner->miShowCCBS->trigger();
    planner->miAnsicht->hide();
    EXPECT_TRUE(planner->PanelCCBSCCNR->isVisible());
    EXPECT_TRUE(planner->GBCCBSCCNR->isChecked());
    // The planned calls off by their menu item.
    planner->miShowAnrufliste->trigger();
    EXPECT_FALSE(planner->PanelCallPlanner->isVisible());
    EXPECT_FALSE(planner->GBCallPlanner->isChecked());
    clickHeadCheckBox(planner->GBCallPlanner);
    EXPECT_TRUE(planner->PanelCallPlanner->isVisible());
    // The details' height follows the splitter.
    QSplitterHandle* handle = planner->SplitterCallPlanner->handle(1);
    const int before = planner->PanelCallPlannerDetails->height();
    // Drags the handle 40 pixels up, from y = 1 to y = -39 in its own coordinates, which makes the
    // details below it higher.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(handle->width() / 2, 1));
    QTest::mouseMove(handle, QPoint(handle->width() / 2, -39));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(handle->width() / 2, -39));
    // The new height is read back and not reckoned as before + 40, since a splitter keeps to the
    // minimum sizes of its panes.
    const int after = planner->PanelCallPlannerDetails->height();
    EXPECT_GT(after, before);
    EXPECT_EQ(planner->ViewSettings().CallPlanHeight, after);
    clickHeadCheckBox(planner->GBCCBSCCNR);

    // The next start shows the same view.
    hidden.reset();
    // The windows go before the daemon, whose settings store they use. With both gone, the new
    // start can know the view only from what was saved.
    daemon.reset();
    start();
    // The old pointer ended with the windows destroyed above and must be fetched anew.
    planner = hidden->CallPlannerForm();
    EXPECT_FALSE(planner->ViewSettings().ShowCCBS);
    EXPECT_TRUE(planner->ViewSettings().ShowCallPlan);
    EXPECT_EQ(planner->ViewSettings().CallPlanHeight, after);
    showPlanner();
    EXPECT_FALSE(planner->PanelCCBSCCNR->isVisible());
    EXPECT_EQ(planner->PanelCallPlannerDetails->height(), after);
}

TEST_F(CallPlannerTest, TheWindowItemsOpenTheListsPagesUnlessTheLockTakesThemAway) {
    startPlanner();
    showPlanner();
    const std::pair<QAction*, ListsPage> items[] = {{planner->miShowPhoneBook, ListsPage::Adr},
                                                    {planner->miShowJournal, ListsPage::Journal},
                                                    {planner->miShowAws, ListsPage::Aws},
                                                    {planner->miShowCD, ListsPage::CD},
                                                    {planner->miShowMWI, ListsPage::MWI}};
    for (const auto& [item, page] : items) {
        // Hidden before each item, so that a visible window proves this item's trigger and not the
        // one before.
        lists->hide();
        ASSERT_TRUE(item->isVisible());
        // trigger() does nothing on a disabled QAction, so the state is checked first to give a
        // clear failure.
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        EXPECT_TRUE(lists->isVisible());
        EXPECT_EQ(lists->ActivePage(), page);
    }
    // "&Schließen" only hides the planner.
    planner->miClose->trigger();
    EXPECT_FALSE(planner->isVisible());

    // With the lock on, each item follows its switch.
    restart([](TEZRegistry& store) {
        // These values are set for the coming start: "Enabled" turns the lock on, and each
        // "Disable" value takes away its own page. The phone book, Aws and CD items have none set
        // here and stay.
        store.WriteValue("Terminal\\Enabled", Variant(true));
        store.WriteValue("Terminal\\DisableJournal", Variant(true));
        store.WriteValue("Terminal\\DisableMWI", Variant(true));
    });
    // restart() builds the windows again, so the earlier planner pointer must not be used any
    // more.
    planner = hidden->CallPlannerForm();
    EXPECT_TRUE(planner->miShowPhoneBook->isVisible());
    EXPECT_FALSE(planner->miShowJournal->isVisible());
    EXPECT_FALSE(planner->miShowJournal->isEnabled());
    EXPECT_TRUE(planner->miShowAws->isVisible());
    EXPECT_TRUE(planner->miShowCD->isVisible());
    EXPECT_FALSE(planner->miShowMWI->isVisible());
}

TEST_F(CallPlannerTest, ClosingAndMinimisingOnlyHideItAndItsShowingIsKept) {
    startPlanner();
    showPlanner();
    planner->close();
    EXPECT_FALSE(planner->isVisible());
    showPlanner();
    planner->showMinimized();
    // Minimising reaches the window as an event, so the hiding has to be waited for.
    ASSERT_TRUE(pump([&] { return !planner->isVisible(); }));
    // The minimised state must be gone too, or the next showing would bring up a minimised window.
    EXPECT_FALSE(planner->isMinimized());
    // Shown at the end: shown at the next start.
    showPlanner();
    hidden.reset();
    // The default is false, so only a stored value can make this true.
    EXPECT_TRUE(ReadSettingBool(daemon->SettingsStore(), "Windows\\CallPlanShow", false));
}

// The planner is hidden again before each further way of opening it, so each check rests on its
// own trigger.
TEST_F(CallPlannerTest, TheTelephoneWindowTheTrayAndTheListsWindowBringItToTheFront) {
    startPlanner();
    // The telephone window's view item, F4.
    QAction* item = window->findChild<QAction*>("miCallPlanner");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F4));
    item->trigger();
    EXPECT_TRUE(planner->isVisible());
    // The tray's item.
    planner->hide();
    QAction* tray = hidden->PopupMenuTaskbar()->findChild<QAction*>("miTBCallPlanner");
    ASSERT_TRUE(tray->isEnabled());
    tray->trigger();
    EXPECT_TRUE(planner->isVisible());
    // The lists window's "Anruf-&Planer".
    planner->hide();
    lists->miCallPlanner->trigger();
    EXPECT_TRUE(planner->isVisible());
}

TEST_F(CallPlannerTest, TheLockTakesTheItemsThatOpenItAway) {
    // The values are set as part of the start, because the items' state is read right after it,
    // with no further step.
    startPlanner([](TEZRegistry& store) {
        store.WriteValue("Terminal\\Enabled", Variant(true));
        store.WriteValue("Terminal\\DisableCallPlanner", Variant(true));
    });
    QAction* item = window->findChild<QAction*>("miCallPlanner");
    EXPECT_FALSE(item->isVisible());
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(lists->miCallPlanner->isVisible());
    QMenu* tray = hidden->PopupMenuTaskbar();
    // A menu sends this signal just before it opens. Sent by hand, it runs what is connected to it
    // without putting a menu on the screen, and the item is checked after that.
    emit tray->aboutToShow();
    EXPECT_FALSE(tray->findChild<QAction*>("miTBCallPlanner")->isVisible());
}

}  // namespace
}  // namespace korvane::test
