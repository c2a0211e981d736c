// The journal's page against the daemon and the simulated network: what each kind of call
// shows, calling back, taking a caller into the phone book, a call that ends while the page
// is shown, the export that python3's csv reader reads, playing a recording (an argument
// vector to the player, never a shell; nothing outside the message folder), the tabs, and
// deleting and clearing, each saved at once.
#include "app/lists/journal_page.h"

#include <QHeaderView>
#include <QTimer>
#include <fstream>

#include "app/lists/frm_adr_maske.h"
#include "controls/qt_text.h"
#include "foundation/records/call_log_records.h"
#include "tests/app/lists/lists_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/scoped_environment.h"

namespace korvane::test {
namespace {

struct Call {
    std::string number{};
    std::string name{};  // as the journal holds it (UTF-8 here)
    int direction = 0;
    int seconds = 0;
    std::uint16_t reason = 0x3490;
    double charge = 0;
    std::string message{};
    bool newMessage = false;
    std::string deflectedTo{};
    TDateTime time = EncodeDateTime(2024, 3, 11, 9, 14);
    bool voiceBox = false;  // a message the answering machine took
    // The message is a path as the file system names it (UTF-8), as the recorder writes it;
    // otherwise a name an older version wrote, in Windows-1252.
    bool messageOnDisk = false;
};

class JournalPageTest : public ListsWindowTest {
  protected:
    TJournalPage& page() const {
        return static_cast<TJournalPage&>(lists->Page(ListsPage::Journal));
    }
    TJDbDFSListView* list() const { return page().List(); }
    void add(const Call& call) {
        TCapiPartyNumber own;
        own.Digits = "5551";
        TCapiPartyNumber party;
        party.Digits = call.number;
        TJDeflectionInfo deflection;
        deflection.Deflected = !call.deflectedTo.empty();
        deflection.Number = TRecordText(call.deflectedTo);
        TJISDNCallLogTable& journal = daemon->CallLog();
        const std::int32_t id = journal.AddCall(
            own, party, call.time, deflection, call.reason, utf8ToCp1252(call.name), "",
            static_cast<std::uint8_t>(call.direction), call.seconds, call.seconds, call.charge,
            call.messageOnDisk ? call.message : utf8ToCp1252(call.message), call.voiceBox);
        auto* added = static_cast<TJISDNCallLogData*>(journal.FindById(id));
        added->MessageNew = call.newMessage;
        journal.PostRecord(added);
    }
    // The journal as it is on the disk.
    std::size_t callsOnDisk() {
        TJISDNCallLogTable journal;
        const auto file = home.dataFolder() / "journal.dat";
        if (std::filesystem::exists(file)) {
            journal.LoadFromFile(file.string());
        }
        return journal.RecordCount();
    }
    // The lists started, with a message folder of the test's own in the settings.
    std::filesystem::path startListsWithMessageFolder() {
        startLists();
        const std::filesystem::path messages = home.folder.path() / "messages";
        std::filesystem::create_directories(messages);
        daemon->MessageDir = messages.string();
        return messages;
    }
    const TJISDNCallLogData& shown(int row) const {
        return static_cast<const TJISDNCallLogData&>(*list()->ResultSet().at(row));
    }
};

TEST_F(JournalPageTest, EachKindOfCallShowsItsColumnsAndImage) {
    startLists();
    addEntry("Anna Berg", "030123");
    const Call calls[] = {
        {"0891234", "Bernd", 1, 754, 0x3490, 0.36},              // out, reached, charged
        {"030123", "", 0, 0, 0x3490},                            // in, missed, name looked up
        {"0221555", "", 1, 0, 0x3491},                           // out, busy
        {"0711999", "", 0, 0, 0, 0, "", false, "0171 2345678"},  // deflected
        {"040777", "", 0, -1},                                   // unknown
    };
    for (const Call& call : calls) {
        add(call);
    }
    Call noTime{"0351", ""};
    noTime.time = 0;
    add(noTime);
    showLists(ListsPage::Journal);
    ASSERT_EQ(list()->ItemCount(), 6);
    struct Row {
        const char* status;
        const char* party;  // a part of the party's text
        const char* duration;
        int image;
        bool charged;
        const char* message;
    };
    const Row want[] = {
        {"Out", "0891234 (Bernd)", "0:12:34", 3, true, ""},
        {"In", "(Anna Berg)", "0:00:00", 2, false, ""},
        {"Out", "555", "0:00:00", 4, false, nullptr},
        {"", "999", "", 5, false, "Anruf weitergeleitet --> 0171 2345678."},
        {"", "777", "", 0, false, ""},
        {"In", "0351", "0:00:00", 2, false, ""},
    };
    // The stored sort is the date's: the call without a time comes first.
    EXPECT_EQ(cell(list(), 0, kJournalDate), "-");
    for (int row = 1; row < 6; ++row) {
        EXPECT_NE(cell(list(), row, kJournalDate), "-");
    }
    for (int row = 0; row < 6; ++row) {
        const TJISDNCallLogData& call = shown(row);
        const Row& w = want[row == 0 ? 5 : row - 1];
        SCOPED_TRACE(w.party);
        EXPECT_EQ(cell(list(), row, kJournalStatus), w.status);
        EXPECT_TRUE(cell(list(), row, kJournalParty).contains(w.party))
            << fromQString(cell(list(), row, kJournalParty));
        EXPECT_EQ(cell(list(), row, kJournalDuration), w.duration);
        EXPECT_EQ(JournalStateImage(call), w.image);
        EXPECT_EQ(cell(list(), row, kJournalCharges).isEmpty(), !w.charged);
        if (w.message != nullptr) {
            EXPECT_EQ(cell(list(), row, kJournalMessage), w.message)
                << fromQString(cell(list(), row, kJournalMessage));
        } else {
            EXPECT_FALSE(cell(list(), row, kJournalMessage).isEmpty()) << "the reason's text";
        }
        EXPECT_EQ(cell(list(), row, kJournalMsn), "5551");
    }
}

TEST_F(JournalPageTest, AtTheWindowsFirstSizeEveryColumnShowsItsCaptionAndItsTexts) {
    startLists();
    addEntry("Anna Berg", "0301234567");
    const Call calls[] = {
        {"03320377810", "Bäckerei Müller", 1, 3725, 0x3490, 12.36},  // out, charged
        {"0301234567", "", 0, 754},                                  // in, name looked up
        {"02219876543", "", 0, 0},                                   // missed, described
        {"0711999", "", 0, 0, 0, 0, "", false, "0171 2345678"},      // deflected
    };
    for (const Call& call : calls) {
        add(call);
    }
    const QLocale before;
    for (const char* language : {"Default", "English"}) {
        const bool english = std::string(language) == "English";
        SCOPED_TRACE(language);
        // The user's locale goes with the language (the English date is the longer).
        QLocale::setDefault(QLocale(english ? QLocale::English : QLocale::German,
                                    english ? QLocale::UnitedStates : QLocale::Germany));
        localize.SetLanguage(language);
        showLists(ListsPage::Journal);
        EXPECT_EQ(lists->size(), QSize(761, 503));
        QHeaderView* header = list()->header();
        int total = 0;
        std::string widths;
        for (int column = 0; column < kJournalColumnCount; ++column) {
            const int width = header->sectionSize(column);
            total += width;
            widths += " " + std::to_string(width);
            SCOPED_TRACE(fromQString(list()->ColumnCaption(column)));
            EXPECT_GE(width, header->sectionSizeHint(column)) << "the caption";
            if (column == kJournalMessage) {
                // The last column takes the rest: its long texts end in "..." and show whole
                // in their tips.
                EXPECT_GE(width, 80);
                continue;
            }
            // What Qt's delegate asks for the column's shown cells (image, text, margins).
            const QAbstractItemView& cells = *list();
            EXPECT_GE(width, cells.sizeHintForColumn(column)) << "the texts";
        }
        EXPECT_LE(total, list()->viewport()->width()) << "every column in sight:" << widths;
    }
    localize.SetLanguage("Default");
    QLocale::setDefault(before);
}

TEST_F(JournalPageTest, CallingBackDialsThePartysNumber) {
    startLists();
    add({"100", "Echo", 0, 12});
    showLists(ListsPage::Journal);
    clickRow(list(), 0);
    clickButton("BtnLogDial");
    simOk("wait 1 state=active 8000");
    EXPECT_TRUE(simSays("call 1 out", "remote=100"));
}

TEST_F(JournalPageTest, ACallerIsTakenIntoThePhoneBookThroughTheEditor) {
    startLists();
    add({"0301234567", "", 0, 0});
    showLists(ListsPage::Journal);
    clickRow(list(), 0);
    bool opened = false;
    QTimer::singleShot(0, lists, [&] {
        auto* editor = dynamic_cast<TfrmAdrMaske*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        opened = true;
        EXPECT_TRUE(editor->EditName->text().isEmpty());
        EXPECT_EQ(editor->EditNr->text(), "0301234567");
        editor->EditName->setFocus();
        QTest::keyClicks(editor->EditName, "Neue Kundin");
        QTest::mouseClick(editor->BtnOK, Qt::LeftButton);
    });
    clickButton("BtnLogMakePhonebookEntry");
    ASSERT_TRUE(opened);
    TJTelefonbuchTable& book = daemon->Telephony().PhoneBook();
    ASSERT_EQ(book.RecordCount(), 1u);
    EXPECT_EQ(book.GetRecord(0).Name(), "Neue Kundin");
    EXPECT_EQ(book.GetRecord(0).Number(), "0301234567");
    TJTelefonbuchTable onDisk;
    onDisk.LoadFromFile((home.dataFolder() / "adrbook.dat").string());
    EXPECT_EQ(onDisk.RecordCount(), 1u);
    // The journal names the caller now.
    EXPECT_TRUE(cell(list(), 0, kJournalParty).contains("Neue Kundin"));
}

TEST_F(JournalPageTest, ACallThatEndsWhileThePageIsShownAppearsInIt) {
    startLists();
    showLists(ListsPage::Journal);
    ASSERT_EQ(list()->ItemCount(), 0);
    simOk("call anna");
    ASSERT_TRUE(pump([&] { return button("BtnAccept")->isVisible(); }));
    simOk("hangup 1");
    ASSERT_TRUE(pump([&] { return list()->ItemCount() == 1; }));
    EXPECT_EQ(cell(list(), 0, kJournalStatus), "In");
    EXPECT_TRUE(cell(list(), 0, kJournalParty).contains("30123"))
        << fromQString(cell(list(), 0, kJournalParty));
    EXPECT_EQ(JournalStateImage(shown(0)), 2);
}

TEST_F(JournalPageTest, TheExportIsReadByPythonsCsvReaderWithItsFields) {
    if (korvane::testing::runCommand("python3 -c 'import csv' 2>/dev/null").status != 0) {
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps installs it)";
    }
    startLists();
    add({"0891234", "Bernd \"der Bäcker\"; Müller", 1, 754, 0x3490, 1.5});
    add({"030123", "\"Anna\"", 0, 0});
    const std::string file = (home.folder.path() / "journal.txt").string();
    QString proposed;
    lists->AskExportFile = [&](const QString& name) {
        proposed = name;
        return QString::fromStdString(file);
    };
    lists->miExportJournal->trigger();
    EXPECT_EQ(proposed, "journal.txt");
    const std::string text = korvane::testing::TempFolder::read(file);
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    const auto rows = korvane::testing::runCommand(
        "python3 -c 'import csv,sys\n"
        "for r in csv.reader(open(sys.argv[1], encoding=\"cp1252\", newline=\"\"), "
        "delimiter=\";\"):\n"
        "    print(len(r), \"|\".join(r[1:7]))' '" +
        file + "'");
    ASSERT_EQ(rows.status, 0);
    // Sorted by the kind of call: the reached outgoing call (A) before the missed one (b).
    EXPECT_EQ(rows.text,
              "8 0:12:34|1.50|A|5551|0891234|Bernd \"der Bäcker\", Müller\n"
              "8 0:00:00|0.00|b|5551|030123|\"Anna\"\n")
        << rows.text;
}

// A stand-in for xdg-open in a folder of its own, first in PATH while it lives: it writes each
// argument it was given on a line of `args`, whole at once (written aside and renamed), adds
// noise on its error output as xdg-open does, and ends with the status in the file "status"
// of `tools` (0 without one).
struct StandInPlayer {
    StandInPlayer() {
        tools.write("xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                    args + ".part'\nmv '" + args + ".part' '" + args +
                                    "'\necho 'xdg-open: no method available' >&2\nstatus=$(cat '" +
                                    tools.file("status") + "' 2>/dev/null)\nexit ${status:-0}\n");
        std::filesystem::permissions(tools / "xdg-open", std::filesystem::perms::owner_all);
        environment.set("PATH", tools.path().string() + ":" + ::getenv("PATH"));
    }
    korvane::testing::TempFolder tools;
    const std::string args = tools.file("args.txt");
    korvane::testing::ScopedEnvironment environment;
};

TEST_F(JournalPageTest, PlayingARecordingStartsThePlayerWithItsPathAloneAndMarksItHeard) {
    const StandInPlayer player;
    const std::filesystem::path messages = startListsWithMessageFolder();
    // A name no shell would take as it stands.
    const std::string name = "VM - $(touch pwned) 'Anna' & Co.wav";
    std::ofstream(messages / name) << "RIFF";
    add({"030123", "Anna", 0, 20, 0x3490, 0, name, true});
    add({"030999", "Heard", 0, 20, 0x3490, 0, "", false});
    showLists(ListsPage::Journal);
    ASSERT_EQ(list()->ItemCount(), 2);
    EXPECT_EQ(JournalMessageImage(shown(0), page().MessageExists(shown(0))), 1);
    clickTab(page().TCJLVJournalContainer->Tabs(), kJournalTabNewMessages);
    ASSERT_EQ(list()->ItemCount(), 1);
    doubleClickRow(list(), 0);
    ASSERT_TRUE(pump([&] { return std::filesystem::exists(player.args); }));
    EXPECT_EQ(korvane::testing::TempFolder::read(player.args),
              std::filesystem::canonical(messages / name).string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(messages / "pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    // Heard once the player has ended: it leaves the new messages, and its image turns to the
    // heard one.
    EXPECT_TRUE(pump([&] { return list()->ItemCount() == 0; })) << list()->ItemCount();
    clickTab(page().TCJLVJournalContainer->Tabs(), kJournalTabMessages);
    ASSERT_EQ(list()->ItemCount(), 1);
    EXPECT_FALSE(shown(0).MessageNew);
    EXPECT_EQ(JournalMessageImage(shown(0), page().MessageExists(shown(0))), 0);
    TJISDNCallLogTable onDisk;
    onDisk.LoadFromFile((home.dataFolder() / "journal.dat").string());
    ASSERT_EQ(onDisk.RecordCount(), 2u);
    EXPECT_FALSE(static_cast<const TJISDNCallLogData&>(onDisk.GetRecord(0)).MessageNew);
    // A deleted recording leaves "Alle Nachrichten".
    std::filesystem::remove(messages / name);
    clickTab(page().TCJLVJournalContainer->Tabs(), kJournalTabAll);
    clickTab(page().TCJLVJournalContainer->Tabs(), kJournalTabMessages);
    EXPECT_EQ(list()->ItemCount(), 0);
}

// A caller's name outside ASCII is part of the recording's file name, in the letters the
// journal keeps (Windows-1252): the player is given that very file, and the message counts
// as heard only when the player played it. Without a player the user learns which message
// could not be played and what to install, and the message stays new; the telephone
// window's count follows at once.
TEST_F(JournalPageTest, ARecordingNamedOutsideAsciiIsPlayedByItsNameAndHeardOnlyOncePlayed) {
    const StandInPlayer player;
    const std::filesystem::path messages = startListsWithMessageFolder();
    const std::string name = "VM - Müller, 030123.WAV";
    const std::filesystem::path file = messages / utf8ToCp1252(name);  // as the recorder names it
    std::ofstream(file) << "RIFF";
    Call message{"030123", "Müller", 0, 20, 0x3490, 0, name, true};
    message.voiceBox = true;
    add(message);
    showLists(ListsPage::Journal);
    // The telephone window counts the new message until it was played.
    const QLabel* waiting = window->LabMessageIndication;
    QStringList said;
    page().ShowWarning = [&](const QString& text) { said.append(text); };
    struct Case {
        const char* name;
        const char* status;
        bool heard;
    };
    for (const Case& c : {Case{"no player", "3", false}, Case{"played", "0", true}}) {
        SCOPED_TRACE(c.name);
        said.clear();
        std::filesystem::remove(player.args);
        player.tools.write("status", c.status);
        ASSERT_EQ(list()->ItemCount(), 1);
        doubleClickRow(list(), 0);
        ASSERT_TRUE(pump([&] { return std::filesystem::exists(player.args); }));
        EXPECT_EQ(korvane::testing::TempFolder::read(player.args),
                  std::filesystem::canonical(file).string() + "\n");
        EXPECT_TRUE(pump([&] { return !said.isEmpty() || !shown(0).MessageNew; }));
        pump([] { return false; }, 100);
        EXPECT_EQ(!shown(0).MessageNew, c.heard);
        EXPECT_EQ(waiting->text(), c.heard ? "0/0" : "1/0");
        if (c.heard) {
            EXPECT_TRUE(said.isEmpty()) << fromQString(said.join("\n"));
        } else {
            ASSERT_EQ(said.size(), 1);
            EXPECT_TRUE(said[0].contains("\"VM - Müller, 030123.WAV\"")) << fromQString(said[0]);
            EXPECT_TRUE(said[0].contains("Audio-Player")) << fromQString(said[0]);
        }
    }
}

// The recorder names files in UTF-8 now, as file managers show them, and the journal keeps
// the path as the file system names it: the player is given that file, and a message about
// it names it as it reads ("Müller", not "MÃ¼ller").
TEST_F(JournalPageTest, ARecordingNamedInUtf8IsPlayedAndNamedAsItReads) {
    const StandInPlayer player;
    const std::filesystem::path messages = startListsWithMessageFolder();
    const std::filesystem::path file = messages / "VM - Müller, 030123.WAV";
    std::ofstream(file) << "RIFF";
    Call message{"030123", "Müller", 0, 20, 0x3490, 0, file.string(), true};
    message.voiceBox = true;
    message.messageOnDisk = true;
    add(message);
    showLists(ListsPage::Journal);
    QStringList said;
    page().ShowWarning = [&](const QString& text) { said.append(text); };
    player.tools.write("status", "3");
    ASSERT_EQ(list()->ItemCount(), 1);
    doubleClickRow(list(), 0);
    ASSERT_TRUE(pump([&] { return std::filesystem::exists(player.args); }));
    EXPECT_EQ(korvane::testing::TempFolder::read(player.args),
              std::filesystem::canonical(file).string() + "\n");
    ASSERT_TRUE(pump([&] { return !said.isEmpty(); }));
    EXPECT_TRUE(said[0].contains("VM - Müller, 030123.WAV\"")) << fromQString(said[0]);
    // Gone: the warning names it as it reads too.
    said.clear();
    std::filesystem::remove(file);
    doubleClickRow(list(), 0);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains("VM - Müller, 030123.WAV\"")) << fromQString(said[0]);
}

TEST_F(JournalPageTest, ARecordingOutsideTheMessageFolderIsNotOpened) {
    korvane::testing::TempFolder tools;
    tools.write("xdg-open", "#!/bin/sh\ntouch '" + tools.file("started") + "'\n");
    std::filesystem::permissions(tools / "xdg-open", std::filesystem::perms::owner_all);
    korvane::testing::ScopedEnvironment environment;
    environment.set("PATH", tools.path().string() + ":" + ::getenv("PATH"));
    startLists();
    daemon->MessageDir = (home.folder.path() / "messages").string();
    std::filesystem::create_directories(daemon->MessageDir);
    tools.write("launcher.desktop", "[Desktop Entry]\nExec=touch pwned\n");
    add({"1", "", 0, 5, 0x3490, 0, tools.file("launcher.desktop"), true});
    add({"2", "", 0, 5, 0x3490, 0, "../../" + tools.path().filename().string() + "/x.wav", true});
    tools.write("x.wav", "RIFF");
    showLists(ListsPage::Journal);
    QStringList said;
    page().ShowWarning = [&](const QString& text) { said.append(text); };
    for (int row = 0; row < 2; ++row) {
        doubleClickRow(list(), row);
    }
    ASSERT_EQ(said.size(), 2);
    for (const QString& text : said) {
        EXPECT_TRUE(text.contains("nicht im Nachrichten-Ordner")) << fromQString(text);
    }
    pump([] { return false; }, 200);
    EXPECT_FALSE(std::filesystem::exists(tools / "started"));
    EXPECT_TRUE(shown(0).MessageNew) << "not heard";
}

TEST_F(JournalPageTest, TheMailboxTabShowsTheMailboxPageAndComesBack) {
    startLists();
    showLists(ListsPage::Journal);
    QTabBar* tabs = page().TCJLVJournalContainer->Tabs();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(3), "Ext. Sprachmailbox");
    clickTab(tabs, kJournalTabMailbox);
    EXPECT_EQ(lists->ActivePage(), ListsPage::MWI);
    EXPECT_EQ(tabs->currentIndex(), kJournalTabAll);
    localize.SetLanguage("English");
    EXPECT_EQ(tabs->tabText(1), "All Messages");
}

TEST_F(JournalPageTest, WithoutTheMailboxPageThereIsNoMailboxTab) {
    startLists([](TEZRegistry& store) {
        store.WriteValue("Terminal\\Enabled", Variant(true));
        store.WriteValue("Terminal\\DisableMWI", Variant(true));
    });
    EXPECT_EQ(page().TCJLVJournalContainer->Tabs()->count(), 3);
}

TEST_F(JournalPageTest, DeletingAndClearingAreSavedAtOnce) {
    startLists();
    for (const char* number : {"1", "2", "3"}) {
        add({number, "", 0, 1});
    }
    showLists(ListsPage::Journal);
    clickRow(list(), 1);
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(list()->ItemCount(), 2);
    EXPECT_EQ(callsOnDisk(), 2u);
    clickButton("BtnLogClear");  // without a question
    EXPECT_EQ(list()->ItemCount(), 0);
    EXPECT_EQ(callsOnDisk(), 0u);
}

}  // namespace
}  // namespace korvane::test
