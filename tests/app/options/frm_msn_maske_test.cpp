// The own-number editor, opened by the options dialog's "Neu" on the MSN page: a number added
// there (blanks typed around it left out) names the next incoming call to it in the telephone
// window, against the simulated network; a cancelled new entry leaves no record behind.
#include "app/options/frm_msn_maske.h"

#include <filesystem>

#include "app/options/page_msn.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/records/msn_records.h"
#include "tests/app/options/options_fixture.h"

namespace korvane::test {
namespace {

// Tests of this class put numbers in through the visible controls and read them back from the
// daemon's own table, so a row that appears only in the dialog's list would not be enough to pass.
class OwnNumberEditorTest : public OptionsTest {
  protected:
    // Clicks "Neu" and lets `fill` work the editor that opens.
    void addThroughEditor(const std::function<void(TfrmMSNMaske&)>& fill) {
        // The expectations inside `fill` run only if the editor appears. Without this flag, a
        // click that opens nothing would let the test pass without checking anything.
        bool opened = false;
        // The answer has to exist before the click: `opened` is checked as soon as the click
        // returns, so the editor must be found, worked and closed while the click is still being
        // handled.
        ModalAnswer editor(
            [&](QWidget* modal) {
                opened = true;
                // The cast is unchecked and relies on the object name that the second lambda
                // compares. `fill` has to end with a click on OK or Cancel, as each caller does.
                fill(static_cast<TfrmMSNMaske&>(*modal));
            },
            [](QWidget* modal) { return modal->objectName() == "TfrmMSNMaske"; });
        QTest::mouseClick(control<QPushButton>("BtnOwnMSNNew"), Qt::LeftButton);
        EXPECT_TRUE(opened);
    }
    TJMSNTable& msns() const { return daemon->Telephony().MsnTable(); }
};

TEST_F(OwnNumberEditorTest, AnAddedNumberNamesTheNextCallToIt) {
    start();
    window->SetConnectionView(1);
    open();
    showPage("TSISDN");
    addThroughEditor([&](TfrmMSNMaske& editor) {
        EXPECT_EQ(editor.windowTitle(), "MSN");
        EXPECT_EQ(editor.LabMSN->text(), "MSN:");
        EXPECT_TRUE(editor.EditMSN->text().isEmpty());  // a new record
        QTest::keyClicks(editor.EditMSN, " 5551 ");
        typeText(editor.EditBez, "Büro Anna");
        QTest::mouseClick(editor.BtnOK, Qt::LeftButton);
    });
    ASSERT_EQ(msns().RecordCount(), 1u);
    // The record is looked up by the id of the list's first row, which ties the row to the record
    // it stands for. The cast gives null for a missing record as well as for one of another type,
    // and the assertion below stops the test before it is used.
    const auto* own = dynamic_cast<TJMSNData*>(
        msns().FindById(dialog->findChild<TJDBListView*>("JLVOwnMSN")->ItemRecordId(0)));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->Msn(), "5551");  // the blanks typed around it are gone
    // The record keeps one byte per character, with ü as 0xFC (Latin-1), while the list below
    // shows the same name as Unicode text. Comparing with a UTF-8 literal here would fail.
    EXPECT_EQ(own->Name(), "B\xFCro Anna");
    auto* list = control<TJDBListView>("JLVOwnMSN");
    ASSERT_EQ(list->ItemCount(), 1);
    EXPECT_EQ(list->Model().Item(0).Caption, "5551");
    EXPECT_EQ(list->Model().Item(0).SubItems.value(0), "Büro Anna");
    // The number box of outgoing calls offers it.
    EXPECT_EQ(control<QComboBox>("JCBOwnMSN")->itemText(0), "5551");
    ASSERT_TRUE(clickOk());

    simOk("call anna");  // 030123 calls 5551
    // The call arrives through the event loops, so the label is polled until it shows the name. On
    // a timeout the text it shows instead is printed.
    ASSERT_TRUE(pump([&] { return window->LabCalledId->text().contains("Büro Anna"); }))
        << window->LabCalledId->text().toStdString();
}

TEST_F(OwnNumberEditorTest, ACancelledNewNumberLeavesNoRecord) {
    start();
    open();
    showPage("TSISDN");
    addThroughEditor([](TfrmMSNMaske& editor) {
        QTest::keyClicks(editor.EditMSN, "5552");
        QTest::mouseClick(editor.BtnCancel, Qt::LeftButton);
    });
    // The table and the list are checked separately, since a record could stay in the table
    // without having a row.
    EXPECT_EQ(msns().RecordCount(), 0u);
    EXPECT_EQ(control<TJDBListView>("JLVOwnMSN")->ItemCount(), 0);
}

TEST_F(OwnNumberEditorTest, DeleteRemovesTheSelectedNumbers) {
    start();
    open();
    showPage("TSISDN");
    // Two numbers are needed to show that the deletion takes the selected one and leaves the
    // other.
    for (const char* number : {"5551", "5552"}) {
        addThroughEditor([&](TfrmMSNMaske& editor) {
            QTest::keyClicks(editor.EditMSN, number);
            QTest::mouseClick(editor.BtnOK, Qt::LeftButton);
        });
    }
    auto* list = control<TJDBListView>("JLVOwnMSN");
    ASSERT_EQ(list->ItemCount(), 2);
    // An item view gets its mouse events through its viewport, and visualRect gives the row's
    // place in the viewport's coordinates. Row 0 is 5551, the first one added, so 5552 must move
    // up to row 0 after the deletion.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    QTest::mouseClick(control<QPushButton>("BtnOwnMSNDelete"), Qt::LeftButton);
    ASSERT_EQ(list->ItemCount(), 1);
    EXPECT_EQ(list->Model().Item(0).Caption, "5552");
    EXPECT_EQ(msns().RecordCount(), 1u);
}

// Pictures of the editor in both languages: build/screenshots/app/options/msn-editor-*.png.
TEST_F(OwnNumberEditorTest, Screenshots) {
    start();
    const std::filesystem::path folder = std::filesystem::path(KORVANE_SCREENSHOT_DIR) / "options";
    std::filesystem::create_directories(folder);
    for (const char* language : {"Default", "English"}) {
        localize.SetLanguage(language);
        open();
        showPage("TSISDN");
        addThroughEditor([&](TfrmMSNMaske& editor) {
            QTest::keyClicks(editor.EditMSN, "5551");
            typeText(editor.EditBez, "Büro Anna");
            const std::string file = (folder / (std::string("msn-editor-") +
                                                (language[0] == 'D' ? "de" : "en") + ".png"))
                                         .string();
            // The picture has to be taken before the click on OK, which closes the editor.
            EXPECT_TRUE(editor.grab().save(QString::fromStdString(file), "PNG"));
            if (language[0] == 'E') {
                EXPECT_EQ(editor.LabBez->text(), "Name:");
                EXPECT_EQ(editor.BtnCancel->text(), "Cancel");
            }
            QTest::mouseClick(editor.BtnOK, Qt::LeftButton);
        });
        const std::string file = (folder / (std::string("msn-page-filled-") +
                                            (language[0] == 'D' ? "de" : "en") + ".png"))
                                     .string();
        EXPECT_TRUE(dialog->grab().save(QString::fromStdString(file), "PNG"));
        clickCancel();
    }
}

}  // namespace
}  // namespace korvane::test
