// The export button of the call planner: the completed calls go into the archive
// "callplan.html" of the data folder and leave the list. Two exports give one page with the
// rows of both, which python3's html.parser reads back with every text as it was typed; a
// page that cannot be written, read, or extended keeps the calls in the list, and a message
// says so.
#include <QMessageBox>

#include "app/planner/planner_html_export.h"
#include "tests/app/planner/planner_fixture.h"
#include "tests/support/permission_checks.h"
#include "tests/support/run_command.h"

namespace korvane::test {
namespace {

struct Archive {
    std::string title;
    std::vector<std::string> rows;  // the cells of each row joined by tabs (UTF-8)
    int markers = -1;
    std::vector<std::string> unbalanced;
};

// The archive as python3's html.parser reads it.
Archive parsed(const std::filesystem::path& file) {
    const testing::CommandOutput out =
        testing::runCommand("python3 '" KORVANE_TEST_DATA "/app/planner/data/check_archive.py' '" +
                            file.string() + "'");
    Archive archive;
    std::istringstream lines(out.text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("TITLE ", 0) == 0) {
            archive.title = line.substr(6);
        } else if (line.rfind("ROW ", 0) == 0) {
            archive.rows.push_back(line.substr(4));
        } else if (line.rfind("MARKERS ", 0) == 0) {
            archive.markers = std::stoi(line.substr(8));
        } else if (line.rfind("UNBALANCED ", 0) == 0) {
            archive.unbalanced.push_back(line.substr(11));
        }
    }
    return archive;
}

class ExportTest : public CallPlannerTest {
  protected:
    // The archive's dates in the German short format.
    ExportTest() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~ExportTest() override { QLocale::setDefault(QLocale::system()); }

    std::filesystem::path archive() const { return home.dataFolder() / kExportFileName; }
    std::vector<std::string> projects() const {
        std::vector<std::string> all;
        for (std::size_t i = 0; i < table().RecordCount(); ++i) {
            all.push_back(cp1252ToUtf8(table().GetRecord(i).Project()));
        }
        return all;
    }
    std::vector<std::string> projectsOnDisk() const {
        std::vector<std::string> all;
        for (const auto& call : onDisk()) {
            all.push_back(cp1252ToUtf8(call->Project()));
        }
        return all;
    }
    // Clicks the export button; a message that comes is read and answered.
    QString exportCompleted() {
        QString said;
        whenModalOpens<QMessageBox>([&](QMessageBox& box) {
            said = box.text();
            answer(box, QMessageBox::Ok);
        });
        clickPlanner(planner->BtnCallPlannerExportCompletedToHTML);
        settleModal();
        return said;
    }
};

TEST_F(ExportTest, TwoExportsGiveOneArchiveWithBothSetsOfRowsEscaped) {
    ASSERT_TRUE(std::system("python3 -c 'import html.parser'") == 0)
        << "python3 is needed to read the archive back";
    startPlanner();
    showPlanner();
    plan("Umbau <Halle 3> & \"Lager\"",
         "M\xC3\xBC"
         "ller & S\xC3\xB6hne <GmbH>",
         "030 1234567", -1, true, "erste Zeile\r\n<b>zweite</b> & 'dritte'");
    plan("offen", "Anna Berg", "030 7654321", 1);
    plan("##CALLCOMMENT##", "Jens", "089 445566", -2, true);
    EXPECT_TRUE(exportCompleted().isEmpty());
    EXPECT_EQ(projects(), std::vector<std::string>{"offen"});
    EXPECT_EQ(projectsOnDisk(), std::vector<std::string>{"offen"});

    // The second export: a call completed since.
    now += 1;
    clickRow(list(), 0);
    QTest::mouseClick(planner->CBCallPlannerCallCompleted, Qt::LeftButton, {},
                      QPoint(8, planner->CBCallPlannerCallCompleted->height() / 2));
    EXPECT_TRUE(exportCompleted().isEmpty());
    EXPECT_TRUE(projects().empty());
    EXPECT_TRUE(projectsOnDisk().empty());
    EXPECT_EQ(list()->ItemCount(), 0);

    const Archive page = parsed(archive());
    EXPECT_EQ(page.title, "Anruf-Planer - Korvane 2");
    EXPECT_EQ(page.markers, 1);
    EXPECT_TRUE(page.unbalanced.empty()) << page.unbalanced.front();
    // The head, then the rows of both exports in export order; each text as it was typed.
    const std::vector<std::string> want = {
        "Datum\tProjekt\tName, Telefon\tKommentar",
        "10.03.24\tUmbau <Halle 3> & \"Lager\"\tM\xC3\xBCller & S\xC3\xB6hne <GmbH>, "
        "030-1234567 (Berlin)\terste Zeile | <b>zweite</b> & 'dritte'",
        "09.03.24\t##CALLCOMMENT##\tJens, 089-445566 (M\xC3\xBCnchen)\t",
        "12.03.24\toffen\tAnna Berg, 030-7654321 (Berlin)\t"};
    EXPECT_EQ(page.rows, want);
    // In the file itself the characters that would end a text or a tag are escaped.
    const std::string text = testing::TempFolder::read(archive().string());
    EXPECT_NE(text.find("Umbau &lt;Halle 3&gt; &amp; &quot;Lager&quot;"), std::string::npos);
    EXPECT_EQ(text.find("<Halle"), std::string::npos);
    EXPECT_EQ(text.find("<b>zweite"), std::string::npos);
}

TEST_F(ExportTest, WithoutCompletedCallsThePageIsStillWritten) {
    startPlanner();
    showPlanner();
    plan("offen", "Anna Berg", "030 7654321", 1);
    EXPECT_TRUE(exportCompleted().isEmpty());
    const Archive page = parsed(archive());
    EXPECT_EQ(page.rows, std::vector<std::string>{"Datum\tProjekt\tName, Telefon\tKommentar"});
    EXPECT_EQ(page.markers, 1);
    EXPECT_EQ(projects(), std::vector<std::string>{"offen"});
}

TEST_F(ExportTest, AFolderThatCannotBeWrittenKeepsTheCallsAndSaysSo) {
    startPlanner();
    showPlanner();
    plan("erledigt", "Anna Berg", "030 7654321", -1, true);
    daemon->SaveCallPlanner();
    const testing::PermissionChecks asAUser;  // root too is bound by the permissions
    std::filesystem::permissions(
        home.dataFolder(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const QString said = exportCompleted();
    std::filesystem::permissions(home.dataFolder(), std::filesystem::perms::owner_all);
    EXPECT_TRUE(said.contains("nicht gespeichert")) << said.toStdString();
    EXPECT_TRUE(said.contains("callplan.html")) << said.toStdString();
    EXPECT_TRUE(said.contains("konnte nicht geschrieben werden")) << said.toStdString();
    EXPECT_EQ(projects(), std::vector<std::string>{"erledigt"});
    EXPECT_EQ(projectsOnDisk(), std::vector<std::string>{"erledigt"});
    EXPECT_EQ(list()->ItemCount(), 1);
    EXPECT_FALSE(std::filesystem::exists(archive()));
    // Once the folder can be written, the same click archives them.
    EXPECT_TRUE(exportCompleted().isEmpty());
    EXPECT_TRUE(projects().empty());
    EXPECT_EQ(parsed(archive()).rows.size(), 2u);
}

TEST_F(ExportTest, AnArchiveWithoutItsMarkerOrUnreadableIsLeftAloneAndTheCallsStay) {
    startPlanner();
    showPlanner();
    plan("erledigt", "Anna Berg", "030 7654321", -1, true);
    std::filesystem::create_directories(home.dataFolder());
    const std::string own = "<HTML><BODY>Meine eigene Seite</BODY></HTML>";
    std::ofstream(archive(), std::ios::binary) << own;
    QString said = exportCompleted();
    EXPECT_TRUE(said.contains("<!-- Next Data Here -->")) << said.toStdString();
    EXPECT_EQ(testing::TempFolder::read(archive().string()), own);
    EXPECT_EQ(projects(), std::vector<std::string>{"erledigt"});

    {
        const testing::PermissionChecks asAUser;
        std::filesystem::permissions(archive(), std::filesystem::perms::none);
        said = exportCompleted();
        std::filesystem::permissions(
            archive(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    EXPECT_TRUE(said.contains("kann nicht gelesen werden")) << said.toStdString();
    EXPECT_EQ(testing::TempFolder::read(archive().string()), own);
    EXPECT_EQ(projects(), std::vector<std::string>{"erledigt"});
}

}  // namespace
}  // namespace korvane::test
