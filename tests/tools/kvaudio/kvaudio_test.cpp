// kvaudio's sound commands as a user runs them. Playback goes through real ALSA without
// hardware: an ALSA configuration whose default PCM is the "file" plugin over the "null"
// device, so that the device's input lands in a file; sox makes the tones and extracts
// their PCM for comparison.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string kKvaudio = KORVANE_BIN_DIR "/kvaudio";

using Output = korvane::testing::CommandOutput;

// The command's standard output and error together.
Output run(const std::string& command) {
    return korvane::testing::runCommand(command + " 2>&1");
}

// A file that cannot be opened gives an empty vector, so a missing output shows up in the caller's
// size or content check.
std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class KvaudioTest : public ::testing::Test {
  protected:
    // The shell's "command -v" fails when the program is not found. Tests that need tones ask this
    // first and skip themselves.
    bool haveSox() { return run("command -v sox").status == 0; }

    // A sine tone as a WAV file and its PCM as sox reads it.
    std::vector<std::uint8_t> makeTone(const std::string& name, int rate, int bits, int channels) {
        const fs::path wav = dir / (name + ".wav");
        const fs::path raw = dir / (name + ".raw");
        const std::string format = " -r " + std::to_string(rate) + " -b " + std::to_string(bits) +
                                   " -c " + std::to_string(channels);
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. When sox
        // fails, the test goes on and may get an empty vector. At 8000 Hz, 16 bits and one
        // channel, 0.3 seconds are 2400 samples or 4800 bytes.
        EXPECT_EQ(run("sox -n" + format + " " + wav.string() + " synth 0.3 sine 440").status, 0);
        EXPECT_EQ(run("sox " + wav.string() + " -t raw " + raw.string()).status, 0);
        return readFile(raw);
    }

    korvane::testing::TempFolder folder;
    // Initialised from folder, so it must stay declared after it.
    const fs::path dir = folder.path();
};

// Converted sound is the user's own (a recording, an announcement): readable by its owner
// only, whatever the umask, also where it replaces a file that was open to others.
TEST_F(KvaudioTest, ConvertedFilesAreReadableByTheirOwnerOnly) {
    if (!haveSox()) {
        GTEST_SKIP() << "sox is not installed (scripts/install-deps)";
    }
    makeTone("in", 8000, 16, 1);
    const fs::path wav = dir / "in.wav";
    const fs::path alaw = dir / "out.al";
    const fs::path back = dir / "back.wav";
    std::ofstream(back) << "an older file";
    // The mode given when a file is created has no effect on one that exists. This wide-open file
    // therefore checks the replacing case, while out.al checks the new one.
    fs::permissions(back, fs::perms::all);
    // The order counts: the first command makes the A-law file that the second one reads.
    for (const std::string& arguments :
         {"wav2alaw '" + wav.string() + "' '" + alaw.string() + "'",
          "alaw2wav '" + alaw.string() + "' '" + back.string() + "'"}) {
        // A umask of 000 takes no bits away, so the resulting permissions are the tool's own
        // doing.
        const Output r = run("sh -c \"umask 000 && " + kKvaudio + " " + arguments + "\"");
        ASSERT_EQ(r.status, 0) << arguments << ": " << r.text;
    }
    for (const fs::path& made : {alaw, back}) {
        // Compared for equality, so a missing owner bit fails the test just as an extra group bit
        // does.
        EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_read | fs::perms::owner_write)
            << made;
    }
}

// An input that is a FIFO nobody writes, or a device, is refused at once with its name and
// what it is: waiting on the FIFO would hang the tool, and /dev/zero would never end.
TEST_F(KvaudioTest, InputsThatAreNoRegularFilesAreRefused) {
    const fs::path fifo = dir / "side.al";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path device = dir / "zero.wav";
    // The link gives the device a .wav name inside the test folder, so the check has to look at
    // what the name leads to.
    fs::create_symlink("/dev/zero", device);
    const std::string f = fifo.string();
    const std::string out = (dir / "out").string();
    // The FIFO is tried with the four commands that read sound files, in record for both of its
    // inputs; the second text is the kind of file that the message must name.
    const std::pair<std::string, const char*> cases[] = {
        {"wav2alaw " + f + " " + out + ".al", "FIFO"},
        {"alaw2wav " + f + " " + out + ".wav", "FIFO"},
        {"record --mode 3 " + f + " " + f + " " + out, "FIFO"},
        {"play " + f, "FIFO"},
        {"wav2alaw " + device.string() + " " + out + ".al", "character device"},
        {"play " + device.string(), "character device"},
    };
    for (const auto& [arguments, kind] : cases) {
        // A tool that waits on the FIFO is killed and fails the case, not the whole run.
        const Output r =
            run("timeout -s KILL 60 env KORVANE_SOUND=virtual " + kKvaudio + " " + arguments);
        // A run killed by timeout has a status other than 0 as well. It is the two text checks
        // below that tell a refusal from a hang.
        EXPECT_NE(r.status, 0) << arguments << ": " << r.text;
        EXPECT_NE(r.text.find(kind), std::string::npos) << arguments << ": " << r.text;
        EXPECT_NE(r.text.find("not a regular file"), std::string::npos)
            << arguments << ": " << r.text;
        // The refusal has to come before the output is created, so no empty file may be left
        // behind.
        EXPECT_FALSE(fs::exists(out + ".al") || fs::exists(out + ".wav")) << arguments;
    }
}

// The ALSA file plugin records the bytes that the player hands over. They must be 2000 bytes of
// silence followed by the PCM that sox extracts from the same WAV file, with nothing changed,
// dropped or added at the end.
TEST_F(KvaudioTest, PlayThroughAlsaGivesThePrimingSilenceThenExactlyTheFilesPcm) {
    if (!haveSox()) {
        GTEST_SKIP() << "sox is not installed (scripts/install-deps installs it)";
    }
    struct Case {
        const char* name;
        int rate, bits, channels;
        // The byte that the priming silence consists of; the 8-bit case expects another value than
        // the 16-bit ones.
        std::uint8_t silence;
    };
    const Case cases[] = {{"voice", 8000, 16, 1, 0x00},
                          {"stereo", 44100, 16, 2, 0x00},
                          {"eightbit", 11025, 8, 1, 0x7F}};
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> pcm = makeTone(c.name, c.rate, c.bits, c.channels);
        ASSERT_FALSE(pcm.empty()) << c.name;
        // Each case has its own sink, while asound.conf is written anew to point to it.
        const fs::path sink = dir / (std::string(c.name) + ".played");
        const fs::path config = dir / "asound.conf";
        // The temporary stream is closed at the end of this statement, so the configuration is
        // complete on disk before the tool starts.
        std::ofstream(config) << "pcm.!default { type file slave.pcm { type null } format raw "
                              << "file \"" << sink.string() << "\" }\n";
        const Output played =
            run("env ALSA_CONFIG_PATH=" + config.string() + " KORVANE_SOUND=alsa " + kKvaudio +
                " play " + (dir / (std::string(c.name) + ".wav")).string());
        ASSERT_EQ(played.status, 0) << c.name << ": " << played.text;

        // The priming is counted in bytes and not in time: 2000 bytes are 1000 frames of "voice",
        // 500 of "stereo" and 2000 of "eightbit".
        std::vector<std::uint8_t> expected(2000, c.silence);
        expected.insert(expected.end(), pcm.begin(), pcm.end());
        const std::vector<std::uint8_t> got = readFile(sink);
        // Comparing the sizes separately puts both numbers into the failure text, which the plain
        // true or false below cannot do.
        EXPECT_EQ(got.size(), expected.size()) << c.name;
        EXPECT_TRUE(got == expected) << c.name;
    }
}

TEST_F(KvaudioTest, PlayNamesTheAlsaDeviceAndTheVirtualSink) {
    if (!haveSox()) {
        GTEST_SKIP() << "sox is not installed (scripts/install-deps installs it)";
    }
    const std::vector<std::uint8_t> pcm = makeTone("tone", 8000, 16, 1);
    const fs::path wav = dir / "tone.wav";
    // This configuration defines "phone" and no default, so phone.raw gets its bytes when the name
    // from --device is the one that is opened.
    std::ofstream(dir / "asound.conf")
        << "pcm.phone { type file slave.pcm { type null } "
        << "format raw file \"" << (dir / "phone.raw").string() << "\" }\n";
    ASSERT_EQ(run("env ALSA_CONFIG_PATH=" + (dir / "asound.conf").string() + " " + kKvaudio +
                  " play " + wav.string() + " --device phone")
                  .status,
              0);
    // For this tone the size is 2000 + 4800 = 6800 bytes.
    EXPECT_EQ(readFile(dir / "phone.raw").size(), 2000 + pcm.size());

    // The same file through the virtual device, which writes to the path in KORVANE_SOUND_SINK and
    // is expected to put the same 2000 bytes in front.
    ASSERT_EQ(run("env KORVANE_SOUND=virtual KORVANE_SOUND_SINK=" + (dir / "virtual.raw").string() +
                  " " + kKvaudio + " play " + wav.string())
                  .status,
              0);
    const std::vector<std::uint8_t> got = readFile(dir / "virtual.raw");
    // This must be an ASSERT: std::equal below reads pcm.size() bytes from offset 2000 and would
    // run past the end of a shorter vector.
    ASSERT_EQ(got.size(), 2000 + pcm.size());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), got.begin() + 2000));
}

TEST_F(KvaudioTest, PlayRefusesWhatItCannotPlay) {
    std::ofstream(dir / "bad.wav") << "not a wave file";
    const Output bad =
        run("env KORVANE_SOUND=virtual " + kKvaudio + " play " + (dir / "bad.wav").string());
    // A file that cannot be played gives 1, unlike wrong arguments, which give 2.
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.text.find("cannot play"), std::string::npos) << bad.text;
}

// Wrong arguments give exit code 2 and name what was wrong, as in every tool.
TEST_F(KvaudioTest, WrongArgumentsGiveExitCode2) {
    // Arguments and the words expected in the message. The test makes no x.wav, so the bad option
    // has to be reported rather than the missing file. 99999999999 is beyond 32 bits and must be
    // refused like any other value outside 1 to 3600.
    const std::pair<const char*, const char*> cases[] = {
        {"play", "play needs a WAV file"},
        {"play x.wav --device", "--device needs a value"},
        {"play x.wav --frob", "unknown argument \"--frob\""},
        {"duplex --seconds 0", "--seconds N with N from 1 to 3600"},
        {"duplex --seconds 99999999999", "--seconds N"},
        {"beep --preset 13", "unknown preset \"13\""},
        {"beep", "beep needs --preset"},
    };
    for (const auto& [arguments, words] : cases) {
        const Output r =
            run("env KORVANE_SOUND=virtual KORVANE_TONE=null " + kKvaudio + " " + arguments);
        EXPECT_EQ(r.status, 2) << arguments << ": " << r.text;
        EXPECT_NE(r.text.find(words), std::string::npos) << arguments << ": " << r.text;
    }
}

// The project's own G.711 sample plays, decoded as sox decodes it, and a missing sound
// card is named along with the virtual device that took its place.
TEST_F(KvaudioTest, PlayConvertsG711AndSaysWhenTheVirtualDeviceIsUsed) {
    if (!haveSox()) {
        GTEST_SKIP() << "sox is not installed (scripts/install-deps installs it)";
    }
    const std::string sample = std::string(KORVANE_TEST_DATA) + "/../data/isdnsim/announcement.wav";
    // sox expands the sample to signed 16-bit PCM, the form in which the player's output is
    // compared below.
    ASSERT_EQ(run("sox " + sample + " -t raw -e signed -b 16 " + (dir / "sox.raw").string()).status,
              0);
    // The default PCM points to card 99, which a test machine is not expected to have, so opening
    // it fails and the automatic choice has to move on.
    std::ofstream(dir / "asound.conf") << "pcm.!default { type hw card 99 }\n";
    // The sink is named beforehand although ALSA is tried first: when the virtual device steps in,
    // its output lands there and can be compared.
    const Output played =
        run("env ALSA_CONFIG_PATH=" + (dir / "asound.conf").string() +
            " KORVANE_SOUND=auto KORVANE_SOUND_SINK=" + (dir / "virtual.raw").string() + " " +
            kKvaudio + " play " + sample);
    ASSERT_EQ(played.status, 0) << played.text;
    EXPECT_NE(played.text.find("no sound card"), std::string::npos) << played.text;
    EXPECT_NE(played.text.find("virtual"), std::string::npos) << played.text;
    const std::vector<std::uint8_t> pcm = readFile(dir / "sox.raw");
    const std::vector<std::uint8_t> got = readFile(dir / "virtual.raw");
    ASSERT_EQ(got.size(), 2000 + pcm.size());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), got.begin() + 2000));
}

// A file cut short plays and converts what it holds, with a warning that says so.
TEST_F(KvaudioTest, ACutShortWaveIsConvertedWithAWarning) {
    if (!haveSox()) {
        GTEST_SKIP() << "sox is not installed (scripts/install-deps installs it)";
    }
    makeTone("whole", 8000, 16, 1);
    std::vector<std::uint8_t> bytes = readFile(dir / "whole.wav");
    // The whole file has 44 header bytes and 4800 of sound, 4844 together. Half of it is 2422
    // bytes, so 2378 bytes of sound remain while the header still claims 4800.
    bytes.resize(bytes.size() / 2);
    std::ofstream(dir / "cut.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const Output converted =
        run(kKvaudio + " wav2alaw " + (dir / "cut.wav").string() + " " + (dir / "cut.al").string());
    EXPECT_EQ(converted.status, 0) << converted.text;
    EXPECT_NE(converted.text.find("is cut short: its data chunk claims 4800 bytes"),
              std::string::npos)
        << converted.text;
    // A-law takes one byte for a 16-bit sample, so 2378 bytes become about 1189; the tolerance of
    // 2 leaves room for a sample cut in the middle.
    EXPECT_NEAR(static_cast<double>(fs::file_size(dir / "cut.al")),
                (static_cast<double>(bytes.size()) - 44) / 2, 2);
    const Output played =
        run("env KORVANE_SOUND=virtual KORVANE_SOUND_SINK=" + (dir / "cut.raw").string() + " " +
            kKvaudio + " play " + (dir / "cut.wav").string());
    EXPECT_EQ(played.status, 0) << played.text;
    EXPECT_NE(played.text.find("warning"), std::string::npos) << played.text;
    // Playing must keep what is there to the byte: 2000 of priming and 2378 of sound make 4378.
    EXPECT_EQ(fs::file_size(dir / "cut.raw"), 2000 + bytes.size() - 44);

    // A recording cut off by a crash: both sizes still 0.
    std::vector<std::uint8_t> unfinished = readFile(dir / "whole.wav");
    // In a 44-byte WAV header the RIFF size stands at offset 4 and the size of the data chunk at
    // offset 40, four bytes each.
    std::fill(unfinished.begin() + 4, unfinished.begin() + 8, 0);
    std::fill(unfinished.begin() + 40, unfinished.begin() + 44, 0);
    std::ofstream(dir / "crash.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(unfinished.data()),
               static_cast<std::streamsize>(unfinished.size()));
    const Output rescued = run(kKvaudio + " wav2alaw " + (dir / "crash.wav").string() + " " +
                               (dir / "crash.al").string());
    EXPECT_EQ(rescued.status, 0) << rescued.text;
    EXPECT_NE(rescued.text.find("was not finished (its sizes are 0"), std::string::npos)
        << rescued.text;
    // With no usable size the sound has to reach to the end of the file: 4800 bytes give 2400 of
    // A-law, exactly this time.
    EXPECT_EQ(fs::file_size(dir / "crash.al"), (unfinished.size() - 44) / 2);
}

// A sound system, mixer or sound input that cannot be used is reported, and the devices
// are chosen automatically instead of failing the device queries.
TEST_F(KvaudioTest, UnusableSoundChoiceFallsBackToTheAutomaticOne) {
    struct Case {
        const char* environment;
        const char* reported;
    };
    // The cases are an unknown sound system, an input file that does not exist, a tone of 0 and an
    // unknown mixer. Each bad value is set by itself, so the message can be tied to it.
    const Case cases[] = {
        {"KORVANE_SOUND=bogus", "sound: unknown sound system \"bogus\" in the KORVANE_SOUND"},
        {"KORVANE_SOUND=virtual KORVANE_SOUND_SOURCE=/nonexistent/voice.raw",
         "sound: cannot read the sound input file \"/nonexistent/voice.raw\""},
        {"KORVANE_SOUND=virtual KORVANE_SOUND_SOURCE=tone:0", "is not a tone"},
        {"KORVANE_SOUND=virtual KORVANE_MIXER=bogus", "mixer: unknown mixer \"bogus\""},
    };
    for (const Case& c : cases) {
        const Output devices =
            run(std::string("env ") + c.environment + " " + kKvaudio + " devices");
        // Success is required along with the message, and the list of devices must still follow
        // it.
        EXPECT_EQ(devices.status, 0) << c.environment << ": " << devices.text;
        EXPECT_NE(devices.text.find(c.reported), std::string::npos) << devices.text;
        EXPECT_NE(devices.text.find("playback devices"), std::string::npos) << devices.text;
    }
    // Both choices are wrong here; a single message that names the replacement is enough for the
    // check.
    const Output fallback =
        run("env KORVANE_SOUND=bogus KORVANE_MIXER=bogus " + kKvaudio + " devices");
    EXPECT_NE(fallback.text.find("; chosen automatically instead: "), std::string::npos)
        << fallback.text;
}

TEST_F(KvaudioTest, DevicesDuplexAndBeep) {
    const Output devices =
        run("env KORVANE_SOUND=virtual KORVANE_MIXER=virtual " + kKvaudio + " devices");
    ASSERT_EQ(devices.status, 0) << devices.text;
    // The number, name and default mark are matched as one string, so the spacing of the listing
    // is part of the check.
    EXPECT_NE(devices.text.find("-1  Virtual playback  [default]"), std::string::npos)
        << devices.text;
    EXPECT_NE(devices.text.find("0  Virtual mixer  2 destinations"), std::string::npos)
        << devices.text;

    // The 440 Hz source stands in for a microphone, which lets the recording half run without
    // hardware.
    const Output duplex = run("env KORVANE_SOUND=virtual KORVANE_SOUND_SOURCE=tone:440 " +
                              kKvaudio + " duplex --seconds 1");
    ASSERT_EQ(duplex.status, 0) << duplex.text;
    EXPECT_NE(duplex.text.find("recorded and played back"), std::string::npos) << duplex.text;
    EXPECT_EQ(run(kKvaudio + " duplex --seconds 0").status, 2);

    const Output beep = run("env KORVANE_TONE=null " + kKvaudio + " beep --preset psWhisle");
    ASSERT_EQ(beep.status, 0) << beep.text;
    // The three lines are searched as one piece, so their order is checked and nothing may be
    // printed between them.
    EXPECT_NE(beep.text.find("tone 523 Hz on\ntone off\ntone 698 Hz on"), std::string::npos)
        << beep.text;
    // Presets go by name: a bare number is refused as a wrong argument, with status 2.
    const Output unknown = run("env KORVANE_TONE=null " + kKvaudio + " beep --preset 13");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.text.find("unknown preset \"13\""), std::string::npos) << unknown.text;
}

TEST_F(KvaudioTest, HelpAndUnknownCommands) {
    const Output help = run(kKvaudio + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.text.find("play FILE [--device NAME]"), std::string::npos);
    // An unknown command counts as a wrong argument, while asking for help is a success with
    // status 0.
    EXPECT_EQ(run(kKvaudio + " juggle").status, 2);
}

}  // namespace
