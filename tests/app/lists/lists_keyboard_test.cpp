// The lists window from the keyboard: a focused button or check box on the pages that locate
// entries by a typed letter is pressed with the space bar as anywhere else, while a letter
// still locates an entry; and the Delete key leaves a list that only shows records alone.
#include <QCheckBox>
#include <QPushButton>

#include "app/lists/aws_page.h"
#include "app/lists/outlook_page.h"
#include "app/lists/phone_book_page.h"
#include "daemon/settings_values.h"
#include "foundation/records/call_forwarding_records.h"
#include "tests/app/lists/lists_fixture.h"

namespace korvane::test {
namespace {

class ListsKeyboardTest : public ListsWindowTest {
  protected:
    void activate() {
        lists->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(lists));
    }
};

TEST_F(ListsKeyboardTest, TheSpaceBarPressesTheFocusedButtonOrCheckBoxOnEveryTypeAheadPage) {
    startLists();
    for (const char* name : {"Anna Berg", "Maier, Thomas"}) {
        addEntry(name, "0301");
    }
    auto& contacts = daemon->Telephony().OutlookPhoneBook();
    for (const char* name : {"Berg, Anna (Privat)", "Müller, Jörg (Privat)"}) {
        auto& entry = static_cast<TJTelefonbuchData&>(*contacts.Append());
        entry.SetName(utf8ToCp1252(name));
        entry.SetNumber("0302");
        contacts.PostCurrent();
    }
    auto& phoneBook = static_cast<TPhoneBookPage&>(lists->Page(ListsPage::Adr));
    auto& outlook = static_cast<TOutlookPage&>(lists->Page(ListsPage::Outlook));
    struct Case {
        ListsPage page;
        const char* control;
        std::function<bool()> pressed;  // what a press of the control did
    };
    const Case cases[] = {
        {ListsPage::Adr, "BtnAdrFilter", [&] { return phoneBook.Panel().Search->isVisible(); }},
        {ListsPage::Outlook, "BtnOutlookFilter",
         [&] { return outlook.Panel().Search->isVisible(); }},
        {ListsPage::Outlook, "CBOutlookSyncOnStartup",
         [&] {
             return outlook.CBOutlookSyncOnStartup->isChecked() &&
                    daemon->Telephony().OutlookSyncOnStartup() &&
                    ReadSettingBool(daemon->SettingsStore(), "Numbers\\Outlook\\SyncOnStartup",
                                    false);
         }},
        {ListsPage::Outlook, "CBOutlookSyncToDisk",
         [&] {
             return !outlook.CBOutlookSyncToDisk->isChecked() &&
                    !daemon->Telephony().OutlookSyncToDisk();
         }},
    };
    for (const Case& c : cases) {
        showLists(c.page);
        activate();
        auto* control = this->control<QAbstractButton>(c.control);
        ASSERT_NE(control, nullptr);
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus()) << c.control;
        ASSERT_FALSE(c.pressed()) << c.control;
        QTest::keyClick(control, Qt::Key_Space);
        EXPECT_TRUE(c.pressed()) << c.control << " was not pressed by the space bar";
        // A letter typed while the control has the focus still locates an entry.
        TJDbDFSListView* list = c.page == ListsPage::Adr ? phoneBook.List() : outlook.List();
        if (control->hasFocus()) {
            QTest::keyClick(control, Qt::Key_M);
            ASSERT_EQ(list->SelectedItems().size(), 1u) << c.control;
            EXPECT_TRUE(cell(list, list->SelectedItems().front(), 0).startsWith("M")) << c.control;
        }
        if (control->isCheckable() && qobject_cast<QPushButton*>(control) != nullptr) {
            QTest::mouseClick(control, Qt::LeftButton);  // the search panel closes again
        }
    }
}

TEST_F(ListsKeyboardTest, TheDeleteKeyLeavesTheForwardingQuerysAnswersAlone) {
    startLists();
    TJAwsTable& answers = daemon->AwsQueryTable();
    for (const char* msn : {"5551", "5552"}) {
        auto& answer = static_cast<TJAwsData&>(*answers.Append());
        answer.ServedNumber.Digits = msn;
        answer.ForwardedToNumber.Digits = "0301234567";
        answer.ForwardingType = kForwardUnconditional;
        answer.AwsState = jasActivateConfirmed;
        answers.PostCurrent();
    }
    showLists(ListsPage::Aws);
    activate();
    auto& aws = static_cast<TAwsPage&>(lists->Page(ListsPage::Aws));
    clickTab(aws.PCAws->tabBar(), 1);
    ASSERT_EQ(aws.JLVAwsQuery->ItemCount(), 2);
    clickRow(aws.JLVAwsQuery, 0);
    clickRow(aws.JLVAwsQuery, 1, Qt::ShiftModifier);
    ASSERT_TRUE(aws.JLVAwsQuery->hasFocus());
    QTest::keyClick(aws.JLVAwsQuery, Qt::Key_Delete);
    EXPECT_EQ(answers.RecordCount(), 2u);
    ASSERT_EQ(aws.JLVAwsQuery->ItemCount(), 2);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(cell(aws.JLVAwsQuery, row, 0), row == 0 ? "5551" : "5552");
        EXPECT_EQ(cell(aws.JLVAwsQuery, row, 1), "0301234567");
    }
    // The answers are still there to be taken over.
    QTest::mouseClick(aws.BtnAwsQueryTakeOver, Qt::LeftButton);
    EXPECT_EQ(daemon->AwsTable().RecordCount(), 2u);
}

}  // namespace
}  // namespace korvane::test
