// What the telephone window takes over from the options dialog it opens, as a user opens and
// closes it: the record switch ticked or unticked during a call records that call at once or
// stops it (the journal names the recording); the speech processor in the caption; an apply
// with "Übernehmen" closed with "Schließen" counts like OK; the volume bars go back to the
// mixer.
#include <QAction>
#include <QCheckBox>

#include "audio/device/advanced_mixer.h"
#include "capi/external_audio_device.h"
#include "controls/mixer_track_bar.h"
#include "daemon/professional_options.h"
#include "daemon/sound_handler.h"
#include "foundation/records/call_log_records.h"
#include "tests/app/options/options_fixture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace korvane::test {
namespace {

class MainWindowOptionsTest : public MainWindowTest {
  protected:
    MainWindowOptionsTest() {
        environment.set("KORVANE_SOUND", "virtual");
        environment.set("KORVANE_MIXER", "virtual");
    }
    void startWithFolder() {
        start([&](TEZRegistry& store) {
            store.WriteValue("MessageDir", Variant(recordings.path().string()));
        });
        window->findChild<QAction*>("miExtendedKw10")->trigger();  // shows "Optionen"
    }
    // Opens the options with the button `opener`, as a user does, and lets `act` drive the
    // dialog until it closes.
    void withOptions(const char* opener, const std::function<void(TfrmOptionen&)>& act) {
        ModalAnswer answer(
            [&](QWidget* modal) { act(dynamic_cast<TfrmOptionen&>(*modal)); },
            [](QWidget* modal) { return dynamic_cast<TfrmOptionen*>(modal) != nullptr; });
        click(opener);
        EXPECT_TRUE(answer.Seen()) << "no options from " << opener;
    }
    // Ticks or unticks the record switch on the files page, then OK.
    void switchRecordingInTheOptions(bool on) {
        withOptions("BtnPreferences", [&](TfrmOptionen& dialog) {
            ShowOptionsPage(dialog, "TSAb");
            auto* tape = dialog.findChild<QCheckBox*>("CBTapeEnabled");
            ASSERT_NE(tape, nullptr);
            EXPECT_NE(tape->isChecked(), on);
            ClickBoxMark(tape);
            EXPECT_EQ(tape->isChecked(), on);
            QTest::mouseClick(dialog.BtnOK, Qt::LeftButton);
        });
    }
    std::uint32_t line() const { return window->GetActiveLineEntry(); }
    bool recording() const { return daemon->Engine().IsRecording(line()); }
    // The journal's newest entry.
    const TJISDNCallLogData& lastCall() const {
        const TJISDNCallLogTable& journal = daemon->CallLog();
        return static_cast<const TJISDNCallLogData&>(journal.GetRecord(journal.RecordCount() - 1));
    }

    testing::ScopedEnvironment environment;
    testing::TempFolder recordings;
};

TEST_F(MainWindowOptionsTest, TheRecordSwitchTickedDuringACallRecordsItAndTheJournalNamesIt) {
    startWithFolder();
    dialAndWait("100");
    ASSERT_FALSE(recording());

    switchRecordingInTheOptions(true);
    ASSERT_TRUE(recording());
    EXPECT_TRUE(window->BtnTapeEnabled->isVisibleTo(window));
    EXPECT_FALSE(window->BtnTapeDisabled->isVisibleTo(window));
    const std::string file = daemon->Engine().RecordingFileName(line());
    EXPECT_EQ(std::filesystem::path(file).parent_path(), recordings.path());
    ASSERT_TRUE(pump([&] { return daemon->Engine().RecordedBytes(line()) >= 4000; }));
    const std::size_t calls = daemon->CallLog().RecordCount();
    click("BtnHangUp");
    ASSERT_TRUE(pump([&] { return daemon->CallLog().RecordCount() == calls + 1; }));
    EXPECT_EQ(std::string(lastCall().Message.View()), file);
    EXPECT_GT(std::filesystem::file_size(file), 44u);  // more than the header

    // The switch stays on: the next call is recorded from its start, and unticking the
    // switch during it stops the recording at once.
    dialAndWait("100");
    ASSERT_TRUE(recording());
    switchRecordingInTheOptions(false);
    EXPECT_FALSE(recording());
    EXPECT_TRUE(window->BtnTapeDisabled->isVisibleTo(window));
    EXPECT_FALSE(window->BtnTapeEnabled->isVisibleTo(window));
    click("BtnHangUp");
    ASSERT_TRUE(pump([&] { return state() == kLineIdle; }));
}

// The speech processor's page applied with "Übernehmen" and closed with "Schließen" (no OK):
// the window takes the new speech processor over once it carries the calls, and names the
// one in use in its caption in the layouts with room for it.
TEST_F(MainWindowOptionsTest, AnApplyClosedWithoutOkIsTakenOverAndTheCaptionNamesTheProcessor) {
    start();
    daemon->Engine().DeviceKind = kDeviceEicon;
    daemon->Options().SpeechProcessor = 4;
    daemon->NotifyAudioDevices();
    ASSERT_TRUE(pump([&] { return window->BtnProfessionalSpeechProcessorOptions->isVisible(); }));
    struct Case {
        const char* item;
        bool named;
    };
    for (const Case& c : {Case{"miDisplayStandard", false}, Case{"miDisplaySimple", false},
                          Case{"miDisplayKompakt", true}, Case{"miExtendedKw20", true},
                          Case{"miExtendedKw30", true}, Case{"miExtendedKw10", true}}) {
        window->findChild<QAction*>(c.item)->trigger();
        EXPECT_EQ(window->windowTitle().endsWith(" [Eicon DIVA ISDN+CT]"), c.named)
            << c.item << ": " << window->windowTitle().toStdString();
    }
    // No DIVA card is installed here: the dialog says so and takes the sound card.
    ModalAnswer missing(QMessageBox::Ok);
    withOptions("BtnProfessionalSpeechProcessorOptions", [&](TfrmOptionen& dialog) {
        ModalAnswer restart(QMessageBox::Ok);  // the new processor counts after a restart
        QTest::mouseClick(dialog.BtnSoundCommit, Qt::LeftButton);
        EXPECT_TRUE(restart.Seen());
        QTest::mouseClick(dialog.BtnSoundClose, Qt::LeftButton);
    });
    EXPECT_EQ(daemon->Options().SpeechProcessor, 0);
    // The DIVA carries the calls until the restart, which then finds no device.
    EXPECT_TRUE(window->windowTitle().endsWith(" [Eicon DIVA ISDN+CT]"))
        << window->windowTitle().toStdString();
    daemon->Engine().DeviceKind = kDeviceNone;
    daemon->NotifyAudioDevices();
    ASSERT_TRUE(pump([&] { return !window->BtnProfessionalSpeechProcessorOptions->isVisible(); }));
    EXPECT_TRUE(window->windowTitle().endsWith(" [Soundkarte]"))
        << window->windowTitle().toStdString();
    localize.SetLanguage("English");
    EXPECT_TRUE(window->windowTitle().endsWith(" [Sound card]"))
        << window->windowTitle().toStdString();
    localize.SetLanguage("Default");
}

// After OK the volume bars are the mixer's again, showing its volumes.
TEST_F(MainWindowOptionsTest, AfterOkTheMixerHasTheBarsAgain) {
    startWithFolder();
    TAdvancedWaveMixer& mixer = daemon->SoundHandler()->Mixer();
    ASSERT_TRUE(pump([&] { return mixer.IsOpen() && window->TBWaveVol->isEnabled(); }));
    // The mixer lost its bars, as a mixer opened anew has none.
    mixer.WaveVolume = nullptr;
    mixer.MicrophoneVolume = nullptr;
    withOptions("BtnPreferences",
                [](TfrmOptionen& dialog) { QTest::mouseClick(dialog.BtnOK, Qt::LeftButton); });
    EXPECT_EQ(mixer.WaveVolume, window->TBWaveVol);
    EXPECT_EQ(mixer.MicrophoneVolume, window->TBMicVol);
}

}  // namespace
}  // namespace korvane::test
