// The journal's and the planner's dates, day names and counts in the language the user chose,
// whatever the system's locale is: German dates in the German interface on an English system
// and English ones in the English interface on a German system; a count of one said in the
// singular in both languages.
#include <QDateEdit>
#include <QRegularExpression>
#include <fstream>

#include "foundation/records/call_log_records.h"
#include "tests/app/planner/planner_fixture.h"

namespace korvane::test {
namespace {

class PlannerLanguageTest : public CallPlannerTest {
  protected:
    ~PlannerLanguageTest() override { QLocale::setDefault(QLocale::system()); }

    // The interface's language, on a system whose locale is the other language.
    void useLanguage(bool english) {
        QLocale::setDefault(english ? QLocale(QLocale::German, QLocale::Germany)
                                    : QLocale(QLocale::English, QLocale::UnitedStates));
        localize.SetLanguage(english ? "English" : "Default");
    }
};

struct LanguageCase {
    bool english;
    const char* journalDate;   // a call on Monday, 11 March 2024, 9:14
    const char* pickerDate;    // the editor's date of a call due on 13 March 2024
    const char* archiveDate;   // the archive's date of a call completed on 11 March 2024
    const char* shortDateEnd;  // today's date at the end of a planned call's project
};
const LanguageCase kLanguages[] = {
    {false, "Mo. 11.03.24, 09:14", "13.03.24", "11.03.24", R"(\d\d\.\d\d\.\d\d$)"},
    {true, "Mon. 11/03/2024, 09:14", "13/03/2024", "11/03/2024", R"(\d\d/\d\d/\d\d\d\d$)"},
};

TEST_F(PlannerLanguageTest, DatesAndDayNamesFollowTheChosenLanguageNotTheSystems) {
    startPlanner();
    TCapiPartyNumber own;
    own.Digits = "5551";
    TCapiPartyNumber party;
    party.Digits = "0301234567";
    daemon->CallLog().AddCall(own, party, EncodeDateTime(2024, 3, 11, 9, 14), {}, 0x3490,
                              "Anna Berg", "", 1, 60, 60, 0, "", false);
    for (const LanguageCase& c : kLanguages) {
        useLanguage(c.english);
        // The journal's date column.
        showLists(ListsPage::Journal);
        TJDbDFSListView* journal = listView("JLVLog");
        ASSERT_EQ(journal->ItemCount(), 1);
        EXPECT_EQ(cell(journal, 0, 1).toStdString(), c.journalDate);

        // A phone-book entry handed to the planner is named with today's date.
        addEntry(c.english ? "Emma" : "Erna", "0302");
        showLists(ListsPage::Adr);
        TJDbDFSListView* book = listView("JLVAdr");
        std::string project;
        lists->RunCallPlannerEditor = [&](TJTable& table, std::int32_t id) {
            project = cp1252ToUtf8(static_cast<TJCallPlannerData&>(*table.FindById(id)).Project());
            return false;
        };
        clickRow(book, 0);
        popupItem(book, 0, "miAdrAddToCallPlanner");
        EXPECT_TRUE(QString::fromStdString(project).contains(
            QRegularExpression(QString::fromLatin1(c.shortDateEnd))))
            << project;

        // The planner's editor shows its date in the language's form and its calendar speaks
        // it.
        table().Clear();
        plan("Angebot", "Anna Berg", "030 1234567", 2.0);
        showPlanner();
        clickRow(list(), 0);
        QString shown;
        QLocale::Language spoken = QLocale::AnyLanguage;
        whenModalOpens<TfrmCallPlannerMaske>([&](TfrmCallPlannerMaske& editor) {
            shown = editor.DTDate->text();
            spoken = editor.DTDate->locale().language();
            QTest::mouseClick(editor.BtnCancel, Qt::LeftButton);
        });
        clickPlanner(planner->BtnCallPlannerRecordEdit);
        settleModal();
        EXPECT_EQ(shown.toStdString(), c.pickerDate);
        EXPECT_EQ(spoken, c.english ? QLocale::English : QLocale::German);

        // The archive of completed calls.
        const std::filesystem::path archive = home.dataFolder() / "callplan.html";
        std::filesystem::remove(archive);
        table().Clear();
        plan("Erledigt", "Anna Berg", "030 1234567", 0, true);
        clickPlanner(planner->BtnCallPlannerExportCompletedToHTML);
        ASSERT_TRUE(std::filesystem::exists(archive));
        std::ifstream in(archive);
        const std::string page((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        EXPECT_NE(page.find(c.archiveDate), std::string::npos) << page;
    }
}

TEST_F(PlannerLanguageTest, ACountOfOneIsSaidInTheSingular) {
    startPlanner();
    showPlanner();
    struct Case {
        bool english;
        const char* oneCall;
        const char* twoCalls;
        const char* oneDay;
        const char* oneImported;
    };
    const Case cases[] = {
        {false, "Es ist insgesamt 1 Anruf geplant, davon 0 sofort.",
         "Es sind insgesamt 2 Anrufe geplant, davon 1 sofort.", "1Tag", "1 Eintrag importiert."},
        {true, "1 call is planned in all; due now: 0.",
         "2 calls are planned in all, 1 of them now.", "1day", "1 entry imported."},
    };
    const std::filesystem::path book = home.folder.path() / "ein-eintrag.txt";
    std::ofstream(book) << "Anna Berg;0301;;Privat\r\n";
    for (const Case& c : cases) {
        useLanguage(c.english);
        table().Clear();
        plan("Später", "Anna Berg", "030 1234567", 1.5);
        EXPECT_EQ(planner->LabCallPlannerInfo->text().toStdString(), c.oneCall);
        EXPECT_EQ(cell(list(), 0, 0).toStdString(), c.oneDay);
        plan("Jetzt", "Bernd", "030 7654321", -0.1);
        EXPECT_EQ(planner->LabCallPlannerInfo->text().toStdString(), c.twoCalls);

        // A phone book of one entry imported.
        QString said;
        lists->AskImportFile = [&] { return QString::fromStdString(book.string()); };
        lists->ShowMessage = [&](QMessageBox::Icon, const QString& text, bool) { said = text; };
        lists->miImportTel->trigger();
        EXPECT_EQ(said.toStdString(), c.oneImported);
    }
}

}  // namespace
}  // namespace korvane::test
