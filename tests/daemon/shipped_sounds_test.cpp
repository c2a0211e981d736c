// The sound files the telephone ships: the network tones at their frequency and cadence as
// sox decodes them, the files the committed script makes again in the same shape, the
// answering machine's files in the program's language, and, against the simulated network,
// an incoming call ringing with the shipped ring and the default profile's announcement
// reaching the caller. A sound file that cannot be played is an error the user sees.
#include "daemon/shipped_sounds.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "audio/codec/alaw.h"
#include "audio/device/sound_backends.h"
#include "daemon/sound_handler.h"
#include "foundation/folders.h"
#include "foundation/text.h"
#include "tests/capi/audio_checks.h"
#include "tests/daemon/daemon_call_fixture.h"
#include "tests/support/scoped_environment.h"

namespace korvane::test {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(KORVANE_TEST_DATA) / ".." / "data";

bool haveSox() {
    return haveTool("sox") && haveTool("python3");
}

// The level of 8 kHz samples from `fromMs` to `toMs`, and their frequency by zero crossings.
struct Stretch {
    double rms = 0;
    double hz = 0;
};
Stretch stretch(const std::vector<std::int16_t>& samples, int fromMs, int toMs) {
    const std::size_t from = static_cast<std::size_t>(fromMs) * 8;
    const std::size_t to = std::min(samples.size(), static_cast<std::size_t>(toMs) * 8);
    Stretch s;
    if (to <= from + 1) {
        return s;
    }
    double sum = 0;
    int crossings = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += double(samples[i]) * samples[i];
        if (i > from && (samples[i - 1] < 0) != (samples[i] < 0)) {
            ++crossings;
        }
    }
    const double seconds = double(to - from) / 8000.0;
    s.rms = std::sqrt(sum / double(to - from));
    s.hz = crossings / 2.0 / seconds;
    return s;
}

// On-stretches sound at the tone's frequency, off-stretches are silent; the first 10 ms
// after each edge are left out.
TEST(ShippedSounds, TheNetworkTonesHaveTheirFrequencyAndCadence) {
    if (!haveSox()) {
        GTEST_SKIP() << "sox and python3 read the files: install them (scripts/install-deps)";
    }
    struct Cadence {
        const char* file;
        double hz;
        int onMs, offMs, lengthMs;
    };
    const Cadence cases[] = {
        {"dialtone.wav", 425, 2000, 0, 2000}, {"ringout.wav", 425, 1000, 4000, 5000},
        {"busy.wav", 425, 480, 480, 7680},    {"ringin.wav", 1000, 1000, 4000, 5000},
        {"signal.wav", 1000, 600, 0, 600},
    };
    for (const Cadence& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (kData / c.file).string();
        const WaveParams params = waveParams(path);
        EXPECT_EQ(params.channels, 1) << params.text;
        EXPECT_EQ(params.rate, 8000);
        EXPECT_EQ(params.width, 2);
        EXPECT_EQ(params.frames, c.lengthMs * 8);
        const auto samples = samplesOf(path);
        for (int at = 0; at < c.lengthMs; at += c.onMs + c.offMs) {
            const Stretch on = stretch(samples, at + 10, at + c.onMs - 10);
            EXPECT_GT(on.rms, 3000) << "on at " << at;
            EXPECT_NEAR(on.hz, c.hz, c.hz * 0.03) << "on at " << at;
            if (c.offMs > 0) {
                const Stretch off = stretch(samples, at + c.onMs + 10, at + c.onMs + c.offMs - 10);
                EXPECT_LT(off.rms, 1) << "off at " << at + c.onMs;
            }
        }
    }
}

TEST(ShippedSounds, TheScriptMakesTheShippedFilesAgainInTheSameShape) {
    if (!haveSox() || !haveTool("espeak-ng")) {
        GTEST_SKIP() << "sox, espeak-ng and python3 make and read the files: install them "
                        "(scripts/install-deps)";
    }
    testing::TempFolder folder;
    const std::string script = (kData / ".." / "scripts" / "make-sounds").string();
    runCommand("'" + script + "' '" + folder.path().string() + "' 2>&1");
    for (const char* name : {"dialtone.wav", "ringout.wav", "busy.wav", "ringin.wav", "signal.wav",
                             "ansage.wav", "lang/isdn_uk/ansage.wav"}) {
        SCOPED_TRACE(name);
        const WaveParams shipped = waveParams((kData / name).string());
        const WaveParams made = waveParams((folder.path() / name).string());
        EXPECT_EQ(made.channels, shipped.channels) << made.text;
        EXPECT_EQ(made.rate, shipped.rate);
        EXPECT_EQ(made.width, shipped.width);
        // Another release of espeak-ng may speak a little faster or slower.
        EXPECT_NEAR(double(made.frames), double(shipped.frames), shipped.frames * 0.2);
    }
}

TEST(ShippedSounds, AShippedFileHasTheVariantOfTheLanguageInForce) {
    testing::TempFolder folder;
    const std::string program = folder.path().string();
    fs::create_directories(folder.path() / "lang" / "isdn_uk");
    fs::create_directories(folder.path() / "own");
    const std::string announcement = folder.write("ansage.wav", "RIFF");
    const std::string english = folder.write("lang/isdn_uk/ansage.wav", "RIFF");
    const std::string beep = folder.write("signal.wav", "RIFF");
    const std::string own = folder.write("own/ansage.wav", "RIFF");
    const ResModule englishModule = std::make_shared<StringTable>(
        (folder.path() / "lang" / "isdn_uk").string(), std::map<std::uint32_t, std::string>{});
    struct Case {
        const char* what;
        std::string file;
        ResModule module;
        std::string expected;
    };
    const Case cases[] = {
        {"English: the module's announcement", announcement, englishModule, english},
        {"German: the program folder's", announcement, nullptr, announcement},
        {"a file the module does not translate", beep, englishModule, beep},
        {"the user's own file elsewhere", own, englishModule, own},
        {"no file", "", englishModule, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageVariantOf(c.file, program, c.module), c.expected) << c.what;
    }
}

// The whole daemon with its shipped files, its speaker a file.
class ShippedSoundsCallTest : public VirtualCardCallTest {
  public:
    std::string speakerBytes() const { return fileBytes(speaker); }
    // Starts the daemon with the test's window told every error.
    void startTellingTheWindow() {
        sim = std::make_unique<isdnsim::test::SimProcess>(kSpeakingCallerNetwork);
        daemon->RegisterClientWindow(window.handle());
        ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
        ASSERT_NE(daemon->SoundHandler(), nullptr);
    }
    // A call comes in, rings and is ended.
    void ringAndEnd() {
        sim->ok("call door");
        ASSERT_TRUE(pumpUntil(
            loop, [&] { return busyLine() != 0; }, 10000));
        hangUpAllLines();
    }
};

TEST_F(ShippedSoundsCallTest, AnIncomingCallRingsWithTheShippedRing) {
    sim = std::make_unique<isdnsim::test::SimProcess>(kSpeakingCallerNetwork);
    ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    const std::string ring = fileBytes((kData / "ringin.wav").string());
    ASSERT_GT(ring.size(), 44u + 1600u) << "data/ringin.wav is missing";
    // The first 100 ms of the ring's samples (after the 44-byte header).
    const std::string ringStart = ring.substr(44, 1600);

    sim->ok("call door");
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return speakerBytes().find(ringStart) != std::string::npos; }, 10000))
        << "the speaker got " << speakerBytes().size() << " bytes";
    hangUpAllLines();
}

TEST_F(ShippedSoundsCallTest, ASoundFileThatCannotBePlayedIsReportedOnce) {
    startTellingTheWindow();
    daemon->SoundHandler()->SoundDir = home.folder.path().string();
    window.seen.clear();

    for (int call = 0; call < 2; ++call) {
        ringAndEnd();
    }
    const auto errors = window.of(WM_DAEMON_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text1, "Audio");
    EXPECT_NE(errors[0].text2.find((home.folder.path() / "ringin.wav").string()), std::string::npos)
        << errors[0].text2;
}

// The message of a sound file that cannot be played is in the user's language from end to
// end, the system's reason too; a folder named outside ASCII shows as it is.
TEST_F(ShippedSoundsCallTest, ASoundFileThatCannotBePlayedIsSaidInTheUsersLanguage) {
    startTellingTheWindow();
    struct Case {
        const char* module;
        const char* folder;  // each its own, as a file is reported once
        const char* says;
        const char* then;
    };
    const Case cases[] = {
        {"", "J\u00fcrgen", "Die Tondatei \"",
         "\" kann nicht abgespielt werden: Datei oder Ordner nicht vorhanden. Bitte stellen Sie "
         "die Datei wieder her oder w\xE4hlen Sie in den Einstellungen eine andere."},
        {"isdn_uk.dll", "J\u00fcrgen II", "The sound file \"",
         "\" cannot be played: No such file or folder. Please restore the file or choose "
         "another one in the options."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = home.folder.path() / c.folder;
        fs::create_directories(folder);
        daemon->SoundHandler()->SoundDir = folder.string();
        daemon->applyLanguage(c.module[0] == 0 ? nullptr : loadResModule(c.module),
                              c.module[0] != 0);
        window.seen.clear();
        ringAndEnd();
        const auto errors = window.of(WM_DAEMON_ERROR);
        ASSERT_EQ(errors.size(), 1u);
        // The texts are Windows-1252: the folder's UTF-8 name is converted, not taken as it is.
        EXPECT_EQ(errors[0].text2,
                  c.says + utf8ToCp1252((folder / "ringin.wav").string()) + c.then);
    }
}

// The caller's side of the call, as the simulator recorded it, from the first sound on.
std::vector<std::int16_t> heardByCaller(const std::string& recording) {
    std::vector<std::int16_t> samples;
    for (const char byte : fileBytes(recording)) {
        samples.push_back(AlawToPcmSample(static_cast<std::uint8_t>(byte)));
    }
    return withoutLeadingSilence(samples);
}

TEST_F(ShippedSoundsCallTest, TheDefaultProfileAnswersWithTheShippedAnnouncementInTheLanguage) {
    struct Case {
        const char* language;
        const char* module;
        fs::path announcement;
    };
    const Case cases[] = {
        {"German", "", kData / "ansage.wav"},
        {"English", "isdn_uk.dll", kData / "lang" / "isdn_uk" / "ansage.wav"},
    };
    if (!haveSox()) {
        GTEST_SKIP() << "sox reads the announcement: install it (scripts/install-deps)";
    }
    sim = std::make_unique<isdnsim::test::SimProcess>(kSpeakingCallerNetwork);
    ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    // The profile a first start makes, answering at once so that the test is short.
    ASSERT_EQ(daemon->VoiceBoxTable().RecordCount(), 1);
    auto& profile = static_cast<TJVoiceBoxData&>(daemon->VoiceBoxTable().CurrentRecord());
    EXPECT_EQ(profile.Name, "Standard");
    profile.DelayUntilAccept = 0;
    daemon->VoiceBoxTable().PostCurrent();
    daemon->SetVoiceBoxEnabled(true);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        daemon->SetResModule(c.module[0] == 0 ? nullptr : loadResModule(c.module));
        daemon->SetEnglishTexts(c.module[0] != 0);
        const auto announcement = samplesOf(c.announcement.string());
        sim->ok("call door");
        ASSERT_FALSE(calls().empty());
        const std::string status = calls().back();
        const std::string recording = status.substr(status.find("record=") + 7);
        // Four seconds of the announcement's voice have reached the caller (the simulator
        // writes what the caller hears in blocks).
        const auto voice = withoutLeadingSilence(announcement);
        const std::size_t compared = 4 * 8000;
        ASSERT_GT(voice.size(), compared);
        ASSERT_TRUE(pumpUntil(
            loop, [&] { return heardByCaller(recording).size() > compared + 400; }, 30000))
            << calls().back() << "\nheard " << heardByCaller(recording).size() << " of "
            << fileBytes(recording).size() << " samples";
        const auto heard = heardByCaller(recording);
        const std::vector<std::int16_t> said(voice.begin(), voice.begin() + compared);
        const std::vector<std::int16_t> part(heard.begin(), heard.begin() + compared + 400);
        EXPECT_GT(bestCorrelation(said, part, 400), 0.9);
        hangUpAllLines();
    }
}

}  // namespace
}  // namespace korvane::test
