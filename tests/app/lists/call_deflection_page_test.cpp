// The call-deflection page against the daemon and the simulated network, driven as a user
// does: a rule made in its editor with a caller filter deflects the next call of that caller
// and no other; the pop-up switches a rule off; pictures in German and English.
#include "app/lists/call_deflection_page.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>

#include "app/lists/frm_aws_activation.h"
#include "app/lists/frm_cd_filter.h"
#include "app/lists/time_profile.h"
#include "foundation/records/call_deflection_records.h"
#include "tests/app/lists/lists_fixture.h"

namespace korvane::test {
namespace {

// A line whose network carries call deflection; anna calls 5551 from 030123 (a national
// number, as the network sends it: without its long-distance prefix).
const char* const kDeflectingNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
services = hold ect 3pty cf cd

[caller anna]
from = 30123
type = national
to = 5551
cip = 16
script = wait 100000
)";

// Checks deflection rules from the editor to the network: a rule typed into two nested dialogs
// lands in the daemon's table, shows in the page's list and decides what happens to the next
// simulated call. The fixture starts the simulator with its own network, whose services include
// cd. Rules that need no editor are appended to the daemon's table directly. The remaining tests
// cover the pop-up menu, the column widths and the pictures in both languages.
class CallDeflectionPageTest : public ListsWindowTest {
  protected:
    CallDeflectionPageTest() : ListsWindowTest(kDeflectingNetwork) {}
    TCallDeflectionPage& page() const {
        return static_cast<TCallDeflectionPage&>(lists->Page(ListsPage::CD));
    }
    TJCallDeflectionData& rule(std::size_t index) const {
        return static_cast<TJCallDeflectionData&>(daemon->CallDeflectionTable().GetRecord(index));
    }
    // An active rule for every caller, always.
    void addRule(const char* msn, const char* target) {
        TJCallDeflectionTable& rules = daemon->CallDeflectionTable();
        auto& added = static_cast<TJCallDeflectionData&>(*rules.Append());
        // The switch is a byte, not a bool: 255 stands for on and 0 for off, as the pop-up test
        // reads it back.
        added.Active = 255;
        added.Msn = msn;
        added.Target.Digits = target;
        // One byte for each of the seven days, with 255 where the rule applies; filling them all
        // makes it hold the whole week.
        added.WeekDays.fill(255);
        rules.PostCurrent();
    }
    static void type(QComboBox* box, const QString& text) {
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), text);
    }
};

TEST_F(CallDeflectionPageTest, ARuleEditedWithItsCallerFilterDeflectsTheNextMatchingCall) {
    startLists();
    showLists(ListsPage::CD);
    TCallDeflectionPage& cd = page();
    bool edited = false;
    bool filtered = false;
    // The click on BtnCDNew blocks while the editor is open, so the work inside the editor is
    // queued first and runs in the editor's event loop.
    QTimer::singleShot(0, lists, [&] {
        auto* editor = dynamic_cast<TfrmAWSActivation*>(QApplication::activeModalWidget());
        if (editor == nullptr) {
            return;
        }
        // A new rule is active, for any caller, always.
        EXPECT_TRUE(editor->RBCDActive->isChecked());
        type(editor->JCBAwsFrom, "5551");
        type(editor->JCBAwsTo, "0301234567");
        // The same trick one level deeper: the filter is a second modal dialog above the editor,
        // so its handler must be waiting before BtnCDOptions is clicked. By the time it runs, the
        // active modal widget is the filter.
        QTimer::singleShot(0, lists, [&] {
            auto* filter = dynamic_cast<TfrmCDFilter*>(QApplication::activeModalWidget());
            if (filter == nullptr) {
                return;
            }
            filtered = true;
            EXPECT_TRUE(filter->RBCallerIDAny->isChecked());
            EXPECT_TRUE(filter->RBCDMatchTimeAny->isChecked());
            // The click goes near the left edge, where the round mark is. A radio button takes
            // clicks only on its mark and text, so the middle of a wide one could miss both.
            QTest::mouseClick(filter->RBCallerIDByNumber, Qt::LeftButton, {},
                              QPoint(8, filter->RBCallerIDByNumber->height() / 2));
            QTest::keyClicks(filter->EditCallerId, "030123");
            QTest::mouseClick(filter->BtnOK, Qt::LeftButton);
        });
        QTest::mouseClick(editor->BtnCDOptions, Qt::LeftButton);
        // Reached only after the filter has closed, as the click on the options button returns no
        // earlier.
        edited = true;
        QTest::mouseClick(editor->BtnCDOk, Qt::LeftButton);
    });
    QTest::mouseClick(cd.BtnCDNew, Qt::LeftButton);
    ASSERT_TRUE(edited);
    // Both flags are needed: a dialog that never opened would also have skipped the expectations
    // inside its handler.
    ASSERT_TRUE(filtered);
    ASSERT_EQ(daemon->CallDeflectionTable().RecordCount(), 1u);
    EXPECT_EQ(rule(0).Active, 255);
    // Typing a number in the filter must have changed the rule from any caller to a matching one.
    EXPECT_EQ(rule(0).CallerFilter, kCallerMatchingNumber);
    ASSERT_EQ(cd.JLVCallDeflection->ItemCount(), 1);
    EXPECT_EQ(cell(cd.JLVCallDeflection, 0, 0), lists->Text(46164));
    EXPECT_EQ(cell(cd.JLVCallDeflection, 0, 1), "5551");
    EXPECT_EQ(cell(cd.JLVCallDeflection, 0, 2), "0301234567");
    EXPECT_EQ(cell(cd.JLVCallDeflection, 0, 4), ">030123");

    // Another caller rings as before; the caller of the rule is deflected.
    simOk("call anna from=40555");  // another caller
    // A visible accept button means the call is ringing here and was not deflected.
    ASSERT_TRUE(pump([&] { return button("BtnAccept")->isVisible(); }));
    EXPECT_FALSE(simSays("call 1", "diverted="));
    simOk("hangup 1");
    // The first call must be gone before the second starts, so that the two cannot be mixed up.
    ASSERT_TRUE(pump([&] { return !button("BtnAccept")->isVisible(); }));
    simOk("call anna");
    // The simulator numbers its calls in order, so this one is call 2. The network sends 30123 as
    // a national number, and the rule's 030123 has to match it in spite of the leading 0.
    ASSERT_TRUE(pump([&] { return simSays("call 2", "diverted=0301234567"); }));
}

TEST_F(CallDeflectionPageTest, ThePopupSwitchesTheSelectedRule) {
    startLists();
    addRule("5551", "0301234567");
    showLists(ListsPage::CD);
    TCallDeflectionPage& cd = page();
    ASSERT_EQ(cd.JLVCallDeflection->ItemCount(), 1);
    clickRow(cd.JLVCallDeflection, 0);
    popupItem(cd.JLVCallDeflection, 0, "miCDInactive");
    // The menu writes to the daemon's record itself, so the rule is checked there as well as in
    // the list's first column.
    EXPECT_EQ(rule(0).Active, 0);
    EXPECT_EQ(cell(cd.JLVCallDeflection, 0, 0), lists->Text(46165));
    popupItem(cd.JLVCallDeflection, 0, "miCDActive");
    EXPECT_EQ(rule(0).Active, 255);
}

TEST_F(CallDeflectionPageTest, AColumnTheUserSizedKeepsItsWidthWhileTheOthersFitTheirTexts) {
    startLists();
    showLists(ListsPage::CD);
    TJDBListView* list = page().JLVCallDeflection;
    // The user narrows "Angerufene MSN" by dragging its right border on the header.
    QHeaderView* header = list->header();
    // Two pixels inside the right border of column 1, which is still within the zone the header
    // uses for resizing. A column starting at 100 and 120 wide gives 218.
    const int border = header->sectionViewportPosition(1) + header->sectionSize(1) - 2;
    const QPoint from(border, header->height() / 2);
    // The header is a scroll area, so its viewport is the widget that receives the mouse.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(header->viewport(), from - QPoint(30, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, from - QPoint(30, 0));
    const int chosen = list->ColumnWidth(1);
    ASSERT_LT(chosen, 100);
    // Taken before the rule is added, as the width that the longer target number has to exceed.
    const int target = list->ColumnWidth(2);

    addRule("55510123456789", "004930123456789012345");
    ASSERT_TRUE(pump([&] { return list->ColumnWidth(2) > target; }));
    EXPECT_GE(list->ColumnWidth(2), list->CellWidthFor("004930123456789012345"));
    // The new rule's MSN is 14 digits long, so a column that still fitted itself to its texts
    // would have had reason to change.
    EXPECT_EQ(list->ColumnWidth(1), chosen);
}

TEST_F(CallDeflectionPageTest, WritesThePageInBothLanguages) {
    startLists();
    TJCallDeflectionTable& rules = daemon->CallDeflectionTable();
    // One row of test data. The two times matter only where timeMode names a span; the whole-day
    // rule leaves both at midnight.
    struct Rule {
        std::uint8_t active;
        const char* msn;
        const char* target;
        std::uint8_t service;
        std::uint8_t caller;
        const char* callerNumber;
        std::uint8_t timeMode;
        QTime from;
        QTime to;
        std::array<std::uint8_t, 7> days;
    };
    // The three rules each take a different caller filter and time mode, and one is switched off,
    // so the pictures show the page's various wordings together.
    const Rule shown[] = {
        {255,
         "5551",
         "01712345678",
         0,
         kCallerEvery,
         "",
         kTimeBetween,
         QTime(18, 0),
         QTime(23, 30),
         {0, 255, 255, 255, 255, 255, 0}},
        {255,
         "5552",
         "0301234567",
         1,
         kCallerMatchingNumber,
         "0401112223",
         kTimeWholeDay,
         QTime(0, 0),
         QTime(0, 0),
         {255, 255, 255, 255, 255, 255, 255}},
        {0,
         "5551",
         "0221987654",
         0,
         kCallerNumberSuppressed,
         "",
         kTimeExceptBetween,
         QTime(8, 0),
         QTime(17, 0),
         {255, 0, 0, 0, 0, 0, 255}},
    };
    for (const Rule& r : shown) {
        auto& added = static_cast<TJCallDeflectionData&>(*rules.Append());
        added.Active = r.active;
        added.Msn = r.msn;
        added.Target.Digits = r.target;
        added.BasicService = r.service;
        added.CallerFilter = r.caller;
        added.CallerNumber = r.callerNumber;
        added.TimeMode = r.timeMode;
        // The record keeps its times as date-times, so the plain times of day are converted first.
        added.TimeFrom = DateTimeOfTime(r.from);
        added.TimeTo = DateTimeOfTime(r.to);
        added.WeekDays = r.days;
        rules.PostCurrent();
    }
    showLists(ListsPage::CD);
    lists->resize(900, 420);
    const std::filesystem::path folder = KORVANE_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    for (const char* language : {"Default", "English"}) {
        localize.SetLanguage(language);
        // Lets the language change reach the widgets before the window is grabbed.
        pump([] { return false; }, 50);
        const std::string suffix = std::string(language) == "English" ? "-en" : "-de";
        const QString file =
            QString::fromStdString((folder / ("lists-deflection" + suffix + ".png")).string());
        EXPECT_TRUE(lists->grab().save(file, "PNG"));
        // Checked for each language, since a column that fits the German texts may cut the English
        // ones.
        expectTextsWhole(page().JLVCallDeflection, false);
    }
}

}  // namespace
}  // namespace korvane::test
