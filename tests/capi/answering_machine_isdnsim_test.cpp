// Playing a file into a call and recording a call, end to end: the engine against the
// simulated network through the real libcapi20, with real speech, and every file left
// behind checked by programs we did not write (sox, python3's wave module, mpg123, file).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "capi/answering_machine.h"
#include "capi/capi_instance.h"
#include "tests/capi/audio_checks.h"
#include "tests/capi/engine_fixture.h"
#include "tests/capi/outside_tools.h"
#include "tests/capi/speech_sim_fixture.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {
namespace {

const char* const kAnsweringMachineIsdnsimNetwork = R"(
[network]
no-answer = 20000

[controller 1]
channels = 2
msn = 5551 5552

[party 100]
script = answer; wait 100000
[party 101]
script = answer; play speech.wav; hangup
[party 102]
script = answer; wait 300; hangup
[party 103]
script = answer; loop speech.wav; wait 1500; hangup

[caller speaker]
from = 5550100
to = 5551
script = play speech.wav; hangup
)";

class AnsweringPhone : public TCapiAB {
  public:
    using TCapiAB::TCapiAB;

    std::vector<std::string> finished;
    std::vector<int> progress;
    bool autoRecord = false;
    std::string autoFile;
    int autoLimit = 0;
    std::uint8_t mode = TAlawMixStream::kModeStereo;

    void DoFunctionFinished(TCapiLine& line, std::uint32_t kind, std::uint32_t tag,
                            bool failed) override {
        finished.push_back(GetRequestKindName(kind) + " tag " + std::to_string(tag) +
                           (failed ? " failed" : " ok"));
        TCapiAB::DoFunctionFinished(line, kind, tag, failed);
    }
    void DoSendFileProgress(TCapiLine&, std::uint8_t percent) override {
        progress.push_back(percent);
    }
    void GetAutoRecordSettings(TCapiLine&, bool& record, std::string& file, int& limit) override {
        record = autoRecord;
        file = autoFile;
        limit = autoLimit;
    }
    std::uint8_t GetRecordingMode(TCapiLine&) override { return mode; }
    bool hasFinished(const std::string& entry) const {
        return std::find(finished.begin(), finished.end(), entry) != finished.end();
    }
};

class AnsweringMachineTest : public SpeechSimFixture<AnsweringPhone> {
  protected:
    void SetUp() override {
        startWith(kAnsweringMachineIsdnsimNetwork);
        line1 = phone.GetCallLine(1);
    }
    void call(const std::string& number) {
        TCapiLine& l = phone.GetLine(line1);
        l.CalledNumber.Digits = number;
        l.CalledNumber.NumberingPlan = 1;
        l.CallingNumber.Digits = "5551";
        l.CallingNumber.NumberingPlan = 1;
        ASSERT_TRUE(phone.MakeCall(line1, 1)) << phone.ErrorCode();
        pumpUntil([&] { return phone.GetLineState(line1) == kLineConnected; }, "connected");
    }
    void waitIdle() {
        pumpUntil([&] { return phone.GetLineState(line1) == kLineIdle; }, "idle");
    }
    // What the network's side of call 1 received, as a WAV file sox and python can read.
    std::string receivedAsWave() {
        const std::string wav = file("received.wav");
        runCommand("sox -t raw -r 8000 -e a-law -b 8 -c 1 -X '" + file("call-1.al") + "' '" + wav +
                   "'");
        return wav;
    }

    std::uint32_t line1 = 0;
};

// The B channel at the line's own pace, so that a hang-up can come in the middle of
// what is being played.
class AnsweringMachineRealTimeTest : public AnsweringMachineTest {
  protected:
    void SetUp() override {
        fast_ = false;
        AnsweringMachineTest::SetUp();
    }
};

TEST_F(AnsweringMachineTest, AFilePlayedIntoTheCallReachesTheNetworkWhole) {
    call("100");
    ASSERT_TRUE(phone.SendFile(line1, kAnnouncement)) << phone.ErrorCode();
    EXPECT_TRUE(phone.IsSendingFile(line1));
    pumpUntil([&] { return phone.hasFinished("fnWriteFile tag 0 ok"); }, "file sent");
    EXPECT_FALSE(phone.IsSendingFile(line1));
    // 0..99 rising while sending, exactly one 100 at the end.
    ASSERT_FALSE(phone.progress.empty());
    EXPECT_EQ(phone.progress.back(), 100);
    EXPECT_EQ(std::count(phone.progress.begin(), phone.progress.end(), 100), 1);
    EXPECT_TRUE(std::is_sorted(phone.progress.begin(), phone.progress.end()));
    ASSERT_TRUE(phone.HangUp(line1, 0));
    waitIdle();
    sim_->ok("wait 1 state=cleared");
    // The whole announcement, sample for sample, and nothing after it.
    EXPECT_EQ(sim_->readFile("call-1.al").size(), samplesOf(kAnnouncement).size());
    EXPECT_GT(bestCorrelation(samplesOf(kAnnouncement), samplesOf(receivedAsWave())), 0.99);
}

TEST_F(AnsweringMachineRealTimeTest, AHangUpDuringTheAnnouncementFailsTheSendAndReportsTheEnd) {
    call("102");  // the party hangs up after 300 ms, long before the 4.3 s announcement ends
    ASSERT_TRUE(phone.SendFile(line1, kAnnouncement));
    waitIdle();
    EXPECT_TRUE(phone.hasFinished("fnWriteFile tag 0 failed"));
    EXPECT_EQ(std::count(phone.progress.begin(), phone.progress.end(), 100), 1);
    EXPECT_FALSE(phone.IsSendingFile(line1));
}

// The caller's speech recorded as one side (mono) and as both sides (stereo), in WAV and
// MP3: the recording holds the speech, is a valid file, and is as long as what arrived.
TEST_F(AnsweringMachineTest, TheCallersSpeechIsRecordedIntoAValidFile) {
    struct Case {
        const char* name;
        std::uint8_t mode;
        bool mp3;
        int channels;
        int speechChannel;
    };
    const Case cases[] = {
        {"side2.wav", TAlawMixStream::kModeSide2, false, 1, 0},
        {"both.wav", TAlawMixStream::kModeStereo, false, 2, 2},
        {"side2.mp3", TAlawMixStream::kModeSide2, true, 1, 0},
    };
    const auto speech = samplesOf(kSpeech);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phone.finished.clear();
        phone.mode = c.mode;
        phone.UseMp3 = c.mp3;
        phone.autoRecord = true;
        phone.autoFile = file(c.name);
        call("101");  // the party says its piece and hangs up
        ASSERT_TRUE(phone.IsRecording(line1));
        waitIdle();
        EXPECT_FALSE(phone.IsRecording(line1));
        EXPECT_TRUE(phone.hasFinished("fnTapeDataStart tag 0 ok"));
        const std::string path = file(c.name);
        if (c.mp3) {
            if (!haveTool("mpg123")) {
                GTEST_SKIP() << "mpg123 decodes the MP3 recording: install it";
            }
            ASSERT_TRUE(std::filesystem::exists(path)) << "no MP3 written";
            const std::string decoded = file("decoded.wav");
            runCommand("mpg123 -q -w '" + decoded + "' '" + path + "'");
            // The recording's info tag tells mpg123 the encoder's delay and the padding of
            // the last frame, which it takes off again.
            const double seconds = samplesOf(decoded).size() / 8000.0;
            EXPECT_GE(seconds, speech.size() / 8000.0 - 0.01);
            EXPECT_LE(seconds, speech.size() / 8000.0 + 0.1);
            EXPECT_GT(bestCorrelation(speech, samplesOf(decoded), 1600), 0.8);
            continue;
        }
        const WaveParams params = waveParams(path);
        EXPECT_EQ(params.channels, c.channels) << params.text;
        EXPECT_EQ(params.rate, 8000);
        EXPECT_EQ(params.width, 2);
        // The recorded length is what the file took.
        EXPECT_EQ(phone.RecordedBytes(line1), static_cast<std::uint64_t>(params.frames));
        // The speech arrives in blocks of up to 2048 bytes: the length is within one block.
        EXPECT_NEAR(static_cast<double>(params.frames), static_cast<double>(speech.size()), 2048.0);
        EXPECT_NE(runCommand("file -b '" + path + "'").find("WAVE audio"), std::string::npos);
        EXPECT_GT(bestCorrelation(speech, samplesOf(path, c.speechChannel)), 0.95);
    }
}

TEST_F(AnsweringMachineRealTimeTest, AHangUpDuringTheRecordingLeavesAValidFileOfWhatArrived) {
    phone.autoRecord = true;
    phone.autoFile = file("cut.wav");
    call("103");  // the party speaks and hangs up in the middle of its speech, after 1.5 s
    ASSERT_TRUE(phone.SendFile(line1, kAnnouncement));
    waitIdle();
    EXPECT_TRUE(phone.hasFinished("fnTapeDataStart tag 0 ok"));
    EXPECT_TRUE(phone.hasFinished("fnWriteFile tag 0 failed"));
    const WaveParams params = waveParams(file("cut.wav"));
    EXPECT_EQ(params.channels, 2) << params.text;
    EXPECT_EQ(params.rate, 8000);
    // Side 1 holds the start of the announcement as far as it was sent.
    // It starts where the first block went out: the silence before it depends on the load.
    auto sent = withoutLeadingSilence(samplesOf(file("cut.wav"), 1));
    ASSERT_GT(sent.size(), 800u);
    auto announcement = samplesOf(kAnnouncement);
    announcement.resize(std::min(announcement.size(), sent.size()));
    EXPECT_GT(bestCorrelation(announcement, sent), 0.99);
    // Side 2 holds the caller's speech as far as it came.
    const auto side2 = samplesOf(file("cut.wav"), 2);
    ASSERT_GT(side2.size(), 8000u);
    // Like side 1, it starts where the first block arrived; under load the speech's first
    // blocks may also have come before the recording began, up to half a second of it.
    auto heard = withoutLeadingSilence(side2);
    const std::size_t silent = side2.size() - heard.size();
    ASSERT_GT(heard.size(), 4000u) << silent << " silent samples at the start";
    heard.resize(std::min<std::size_t>(heard.size(), 8000));  // before the padding at the end
    EXPECT_GT(bestCorrelation(heard, withoutLeadingSilence(samplesOf(kSpeech)), 4000), 0.95)
        << silent << " silent samples at the start of " << side2.size();
}

TEST_F(AnsweringMachineTest, OperationsRefuseWhatTheyCannotDo) {
    // Nothing is connected.
    EXPECT_FALSE(phone.SendFile(line1, kAnnouncement));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidState);
    EXPECT_FALSE(phone.StartRecording(line1, file("x.wav"), 0, 0));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidState);
    EXPECT_FALSE(phone.SendFile(99, kAnnouncement));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidLine);

    call("100");
    ASSERT_EQ(::mkfifo(file("pipe.wav").c_str(), 0600), 0);
    std::filesystem::create_directory(file("folder.wav"));
    struct Case {
        const char* what;
        std::function<bool()> run;
        std::int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {"missing file", [&] { return phone.SendFile(line1, file("none.wav")); },
         kCapiStatusFileNotFound, "File not found"},
        // Something that is no file is named as what it is, not as missing.
        {"a FIFO", [&] { return phone.SendFile(line1, file("pipe.wav")); }, kCapiStatusFileNotFound,
         "pipe.wav\": it is a FIFO (named pipe), not a sound file"},
        {"a folder", [&] { return phone.SendFile(line1, file("folder.wav")); },
         kCapiStatusFileNotFound, "folder.wav\": it is a folder, not a sound file"},
        {"a device", [&] { return phone.SendFile(line1, "/dev/null"); }, kCapiStatusFileNotFound,
         "\"/dev/null\": it is a character device, not a sound file"},
        {"missing file, started directly",
         [&] { return phone.StartSendFile(line1, file("none.wav"), 5); }, kCapiStatusFileNotFound,
         "none.wav"},
        {"not a wave file", [&] { return phone.SendFile(line1, file("sim.conf")); },
         kCapiStatusFileNotFound, "sim.conf"},
        {"recording folder missing",
         [&] { return phone.StartRecording(line1, file("no/such/folder/rec.wav"), 7, 0); },
         kCapiStatusRecorderFailed, "no/such/folder/rec.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.run());
        EXPECT_EQ(phone.ErrorCode(), c.code);
        std::string text;
        phone.GetErrorText(c.code, text);
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
    }
    // No wait was opened that nothing would finish.
    EXPECT_FALSE(phone.IsSendingFile(line1));
    EXPECT_FALSE(phone.IsRecording(line1));
    ASSERT_TRUE(phone.HangUp(line1, 0));
    waitIdle();
    EXPECT_TRUE(phone.finished.empty() ||
                std::none_of(phone.finished.begin(), phone.finished.end(), [](auto& f) {
                    return f.find("fnWriteFile") != std::string::npos ||
                           f.find("fnTapeDataStart") != std::string::npos;
                }));

    // In query mode the checks run and nothing changes.
    call("100");
    phone.QueryMode = true;
    EXPECT_TRUE(phone.SendFile(line1, kAnnouncement));
    EXPECT_TRUE(phone.StartRecording(line1, file("q.wav"), 0, 0));
    phone.QueryMode = false;
    EXPECT_FALSE(phone.IsSendingFile(line1));
    EXPECT_FALSE(phone.IsRecording(line1));
    EXPECT_FALSE(std::filesystem::exists(file("q.wav")));
}

TEST_F(AnsweringMachineTest, ASecondRecordingClosesTheFirstFileBeforeOpeningTheNext) {
    call("100");
    phone.finished.clear();
    ASSERT_TRUE(phone.StartRecording(line1, file("first.wav"), 1, 0));
    ASSERT_TRUE(phone.StartRecording(line1, file("second.wav"), 2, 0));
    EXPECT_EQ(phone.finished, std::vector<std::string>{"fnTapeDataStart tag 1 ok"});
    EXPECT_EQ(waveParams(file("first.wav")).channels, 2);
    ASSERT_TRUE(phone.StopRecording(line1));
    EXPECT_EQ(phone.finished.back(), "fnTapeDataStart tag 2 ok");
    ASSERT_TRUE(phone.HangUp(line1, 0));
    waitIdle();
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

// The recording limit and the hang-up after a file, each ending the call's part by itself.
TEST_F(AnsweringMachineTest, TheRecordingLimitAndTheHangUpAfterSendingEndByThemselves) {
    call("100");
    ASSERT_TRUE(phone.StartRecording(line1, file("limited.wav"), 4, 1));
    pumpUntil([&] { return phone.hasFinished("fnTapeDataStart tag 4 ok"); }, "limit reached");
    EXPECT_FALSE(phone.IsRecording(line1));
    EXPECT_EQ(phone.GetLineState(line1), kLineConnected);
    const WaveParams params = waveParams(file("limited.wav"));
    EXPECT_EQ(params.channels, 2) << params.text;
    EXPECT_GT(params.frames, 0);

    phone.SetHangUpAfterSend(line1, true);
    ASSERT_TRUE(phone.SendFile(line1, kAnnouncement));
    waitIdle();
    EXPECT_TRUE(phone.hasFinished("fnWriteFile tag 0 ok"));
    EXPECT_NE(sim_->ok("wait 1 state=cleared").find("state=cleared"), std::string::npos);
}

}  // namespace
}  // namespace korvane::test
