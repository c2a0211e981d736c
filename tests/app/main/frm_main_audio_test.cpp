// The sound card's controls in the telephone window, on the virtual mixer: the mute buttons
// switch the mixer's mute controls and swap when the mixer reports the change; the volume
// bars move the mixer's volumes; another speech processor shows its own button instead.
#include <QAction>

#include "app/options/frm_optionen.h"
#include "audio/device/advanced_mixer.h"
#include "capi/external_audio_device.h"
#include "controls/mixer_track_bar.h"
#include "daemon/professional_options.h"
#include "daemon/sound_handler.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/options/options_fixture.h"
#include "tests/support/scoped_environment.h"

namespace korvane::test {
namespace {

class AudioControlsTest : public MainWindowTest {
  protected:
    AudioControlsTest() {
        environment.set("KORVANE_SOUND", "virtual");
        environment.set("KORVANE_MIXER", "virtual");
    }
    TAdvancedWaveMixer& mixer() const { return daemon->SoundHandler()->Mixer(); }
    bool shown(QWidget* control) const { return control->isVisibleTo(window); }

    testing::ScopedEnvironment environment;
};

TEST_F(AudioControlsTest, TheMuteButtonsSwitchTheMixerAndSwapOnItsNotice) {
    start();
    ASSERT_NE(daemon->SoundHandler(), nullptr);
    ASSERT_TRUE(pump([&] { return mixer().IsOpen() && window->TBWaveVol->isEnabled(); }));
    struct Case {
        const char* press;
        const char* then;
        int control;
        bool muted;
    };
    const Case cases[] = {
        {"BtnWaveIsOn", "BtnWaveIsOff", 3, true},
        {"BtnWaveIsOff", "BtnWaveIsOn", 3, false},
        {"BtnMicIsOn", "BtnMicIsOff", 7, true},
        {"BtnMicIsOff", "BtnMicIsOn", 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        ASSERT_TRUE(shown(button(c.press)));
        click(c.press);
        EXPECT_EQ(mixer().GetControlValue(c.control), c.muted);
        ASSERT_TRUE(pump([&] { return shown(button(c.then)) && !shown(button(c.press)); }));
    }
    // Muted by someone else (the master switch): the window shows it too.
    mixer().SetControlValue(1, true);
    ASSERT_TRUE(pump([&] { return shown(window->BtnWaveIsOff); }));
    click("BtnWaveIsOff");
    EXPECT_FALSE(mixer().GetControlValue(1));
    EXPECT_FALSE(mixer().GetControlValue(3));
    ASSERT_TRUE(pump([&] { return shown(window->BtnWaveIsOn); }));
}

TEST_F(AudioControlsTest, TheVolumeBarsMoveTheMixersVolumes) {
    start();
    ASSERT_TRUE(pump([&] { return mixer().IsOpen() && window->TBWaveVol->isEnabled(); }));
    struct Case {
        TMixerTrackBarWidget* bar;
        int volume;
    };
    const Case cases[] = {{window->TBWaveVol, CTRL_WAVEOUT_VOLUME},
                          {window->TBMicVol, CTRL_MIC_VOLUME}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar->objectName().toStdString());
        QTest::keyClick(c.bar, Qt::Key_Home);
        const std::int32_t low = mixer().GetVolume(c.volume);
        EXPECT_EQ(low, c.bar->minimum());
        QTest::keyClick(c.bar, Qt::Key_PageUp);
        EXPECT_GT(mixer().GetVolume(c.volume), low);
        // Its hint tells the volume in percent.
        EXPECT_TRUE(c.bar->toolTip().endsWith(" %")) << c.bar->toolTip().toStdString();
        EXPECT_NE(c.bar->toolTip(), "0 %");
        // The mixer moved by someone else moves the bar.
        mixer().SetVolume(c.volume, c.bar->maximum());
        ASSERT_TRUE(pump([&] { return c.bar->value() == c.bar->maximum(); }));
    }
}

// With a DSP card or adapter the call's voice does not pass the sound card: its button
// (named after the configured speech processor) stands instead of the card's controls, and
// a device that records by itself leaves no recording to switch.
TEST_F(AudioControlsTest, AnotherSpeechProcessorShowsItsOwnButton) {
    start();
    struct Case {
        std::uint8_t kind;
        std::uint8_t processor;
        const char* caption;
        bool tape;
    };
    const Case cases[] = {
        {kDeviceEicon, 4, "Eicon DIVA ISDN+CT", true},
        {kDeviceBillion, 5, "Billion BIPAC PCI Pro", false},
        {kDeviceNone, 0, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        daemon->Engine().DeviceKind = c.kind;
        daemon->Options().SpeechProcessor = c.processor;
        daemon->NotifyAudioDevices();
        ASSERT_TRUE(pump([&] {
            QPushButton* own = window->BtnProfessionalSpeechProcessorOptions;
            return c.caption == nullptr ? !shown(own) : shown(own) && own->text() == c.caption;
        }));
        const bool soundCard = c.caption == nullptr;
        if (!soundCard) {
            EXPECT_EQ(window->BtnProfessionalSpeechProcessorOptions->text(), c.caption);
        }
        for (QWidget* control :
             {static_cast<QWidget*>(window->TBWaveVol), static_cast<QWidget*>(window->TBMicVol),
              static_cast<QWidget*>(window->BtnWaveIsOn),
              static_cast<QWidget*>(window->BtnMicIsOn)}) {
            EXPECT_EQ(shown(control), soundCard) << control->objectName().toStdString();
        }
        EXPECT_FALSE(shown(window->BtnWaveIsOff));
        EXPECT_FALSE(shown(window->BtnMicIsOff));
        EXPECT_EQ(window->findChild<QAction*>("miTape")->isVisible(), c.tape);
        if (!c.tape) {
            EXPECT_FALSE(shown(window->BtnTapeDisabled));
            EXPECT_FALSE(shown(window->BtnTapeEnabled));
        }
    }
}

// The speech processor's button opens the options on the speech processor's page, with the
// page's own commit and close buttons.
TEST_F(AudioControlsTest, TheSpeechProcessorButtonOpensItsOptionsPage) {
    start();
    daemon->Engine().DeviceKind = kDeviceEicon;
    daemon->Options().SpeechProcessor = 4;
    daemon->NotifyAudioDevices();
    QPushButton* own = window->BtnProfessionalSpeechProcessorOptions;
    ASSERT_TRUE(pump([&] { return shown(own); }));
    ASSERT_TRUE(own->isEnabled());
    int mode = -1;
    bool commitShown = false;
    // No DIVA card is installed here: the dialog says so first.
    ModalAnswer missing(QMessageBox::Ok);
    ModalAnswer answer(
        [&](QWidget* modal) {
            auto& dialog = dynamic_cast<TfrmOptionen&>(*modal);
            mode = dialog.DialogMode;
            commitShown = dialog.BtnSoundCommit->isVisible();
            QTest::mouseClick(dialog.BtnSoundClose, Qt::LeftButton);
        },
        [](QWidget* modal) { return dynamic_cast<TfrmOptionen*>(modal) != nullptr; });
    QTest::mouseClick(own, Qt::LeftButton);
    EXPECT_TRUE(answer.Seen());
    EXPECT_EQ(mode, TfrmOptionen::dmSoundProcessor);
    EXPECT_TRUE(commitShown);
}

// A controller with a Billion adapter, for the speech-processor tests that need a device the
// engine finds by itself.
const char* const kBillionNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf
device = billion

[party *]
script = answer; tone 440
)";

class BillionControllerTest : public MainWindowTest {
  protected:
    BillionControllerTest() : MainWindowTest(kBillionNetwork) {
        environment.set("KORVANE_SOUND", "virtual");
        environment.set("KORVANE_MIXER", "virtual");
    }
    testing::ScopedEnvironment environment;
};

// The options name the DIVA, but the controller carries a Billion adapter, which then carries
// the calls: the button and the caption name the Billion, and the button opens the Billion's
// page without refusing a DIVA first.
TEST_F(BillionControllerTest, TheSpeechProcessorButtonNamesTheDeviceInUse) {
    start([](TEZRegistry& store) {
        store.WriteValue("Audio\\SpeechProcessor", Variant(std::int32_t{4}));  // the DIVA
    });
    ASSERT_TRUE(pump([&] { return daemon->Engine().DeviceKind == kDeviceBillion; }))
        << "the engine did not find the Billion adapter";
    QPushButton* own = window->BtnProfessionalSpeechProcessorOptions;
    ASSERT_TRUE(pump([&] { return own->isVisibleTo(window) && !own->text().isEmpty(); }));
    EXPECT_EQ(own->text(), "Billion BIPAC PCI Pro");
    window->findChild<QAction*>("miDisplayKompakt")->trigger();
    EXPECT_TRUE(window->windowTitle().endsWith(" [Billion BIPAC PCI Pro]"))
        << window->windowTitle().toStdString();
    SaveScreenshot(*window, "main-speech-processor-in-use");

    ModalAnswer refusal(
        [](QWidget* modal) { static_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click(); },
        [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; });
    QString chosen;
    ModalAnswer options(
        [&](QWidget* modal) {
            auto& dialog = dynamic_cast<TfrmOptionen&>(*modal);
            chosen = dialog.findChild<QComboBox*>("CBAudioDeviceSelect")->currentText();
            SaveScreenshot(dialog, "options-speech-processor-in-use");
            QTest::mouseClick(dialog.BtnSoundClose, Qt::LeftButton);
        },
        [](QWidget* modal) { return dynamic_cast<TfrmOptionen*>(modal) != nullptr; });
    QTest::mouseClick(own, Qt::LeftButton);
    EXPECT_TRUE(options.Seen());
    EXPECT_FALSE(refusal.Seen()) << refusal.Text().toStdString();
    EXPECT_EQ(chosen, "DSP: Billion BIPAC PCI Pro");
}

}  // namespace
}  // namespace korvane::test
