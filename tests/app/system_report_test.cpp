// The system report in the trace: every line in its order, made from stand-in sound devices
// (two outputs, one input, a mixer that lacks the recording side) and without the MP3
// encoder; a failing settings export gives one "Fatal Error: " line and the report goes
// on; nothing is gathered or written while the trace is off; the running program's report
// carries its settings, with the master user's password hidden.
#include "app/system_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "audio/codec/lame_interface.h"
#include "audio/device/advanced_mixer.h"
#include "audio/device/advanced_wave_devices.h"
#include "foundation/trace.h"
#include "platform/mixer/virtual/fake_mixer.h"
#include "platform/msg/message_loop.h"
#include "platform/sound/virtual/virtual_backend.h"
#include "tests/app/main_window_fixture.h"
#include "tests/daemon/daemon_telephone.h"

namespace korvane::test {
namespace {

namespace snd = platform::sound;
namespace mix = platform::mixer;

// The trace file's lines (empty when there is none).
std::vector<std::string> traceLines() {
    std::vector<std::string> lines;
    std::ifstream in(GetDebugFileName());
    // A file that cannot be opened leaves the stream failed, so the loop never runs and the empty
    // vector comes back without an error.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();  // the trace ends its lines with CR LF
        }
        lines.push_back(line);
    }
    return lines;
}

// Whether the trace holds the lines in this order (other lines may come between them).
bool traceHasInOrder(const std::vector<std::string>& trace, const std::vector<std::string>& want) {
    // One pass is enough: next points at the wanted line still awaited and advances on an exact
    // match. One trace line satisfies at most one wanted line, so a line wanted twice must occur
    // twice, and a line that comes too early does not count. An empty want gives true.
    std::size_t next = 0;
    for (const std::string& line : trace) {
        if (next < want.size() && line == want[next]) {
            ++next;
        }
    }
    return next == want.size();
}

class SystemReportTest : public ::testing::Test {
  protected:
    // The library variable names a path that does not exist, so the MP3 line does not depend on an
    // encoder installed on the machine. It is set before sources() asks for the encoder's text.
    SystemReportTest() {
        ::setenv(TLame_EncDllInterface::kLibraryVariable, "/nonexistent/libmp3lame.so.0", 1);
        snd::VirtualWaveConfig wave;
        // The position in the list becomes the number in the report: Speaker A is expected as
        // Device #0 and Headset as Device #1.
        wave.playback = {device("Speaker A"), device("Headset")};
        wave.capture = {device("Microphone")};
        // Player and recorder share one backend, which holds both the playback and the capture
        // list.
        auto backend = std::make_shared<snd::VirtualWaveBackend>(wave);
        waveOut.SetBackend(backend);
        waveIn.SetBackend(backend);
        // Speakers with a volume and a mute switch, and wave out with its volume: no
        // recording destination, no microphone, no peak meters.
        mix::FakeMixerLine speakers = line(mix::kLineDestinationSpeakers, "Master");
        // No control ids are given here. The report is expected to show CtrlID 0001 for the master
        // volume, 0002 for the master mute and 0003 for the PCM volume, so adding or reordering
        // controls affects those expected lines.
        speakers.controls = {control(mix::kControlVolume, "Master Volume"),
                             control(mix::kControlMute, "Master Mute")};
        mix::FakeMixerLine pcm = line(mix::kLineSourceWaveOut, "PCM Playback");
        pcm.controls = {control(mix::kControlVolume, "PCM Volume")};
        // This copies pcm, so its controls must be filled in before; the same holds for speakers
        // when it goes into the topology below.
        speakers.sources = {pcm};
        mix::FakeMixerTopology topology;
        topology.name = "Stand-in mixer";
        topology.destinations = {speakers};
        mixer.SetMixerBackend(std::make_shared<mix::VirtualMixerBackend>(
            std::vector{std::make_shared<mix::FakeMixer>(topology)}));
        // The mixer gets its backend first and is opened here; the report reads its lines and
        // controls from this open mixer.
        EXPECT_EQ(mixer.CreateHelpWindow(0), 0);
    }
    ~SystemReportTest() override {
        // Runs before the members are destroyed, so the mixer closes while the message loop still
        // exists, and the trace stops while its folder is still there.
        mixer.Close();
        ::unsetenv(TLame_EncDllInterface::kLibraryVariable);
        StopDebug();
    }

    static snd::VirtualDeviceSpec device(const char* name) {
        snd::VirtualDeviceSpec spec;
        spec.name = name;
        return spec;
    }
    static mix::FakeMixerLine line(std::uint32_t type, const char* name) {
        mix::FakeMixerLine made;
        made.componentType = type;
        made.name = name;
        return made;
    }
    static mix::FakeMixerControl control(std::uint32_t type, const char* name) {
        mix::FakeMixerControl made;
        made.type = type;
        made.name = name;
        return made;
    }

    TBugReportSources sources() {
        TBugReportSources s;
        s.Version = "2.0.1";
        s.Build = "2.0.1.17";
        s.Os = "Linux 6.1.0 (x86_64)";
        s.Mp3 = EncoderText(encoder);
        s.ProgramPath = "/opt/korvane";
        s.DbPath = "/home/anna/.local/share/Korvane 2/db";
        s.MediaPath = "/opt/korvane";
        s.MessagePath = "/home/anna/.local/share/Korvane 2/messages";
        // tm counts years from 1900 and months from 0, so 126, 2 and 7 must appear as 07.03.2026.
        // The single digits 9, 5 and 3 check the zero padding in 09:05:03.
        s.Now.tm_year = 2026 - 1900;
        s.Now.tm_mon = 2;
        s.Now.tm_mday = 7;
        s.Now.tm_hour = 9;
        s.Now.tm_min = 5;
        s.Now.tm_sec = 3;
        // The exporter appends to the vector it is handed and reports failure by throwing; the
        // failing-export test replaces just this member.
        s.ExportSettings = [](std::vector<std::string>& lines) {
            lines.insert(lines.end(), {"REGEDIT4", "", "[HKEY_CURRENT_USER\\Software\\Korvane]",
                                       "\"CapiMaxCon\"=dword:00000002"});
        };
        // These are plain pointers to the fixture's members, so the returned sources must not be
        // used after the fixture is gone.
        s.WaveOut = &waveOut;
        s.WaveIn = &waveIn;
        s.Mixer = &mixer;
        return s;
    }

    DaemonHome home;  // the trace goes to a folder of its own
    // Declared before the devices and the mixer, so it is destroyed after them.
    platform::MessageLoop loop;
    TLame_EncDllInterface encoder;
    TAdvancedWavePlayer waveOut;
    TAdvancedWaveRecorder waveIn;
    TAdvancedMixer mixer;
};

const std::vector<std::string> kHead = {
    "-BUGREPORT_START-",
    "Name=Korvane BugReport",
    "Version=2.0.1",
    "Build=2.0.1.17",
    "OS=Linux 6.1.0 (x86_64)",
    "MP3=Lame_enc.dll not available",
    "ProgramPath=/opt/korvane",
    "DbPath=/home/anna/.local/share/Korvane 2/db",
    "MediaPath=/opt/korvane",
    "MessagePath=/home/anna/.local/share/Korvane 2/messages",
    "",
    "-PERSON-",
    "Date=07.03.2026",
    "Time=09:05:03",
    "",
    "-REGISTRY_CONTENT-",
};

// The parentheses matter: with braces, 32 and '0' would be taken as two characters instead of a
// count and a fill character.
const std::string kNoBits(32, '0');
// 20 zeros and 12 ones make 32 binary digits with the lowest 12 bits set.
const std::string kClassicFormats = std::string(20, '0') + std::string(12, '1');

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The block of a stand-in wave device; output devices tell their support too.
std::vector<std::string> waveDevice(const std::string& heading, bool output) {
    std::vector<std::string> block{heading,        "ManuId: 0",
                                   "ProductId: 0", "DriverVersion: 1.0",
                                   "Channels: 2",  "Formats: " + kClassicFormats};
    // An output block therefore has seven lines and an input block six.
    if (output) {
        block.push_back("Support: " + kNoBits);
    }
    return block;
}

// The controls that neither stand-in mixer has, and the report's end.
const std::vector<std::string> kLastControlsNotFound = {
    "CTRL_WAVEOUT_MUTE not found",     "CTRL_MIC_VOLUME not found",
    "CTRL_WAVEIN_MIXERLIST not found", "CTRL_WAVEIN_MUXLIST not found",
    "CTRL_WAVEIN_MUTE not found",      "CTRL_WAVEOUT_PEAK not found",
    "CTRL_WAVEIN_PEAK not found",      "-BUGREPORT_END-",
};

// Constants in one source file are initialised from top to bottom, so kNoBits, kClassicFormats and
// kLastControlsNotFound must stay above this one. In the mixer lines, Con counts the sources of a
// line and Ctrl its controls: Master has one source and two controls (01, 02), PCM Playback none
// and one (00, 01).
const std::vector<std::string> kDevices = joined(
    {{"", "-WAVEOUT-"},
     waveDevice("Device #0 (Speaker A)", true),
     waveDevice("Device #1 (Headset)", true),
     {"", "-WAVEIN-"},
     waveDevice("Device #0 (Microphone)", false),
     {
         "",
         "-MIXER-",
         "Device #0 (Stand-in mixer)",
         "ManuId: 0",
         "ProductId: 0",
         "DriverVersion: 1.0",
         "Support: " + kNoBits,
         "Destinations: 1",
         "Mixer-Lines:",
         "DST_SPEAKER = Dest: 0000, Src: 0000, LineID: 0000, Line: 0000, CmpType: 0004, Channel: "
         "02, "
         "Con: 01, Ctrl: 02, Name: Master, ShortName: Master",
         "DST_RECORDING not found",
         "SRC_WAVEOUT = Dest: 0000, Src: 0000, LineID: 10000, Line: 0000, CmpType: 1008, Channel: "
         "02, "
         "Con: 00, Ctrl: 01, Name: PCM Playback, ShortName: PCM Playback",
         "SRC_MIC not found",
         "Mixer-Controls:",
         "CTRL_MASTER_VOLUME = CtrlID: 0001, CtrlType: 50030001, Name: Master Volume, ShortName: "
         "Master Volume",
         "CTRL_MASTER_MUTE = CtrlID: 0002, CtrlType: 20010002, Name: Master Mute, ShortName: "
         "Master "
         "Mute",
         "CTRL_WAVEOUT_VOLUME = CtrlID: 0003, CtrlType: 50030001, Name: PCM Volume, ShortName: PCM "
         "Volume",
     },
     kLastControlsNotFound});

TEST_F(SystemReportTest, TheReportHasEveryLineInItsOrder) {
    const std::vector<std::string> settings = {
        "REGEDIT4", "", "[HKEY_CURRENT_USER\\Software\\Korvane]", "\"CapiMaxCon\"=dword:00000002"};
    // Whole vectors are compared, so a missing, additional or misplaced line fails the test.
    EXPECT_EQ(BugReportLines(sources()), joined({kHead, settings, kDevices}));
}

TEST_F(SystemReportTest, AFailingSettingsExportGivesOneFatalErrorLineAndTheReportGoesOn) {
    TBugReportSources s = sources();
    s.ExportSettings = [](std::vector<std::string>& lines) {
        lines.emplace_back("REGEDIT4");  // half written: none of it is reported
        throw std::runtime_error("the settings file cannot be read");
    };
    // The device sections follow the error line directly, so the exception must be caught around
    // the export alone and the line already appended must be dropped.
    EXPECT_EQ(BugReportLines(s),
              joined({kHead, {"Fatal Error: the settings file cannot be read"}, kDevices}));
}

TEST_F(SystemReportTest, WithoutSoundDevicesTheSectionsStayEmpty) {
    TBugReportSources s = sources();
    s.WaveOut = nullptr;
    s.WaveIn = nullptr;
    s.Mixer = nullptr;
    // Without a mixer there is no device block: "Mixer-Lines:" follows the heading at once, and
    // each line and control is still listed as not found.
    std::vector<std::string> want = {
        "",
        "-WAVEOUT-",
        "",
        "-WAVEIN-",
        "",
        "-MIXER-",
        "Mixer-Lines:",
        "DST_SPEAKER not found",
        "DST_RECORDING not found",
        "SRC_WAVEOUT not found",
        "SRC_MIC not found",
        "Mixer-Controls:",
        "CTRL_MASTER_VOLUME not found",
        "CTRL_MASTER_MUTE not found",
        "CTRL_WAVEOUT_VOLUME not found",
    };
    want.insert(want.end(), kLastControlsNotFound.begin(), kLastControlsNotFound.end());
    const std::vector<std::string> lines = BugReportLines(s);
    // The comparison steps back 23 lines from the end (15 here and 8 shared ones). ASSERT leaves
    // the test when the report is shorter, as the iterator would otherwise point before its
    // beginning.
    ASSERT_GE(lines.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(want.size()), lines.end()),
              want);
}

TEST_F(SystemReportTest, TheReportGoesIntoTheTraceOnlyWhileItIsWritten) {
    int gathered = 0;
    auto gather = [&] {
        ++gathered;
        return sources();
    };
    // The trace has not been started yet, so the callback must not even be called; gathering is
    // left to WriteBugReport for this reason.
    WriteBugReport(gather);
    EXPECT_EQ(gathered, 0);
    EXPECT_TRUE(traceLines().empty());

    StartDebug();
    WriteBugReport(gather);
    EXPECT_EQ(gathered, 1);
    // The expected lines come from sources() directly, which leaves the counter alone, and match
    // because the date and time are fixed. Only the order is checked, as the trace may hold lines
    // of its own.
    EXPECT_TRUE(traceHasInOrder(traceLines(), BugReportLines(sources())));
}

TEST_F(SystemReportTest, AnErrorWhileGatheringStopsTheReportWithOneLine) {
    StartDebug();
    // The return type is spelled out because a body that only throws would be deduced as void.
    WriteBugReport([]() -> TBugReportSources { throw std::runtime_error("no version"); });
    const std::vector<std::string> trace = traceLines();
    EXPECT_TRUE(traceHasInOrder(trace, {"Ein schwerer Fehler ist aufgetreten: no version"}));
    // Gathering comes before the first report line, so a failure there must not leave a report
    // that has begun and never ends.
    for (const std::string& line : trace) {
        EXPECT_EQ(line.find("-BUGREPORT_START-"), std::string::npos);
    }
}

// The running program's report, written at start-up: its settings key as REGEDIT4 text,
// without the master user's password.
TEST_F(MainWindowTest, TheStartWritesTheReportWithTheSettingsButNotThePassword) {
    // The trace must be on before start(), since the report is written during the start-up.
    StartDebug();
    start([](TEZRegistry& settings) {
        settings.WriteValue("Terminal\\Password", Variant(std::string("geheim")));
    });
    const std::vector<std::string> trace = traceLines();
    StopDebug();
    // The closing bracket is left out on purpose of the search: the text is looked for inside each
    // line, so a subkey's heading matches as well as the root's.
    const std::string key = "[HKEY_CURRENT_USER\\" + daemon->Product().RegistryRoot;
    EXPECT_TRUE(traceHasInOrder(
        trace, {"-BUGREPORT_START-", "Version=" + daemon->Product().Version,
                "ProgramPath=" + daemon->ProgramDir, "-REGISTRY_CONTENT-", "REGEDIT4",
                "\"CapiMaxCon\"=dword:00000002", "\"Password\"=\"(hidden)\"", "-WAVEOUT-",
                "-WAVEIN-", "-MIXER-", "Mixer-Controls:", "-BUGREPORT_END-"}));
    bool keyShown = false;
    for (const std::string& line : trace) {
        // The password is searched for in the whole trace, not just in the report's "Password"
        // line, so a leak through another traced line fails too.
        EXPECT_EQ(line.find("geheim"), std::string::npos) << line;
        keyShown = keyShown || line.find(key) != std::string::npos;
    }
    EXPECT_TRUE(keyShown) << key;
}

}  // namespace
}  // namespace korvane::test
