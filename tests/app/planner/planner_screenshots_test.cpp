// Pictures of the call planner with 1,000 planned calls and an active callback, and of its
// entry editor, in German and English (build/screenshots/app/planner-*.png), for looking at.
#include <QHeaderView>
#include <QTimer>
#include <filesystem>

#include "capi/ccbs_journal.h"
#include "tests/app/planner/planner_fixture.h"

namespace korvane::test {
namespace {

class PlannerScreenshotsTest : public CallPlannerTest {
  protected:
    void fill(int count) {
        const char* const projects[] = {"Angebot Heizungsanlage", "Reklamation Lieferung 4711",
                                        "Terminabsprache", "Rückfrage Rechnung",
                                        "Wartungsvertrag verlängern"};
        const std::pair<const char*, const char*> people[] = {
            {"Anna Berg", "030 1234567"},          {"Bäckerei Müller", "033203 77810"},
            {"Dr. Lange, Praxis", "0221 9876543"}, {"Elektro Schulz GmbH", "089 44556677"},
            {"Großmutter", "0351 112233"},         {"Hausverwaltung Nord", "040 3344550"},
            {"Werkstatt Kraus", "06221 123456"},   {"Kita Sonnenschein", "038853 7788"}};
        TJUpdateBracket bracket(table());
        for (int i = 0; i < count; ++i) {
            const auto& [name, number] = people[i % 8];
            // Overdue, within the hour, within the day, later, and every seventh completed.
            const double due = (i % 4 == 0)   ? -0.01 * (i % 9)
                               : (i % 4 == 1) ? (5 + i % 50) * kMinute
                               : (i % 4 == 2) ? (1 + i % 20) / 24.0
                                              : 1.5 + i % 30;
            plan(projects[i % 5], std::string(name) + (i < 8 ? "" : " " + std::to_string(i)),
                 number, due, i % 7 == 6,
                 "Rückruf wegen des Angebots vom 4. März.\r\nUnterlagen liegen bei.",
                 i % 3 == 0 ? "/home/user/Dokumente/Angebot-" + std::to_string(i) + ".pdf" : "");
        }
    }
    // An active callback of the network for the party 030 1234567.
    void activeCallback() {
        TCCBSCCNRJournal& journal = daemon->Engine().Journal();
        TCCBSCCNRRecord& record = journal.AddRecord();
        record.CalledNumber.Digits = "0301234567";
        record.Reference = 0x2A;
        journal.SetState(record, ccsRequested);
        record.Requested = EncodeDateTime(2024, 3, 11, 8, 41);
        journal.SetState(record, ccsActive);
        pump([] { return false; }, 100);
    }
    void save(QWidget& widget, const std::string& name) {
        const std::filesystem::path folder = KORVANE_SCREENSHOT_DIR;
        std::filesystem::create_directories(folder);
        const QString file =
            QString::fromStdString((folder / ("planner-" + name + ".png")).string());
        EXPECT_TRUE(widget.grab().save(file, "PNG")) << name;
    }
};

TEST_F(PlannerScreenshotsTest, WritesThePlannerWith1000CallsAndTheEditorInBothLanguages) {
    startPlanner();
    fill(1000);
    // Anna Berg is in the phone book: the callback names her.
    addEntry("Anna Berg", "030 1234567", "Privat");
    activeCallback();
    for (const char* language : {"Default", "English"}) {
        const bool english = std::string(language) == "English";
        // The user's locale goes with the language in the pictures.
        QLocale::setDefault(QLocale(english ? QLocale::English : QLocale::German,
                                    english ? QLocale::UnitedKingdom : QLocale::Germany));
        localize.SetLanguage(language);
        const std::string suffix = english ? "-en" : "-de";
        showPlanner();
        planner->resize(620, 600);
        EXPECT_EQ(list()->ItemCount(), 1000);
        clickRow(list(), 0);
        pump([] { return false; }, 100);  // the layout follows the new captions
        save(*planner, "window" + suffix);
        // Sorted by the project, completed, due and later calls mix: each indented by its
        // state.
        QHeaderView* header = list()->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
        pump([] { return false; }, 50);
        save(*planner, "window-by-project" + suffix);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
        // The editor of the selected call.
        whenModalOpens<TfrmCallPlannerMaske>([&](TfrmCallPlannerMaske& editor) {
            save(editor, "editor" + suffix);
            editor.reject();
        });
        clickPlanner(planner->BtnCallPlannerRecordEdit);
        settleModal();
        EXPECT_TRUE(modalSeen);
        // The message of "Neu".
        whenModalOpens<QMessageBox>([&](QMessageBox& box) {
            save(box, "new-message" + suffix);
            answer(box, QMessageBox::Cancel);
        });
        clickPlanner(planner->BtnCallPlannerRecordNew);
        settleModal();
        EXPECT_TRUE(modalSeen);
    }
    QLocale::setDefault(QLocale::system());
}

}  // namespace
}  // namespace korvane::test
