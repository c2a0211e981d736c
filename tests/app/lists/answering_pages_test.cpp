// The lists window's pages of the answering machine and of the voice mailboxes, driven as a
// user does against the daemon and the simulated network: the profile list and its editor,
// the machine's switch, the reset of the telephone window's message LED, and the mailboxes
// the network tells of.
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <filesystem>

#include "app/lists/frm_voice_box_profile.h"
#include "app/lists/time_profile.h"
#include "controls/led.h"
#include "controls/listviews/enh_list_view.h"
#include "daemon/settings_values.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/voice_box_records.h"
#include "tests/app/lists/lists_fixture.h"
#include "tests/daemon/wave_samples.h"
#include "tests/support/temp_folder.h"

namespace korvane::test {
namespace {

// A caller who speaks (a tone) to the first own number, and a network that tells of
// mailboxes; the simulator keeps what each caller hears.
const char* const kAnsweringNetwork = R"(
[network]
record-dir = heard

[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
services = hold mwi

[caller door]
from = 5550100
to = 5551
script = tone 440
)";

class AnsweringPagesTest : public ListsWindowTest {
  protected:
    AnsweringPagesTest() : ListsWindowTest(kAnsweringNetwork) {}

    TJVoiceBoxData& addProfile(const std::string& name, std::uint8_t active) {
        TJVoiceBoxTable& table = daemon->VoiceBoxTable();
        auto& profile = static_cast<TJVoiceBoxData&>(*table.Append());
        daemon->SetVoiceBoxDefaults(profile);
        profile.Name = utf8ToCp1252(name);  // records keep Windows-1252
        profile.Active = active;
        table.PostCurrent();
        return profile;
    }
    TCustomEnhListView* mwiList() const { return control<TCustomEnhListView>("LVMwi"); }
    static QString mwiCell(TCustomEnhListView* list, int row, int column) {
        return list->model()->index(row, column).data(Qt::DisplayRole).toString();
    }
    static void type(QWidget* box, const QString& text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
    bool shown(const char* name) const { return control<QWidget>(name)->isVisibleTo(lists); }
};

TEST_F(AnsweringPagesTest, TheProfilesShowTheirConditionsInTheOrderTheDaemonTriesThem) {
    startLists();
    daemon->VoiceBoxTable().Clear();
    TJVoiceBoxData& night = addProfile("Nachts", 0);
    night.Msns = "5552";
    night.CallerFilter = kCallerNumberSuppressed;
    night.TimeMode = kTimeBetween;
    night.TimeFrom = DateTimeOfTime(QTime(22, 0));
    night.TimeTo = DateTimeOfTime(QTime(6, 30));
    night.WeekDays = {255, 0, 0, 0, 0, 0, 255};  // Sunday and Saturday
    daemon->VoiceBoxTable().PostCurrent();
    TJVoiceBoxData& anonymous = addProfile("Ohne Nummer", 255);
    anonymous.CallerFilter = kCallerWithoutNumber;
    daemon->VoiceBoxTable().PostCurrent();
    TJVoiceBoxData& office = addProfile("Büro", 255);
    office.CallerFilter = kCallerMatchingNumber;
    office.CallerNumber = "0301234";
    daemon->VoiceBoxTable().PostCurrent();
    showLists(ListsPage::VoiceBox);
    TJDbDFSListView* list = listView("JLVVoiceBoxProfiles");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 3);
    // Active ones first, then by name; a header click does not change that.
    const QString order[] = {"Büro", "Ohne Nummer", "Nachts"};
    auto checkOrder = [&] {
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(cell(list, row, 0), order[row]) << row;
        }
    };
    checkOrder();
    QHeaderView* header = list->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 20, header->height() / 2));
    checkOrder();

    EXPECT_EQ(cell(list, 0, 1), "Aktiv");
    EXPECT_EQ(cell(list, 0, 2), "Jede");  // no own number: every one
    EXPECT_EQ(cell(list, 0, 3), ">0301234");
    EXPECT_EQ(cell(list, 1, 3), "Ohne");
    EXPECT_EQ(cell(list, 2, 1), "Inaktiv");
    EXPECT_EQ(cell(list, 2, 2), "5552");
    EXPECT_EQ(cell(list, 2, 3), "CLIR");
    EXPECT_EQ(cell(list, 2, 4), "[Sa So] von 22:00-06:30 Uhr");
    localize.SetLanguage("English");
    EXPECT_EQ(cell(list, 2, 1), "Inactive");
    EXPECT_EQ(cell(list, 0, 2), "Any");
    EXPECT_EQ(cell(list, 1, 3), "None");
}

TEST_F(AnsweringPagesTest, TheSwitchShowsTheMachinesStateWhoeverSwitchedIt) {
    startLists([](TEZRegistry& store) { store.WriteValue("StartupVoiceboxOn", Variant(false)); });
    showLists(ListsPage::VoiceBox);
    ASSERT_FALSE(daemon->VoiceBoxEnabled());
    EXPECT_TRUE(shown("BtnABIsOff"));
    EXPECT_FALSE(shown("BtnABIsOn"));
    EXPECT_EQ(control<QPushButton>("BtnABIsOff")->text(), "Anrufbeantworter ist AUS");

    clickButton("BtnABIsOff");
    EXPECT_TRUE(daemon->VoiceBoxEnabled());
    // The engine's state message swaps the buttons and marks the telephone window.
    ASSERT_TRUE(pump([&] { return shown("BtnABIsOn"); }));
    EXPECT_FALSE(shown("BtnABIsOff"));
    EXPECT_TRUE(window->LabABAktiv->isVisibleTo(window));
    EXPECT_TRUE(window->miABOnOff->isChecked());
    // The state outlives the program at once: the next start finds the machine on.
    EXPECT_TRUE(ReadSettingBool(daemon->SettingsStore(), "StartupVoiceboxOn", false));

    // The telephone window's item switches it off again (Ctrl+F10, a shortcut of the active
    // window); the page follows.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F10, Qt::ControlModifier);
    ASSERT_TRUE(pump([&] { return shown("BtnABIsOff"); }));
    EXPECT_FALSE(shown("BtnABIsOn"));
    EXPECT_FALSE(ReadSettingBool(daemon->SettingsStore(), "StartupVoiceboxOn", false));
}

// A new profile made with the page's "Neu" answers the next call with its announcement, stops
// recording at its limit, and the recording is counted in the telephone window.
TEST_F(AnsweringPagesTest, AProfileEditedInItsEditorAnswersTheNextCall) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "sox reads what the caller heard: install it (scripts/install-deps)";
    }
    startLists();
    daemon->VoiceBoxTable().Clear();
    const std::string announcement =
        home.folder.write("urlaub.wav", waveFile(sine(600, 8000, 8000)));
    showLists(ListsPage::VoiceBox);
    bool edited = false;
    QTimer::singleShot(0, lists, [&] {
        auto* editor = dynamic_cast<TfrmVoiceBoxProfile*>(QApplication::activeModalWidget());
        if (editor == nullptr) {
            return;
        }
        edited = true;
        EXPECT_EQ(editor->EditDescription->text(), "Standard");  // the daemon's defaults
        type(editor->EditDescription, "Urlaub");
        type(editor->EditFilenameAnsage, QString::fromStdString(announcement));
        type(editor->SEDelayUntilAccept, "0");
        type(editor->SEMaxRecordTime, "2");
        QTest::mouseClick(editor->BtnOK, Qt::LeftButton);
    });
    clickButton("BtnVoiceBoxNew");
    ASSERT_TRUE(edited);
    TJDbDFSListView* list = listView("JLVVoiceBoxProfiles");
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(cell(list, 0, 0), "Urlaub");
    clickButton("BtnABIsOff");
    ASSERT_TRUE(daemon->VoiceBoxEnabled());

    simOk("call door");
    // Pictures of the telephone window while the machine records, German and English
    // (build/screenshots/app/main-recording-*.png), for looking at.
    ASSERT_TRUE(pump([&] { return state() == kLineConnected; }));
    pump([] { return false; }, 300);  // the display follows the call
    const std::filesystem::path folder = KORVANE_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(window->grab().save(
        QString::fromStdString((folder / "main-recording-de.png").string()), "PNG"));
    localize.SetLanguage("English");
    pump([] { return false; }, 50);
    EXPECT_TRUE(window->grab().save(
        QString::fromStdString((folder / "main-recording-en.png").string()), "PNG"));
    localize.SetLanguage("Default");
    ASSERT_TRUE(pump([&] { return daemon->CallLog().RecordCount() == 1; }, 30000));
    const auto& call = static_cast<const TJISDNCallLogData&>(daemon->CallLog().GetRecord(0));
    const std::filesystem::path recording(std::string(call.Message.View()));
    ASSERT_TRUE(std::filesystem::is_regular_file(recording)) << recording;
    EXPECT_TRUE(call.MessageNew);
    // The telephone window counts the new recording and blinks.
    ASSERT_TRUE(pump([&] { return window->LabMessageIndication->text() == "1/0"; }));
    EXPECT_EQ(window->LedMWI->Interval(), 1000);

    // The recording stopped at the profile's limit of two seconds (python's wave module reads
    // it), and the caller heard the chosen announcement (sox finds its 600 Hz tone).
    const std::string facts = (home.folder.path() / "facts.txt").string();
    ASSERT_EQ(std::system(("python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); "
                           "print(w.getframerate(), w.getnframes())' '" +
                           recording.string() + "' > '" + facts + "'")
                              .c_str()),
              0);
    int rate = 0;
    long frames = 0;
    ASSERT_EQ(std::sscanf(testing::TempFolder::read(facts).c_str(), "%d %ld", &rate, &frames), 2);
    EXPECT_EQ(rate, 8000);
    EXPECT_GT(frames, 8000);
    EXPECT_LT(frames, 8000 * 4);
    std::string heard;
    for (const std::string& line : sim.command("status")) {
        const auto at = line.find("record=");
        if (line.rfind("call", 0) == 0 && at != std::string::npos) {
            heard = line.substr(at + 7);
        }
    }
    ASSERT_FALSE(heard.empty());
    const std::string stat = (home.folder.path() / "stat.txt").string();
    ASSERT_EQ(std::system(("sox -t al -X -r 8000 -c 1 '" + heard +
                           "' -n silence 1 0.02 2% trim 0 0.5 stat 2> '" + stat + "'")
                              .c_str()),
              0);
    const std::string report = testing::TempFolder::read(stat);
    const auto at = report.find("Rough   frequency:");
    ASSERT_NE(at, std::string::npos) << report;
    const int frequency = std::atoi(report.c_str() + at + 18);
    EXPECT_NEAR(frequency, 600, 40) << report;
}

TEST_F(AnsweringPagesTest, TheResetButtonStopsTheTelephoneWindowsLedBlinking) {
    startLists();
    simOk("mwi 1 count=2 status=0 user=5551 controlling=5550100 to=5551");
    ASSERT_TRUE(pump([&] { return window->LedMWI->Interval() == 1000; }));
    showLists(ListsPage::VoiceBox);
    EXPECT_EQ(control<QPushButton>("BtnResetMwiSignal")->text(),
              "Signalisierung im Hauptfenster zurücksetzen");
    clickButton("BtnResetMwiSignal");
    EXPECT_EQ(window->LedMWI->Interval(), 0);
    EXPECT_EQ(window->LabMessageIndication->text(), "0/2");  // the count stays
}

TEST_F(AnsweringPagesTest, AMailboxTheNetworkTellsOfLightsTheLedAndIsListed) {
    startLists();
    // The own number by its name, the mailbox by the phone book's.
    addEntry("Mailbox Telekom", "5550100");
    showLists(ListsPage::MWI);
    TCustomEnhListView* list = mwiList();
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_FALSE(shown("PanelMWINotSupported"));  // the simulated controller tells of them

    simOk("mwi 1 count=3 status=0 user=5551 controlling=5550100 to=5551");
    ASSERT_TRUE(pump([&] { return list->model()->rowCount() == 1; }));
    EXPECT_EQ(mwiCell(list, 0, 1), "3");
    EXPECT_TRUE(mwiCell(list, 0, 2).contains("Mailbox Telekom"))
        << mwiCell(list, 0, 2).toStdString();
    EXPECT_FALSE(mwiCell(list, 0, 3).isEmpty());
    ASSERT_TRUE(pump([&] { return window->LedMWI->LedOn(); }));
    EXPECT_EQ(window->LabMessageIndication->text(), "0/3");

    // The mailbox emptied: its line stays with no messages; a second mailbox is added.
    simOk("mwi 1 count=0 status=1 user=5551 controlling=5550100 to=5551");
    simOk("mwi 1 status=0 user=5552 controlling=5550200 to=5552");
    ASSERT_TRUE(pump([&] { return list->model()->rowCount() == 2; }));
    EXPECT_EQ(mwiCell(list, 0, 1), "0");
    EXPECT_EQ(mwiCell(list, 1, 1), ">0");
}

// The column widths of the mailbox list are read from where they are written.
TEST_F(AnsweringPagesTest, TheProfileAndMailboxListsKeepTheirColumnWidths) {
    struct Case {
        ListsPage page;
        const char* list;
        const char* section;  // where the widths are kept
    };
    const Case cases[] = {{ListsPage::VoiceBox, "JLVVoiceBoxProfiles", "Windows\\VoiceBoxProfiles"},
                          {ListsPage::MWI, "LVMwi", "Windows\\MWI"}};
    for (const Case& c : cases) {
        startLists();
        showLists(c.page);
        QHeaderView* header = control<TCustomEnhListView>(c.list)->header();
        const int before = header->sectionSize(2);
        // The user drags the border between the third and fourth column 60 pixels to the
        // right.
        const int border = header->sectionViewportPosition(2) + before - 1;
        const int y = header->height() / 2;
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(border, y));
        QTest::mouseMove(header->viewport(), QPoint(border + 30, y));
        QTest::mouseMove(header->viewport(), QPoint(border + 60, y));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(border + 60, y));
        const int dragged = header->sectionSize(2);
        ASSERT_GT(dragged, before + 30) << c.list;

        hidden.reset();  // the window writes its settings as it goes
        daemon.reset();
        start();
        lists = hidden->ListsForm();
        EXPECT_EQ(ReadSettingInt(daemon->SettingsStore(), std::string(c.section) + "\\Col2", -1),
                  dragged)
            << c.list;
        showLists(c.page);
        EXPECT_EQ(control<TCustomEnhListView>(c.list)->header()->sectionSize(2), dragged) << c.list;
        hidden.reset();
        daemon.reset();
    }
}

// Pictures of both pages with realistic entries, German and English
// (build/screenshots/app/lists-voicebox-*.png, lists-mwi-*.png), for looking at.
TEST_F(AnsweringPagesTest, WritesBothPagesInBothLanguages) {
    startLists();
    daemon->VoiceBoxTable().Clear();
    addProfile("Standard", 255);
    TJVoiceBoxData& holiday = addProfile("Urlaub Sommer", 0);
    holiday.Msns = "5551,5552";
    holiday.TimeMode = kTimeBetween;
    holiday.TimeFrom = DateTimeOfTime(QTime(8, 0));
    holiday.TimeTo = DateTimeOfTime(QTime(18, 0));
    holiday.WeekDays = {0, 255, 255, 255, 255, 255, 0};
    daemon->VoiceBoxTable().PostCurrent();
    TJVoiceBoxData& anonymous = addProfile("Anonyme Anrufer", 255);
    anonymous.CallerFilter = kCallerNumberSuppressed;
    anonymous.TimeMode = kTimeExceptBetween;
    anonymous.TimeFrom = DateTimeOfTime(QTime(9, 0));
    anonymous.TimeTo = DateTimeOfTime(QTime(17, 0));
    daemon->VoiceBoxTable().PostCurrent();
    addEntry("Sprachbox Büro", "5550100");
    simOk("mwi 1 count=3 status=0 user=5551 controlling=5550100 to=5551 time=20261211093000");
    simOk("mwi 1 status=0 user=5552 controlling=5550200 to=5552");
    ASSERT_TRUE(pump([&] { return daemon->Engine().MWIJournal().Count() == 2; }));
    lists->resize(900, 520);
    const std::filesystem::path folder = KORVANE_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    for (const char* language : {"Default", "English"}) {
        localize.SetLanguage(language);
        const std::string suffix = std::string(language) == "English" ? "-en" : "-de";
        for (const auto& [page, name] :
             {std::pair{ListsPage::VoiceBox, "voicebox"}, std::pair{ListsPage::MWI, "mwi"}}) {
            showLists(page);
            pump([] { return false; }, 100);
            const QString file = QString::fromStdString(
                (folder / ("lists-" + std::string(name) + suffix + ".png")).string());
            EXPECT_TRUE(lists->grab().save(file, "PNG")) << file.toStdString();
        }
    }
}

}  // namespace
}  // namespace korvane::test
