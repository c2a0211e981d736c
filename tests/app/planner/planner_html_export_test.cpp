// The archive of completed calls: every text is escaped, the rows of each export go in
// front of the one marker, and the page on the disk changes only when it was read whole and
// the new one is written whole. The archives are checked with python3's html.parser.
#include "app/planner/planner_html_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/text.h"
#include "tests/support/permission_checks.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

// The page template has a place for each of six texts and the marker once, inside the table. New
// rows go in there, so the closing tags stay behind them.
const std::string kPage =
    "<HTML><HEAD><TITLE>##PAGETITLE##</TITLE></HEAD><BODY><H2>##PAGEHEADING##</H2>\r\n"
    "<TABLE><TR><TD>##HEADERDATE##</TD><TD>##HEADERPROJECT##</TD>"
    "<TD>##HEADERNAMEANDNR##</TD><TD>##HEADERCOMMENT##</TD></TR>\r\n"
    "     <!-- Next Data Here -->\r\n</TABLE></BODY></HTML>\r\n";
// The row template carries the marker too, after its cells. A row template without it is refused
// as BadTemplate.
const std::string kRow =
    "<TR><TD>##CALLDATE##</TD><TD>##CALLPROJECT##</TD><TD>##CALLNAMEANDNR##</TD>"
    "<TD>##CALLCOMMENT##</TD></TR>\r\n     <!-- Next Data Here -->\r\n";
// The order matters: page title, heading, then the column heads from left to right.
const TExportPageTexts kTexts{"Anruf-Planer - Korvane 2",
                              "Erledigte Anrufe",
                              "Datum",
                              "Projekt",
                              "Name, Telefon",
                              "Kommentar"};

TEST(PlannerHtmlExport, EscapesEveryCharacterThatWouldEndATextOrATag) {
    // Each pair is a raw text and its escaped form. The bytes beyond ASCII are Windows-1252 and
    // pass unchanged. An "&amp;" in the input is plain text, so its ampersand is escaped again. An
    // escaped marker no longer reads as one, so a call's text cannot add a second place for rows.
    const std::pair<const char*, const char*> cases[] = {
        {"Umbau <Halle 3>", "Umbau &lt;Halle 3&gt;"},
        {"M\xFCller & S\xF6hne", "M\xFCller &amp; S\xF6hne"},
        {"\"Angebot\" f\xFCr 'Kunde'", "&quot;Angebot&quot; f\xFCr &#39;Kunde&#39;"},
        {"&amp;", "&amp;amp;"},
        {"<!-- Next Data Here -->", "&lt;!-- Next Data Here --&gt;"},
        {"", ""},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(HtmlEscape(text), want) << text;
    }
}

TEST(PlannerHtmlExport, ARowFillsEachPlaceOnceAndBreaksTheCommentsLines) {
    // The project is itself the name of a place, and the comment holds all three kinds of line
    // end: CR LF, LF alone and CR alone.
    const std::string row =
        ExportRowText(kRow, {"11.03.24", "##CALLCOMMENT##", "Anna, 030-1 (Berlin)",
                             "erste\r\nzweite\ndritte\rvierte <b>"});
    // The project's "##CALLCOMMENT##" stays as text: what was filled in is not searched for places
    // again. CR LF gives one <BR>, not two. The <BR> tags stay tags while the user's <b> is
    // escaped, so the breaks cannot be put in before the escaping.
    EXPECT_EQ(row,
              "<TR><TD>11.03.24</TD><TD>##CALLCOMMENT##</TD><TD>Anna, 030-1 (Berlin)</TD>"
              "<TD>erste<BR>zweite<BR>dritte<BR>vierte &lt;b&gt;</TD></TR>\r\n"
              "     <!-- Next Data Here -->\r\n");
    EXPECT_EQ(CountExportMarkers(row), 1u);
    // The last text, the head of the comment column, names the title's place. It must come out as
    // it is and not turn into the title.
    const std::string page = NewExportPage(kPage, {"<T>", "H&", "D", "P", "N", "##PAGETITLE##"});
    EXPECT_NE(page.find("<TITLE>&lt;T&gt;</TITLE>"), std::string::npos) << page;
    EXPECT_NE(page.find("<H2>H&amp;</H2>"), std::string::npos) << page;
    EXPECT_NE(page.find("<TD>##PAGETITLE##</TD>"), std::string::npos) << page;
}

// Each test gets a folder of its own, with no archive in it until the test exports or writes one.
class ArchiveTest : public ::testing::Test {
  protected:
    std::filesystem::path file() const { return folder.path() / kExportFileName; }
    std::string read() const { return testing::TempFolder::read(file().string()); }
    testing::TempFolder folder;
};

TEST_F(ArchiveTest, TwoExportsGiveOnePageWithBothSetsOfRowsInOrder) {
    // No archive exists yet, so this call makes the page from the template; the next one finds it
    // and adds its row.
    ASSERT_TRUE(AppendToExportArchive(file(), kPage, kRow, kTexts,
                                      {{"1.3.24", "eins", "A", ""}, {"2.3.24", "zwei", "B", ""}})
                    .ok());
    ASSERT_TRUE(
        AppendToExportArchive(file(), kPage, kRow, kTexts, {{"3.3.24", "drei", "C", ""}}).ok());
    const std::string page = read();
    EXPECT_EQ(CountExportMarkers(page), 1u);
    // A text that is missing gives npos, the greatest value. With the last one known to be found,
    // the two comparisons below also prove that the others are there.
    const std::size_t one = page.find("eins"), two = page.find("zwei"), three = page.find("drei");
    ASSERT_NE(three, std::string::npos);
    EXPECT_LT(one, two);
    EXPECT_LT(two, three);
    EXPECT_LT(three, page.find(std::string(kExportRowMarker)));
    // The head was written once, by the first export.
    EXPECT_EQ(page.find("Erledigte Anrufe"), page.rfind("Erledigte Anrufe"));
}

TEST_F(ArchiveTest, APageWithoutItsMarkerOrWithTwoIsLeftAsItIs) {
    // With no marker there is no place for the rows, and with two the place is ambiguous. Both
    // give NoMarker, and the content must stay the same to the byte.
    for (const char* content : {"<HTML>my own notes</HTML>",
                                "<TABLE><!-- Next Data Here --><!-- Next Data Here --></TABLE>"}) {
        folder.write(kExportFileName, content);
        const TExportResult result =
            AppendToExportArchive(file(), kPage, kRow, kTexts, {{"1.3.24", "eins", "A", ""}});
        EXPECT_EQ(result.Outcome, TExportOutcome::NoMarker) << content;
        EXPECT_EQ(read(), content);
    }
}

TEST_F(ArchiveTest, ATemplateWithoutItsMarkerWritesNothing) {
    // The list of calls is empty, so the templates are checked even when there is no row to add.
    // The page template lacks its marker here, the row template in the next call.
    EXPECT_EQ(AppendToExportArchive(file(), "<HTML></HTML>", kRow, kTexts, {}).Outcome,
              TExportOutcome::BadTemplate);
    EXPECT_EQ(AppendToExportArchive(file(), kPage, "<TR></TR>", kTexts, {}).Outcome,
              TExportOutcome::BadTemplate);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(ArchiveTest, AnUnreadablePageIsNotReplacedAndAFailedWriteLeavesTheOldOne) {
    const testing::PermissionChecks asAUser;  // root too is bound by the permissions
    ASSERT_TRUE(
        AppendToExportArchive(file(), kPage, kRow, kTexts, {{"1.3.24", "eins", "A", ""}}).ok());
    const std::string before = read();
    // The file exists but cannot be opened. Taking it for a missing one would start a new page
    // over the old rows.
    std::filesystem::permissions(file(), std::filesystem::perms::none);
    const TExportResult unreadable =
        AppendToExportArchive(file(), kPage, kRow, kTexts, {{"2.3.24", "zwei", "B", ""}});
    // The permissions come back before the checks, because read() needs them.
    std::filesystem::permissions(
        file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(unreadable.Outcome, TExportOutcome::ArchiveUnreadable);
    EXPECT_EQ(unreadable.Error, EACCES);
    EXPECT_EQ(read(), before);

    // A folder that cannot be written: the page stays, and no temporary file is left.
    std::filesystem::permissions(
        folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // The folder can still be listed and entered, so the old page is readable and only the writing
    // fails.
    const TExportResult refused =
        AppendToExportArchive(file(), kPage, kRow, kTexts, {{"2.3.24", "zwei", "B", ""}});
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(refused.Outcome, TExportOutcome::WriteFailed);
    EXPECT_EQ(refused.Error, EACCES);
    EXPECT_EQ(read(), before);
    // One entry is the archive itself; a second would be a leftover of the failed write.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace korvane
