// What the daemon does around its sound handler and answering machine, against the simulated
// network: the mixer opened at the audio start and its changes told to the windows, the
// sound line notice telling whether the card is open, the errors of the sound devices under
// their service names, the priority given back at the stop, the answering machine's script
// announced per line and shown in the line's state text, the own number in every listen,
// and the voice queues: emptied when the line's queue ran dry or DTMF went out, and reset
// every ten seconds when asked to.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>

#include "audio/device/advanced_mixer.h"
#include "audio/device/sound_backends.h"
#include "capi/capi_instance.h"
#include "capi/coding/capi_number.h"
#include "daemon/sound_handler.h"
#include "foundation/ez_registry.h"
#include "foundation/localize.h"
#include "tests/daemon/daemon_call_fixture.h"
#include "tests/support/scoped_environment.h"

namespace korvane::test {
namespace {

class DaemonAudioTest : public VirtualCardCallTest {
  public:
    DaemonAudioTest() { environment.set("KORVANE_MIXER", "virtual"); }
    TKVSoundHandler& sound() { return *daemon->SoundHandler(); }
    std::vector<SeenMessage> seenOf(std::uint32_t msg) {
        loop.processMessages();
        return window.of(msg);
    }
};

TEST_F(DaemonAudioTest, TheMixerOpensAtTheStartAndItsChangesReachTheWindows) {
    start();
    ASSERT_NE(daemon->SoundHandler(), nullptr);
    TAdvancedWaveMixer& mixer = sound().Mixer();
    ASSERT_TRUE(mixer.IsOpen());
    ASSERT_TRUE(mixer.ControlAvailable(CTRL_MASTER_VOLUME));
    window.seen.clear();
    mixer.SetVolume(CTRL_MASTER_VOLUME, mixer.GetVolume(CTRL_MASTER_VOLUME) / 2 + 1);
    EXPECT_TRUE(pumpUntil(
        loop, [&] { return !window.of(WM_DAEMON_AUDIODEVICES).empty(); }, 10000));
    daemon->Stop();
    EXPECT_EQ(daemon->SoundHandler(), nullptr) << "the mixer goes with the audio";
}

TEST_F(DaemonAudioTest, TheSoundLineNoticeTellsWhetherTheCardIsOpen) {
    start();
    const std::uint32_t line = connectedCall("200");
    ASSERT_TRUE(sound().CardOpen());
    const auto open = seenOf(WM_DAEMON_SOUNDLINE);
    ASSERT_FALSE(open.empty());
    EXPECT_EQ(open.back().wParam, 1u);
    EXPECT_EQ(open.back().lParam, 1);
    hangUpAllLines();
    EXPECT_FALSE(sound().CardOpen());
    EXPECT_EQ(seenOf(WM_DAEMON_SOUNDLINE).back().lParam, 0) << line;
}

TEST_F(DaemonAudioTest, SoundDeviceErrorsAreReportedUnderTheirServiceNames) {
    start();
    struct Case {
        const char* what;
        TComponent* sender;
        std::int32_t code;
        const char* service;
        std::string text;
    };
    TAdvancedWave& wave = sound().Wave();
    TAdvancedAudio& player = wave.Player();
    const Case cases[] = {
        {"the card", &wave, 7, "WAVE", "7"},
        // In the user's language, the device and its error alike.
        {"its player", &player, 4 /* allocated */, "AUDIO",
         "Das Wiedergabeger\xE4t meldet einen Fehler: Das Ger\xE4t wird schon von einem "
         "anderen Programm benutzt"},
        {"a number without a text", &player, kAudioNoDevice, "AUDIO",
         "Das Wiedergabeger\xE4t meldet einen Fehler: Fehler 10004 des Soundger\xE4ts"},
    };
    for (const Case& c : cases) {
        window.seen.clear();
        sound().DoError(c.sender, c.code);
        const auto errors = window.of(WM_DAEMON_ERROR);
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_EQ(errors[0].text1, c.service) << c.what;
        EXPECT_EQ(errors[0].text2, c.text) << c.what;
    }
}

// A sound device that keeps failing the same way during a call (its stream gone when memory
// ran out: every buffer refused) is said once, not a box for each; the next call's sound says
// its failures anew.
TEST_F(DaemonAudioTest, ADeviceFailureThatRepeatsIsSaidOncePerCall) {
    start();
    connectedCall("200");
    ASSERT_TRUE(sound().CardOpen());
    TAdvancedAudio& player = sound().Wave().Player();
    window.seen.clear();
    for (int i = 0; i < 5; ++i) {
        sound().DoError(&player, platform::sound::kWaveInvalidHandle);
    }
    sound().DoError(&player, 4 /* allocated */);
    EXPECT_EQ(window.of(WM_DAEMON_ERROR).size(), 2u);
    hangUpAllLines();
    ASSERT_FALSE(sound().CardOpen());
    connectedCall("200");
    window.seen.clear();
    sound().DoError(&player, platform::sound::kWaveInvalidHandle);
    EXPECT_EQ(window.of(WM_DAEMON_ERROR).size(), 1u);
}

// A file that cannot be sent into the call (missing, or a folder) is said in the user's
// language with the file and why, not with the engine's English "Error in SendFile".
TEST_F(DaemonAudioTest, AFileThatCannotBeSentIsSaidInTheUsersLanguage) {
    start();
    const std::uint32_t line = connectedCall("200");
    const std::string folder = ::testing::TempDir();
    const struct {
        std::string file;
        const char* why;
    } cases[] = {{folder + "/missing.wav", "Datei oder Ordner nicht vorhanden"},
                 {folder, "gew\xF6hnliche Datei"}};
    for (const auto& c : cases) {
        EXPECT_FALSE(daemon->Engine().SendFile(line, c.file)) << c.file;
        std::string text;
        daemon->Engine().GetErrorText(kCapiStatusFileNotFound, text);
        EXPECT_NE(text.find("kann nicht in das Gespr\xE4"
                            "ch gesendet werden"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
        EXPECT_EQ(text.find("Error in"), std::string::npos) << text;
    }
}

TEST_F(DaemonAudioTest, TheStopGivesThePriorityBack) {
    errno = 0;
    const int before = ::getpriority(PRIO_PROCESS, 0);
    start();
    connectedCall("200");
    ASSERT_TRUE(sound().CardOpen());
    const int during = ::getpriority(PRIO_PROCESS, 0);
    if (during == before) {
        daemon->Stop();
        GTEST_SKIP() << "this process may not raise its priority";
    }
    EXPECT_LT(during, before);
    daemon->Stop();
    EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), before);
}

TEST_F(DaemonAudioTest, TheOwnNumberOfTheSettingsIsInEveryListen) {
    daemon->SettingsStore().WriteValue("Numbers\\OwnMsn", Variant(std::string("5552")));
    start();
    TCapiPartyNumber own;
    own.Digits = "5552";
    CapiHeldStruct wanted;
    EncodeCallingPartyNumber(wanted, own);
    EXPECT_EQ(daemon->Engine().GetControllerRecord(1).ListenNumber, wanted);
}

TEST_F(DaemonAudioTest, TheAnsweringMachinesScriptIsAnnouncedAndShownOnItsLine) {
    struct Case {
        const char* language;
        const char* module;
        const char* wrap;
    };
    const Case cases[] = {{"German", "", "AB ("}, {"English", "isdn_uk.dll", "Rec ("}};
    start();
    answeringProfile("Immer").DelayUntilAccept = 0;
    daemon->VoiceBoxTable().PostCurrent();
    daemon->SetVoiceBoxEnabled(true);
    loop.processMessages();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        daemon->SetResModule(c.module[0] == 0 ? nullptr : loadResModule(c.module));
        daemon->SetEnglishTexts(c.module[0] != 0);
        window.seen.clear();
        sim->ok("call door");
        std::uint32_t line = 0;
        ASSERT_TRUE(pumpUntil(
            loop,
            [&] {
                line = busyLine();
                return line != 0 && daemon->Engine().IsScriptRunning(line) &&
                       daemon->Engine().GetLineState(line) == kLineConnected;
            },
            10000));
        loop.processMessages();
        EXPECT_EQ(daemon->LineData(line)->StateText.rfind(c.wrap, 0), 0u)
            << daemon->LineData(line)->StateText;
        hangUpAllLines();
        ASSERT_TRUE(pumpUntil(
            loop, [&] { return !daemon->Engine().IsScriptRunning(line); }, 10000));
        std::vector<std::pair<platform::WParam, platform::LParam>> states;
        for (const auto& m : seenOf(WM_DAEMON_SCRIPTSTATE)) {
            states.emplace_back(m.wParam, m.lParam);
        }
        EXPECT_EQ(states, (std::vector<std::pair<platform::WParam, platform::LParam>>{{line, 1},
                                                                                      {line, 0}}));
        EXPECT_EQ(daemon->LineData(line)->StateText.find('('), std::string::npos);
    }
}

TEST_F(DaemonAudioTest, TheVoiceForTheLineIsDroppedWhenItsQueueRanEmptyOrDtmfWentOut) {
    start();
    sound().DirectMode = true;  // nothing delivers the queue behind the test's back
    struct Case {
        const char* what;
        std::function<void()> notice;
    };
    TDaemonEngine& engine = daemon->Engine();
    const Case cases[] = {
        {"send queue empty", [&] { engine.DoSendQueueEmpty(engine.GetLine(1)); }},
        {"DTMF sent", [&] { engine.DoDTMFSent(1, "123", 0); }},
    };
    for (const Case& c : cases) {
        const std::uint8_t voice[160] = {};
        int written = 0;
        sound().RecordQueue().Write(voice, sizeof voice, written);
        ASSERT_EQ(sound().RecordQueue().UnreadCount(), 160) << c.what;
        c.notice();
        EXPECT_EQ(sound().RecordQueue().UnreadCount(), 0) << c.what;
    }
}

// The handler alone on a clock the test moves.
TEST(SoundHandlerQueues, APeriodicResetForgetsTheQueuedVoiceEveryTenSeconds) {
    platform::MessageLoop loop;
    ManualClock clock(1000);
    TCapiInstance<TDaemonCapi> engine(nullptr, clock);
    TKVSoundHandler sound(nullptr, engine, clock);
    sound.DirectMode = true;
    const auto queued = [&] {
        const std::uint8_t voice[80] = {};
        int written = 0;
        sound.PlayQueue().Write(voice, sizeof voice, written);
        sound.RecordQueue().Write(voice, sizeof voice, written);
    };
    queued();
    sound.Poll();
    EXPECT_EQ(sound.PlayQueue().UnreadCount(), 80) << "no reset unless asked for";

    sound.PeriodicReset = true;
    sound.Poll();
    EXPECT_EQ(sound.PlayQueue().UnreadCount(), 0);
    EXPECT_EQ(sound.RecordQueue().UnreadCount(), 0);
    struct Step {
        Millis advance;
        int left;
    };
    for (const Step step : {Step{9999, 80}, Step{1, 0}, Step{5000, 80}, Step{5000, 0}}) {
        queued();
        clock.advance(step.advance);
        sound.Poll();
        EXPECT_EQ(sound.PlayQueue().UnreadCount(), step.left) << "at " << clock.nowMs();
        sound.ResetDevices();
    }
}

}  // namespace
}  // namespace korvane::test
