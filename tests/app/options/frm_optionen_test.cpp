// The options dialog on the running telephone: its two modes, every page loading the daemon's
// values, a change on each page applied, stored (only that value differs in the settings'
// REGEDIT4 export) and still there after a restart, Cancel storing nothing, values out of
// their range refused with a message, and the pages' particular rules (the charge, the
// internal prefix, the password, the provider's start switch, the list of recent calls).
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSlider>
#include <set>

#include "app/options/page_advanced.h"
#include "app/options/page_audio.h"
#include "app/options/page_call_accept.h"
#include "app/options/page_capi.h"
#include "app/options/page_communication.h"
#include "app/options/page_connections.h"
#include "app/options/page_display.h"
#include "app/options/page_files.h"
#include "app/options/page_msn.h"
#include "app/options/page_ring_in.h"
#include "app/options/page_telefon.h"
#include "daemon/lookup/db_file_telephony.h"
#include "daemon/settings_values.h"
#include "daemon/sound_handler.h"
#include "foundation/records/msn_records.h"
#include "foundation/records/number_records.h"
#include "platform/ini/ini_file.h"
#include "tests/app/options/options_fixture.h"

namespace korvane::test {
namespace {

// The value names whose lines differ between two exports.
std::set<std::string> changedNames(const std::vector<std::string>& diff) {
    std::set<std::string> names;
    // A changed value appears in the diff with its old and its new line; the set makes one name of
    // both.
    for (const std::string& line : diff) {
        const auto end = line.find("\"=");
        // For a line starting with "CLIR"= in quotes, the closing quote is at 5, so substr(1, 4)
        // gives CLIR. rfind with position 0 only tests whether the line starts with a quote. A
        // line of another form, such as a key's heading, is kept whole, so an unexpected change of
        // that kind still makes an exact comparison fail. The key a value belongs to is not part
        // of the name.
        names.insert(line.rfind('"', 0) == 0 && end != std::string::npos ? line.substr(1, end - 1)
                                                                         : line);
    }
    return names;
}

// Gives the object names of the pages in the order of the list at the side. Each row carries the
// index of its page in PageControl as user data; going through that index checks that a row leads
// to its page, not merely that it has the right caption.
std::vector<QString> visiblePages(const TfrmOptionen& dialog) {
    std::vector<QString> names;
    for (int row = 0; row < dialog.PageList->count(); ++row) {
        const int index = dialog.PageList->item(row)->data(Qt::UserRole).toInt();
        names.push_back(dialog.PageControl->widget(index)->objectName());
    }
    return names;
}

TEST_F(OptionsTest, ModeZeroShowsEveryPageModeOneOnlyTheSpeechProcessor) {
    start();
    TfrmOptionen& full = open(TfrmOptionen::dmOptions);
    // The vectors are compared whole, so a missing page, an extra one or another order fails.
    EXPECT_EQ(visiblePages(full),
              (std::vector<QString>{"TSTelefon", "TSAudio", "TSISDN", "TSCallAccept", "TSRingIn",
                                    "TSAllgemein", "TSAb", "TSConnections", "TSCapi",
                                    "TSCommunication", "TSErweitert"}));
    EXPECT_EQ(full.ActivePage()->objectName(), "TSTelefon");
    EXPECT_EQ(full.PageList->currentItem()->text(), "Telefon");
    EXPECT_TRUE(full.BtnOK->isVisible());
    EXPECT_TRUE(full.BtnCancel->isVisible());
    EXPECT_FALSE(full.BtnSoundCommit->isVisible());
    EXPECT_FALSE(full.BtnSoundClose->isVisible());
    EXPECT_EQ(full.windowTitle(), "Eigenschaften von Korvane");
    // The network sheet stays hidden; the provider's sheet comes first.
    auto* connections = control<QTabWidget>("PageControlExtCon");
    // A hidden tab keeps its index. That is why the sheet with the monitor setting is reached with
    // index 2 in the test of the changes further down.
    EXPECT_FALSE(connections->isTabVisible(1));
    EXPECT_EQ(connections->currentWidget()->objectName(), "TSExtConTAPI");
    clickCancel();

    TfrmOptionen& sound = open(TfrmOptionen::dmSoundProcessor);
    EXPECT_EQ(visiblePages(sound), std::vector<QString>{"TSAudio"});
    EXPECT_EQ(sound.ActivePage()->objectName(), "TSAudio");
    EXPECT_FALSE(sound.BtnOK->isVisible());
    EXPECT_FALSE(sound.BtnCancel->isVisible());
    EXPECT_TRUE(sound.BtnSoundCommit->isVisible());
    EXPECT_TRUE(sound.BtnSoundClose->isVisible());
    EXPECT_EQ(sound.BtnSoundCommit->text(), "Übernehmen");
    // "Übernehmen" twice without a change: stored, no restart message, the dialog stays.
    for (int i = 0; i < 2; ++i) {
        // A new answer for each press: Seen() then tells whether this press brought up a message.
        // The second press works on values the first one has just stored.
        ModalAnswer answer(QMessageBox::Ok);
        QTest::mouseClick(sound.BtnSoundCommit, Qt::LeftButton);
        EXPECT_FALSE(answer.Seen()) << answer.Text().toStdString();
        EXPECT_TRUE(sound.isVisible());
    }
    QTest::mouseClick(sound.BtnSoundClose, Qt::LeftButton);
    EXPECT_FALSE(sound.isVisible());
}

// The values go into the settings store first and the dialog is opened afterwards, so each control
// has to show what came from the store through the daemon. A value that fails to load shows up as
// the control's own default, provided that differs from the value written here.
TEST_F(OptionsTest, EveryPageLoadsTheDaemonsValues) {
    // The blank in the folder's name is deliberate: the path must reach the edit in one piece.
    const std::filesystem::path recordings = home.folder.path() / "Aufnahmen Buero";
    start([&](TEZRegistry& s) {
        for (const auto& [name, value] : std::vector<std::pair<const char*, Variant>>{
                 {"Location\\CountryCode", "41"},
                 {"Location\\CityCode", "44"},
                 {"Location\\SameAreaRule", "G"},
                 {"Location\\LongDistRule", "0FG"},
                 {"Location\\IntlRule", "00EFG"},
                 {"Location\\CallByCallId", "01013"},
                 {"Location\\Nebenstelle", true},
                 {"Location\\NsAmt", "9"},
                 {"Location\\NsExternLength", 5},
                 {"Location\\NsInternPfx", ""},
                 {"Location\\NsRemoveAmt", false},
                 {"Audio\\Soundcard_Perf", 2},
                 {"Audio\\Soundcard_Quality", 1},
                 {"Numbers\\OwnMsn", "5552"},
                 {"Numbers\\CLIR", true},
                 {"Location\\TranslateVanity", false},
                 {"Numbers\\AcceptType", 2},
                 {"Audio\\RingInWaveFile", "Klingel/Anruf.WAV"},
                 {"Audio\\RingInPCSpk", true},
                 {"Audio\\RingInPCSpkMelody", 4},
                 {"Audio\\RingInPCSpkLoop", false},
                 {"Audio\\RingInPCSpkPause", 700},
                 {"WindowToForegroundOnCall", false},
                 {"Windows\\StartMinimized", true},
                 {"Windows\\ShowSplashScreen", false},
                 {"Windows\\XButtonMinimize", true},
                 {"ShowHelpItems", false},
                 {"MessageDir", Variant(recordings.string())},
                 {"TapeNameConvention", 2},
                 {"TapeNameConventionAddPrefix", true},
                 {"Journal2Disk", true},
                 {"TspSetConnectedState", true},
                 {"TspUseDialingRules", false},
                 {"MonitorActive", true},
                 {"NATJA\\DetectOnStartup", false},
                 {"Location\\LeadingZeroLen", 7},
                 {"Location\\Charge", Variant::Currency(TCurrency{1200})},
                 {"Location\\Currency", "CHF"},
                 {"CapiInternalDTMF", true},
                 {"CCBSCCNR", false},
                 {"EarlyB3Connect", false},
                 {"LateDisconnect", true},
                 {"AutoHoldConnection", false},
                 {"SuspendResumeCode", "17"},
                 {"Terminal\\Enabled", true},
                 {"Terminal\\Password", "geheim"},
                 {"Terminal\\DisableJournal", true},
                 {"Terminal\\AdrbookReadOnly", true},
             }) {
            s.WriteValue(name, value);
        }
    });
    open();
    auto text = [&](const char* name) { return control<QLineEdit>(name)->text(); };
    auto checked = [&](const char* name) { return control<QAbstractButton>(name)->isChecked(); };
    auto spin = [&](const char* name) { return control<QSpinBox>(name)->value(); };
    // Telefon
    EXPECT_EQ(text("EditVwCountry"), "41");
    EXPECT_EQ(text("EditVwCity"), "044");  // with the long-distance prefix
    EXPECT_EQ(text("EditVwCbC"), "01013");
    EXPECT_TRUE(checked("CBNebenstelleUse"));
    EXPECT_EQ(text("EditNsAmt"), "9");
    EXPECT_EQ(spin("SENsExternalLen"), 5);
    // The empty NsInternPfx is what leaves this box unchecked; a prefix that is not empty checks
    // it, as the test of the internal prefix shows.
    EXPECT_FALSE(checked("CBSetInternalPrefixExclamationMark"));
    EXPECT_FALSE(checked("CBRemoveAmtOnIncCall"));
    EXPECT_TRUE(control("EditNsAmt")->isEnabled());
    // Sprachprozessor
    EXPECT_EQ(control<QComboBox>("CBAudioDeviceSelect")->currentText(), "Soundkarte");
    EXPECT_TRUE(checked("RBPerfAuto"));
    EXPECT_TRUE(checked("RBSysPerfHi"));
    EXPECT_TRUE(checked("RBQualityRec"));
    EXPECT_EQ(control<QSlider>("TBCapi")->value(), 1);  // 128 bytes
    EXPECT_EQ(control<QComboBox>("CBAudioDevicePlay")->currentData().toInt(), -1);
    // MSN
    EXPECT_EQ(control<QComboBox>("JCBOwnMSN")->currentText(), "5552");
    EXPECT_TRUE(checked("CBCLIR"));
    EXPECT_FALSE(checked("CBTranslateVanityChars"));
    // Rufannahme
    EXPECT_TRUE(checked("RBAcceptListed"));
    EXPECT_TRUE(control("BtnDbMsnNeu")->isEnabled());
    // Anruf-Signalisierung
    EXPECT_EQ(text("EditSoundRingIn"), "Klingel/Anruf.WAV");  // as stored, not lower-cased
    EXPECT_TRUE(checked("CBRingInPCSpeaker"));
    // The stored melody counts from 0 and the caption from 1, so 4 is shown as "Melodie 5".
    EXPECT_EQ(control<QComboBox>("CBRingInPCSpeakerMelody")->currentText(), "Melodie 5");
    EXPECT_FALSE(checked("CBRingInPCSpeakerLoop"));
    // With the loop off the pause cannot be edited, yet its stored 700 is still loaded. The next
    // line checks that, since otherwise switching the loop on would start from another value.
    EXPECT_FALSE(control("SERingInPCSpeakerPause")->isEnabled());
    EXPECT_EQ(spin("SERingInPCSpeakerPause"), 700);
    EXPECT_FALSE(checked("CBBringMainWindowToForeground"));
    // Anzeige
    EXPECT_TRUE(checked("CBStartMinimized"));
    EXPECT_FALSE(checked("CBShowSplashScreen"));
    // The box says the opposite of the setting: XButtonMinimize is true, so the X button does not
    // quit the program and the box is unchecked.
    EXPECT_FALSE(checked("CBXButtonQuitProgram"));
    EXPECT_FALSE(checked("CBShowAdditionalHelp"));
    // Dateien/Verzeichnisse
    EXPECT_EQ(text("EditMessageDir").toStdString(), recordings.string());
    EXPECT_EQ(control<QComboBox>("CBMessageNamingConvention")->currentText(),
              "Nur Zahlen (Datum und Zeit)");
    EXPECT_TRUE(checked("CbNamingConventionPrefix"));
    EXPECT_TRUE(checked("CBSaveJournalToDisk"));
    EXPECT_FALSE(checked("CBTapeEnabled"));
    // This box depends on CBTapeEnabled, which is off here, so it must be disabled as well.
    EXPECT_FALSE(control("CBTapeOnlyOneConnection")->isEnabled());
    // Externe Verbindungen
    EXPECT_TRUE(checked("CBTspSetAlwaysConnected"));
    EXPECT_FALSE(checked("CBUseDialingRulesForTapiConnections"));
    EXPECT_TRUE(checked("CBActivateMonitorInfo"));
    EXPECT_FALSE(checked("CBNATJACheckOnStartup"));
    // The settings written above hold no marker of an installed provider, so the status says so
    // and its start switch is disabled. The test of the start switch covers the other case.
    EXPECT_EQ(control<QLabel>("LabTAPIInfo")->text(), "Status: TAPI Interface nicht installiert.");
    EXPECT_FALSE(control("CBTAPIAutoStartKorvane")->isEnabled());
    // CAPI
    EXPECT_TRUE(checked("RBLeadingZeroManu"));
    EXPECT_EQ(spin("SELeadingZero"), 7);
    // A Currency counts ten-thousandths, so the stored 1200 is 0.12, shown with three decimals.
    // The expected text is built with the system's locale, because the decimal sign depends on it.
    EXPECT_EQ(text("EditCharges"), QLocale::system().toString(0.12, 'f', 3));
    EXPECT_EQ(text("EditChargesCurrency"), "CHF");
    // Inverted again: CapiInternalDTMF is true, so the box for the DTMF of the CAPI is unchecked.
    EXPECT_FALSE(checked("CBUseCAPIDTMF"));
    EXPECT_FALSE(checked("CBCapiCCBSCCNRActive"));
    // Compared with what the running engine reports, so the test does not depend on a particular
    // manufacturer's text.
    EXPECT_EQ(control<QLabel>("LabCapiCompanyText")->text(),
              QString::fromStdString(daemon->Engine().ProfileData().Manufacturer));
    EXPECT_FALSE(text("EditCapiPath").isEmpty());
    // One controller: read-only, range 1..2.
    auto* controller = control<TRangeSpinEdit>("SECapiController");
    EXPECT_TRUE(controller->isReadOnly());
    EXPECT_EQ(controller->MaxValue(), 2);
    // Kommunikation
    EXPECT_FALSE(checked("CBCommEarlyB3Connect"));
    EXPECT_TRUE(checked("CBCommEarlyB3LateDisconnect"));
    // Late disconnect is stored as on and shown as checked, but it can be changed only while early
    // B3 connect is on, which is off here.
    EXPECT_FALSE(control("CBCommEarlyB3LateDisconnect")->isEnabled());
    EXPECT_FALSE(checked("CBCommAutoHoldInactiveConnection"));
    EXPECT_EQ(spin("SECapiMaxLines"), 2);
    EXPECT_EQ(text("EditSuspendResumeCode"), "17");
    // Erweitert
    EXPECT_TRUE(checked("miCBTerminalModeEnabled"));
    EXPECT_EQ(text("EditTerminalPassword"), "geheim");
    EXPECT_EQ(control<QLineEdit>("EditTerminalPassword")->echoMode(), QLineEdit::Password);
    auto* items = control<QListWidget>("CLBTerminalModeSettings");
    // The loop below tests entries by their position, so the count is asserted first: an entry
    // added or removed would move the positions.
    ASSERT_EQ(items->count(), 15);
    for (int i = 0; i < items->count(); ++i) {
        // Two switches were written as true, DisableJournal and AdrbookReadOnly, and exactly two
        // entries may be checked. Entry 10 is the journal's, as its caption below confirms; the
        // rest must stay unchecked, which catches a switch shown at the wrong position.
        EXPECT_EQ(items->item(i)->checkState() == Qt::Checked, i == 7 || i == 10)
            << items->item(i)->text().toStdString();
    }
    EXPECT_EQ(items->item(10)->text(), "Generell: Journal ausblenden");
}

TEST_F(OptionsTest, AChangeOnEachPageIsStoredAloneAndSurvivesARestart) {
    start();
    open();
    // This OK makes the baseline. Without it, the first case would also show the values that the
    // dialog stores for the first time, and the comparison with a single name would fail.
    ASSERT_TRUE(clickOk());  // every value stored once
    std::vector<std::string> before = settingsExport();
    // One change and its two checks. `change` runs on the opened page before OK, `value` is
    // compared with the stored difference right after it, and `afterRestart` is called only when
    // all the cases are done and the telephone has been started anew.
    struct Case {
        const char* sheet;
        std::function<void()> change;
        const char* value;                   // the one value whose line changes
        std::function<bool()> afterRestart;  // the dialog shows the new value
    };
    // The cases look up their controls by name at the moment they are called, not when the table
    // is built. That lets the same lambda work on the dialog opened after the restart.
    auto checked = [&](const char* name) { return control<QAbstractButton>(name)->isChecked(); };
    auto text = [&](const char* name) { return control<QLineEdit>(name)->text(); };
    const Case cases[] = {
        {"TSTelefon", [&] { typeInto(control("EditVwCountry"), "41"); }, "CountryCode",
         [&] { return text("EditVwCountry") == "41"; }},
        {"TSAudio",
         [&] {
             // The button lies on the second sheet of the device options, which has to be in front
             // before it can be clicked.
             control<QTabWidget>("ImagePageControlAudioDeviceOptions")->setCurrentIndex(1);
             clickBox("RBQualityRec");
         },
         "Soundcard_Quality", [&] { return checked("RBQualityRec"); }},
        {"TSISDN", [&] { clickBox("CBCLIR"); }, "CLIR", [&] { return checked("CBCLIR"); }},
        {"TSCallAccept", [&] { clickBox("RBAcceptNone"); }, "AcceptType",
         [&] { return checked("RBAcceptNone"); }},
        {"TSRingIn", [&] { typeInto(control("EditSoundRingIn"), "Klingel/Anruf.WAV"); },
         "RingInWaveFile", [&] { return text("EditSoundRingIn") == "Klingel/Anruf.WAV"; }},
        {"TSAllgemein", [&] { clickBox("CBStartMinimized"); }, "StartMinimized",
         [&] { return checked("CBStartMinimized"); }},
        {"TSAb", [&] { clickBox("CBSaveJournalToDisk"); }, "Journal2Disk",
         [&] { return checked("CBSaveJournalToDisk"); }},
        {"TSConnections",
         [&] {
             // Index 1 is the hidden network sheet, so the third tab is the one to show.
             control<QTabWidget>("PageControlExtCon")->setCurrentIndex(2);
             clickBox("CBActivateMonitorInfo");
         },
         "MonitorActive", [&] { return checked("CBActivateMonitorInfo"); }},
        {"TSCapi", [&] { clickBox("CBCapiCCBSCCNRActive"); }, "CCBSCCNR",
         [&] { return !checked("CBCapiCCBSCCNRActive"); }},
        {"TSCommunication", [&] { typeInto(control("EditSuspendResumeCode"), "99"); },
         "SuspendResumeCode", [&] { return text("EditSuspendResumeCode") == "99"; }},
        {"TSErweitert",
         [&] {
             // The click in the middle of the row makes the entry current, and the space key then
             // toggles its check mark. Entry 10 hides the journal.
             auto* list = control<QListWidget>("CLBTerminalModeSettings");
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                               list->visualItemRect(list->item(10)).center());
             QTest::keyClick(list, Qt::Key_Space);
         },
         "DisableJournal",
         [&] {
             return control<QListWidget>("CLBTerminalModeSettings")->item(10)->checkState() ==
                    Qt::Checked;
         }},
    };
    for (const Case& c : cases) {
        open();
        showPage(c.sheet);
        c.change();
        ASSERT_TRUE(clickOk()) << c.sheet;
        const std::vector<std::string> after = settingsExport();
        // Exactly one name is expected: an empty set means the change was not stored, a second
        // name means the page touched a value it should have left alone.
        EXPECT_EQ(changedNames(changed(before, after)), std::set<std::string>{c.value}) << c.sheet;
        // The next case is compared with this state, so the changes add up. After the last one all
        // eleven are in the store together, which the restart below relies on.
        before = after;
    }
    // One entry for each OK, twelve in all. The first OK and the seven cases before TSConnections
    // give eight times false; TSConnections switches the monitor on, and it stays on for the three
    // cases after it. Moving or adding a case changes this list.
    EXPECT_EQ(monitorSwitched, std::vector<bool>({false, false, false, false, false, false, false,
                                                  false, true, true, true, true}));
    // The ring file is kept as typed, and the sound handler rings the next call with it.
    EXPECT_EQ(daemon->SoundHandler()->ToneFiles[kToneRingIn], "Klingel/Anruf.WAV");

    restartKeepingSettings();
    open();
    // All the checks read one opened dialog without turning to the pages, so the values must be
    // loaded on opening and not when a page is first shown.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.afterRestart()) << c.sheet;
    }
    // The window's place and view are stored when it closes; the options stayed as they were.
    const std::set<std::string> afterRestart = changedNames(changed(before, settingsExport()));
    for (const Case& c : cases) {
        // Only the names from the table are looked for, not an empty difference, because values of
        // the window may well have changed.
        EXPECT_EQ(afterRestart.count(c.value), 0u) << c.value;
    }
}

TEST_F(OptionsTest, CancelStoresNothingAndChangesNothing) {
    start();
    open();
    ASSERT_TRUE(clickOk());
    // Taken after one OK, so that the export already holds what the dialog stores by itself and
    // the comparison after Cancel can ask for equality.
    const std::vector<std::string> before = settingsExport();
    open();
    typeInto(control("EditVwCountry"), "41");
    showPage("TSISDN");
    clickBox("CBCLIR");
    showPage("TSCapi");
    clickBox("CBCapiCCBSCCNRActive");
    showPage("TSAllgemein");
    control("CBColorSchemePreset")->setFocus();
    QTest::keyClick(control("CBColorSchemePreset"), Qt::Key_Down);  // a preset for both areas
    QTest::keyClick(control("CBColorSchemePreset"), Qt::Key_Down);
    // Makes sure the keys really chose a preset. If the box had stayed at its first entry, the
    // unchanged colour checked at the end would prove nothing.
    ASSERT_NE(control<QComboBox>("CBColorSchemePreset")->currentIndex(), 0);
    clickCancel();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(settingsExport(), before);
    // An unchanged store is not enough: a page could have passed its value to the running daemon
    // before OK. The live values are therefore checked too, and the window's colour against that
    // of a freshly made display.
    EXPECT_EQ(daemon->Telephony().CountryCode(), "49");
    EXPECT_FALSE(daemon->Telephony().Clir());
    EXPECT_TRUE(daemon->Options().CcbsCcnr);
    EXPECT_EQ(window->DisplayScheme().BkgColor(), TCustomBkgndInfoDisplay().BkgColor());
}

TEST_F(OptionsTest, AValueOutOfItsRangeIsRefusedWithItsRangeAndNothingIsStored) {
    start();
    open();
    ASSERT_TRUE(clickOk());
    const std::vector<std::string> before = settingsExport();
    // `typed` lies just outside the limits named in `range`, for instance 21 for 0 to 20 or -1
    // below 0. `caption` is the label that the message has to quote, so that the user knows which
    // field is meant.
    struct Case {
        const char* sheet;
        const char* spin;
        const char* typed;
        const char* caption;
        const char* range;
    };
    const Case cases[] = {
        {"TSTelefon", "SENsExternalLen", "21", "Länge der Rufnummern, die ein Amt benötigen",
         "zwischen 0 und 20"},
        {"TSRingIn", "SERingInPCSpeakerPause", "5100", "Pause", "zwischen 0 und 5000"},
        {"TSCommunication", "SECapiMaxLines", "3",
         "Wie viele ISDN-Kanäle sollen gleichzeitig angezeigt werden", "zwischen 1 und 2"},
        {"TSCapi", "SELeadingZero", "-1", "Manuell, ab", "zwischen 0 und 20"},
    };
    for (const Case& c : cases) {
        open();
        showPage("TSISDN");
        // This change is valid and lies on another page. It shows that a refusal holds for the
        // whole dialog: had the pages been stored one by one up to the refused value, CLIR would
        // be on afterwards.
        clickBox("CBCLIR");  // a change that must not be kept
        showPage(c.sheet);
        // The edit is enabled first, as a user must do.
        if (std::string(c.spin) == "SELeadingZero") {
            clickBox("RBLeadingZeroManu");
        } else if (std::string(c.spin) == "SENsExternalLen") {
            clickBox("CBNebenstelleUse");
        }
        ASSERT_TRUE(control(c.spin)->isEnabled()) << c.spin;
        // The value is typed because the arrows cannot leave the range. The edit accepts the text
        // for now; the range is enforced by the click on OK.
        typeInto(control<QAbstractSpinBox>(c.spin), c.typed);
        ModalAnswer answer(QMessageBox::Ok);
        QTest::mouseClick(dialog->BtnOK, Qt::LeftButton);
        EXPECT_TRUE(answer.Seen()) << c.spin;
        EXPECT_TRUE(answer.Text().contains(QString("\"%1\"").arg(c.caption)))
            << answer.Text().toStdString();
        EXPECT_TRUE(answer.Text().contains(c.range)) << answer.Text().toStdString();
        EXPECT_TRUE(dialog->isVisible()) << c.spin;
        // The dialog must be left on the page with the refused value, where it can be corrected.
        EXPECT_EQ(dialog->ActivePage()->objectName(), c.sheet);
        EXPECT_FALSE(daemon->Telephony().Clir()) << c.spin;
        EXPECT_EQ(settingsExport(), before) << c.spin;
        // Cancel drops the CLIR change too, so the next case starts from the stored values again.
        clickCancel();
    }
    // The arrows stop at the range's ends.
    open();
    auto* length = control<TRangeSpinEdit>("SENsExternalLen");
    clickBox("CBNebenstelleUse");
    length->setValue(20);
    length->stepBy(3);
    // Three steps up from 20 would give 23; the value stays at the upper limit.
    EXPECT_EQ(length->value(), 20);
}

TEST_F(OptionsTest, TheChargeIsStoredOnlyWhenTheUserChangedIt) {
    // 12.345 shows rounded as 12.300; OK without touching it keeps 12.345.
    start([](TEZRegistry& s) {
        // In ten-thousandths: 123450 is 12.345.
        s.WriteValue("Location\\Charge", Variant::Currency(TCurrency{123450}));
    });
    open();
    showPage("TSCapi");
    EXPECT_EQ(control<QLineEdit>("EditCharges")->text(), QLocale::system().toString(12.3, 'f', 3));
    ASSERT_TRUE(clickOk());
    // Had the shown text been read back, the charge would now be 123000, and each OK after a look
    // at the page would lose the digits that rounding hides.
    EXPECT_EQ(daemon->Telephony().Charge().Raw, 123450);

    // A text that is no number is reported when leaving the field, and OK keeps the charge.
    open();
    showPage("TSCapi");
    auto* charges = control<QLineEdit>("EditCharges");
    typeInto(charges, "abc");
    {
        ModalAnswer answer(QMessageBox::Ok);
        // Moving the focus away is what triggers the check of the field. The answer lives only in
        // this block, so the message is caught here and the OK below runs without it.
        control("EditChargesCurrency")->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(answer.Text(), "Ungültige Gebühreneinheit!");
    }
    ASSERT_TRUE(clickOk());
    EXPECT_EQ(daemon->Telephony().Charge().Raw, 123450);

    // 0.12 is stored as 1200 and shown again as 0.120.
    open();
    showPage("TSCapi");
    // Typed with the locale's decimal sign, the one the field uses to show its value. Two decimals
    // go in and three come back, so the text at the end was made from the stored number.
    typeInto(control("EditCharges"), QLocale::system().toString(0.12, 'f', 2));
    ASSERT_TRUE(clickOk());
    EXPECT_EQ(daemon->Telephony().Charge().Raw, 1200);
    open();
    EXPECT_EQ(control<QLineEdit>("EditCharges")->text(), QLocale::system().toString(0.12, 'f', 3));
}

TEST_F(OptionsTest, TheInternalPrefixFollowsItsCheckBox) {
    start([](TEZRegistry& s) {
        s.WriteValue("Location\\Nebenstelle", true);
        // The prefix is deliberately not "!": the check box knows only set or not set, so "#"
        // counts as set and OK replaces it.
        s.WriteValue("Location\\NsInternPfx", "#");
    });
    open();
    EXPECT_TRUE(control<QCheckBox>("CBSetInternalPrefixExclamationMark")->isChecked());
    ASSERT_TRUE(clickOk());
    EXPECT_EQ(daemon->Telephony().InternalPrefix(), "!");  // whatever the hidden edit held
    open();
    clickBox("CBSetInternalPrefixExclamationMark");
    ASSERT_TRUE(clickOk());
    EXPECT_EQ(daemon->Telephony().InternalPrefix(), "");
    // The "?" is returned if the value is missing, so this tells a stored empty text from no value
    // at all.
    EXPECT_EQ(ReadSettingText(daemon->SettingsStore(), "Location\\NsInternPfx", "?"), "");
}

TEST_F(OptionsTest, APasswordKeepsItsFirstThirtyCharacters) {
    start();
    open();
    showPage("TSErweitert");
    typeInto(control("EditTerminalPassword"), QString(40, 'x'));
    ASSERT_TRUE(clickOk());
    // Both places are checked: the running daemon must hold the same shortened password as the
    // store, or it would differ after the next start.
    EXPECT_EQ(daemon->Options().TerminalPassword, std::string(30, 'x'));
    EXPECT_EQ(ReadSettingText(daemon->SettingsStore(), "Terminal\\Password", ""),
              std::string(30, 'x'));
}

TEST_F(OptionsTest, TheProvidersStartSwitchIsWrittenAtOnceIfOnlyTheOldestMarkerIsThere) {
    start([](TEZRegistry& s) {
        platform::RegKey key;
        // An ASSERT in a lambda leaves only the lambda. If this one fails, the test is marked as
        // failed but goes on with the start.
        ASSERT_EQ(s.Store().createKey(platform::RegRoot::LocalMachine,
                                      "Software\\Dravenholt Software\\TAPI Interface 2.0", key),
                  platform::kRegSuccess);
        // A DWORD is kept as four bytes with the lowest first, so this is the number 1.
        const std::vector<std::uint8_t> one = {1, 0, 0, 0};
        ASSERT_EQ(key.setValue("ID_korvi14.tsp", platform::kRegDword, one), platform::kRegSuccess);
    });
    open();
    showPage("TSConnections");
    EXPECT_EQ(control<QLabel>("LabTAPIInfo")->text(), "Status: TAPI Interface installiert.");
    auto* autoStart = control<QCheckBox>("CBTAPIAutoStartKorvane");
    ASSERT_TRUE(autoStart->isEnabled());
    EXPECT_TRUE(autoStart->isChecked());  // no INI value yet: 1
    clickBox("CBTAPIAutoStartKorvane");
    showPage("TSCapi");
    // The start switch alone would not show whether the message appears, so a second change is
    // made that is known to need a restart.
    clickBox("CBUseCAPIDTMF");  // needs a restart
    ASSERT_TRUE(clickOk());
    EXPECT_EQ(restartMessage, "Die neuen Werte werden erst nach einem Neustart aktiv!");
    // The INI file is read directly, past the dialog and the daemon. The empty default keeps a
    // missing entry from passing as "0".
    EXPECT_EQ(platform::readIniString(platform::iniFilePath("korvitsp.ini"),
                                      "Korvane TAPI Interface", "AutoStartClient", ""),
              "0");
}

TEST_F(OptionsTest, EmptyingTheRecentCallsHoldsEvenWhenTheDialogIsCancelled) {
    start();
    // A number has to be dialled first, so that there is an entry to remove; the box is then
    // polled until the call has reached it.
    window->NumberBox()->setEditText("100");
    click("BtnDial");
    ASSERT_TRUE(pump([&] { return window->NumberBox()->count() == 1; }));
    open();
    showPage("TSISDN");
    clickBox("BtnClearReDialDb");
    // Unlike the settings on the pages, emptying the list is not held back until OK, so Cancel
    // does not bring it back. The box, the daemon's table and the store are all checked, and in
    // the store the value itself must be gone, not just empty.
    clickCancel();
    EXPECT_EQ(window->NumberBox()->count(), 0);
    EXPECT_EQ(daemon->Telephony().RecentCalls().RecordCount(), 0u);
    EXPECT_FALSE(daemon->SettingsStore().ValueExists("Numbers", "DbRecentCalls"));
}

TEST_F(OptionsTest, TheAcceptAndRejectListsAreEditedInPlace) {
    start();
    open();
    showPage("TSCallAccept");
    EXPECT_FALSE(control("BtnDbMsnNeu")->isEnabled());  // only for the listed numbers
    EXPECT_FALSE(control("JLVAcceptMsn")->isEnabled());
    clickBox("RBAcceptListed");
    ASSERT_TRUE(control("BtnDbMsnNeu")->isEnabled());
    struct Case {
        const char* button;
        const char* list;
        const char* typed;
        const char* stored;
    };
    // The accept list gets its number with blanks around it, which must not be stored; the reject
    // list gets a plain one.
    for (const Case& c : {Case{"BtnDbMsnNeu", "JLVAcceptMsn", " 5551 ", "5551"},
                          Case{"BtnTlnNeu", "JLVRejectNumber", "0301234", "0301234"}}) {
        QTest::mouseClick(control<QPushButton>(c.button), Qt::LeftButton);
        // The button starts an edit inside the list itself, without a window of its own, so the
        // editor is found by the focus. The cast gives null if something else has the focus.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << c.button;
        QTest::keyClicks(editor, c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();  // the list takes an edit's end with the next turn
        auto* list = control<TJDBListView>(c.list);
        ASSERT_EQ(list->ItemCount(), 1) << c.list;
        EXPECT_EQ(list->Model().Item(0).Caption, c.stored) << c.list;
        const auto* number =
            dynamic_cast<const TJNumberData*>(list->Table()->FindById(list->ItemRecordId(0)));
        ASSERT_NE(number, nullptr);
        // The caption above is only what the list shows. The record in the table is what a call is
        // compared with, so it must hold the trimmed number too.
        EXPECT_EQ(number->Number(), c.stored) << c.list;
    }
    ASSERT_TRUE(clickOk());
    EXPECT_EQ(daemon->Telephony().AcceptMode(), kAcceptListedMsns);
    EXPECT_TRUE(daemon->SettingsStore().ValueExists("Numbers", "DbAccept"));
    EXPECT_TRUE(daemon->SettingsStore().ValueExists("Numbers", "DbReject"));
}

TEST_F(OptionsTest, ChangingOnlyTheRingSignalNeedsNoRestart) {
    start();
    open();
    showPage("TSRingIn");
    clickBox("CBRingInWAVLoop");
    clickBox("CBRingInPCSpeaker");
    ASSERT_TRUE(clickOk());
    // The opposite case is CBUseCAPIDTMF in the test of the start switch, where the message does
    // appear. The two lines below show why none is needed here: the running sound handler has
    // already taken both values.
    EXPECT_TRUE(restartMessage.isEmpty()) << restartMessage.toStdString();
    EXPECT_FALSE(daemon->SoundHandler()->ToneLoops[kToneRingIn]);
    EXPECT_TRUE(daemon->SoundHandler()->RingInPCSpk);
}

TEST_F(OptionsTest, TheButtonAndTheMenuItemOpenTheDialog) {
    start();
    for (const char* opener : {"BtnPreferences", "miEinstellungen"}) {
        bool seen = false;
        ModalAnswer answer([&](QWidget* modal) {
            seen = modal->objectName() == "TfrmOptionen";
            // The dialog is modal, so the click or trigger that opened it returns only after it is
            // closed. Cancel is enough, as only the opening is tested.
            QTest::mouseClick(modal->findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
        });
        if (std::string(opener) == "BtnPreferences") {
            window->SetDisplayMode(2);  // the extended layout shows the button
            click(opener);
        } else {
            window->findChild<QAction*>(opener)->trigger();
        }
        EXPECT_TRUE(seen) << opener;
    }
    EXPECT_EQ(window->findChild<QAction*>("miEinstellungen")->text(), "&Einstellungen ...");
    EXPECT_EQ(window->findChild<QAction*>("miCheckForUpdate")->text(), "Nach &Update suchen ...");
}

TEST_F(OptionsTest, TheLocksPasswordIsAskedFirst) {
    start([](TEZRegistry& s) {
        s.WriteValue("Terminal\\Enabled", true);
        s.WriteValue("Terminal\\Password", "Geheim");
    });
    struct Case {
        const char* typed;
        bool opens;
    };
    // The stored password is "Geheim", so "GEHEIM" shows that upper and lower case are not told
    // apart, while another word opens nothing.
    for (const Case& c : {Case{"falsch", false}, Case{"GEHEIM", true}}) {
        bool opened = false;
        // The two answers split the modal windows between them by name: the options dialog goes to
        // the second, any other window to this one. Both must exist before the trigger, because
        // with the right password the two windows follow each other within that single call.
        ModalAnswer password(
            [&](QWidget* modal) {
                QTest::keyClicks(modal->focusWidget(), c.typed);
                QTest::keyClick(modal->focusWidget(), Qt::Key_Return);
            },
            [](QWidget* modal) { return modal->objectName() != "TfrmOptionen"; });
        ModalAnswer options(
            [&](QWidget* modal) {
                opened = true;
                QTest::mouseClick(modal->findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
            },
            [](QWidget* modal) { return modal->objectName() == "TfrmOptionen"; });
        window->findChild<QAction*>("miEinstellungen")->trigger();
        EXPECT_TRUE(password.Seen()) << c.typed;
        // After the wrong password no options dialog appears, its answer is never used and
        // `opened` stays false. The line above makes sure that the password was asked at all.
        EXPECT_EQ(opened, c.opens) << c.typed;
    }
}

}  // namespace
}  // namespace korvane::test
