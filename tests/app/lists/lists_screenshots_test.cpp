// Pictures of the lists window's pages and of the phone-book entry editor, with the data a
// user has, in German and English (build/screenshots/app/lists-*.png), for looking at.
#include <QDialog>
#include <QTimer>
#include <filesystem>

#include "app/lists/frm_adr_maske.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/msn_records.h"
#include "tests/app/lists/lists_fixture.h"

namespace korvane::test {
namespace {

// Fills the phone book, an MSN, the contacts and the call journal through the daemon's tables,
// then goes through the lists window once per language and grabs what it shows into PNG files. The
// records are made once, after the start that provides the daemon and before the language loop, so
// both languages picture the same data. What is checked is that each step works and each file is
// written; the look of the pictures is compared with nothing.
class ListsScreenshotsTest : public ListsWindowTest {
  protected:
    void fill() {
        // The two numbers end up as speed-dial key and shift: "Großmutter" gets key 5 with shift
        // 2.
        const std::tuple<const char*, const char*, const char*, int, int> people[] = {
            {"Anna Berg", "030 1234567", "Privat", 1, 0},
            {"Bäckerei Müller", "033203 77810", "Geschäftlich", 0, 0},
            {"Dr. Lange, Praxis", "0221 9876543", "Arzt", 3, 1},
            {"Elektro Schulz GmbH", "089 44556677", "Geschäftlich", 0, 0},
            {"Großmutter", "0351 112233", "Familie", 5, 2},
            {"Hausverwaltung Nord", "040 3344550", "Geschäftlich", 0, 0},
            {"Jens Albrecht", "0171 2345678", "Privat", 2, 0},
            {"Kita Sonnenschein", "030 7788990", "Familie", 0, 0},
            {"Maier, Thomas", "0711 5566778", "Privat", 0, 0},
            {"Werkstatt Kraus", "06221 123456", "Geschäftlich", 4, 1},
        };
        for (const auto& [name, number, category, key, bank] : people) {
            TJTelefonbuchData& entry = addEntry(name, number, category);
            entry.SetSpeedDialKey(static_cast<std::uint8_t>(key));
            entry.SetSpeedDialShift(static_cast<std::uint8_t>(bank));
        }
        // 5551 is also the own number of the calls below, so the journal's calls belong to an MSN
        // that has a name.
        auto& msn = static_cast<TJMSNData&>(*daemon->Telephony().MsnTable().Append());
        msn.SetMsn("5551");
        msn.SetName(utf8ToCp1252("Büro"));
        daemon->Telephony().MsnTable().PostCurrent();
        // The contacts go straight into the table, without a vCard folder or an import.
        TJTelefonbuchTable& contacts = daemon->Telephony().OutlookPhoneBook();
        for (const auto& [name, number] :
             {std::pair{"Albrecht, Jens (Mobiltelefon)", "0171 2345678"},
              {"Berg, Anna (Privat)", "030 1234567"},
              {"Kraus, Peter (Geschäftlich)", "06221 123456"},
              {"Neumann, Lisa (Privat)", "0341 998877"},
              {"Schulz, Heinz (Autotelefon)", "0160 5554443"}}) {
            auto& entry = static_cast<TJTelefonbuchData&>(*contacts.Append());
            entry.SetName(utf8ToCp1252(name));
            entry.SetNumber(number);
            contacts.PostCurrent();
        }
        TJISDNCallLogTable& journal = daemon->CallLog();
        // The lengths are picked to show differently: 754 seconds are 12:34 minutes, 3725 are
        // 1:02:05 hours, and 0 is a call without any length. Two numbers come without a name, one
        // of them a number the phone book knows with spaces in it.
        const std::tuple<const char*, const char*, int, int, std::uint16_t, double> calls[] = {
            {"0301234567", "Anna Berg", 1, 754, 0x3490, 0.36},
            {"03320377810", "", 0, 61, 0x3490, 0},
            {"02219876543", "", 0, 0, 0x3490, 0},
            {"08944556677", "", 1, 0, 0x3491, 0},
            {"01712345678", "Jens Albrecht", 0, 3725, 0x3490, 0},
        };
        TDateTime time = EncodeDateTime(2024, 3, 11, 9, 14);
        for (const auto& [number, name, direction, seconds, reason, charge] : calls) {
            TCapiPartyNumber own;
            own.Digits = "5551";
            TCapiPartyNumber party;
            party.Digits = number;
            journal.AddCall(own, party, time, {}, reason, utf8ToCp1252(name), "",
                            static_cast<std::uint8_t>(direction), seconds, seconds, charge, "",
                            false);
            // With TDateTime counting days, as in Delphi, 0.137 is about 3 hours 17 minutes: the
            // calls run from 09:14 over 12:31 to about 22:23, all on one day.
            time += 0.137;
        }
    }
    void save(QWidget& widget, const std::string& name) {
        const std::filesystem::path folder = KORVANE_SCREENSHOT_DIR;
        // QPixmap::save makes no folders and would fail without this one.
        std::filesystem::create_directories(folder);
        const QString file = QString::fromStdString((folder / ("lists-" + name + ".png")).string());
        // EXPECT rather than ASSERT, so one picture that can't be written does not keep the others
        // from being tried.
        EXPECT_TRUE(widget.grab().save(file, "PNG")) << name;
    }
};

TEST_F(ListsScreenshotsTest, WritesEveryPageAndTheEditorInBothLanguages) {
    startLists();
    fill();
    for (const char* language : {"Default", "English"}) {
        // The user's locale goes with the language in the pictures (and is there before the
        // language, as at a start).
        QLocale::setDefault(QLocale(
            std::string(language) == "English" ? QLocale::English : QLocale::German,
            std::string(language) == "English" ? QLocale::UnitedKingdom : QLocale::Germany));
        localize.SetLanguage(language);
        const std::string suffix = std::string(language) == "English" ? "-en" : "-de";
        for (ListsPage page : kListsPages) {
            showLists(page);
            save(*lists, "page" + std::to_string(int(page)) + suffix);
        }
        showLists(ListsPage::Adr);
        // The button toggles the search panel: the first click opens it for the picture, the
        // second closes it, so the editor's step and the next language start without it.
        clickButton("BtnAdrFilter");
        save(*lists, "search" + suffix);
        clickButton("BtnAdrFilter");
        // The editor of the first entry.
        TJDbDFSListView* list = listView("JLVAdr");
        clickRow(list, 0);
        // The editor is modal, so the click on BtnAdrEdit returns only once it is closed. The
        // timer is therefore set before the click and fires in the editor's own event loop;
        // reject() then ends the editor without taking anything over, and the captured locals are
        // still alive.
        QTimer::singleShot(0, [&] {
            auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(editor, nullptr);
            save(*editor, "editor" + suffix);
            editor->reject();
        });
        clickButton("BtnAdrEdit");
    }
    // The default locale holds for the whole process, so it is put back for whatever runs
    // afterwards.
    QLocale::setDefault(QLocale::system());
}

}  // namespace
}  // namespace korvane::test
