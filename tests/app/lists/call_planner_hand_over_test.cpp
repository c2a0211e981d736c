// Phone-book entries handed to the call planner: three selected entries open the planner's
// editor once and become three planned calls with the edited plan and their own persons;
// a cancelled editor plans nothing. A drag of the selected entries tells one from several.
#include <QDrag>
#include <QMimeData>

#include "app/lists/phone_book_page.h"
#include "foundation/records/call_planner_records.h"
#include "foundation/records/jdatabase.h"
#include "tests/app/lists/lists_fixture.h"

namespace korvane::test {
namespace {

// Follows phone-book entries from the selection in the list to the call planner or into a drag.
// The planner's editor is a callback on the lists window, which the tests replace with a function
// that edits, refuses or is absent; the result is then read from the planner's table. Dragging is
// intercepted in the same manner, so its data can be examined without a real drop.
class CallPlannerHandOverTest : public ListsWindowTest {
  protected:
    TPhoneBookPage& page() const {
        return static_cast<TPhoneBookPage&>(lists->Page(ListsPage::Adr));
    }
    TJDbDFSListView* list() const { return page().List(); }
    TJCallPlannerTable& planner() const {
        // The table is found by name and dereferenced at once, so it has to be registered before
        // this is called; the tests start the lists first.
        return *dynamic_cast<TJCallPlannerTable*>(JDatabase().FindTable("KVCallPlanner"));
    }
    // Selects the first `n` rows by clicks, the further ones with Ctrl held.
    void selectRows(int n) {
        for (int row = 0; row < n; ++row) {
            // A plain click drops any earlier selection and starts afresh, while Ctrl adds the row
            // to it.
            clickRow(list(), row, row == 0 ? Qt::NoModifier : Qt::ControlModifier);
        }
        ASSERT_EQ(list()->SelectedRecordCount(), n);
    }
};

TEST_F(CallPlannerHandOverTest, ThreeEntriesAreEditedOnceAndPlannedWithTheirOwnPersons) {
    startLists();
    addEntry("Anna", "0301", "Privat");
    addEntry("Bernd", "0302");
    addEntry("Carla", "0303");
    int editorRuns = 0;
    // Stands in for the editor. The plan already lies in the table it is handed, and true means
    // the user accepted it.
    lists->RunCallPlannerEditor = [&](TJTable& table, std::int32_t id) {
        ++editorRuns;
        auto& plan = static_cast<TJCallPlannerData&>(*table.FindById(id));
        EXPECT_EQ(plan.Entry().Name(), "Anna");
        // Only the beginning is compared, as more text follows it. Privat comes from Anna's entry,
        // the first one selected.
        EXPECT_TRUE(plan.Project().rfind("Anrufliste (Privat) ", 0) == 0) << plan.Project();
        EXPECT_TRUE(plan.SecondText().rfind("Geplant am ", 0) == 0) << plan.SecondText();
        EXPECT_EQ(plan.Done(), 0);
        plan.SetComment("Angebot besprechen");
        return true;
    };
    int saved = 0;
    lists->OnCallPlannerChanged = [&] { ++saved; };
    showLists(ListsPage::Adr);
    selectRows(3);
    popupItem(list(), 0, "miAdrAddToCallPlanner");
    EXPECT_EQ(editorRuns, 1);
    // The change is reported once for the whole hand-over, not once for each of the three plans.
    EXPECT_EQ(saved, 1);
    ASSERT_EQ(planner().RecordCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const TJCallPlannerData& plan = planner().GetRecord(i);
        EXPECT_EQ(plan.Comment(), "Angebot besprechen") << i;
        // The expected name is put together from the row: for 1 it is B and ernd. Three times Anna
        // would mean that the edited plan was copied along with its person.
        EXPECT_EQ(std::string(plan.Entry().Name()),
                  std::string(1, char('A' + i)) + (i == 0   ? "nna"
                                                   : i == 1 ? "ernd"
                                                            : "arla"));
        EXPECT_FALSE(plan.HasFlag(kRecordDeleted));
    }
}

TEST_F(CallPlannerHandOverTest, ACancelledEditorPlansNothing) {
    startLists();
    addEntry("Anna", "0301");
    addEntry("Bernd", "0302");
    lists->RunCallPlannerEditor = [](TJTable&, std::int32_t) { return false; };
    showLists(ListsPage::Adr);
    selectRows(2);
    popupItem(list(), 0, "miAdrAddToCallPlanner");
    // The editor works on a plan in the table, so after a refusal that plan must be gone again.
    EXPECT_EQ(planner().RecordCount(), 0u);
}

TEST_F(CallPlannerHandOverTest, WithoutThePlannersEditorItsItemIsDisabled) {
    startLists();
    addEntry("Anna", "0301");
    lists->RunCallPlannerEditor = nullptr;  // the telephone gives its planner's editor
    showLists(ListsPage::Adr);
    clickRow(list(), 0);
    // The signal is sent by hand, so the menu updates its items without being opened, which could
    // block the test.
    emit page().PopupMenuAdr->aboutToShow();
    EXPECT_FALSE(page().miAdrAddToCallPlanner->isEnabled());
}

TEST_F(CallPlannerHandOverTest, ADragOfTheSelectedEntriesTellsOneFromSeveral) {
    startLists();
    addEntry("Anna", "0301");
    addEntry("Bernd", "0302");
    showLists(ListsPage::Adr);
    std::vector<bool> multiple;
    std::vector<QByteArray> ids;
    // Replaces the running of the drag, which would otherwise wait for a drop. The values are
    // copied here, while the drag object still exists.
    page().Panel().ExecDrag = [&](QDrag& drag) {
        multiple.push_back(drag.property("multiple").toBool());
        ids.push_back(drag.mimeData()->data(kPhoneBookDragType));
        EXPECT_EQ(PhoneBookDragSource(drag.mimeData(), drag.source()), list());
    };
    const auto dragFrom = [&](int row) {
        const QPoint at = list()->visualRect(list()->model()->index(row, 0)).center();
        QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, at);
        // 40 pixels is well beyond Qt's usual distance for starting a drag, so the move counts as
        // one.
        QTest::mouseMove(list()->viewport(), at + QPoint(40, 0));
        QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, at + QPoint(40, 0));
    };
    clickRow(list(), 0);
    dragFrom(0);
    clickRow(list(), 1, Qt::ControlModifier);
    // Row 1 is pressed without Ctrl, yet both rows have to stay selected for the drag to carry two
    // entries.
    dragFrom(1);
    ASSERT_EQ(multiple.size(), 2u);
    EXPECT_FALSE(multiple[0]);
    EXPECT_TRUE(multiple[1]);
    // The ids travel as text with a blank between them, so two entries give two parts.
    EXPECT_EQ(ids[1].split(' ').size(), 2);
    // Another drag's data is not taken for entries.
    QMimeData other;
    other.setText("x");
    EXPECT_EQ(PhoneBookDragSource(&other, list()), nullptr);
}

}  // namespace
}  // namespace korvane::test
