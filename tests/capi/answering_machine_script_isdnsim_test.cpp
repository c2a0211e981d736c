// The answering machine's script end to end: incoming calls from the simulated network
// through the real libcapi20, answered, played to and recorded by the script, with what the
// network received and every file left behind checked by programs we did not write.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "capi/capi_instance.h"
#include "capi/script.h"
#include "tests/capi/audio_checks.h"
#include "tests/capi/engine_fixture.h"
#include "tests/capi/speech_sim_fixture.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {
namespace {

// Callers that say nothing until the test tells them to (do ID ...).
const char* const kAnsweringMachineScriptIsdnsimNetwork = R"(
[network]
no-answer = 60000

[controller 1]
channels = 2
msn = 5551 5552

[caller anna]
from = 5550100
to = 5551
script = wait 100000

[caller bert]
from = 5550200
to = 5552
script = wait 100000
)";

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

class Machine : public TCapiScript {
  public:
    using TCapiScript::TCapiScript;

    // The parameter text; "%LINE%" stands for the line's number.
    std::string params;
    int asked = 0;
    std::vector<std::string> errors;
    std::uint8_t mode = TAlawMixStream::kModeSide2;

    bool GetScriptParams(std::uint32_t line, bool& run, std::string& text) override {
        ++asked;
        run = true;
        text = replaced(params, "%LINE%", std::to_string(line));
        return true;
    }
    void DoScriptError(TCapiLine&, const std::string& operation,
                       const std::string& message) override {
        errors.push_back(operation + ": " + message);
    }
    std::uint8_t GetRecordingMode(TCapiLine&) override { return mode; }
};

class MachineTest : public SpeechSimFixture<Machine> {
  protected:
    void SetUp() override {
        startWith(kAnsweringMachineScriptIsdnsimNetwork);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // A beep, a long beep and a closing announcement of their own sound.
        runCommand("sox -n -r 8000 -c 1 -b 16 -e signed-integer '" + file("beep.wav") +
                   "' synth 0.5 sine 1000 vol 0.5");
        runCommand("sox -n -r 8000 -c 1 -b 16 -e signed-integer '" + file("long_beep.wav") +
                   "' synth 6 sine 800 vol 0.5");
        runCommand("sox -n -r 8000 -c 1 -b 16 -e signed-integer '" + file("closing.wav") +
                   "' synth 0.7 sine 600 vol 0.5");
        phone.SetScriptEnabled(true);
    }
    void beforeRegister() override {
        phone.OnTrace = [this](TComponent*, const std::string& text) {
            if (text.find("-ScriptTrace]") != std::string::npos) {
                std::lock_guard lock(tracesMutex_);
                traces_.push_back(text);
            }
        };
    }
    // Rings the line as a caller of the configuration; the simulator's call id.
    std::string ring(const std::string& caller) {
        const std::string reply = sim_->ok("call " + caller);
        return reply.substr(reply.rfind(' ') + 1);
    }
    // The line that runs a script and is not `other`, once there is one.
    std::uint32_t lineWithScript(std::uint32_t other = 0) {
        std::uint32_t found = 0;
        pumpUntil(
            [&] {
                for (std::uint32_t n = 1; n <= phone.LineCount(); ++n) {
                    if (n != other && phone.IsScriptRunning(n)) {
                        found = n;
                        return true;
                    }
                }
                return false;
            },
            "a script starts");
        return found;
    }
    void waitEnded(std::uint32_t line) {
        pumpUntil(
            [&] { return phone.GetLineState(line) == kLineIdle && !phone.IsScriptRunning(line); },
            "the call and its script end");
    }
    bool traced(const std::string& fragment) {
        std::lock_guard lock(tracesMutex_);
        return std::any_of(traces_.begin(), traces_.end(), [&](const std::string& line) {
            return line.find(fragment) != std::string::npos;
        });
    }
    void waitTraced(const std::string& fragment) {
        pumpUntil([&] { return traced(fragment); }, "trace " + fragment);
    }
    std::string tracesText() {
        std::lock_guard lock(tracesMutex_);
        std::string all;
        for (const auto& line : traces_) {
            all += line + "\n";
        }
        return all;
    }
    std::string errorsText() const {
        std::string all;
        for (const auto& e : phone.errors) {
            all += e + "\n";
        }
        return all;
    }
    // What the network received on the call, as a WAV file sox and python can read.
    std::string receivedAsWave(const std::string& id) {
        const std::string wav = file("received-" + id + ".wav");
        runCommand("sox -t raw -r 8000 -e a-law -b 8 -c 1 -X '" + file("call-" + id + ".al") +
                   "' '" + wav + "'");
        return wav;
    }
    // The received audio is the given files one after the other, sample for sample.
    void expectReceived(const std::string& id, const std::vector<std::string>& files) {
        auto received = samplesOf(receivedAsWave(id));
        std::size_t at = 0;
        for (const std::string& f : files) {
            SCOPED_TRACE(f);
            const auto want = samplesOf(f);
            ASSERT_LE(at + want.size(), received.size());
            const std::vector<std::int16_t> part(received.begin() + at,
                                                 received.begin() + at + want.size());
            EXPECT_GT(bestCorrelation(want, part, 0), 0.99);
            at += want.size();
        }
        EXPECT_EQ(at, received.size()) << "nothing else was sent";
    }
    std::string params(const std::string& more = "") const {
        return "\"DelayUntilAccept=0\", \"AnnouncementFile=" + kAnnouncement +
               "\", \"BeepFile=" + file("beep.wav") +
               "\", \"RecordingFile=" + file("rec-%LINE%.wav") + "\", \"MaxRecordTime=60\"" +
               (more.empty() ? "" : ", " + more);
    }

    std::mutex tracesMutex_;
    std::vector<std::string> traces_;
};

// The B channel at the line's own pace, so that the caller can hang up in the middle of
// what is being played.
class MachineRealTimeTest : public MachineTest {
  protected:
    void SetUp() override {
        fast_ = false;
        MachineTest::SetUp();
    }
};

// The whole course: answer, announcement, beep, the caller's message recorded until the
// caller hangs up, as WAV and as MP3.
TEST_F(MachineTest, TheCallerHearsTheAnnouncementAndBeepAndTheMessageIsRecorded) {
    struct Case {
        const char* name;
        bool mp3;
    };
    const Case cases[] = {{"rec-wav", false}, {"rec-mp3", true}};
    const auto speech = samplesOf(kSpeech);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mp3 && !haveTool("mpg123")) {
            GTEST_SKIP() << "mpg123 decodes the MP3 recording: install it";
        }
        phone.errors.clear();
        phone.UseMp3 = c.mp3;
        const std::string recording = file(std::string(c.name) + (c.mp3 ? ".mp3" : ".wav"));
        phone.params = replaced(params(), file("rec-%LINE%.wav"), recording);
        const std::string id = ring("anna");
        const std::uint32_t line = lineWithScript();
        pumpUntil([&] { return phone.IsRecording(line); }, "recording");
        sim_->ok("do " + id + " play speech.wav; hangup");
        waitEnded(line);
        EXPECT_TRUE(phone.errors.empty()) << errorsText();
        EXPECT_TRUE(traced("\"004b:TriggerRecordingStopped\" (FinishedOk)")) << tracesText();
        EXPECT_TRUE(traced("*Script finished*"));
        expectReceived(id, {kAnnouncement, file("beep.wav")});
        ASSERT_TRUE(std::filesystem::exists(recording)) << recording;
        if (c.mp3) {
            const std::string decoded = file("decoded.wav");
            runCommand("mpg123 -q -w '" + decoded + "' '" + recording + "'");
            // As long as what the recording took: the recording's info tag tells mpg123 the
            // encoder's delay and the padding of the last frame, which it takes off again.
            const auto heard = samplesOf(decoded);
            const double seconds = heard.size() / 8000.0;
            const double recorded = phone.RecordedBytes(line) / 8000.0;
            EXPECT_GE(seconds, recorded - 0.01);
            EXPECT_LE(seconds, recorded + 0.1);
            // The caller may have been silent for a moment before speaking.
            EXPECT_GT(
                bestCorrelation(withoutLeadingSilence(speech), withoutLeadingSilence(heard), 1600),
                0.8);
            continue;
        }
        const WaveParams p = waveParams(recording);
        EXPECT_EQ(p.channels, 1) << p.text;
        EXPECT_EQ(p.rate, 8000);
        EXPECT_EQ(p.width, 2);
        EXPECT_EQ(static_cast<std::uint64_t>(p.frames), phone.RecordedBytes(line));
        EXPECT_NE(runCommand("file -b '" + recording + "'").find("WAVE audio"), std::string::npos);
        // From the caller's first word on (the caller may have been silent for a moment),
        // the speech arrives in blocks of up to 2048 bytes: the length is within one block.
        const auto heard = withoutLeadingSilence(samplesOf(recording));
        const auto spoken = withoutLeadingSilence(speech);
        EXPECT_NEAR(static_cast<double>(heard.size()), static_cast<double>(spoken.size()), 2048.0);
        EXPECT_GT(bestCorrelation(spoken, heard), 0.95);
    }
}

// Graphs that end by themselves: the machine hangs up.
TEST_F(MachineTest, TheMachineHangsUpWhenItsGraphHasRun) {
    struct Case {
        const char* name;
        std::string params;
        std::vector<std::string> received;
        bool recorded;
        const char* error;  // part of the one error reported; empty: none
    };
    const Case cases[] = {
        {"announcement only", params("\"AnnouncementOnly=1\""), {kAnnouncement}, false, ""},
        {"recording limit reached",
         replaced(params(), "MaxRecordTime=60", "MaxRecordTime=1"),
         {kAnnouncement, file("beep.wav")},
         true,
         ""},
        {"recording limit reached, closing announcement",
         replaced(params("\"BeforeHangUpAnnouncementFile=" + file("closing.wav") + "\""),
                  "MaxRecordTime=60", "MaxRecordTime=1"),
         {kAnnouncement, file("beep.wav"), file("closing.wav")},
         true,
         ""},
        {"unwritable recording folder",
         replaced(params(), file("rec-%LINE%.wav"), file("no/such/folder/rec.wav")),
         {kAnnouncement, file("beep.wav")},
         false,
         "no/such/folder/rec.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phone.errors.clear();
        {
            std::lock_guard lock(tracesMutex_);
            traces_.clear();
        }
        for (const auto& entry : std::filesystem::directory_iterator(sim_->folder())) {
            if (entry.path().filename().string().rfind("rec-", 0) == 0) {
                std::filesystem::remove(entry.path());
            }
        }
        phone.params = c.params;
        const std::string id = ring("anna");
        const std::uint32_t line = lineWithScript();
        waitEnded(line);
        EXPECT_TRUE(traced("\"007:HangUp\" (FinishedOk)")) << tracesText();
        EXPECT_NE(sim_->ok("wait " + id + " state=cleared").find("state=cleared"),
                  std::string::npos);
        expectReceived(id, c.received);
        const std::string recording = file("rec-" + std::to_string(line) + ".wav");
        EXPECT_EQ(std::filesystem::exists(recording), c.recorded);
        if (c.recorded) {
            const WaveParams p = waveParams(recording);
            EXPECT_EQ(p.channels, 1) << p.text;
            EXPECT_GE(p.frames, 0);
        }
        if (std::string(c.error).empty()) {
            EXPECT_TRUE(phone.errors.empty()) << errorsText();
        } else {
            ASSERT_EQ(phone.errors.size(), 1u) << errorsText();
            EXPECT_NE(phone.errors[0].find("Datei aufzeichnen: ScriptObject 004:StartRecording"),
                      std::string::npos)
                << phone.errors[0];
            EXPECT_NE(phone.errors[0].find(c.error), std::string::npos) << phone.errors[0];
        }
    }
}

TEST_F(MachineTest, HardRejectTakesTheCallAndHangsUpWithoutPlayingOrRecording) {
    phone.params = params("\"HardReject=1\"");
    const std::string id = ring("anna");
    const std::uint32_t line = lineWithScript();
    waitEnded(line);
    EXPECT_TRUE(traced("\"002:HardReject\" (FinishedOk)")) << tracesText();
    EXPECT_NE(sim_->ok("wait " + id + " state=cleared").find("state=cleared"), std::string::npos);
    EXPECT_TRUE(sim_->readFile("call-" + id + ".al").empty());
    EXPECT_FALSE(std::filesystem::exists(file("rec-" + std::to_string(line) + ".wav")));
    EXPECT_TRUE(phone.errors.empty()) << errorsText();
}

TEST_F(MachineTest, AMissingAnnouncementIsReportedAndTheBeepAndRecordingFollow) {
    phone.params = replaced(params(), kAnnouncement, file("missing.wav"));
    const std::string id = ring("anna");
    const std::uint32_t line = lineWithScript();
    pumpUntil([&] { return phone.IsRecording(line); }, "recording");
    sim_->ok("hangup " + id);
    waitEnded(line);
    ASSERT_EQ(phone.errors.size(), 1u) << errorsText();
    EXPECT_NE(phone.errors[0].find("Datei \xFC"
                                   "bertragen: ScriptObject 003:PlayAnnouncement"),
              std::string::npos)
        << phone.errors[0];
    EXPECT_NE(phone.errors[0].find("missing.wav"), std::string::npos) << phone.errors[0];
    expectReceived(id, {file("beep.wav")});
    EXPECT_EQ(waveParams(file("rec-" + std::to_string(line) + ".wav")).channels, 1);
}

// Recording from the connection on: both sides are recorded, and the side this program
// sends holds the announcement from its start.
TEST_F(MachineTest, RecordingWithTheAnnouncementTakesTheAnnouncementToo) {
    phone.mode = TAlawMixStream::kModeStereo;
    phone.params = params("\"StartRecordingWithAnnouncement=1\"");
    const std::string id = ring("anna");
    const std::uint32_t line = lineWithScript();
    waitTraced("\"003c:TriggerBeepPlayed\" (FinishedOk)");
    EXPECT_TRUE(phone.IsRecording(line));
    sim_->ok("hangup " + id);
    waitEnded(line);
    EXPECT_TRUE(phone.errors.empty()) << errorsText();
    const std::string recording = file("rec-" + std::to_string(line) + ".wav");
    EXPECT_EQ(waveParams(recording).channels, 2);
    auto sent = withoutLeadingSilence(samplesOf(recording, 1));
    auto announcement = samplesOf(kAnnouncement);
    ASSERT_GE(sent.size(), announcement.size());
    sent.resize(announcement.size());
    EXPECT_GT(bestCorrelation(announcement, sent), 0.99);
}

TEST_F(MachineTest, ASecondCallOnAnotherLineIsAnsweredWhileTheFirstIsRecorded) {
    phone.params = params();
    const std::string first = ring("anna");
    const std::uint32_t line1 = lineWithScript();
    pumpUntil([&] { return phone.IsRecording(line1); }, "first recording");
    const std::string second = ring("bert");
    const std::uint32_t line2 = lineWithScript(line1);
    pumpUntil([&] { return phone.IsRecording(line2); }, "second recording");
    EXPECT_TRUE(phone.IsRecording(line1));
    sim_->ok("do " + first + " play speech.wav; hangup");
    sim_->ok("do " + second + " play speech.wav; hangup");
    waitEnded(line1);
    waitEnded(line2);
    EXPECT_TRUE(phone.errors.empty()) << errorsText();
    const auto speech = samplesOf(kSpeech);
    for (const std::uint32_t line : {line1, line2}) {
        SCOPED_TRACE(line);
        const std::string recording = file("rec-" + std::to_string(line) + ".wav");
        // The caller was silent while the other call was set up.
        EXPECT_GT(bestCorrelation(withoutLeadingSilence(speech),
                                  withoutLeadingSilence(samplesOf(recording))),
                  0.95);
    }
    expectReceived(first, {kAnnouncement, file("beep.wav")});
    expectReceived(second, {kAnnouncement, file("beep.wav")});
}

TEST_F(MachineTest, SwitchedOffTheMachineTakesNoCallButARunningScriptStillEnds) {
    phone.params = params();
    // A script that runs when the machine is switched off ends with its call.
    std::string id = ring("anna");
    std::uint32_t line = lineWithScript();
    pumpUntil([&] { return phone.IsRecording(line); }, "recording");
    phone.SetScriptEnabled(false);
    sim_->ok("hangup " + id);
    waitEnded(line);
    EXPECT_TRUE(traced("*Script finished*"));

    const int asked = phone.asked;
    id = ring("anna");
    pumpUntil(
        [&] {
            for (std::uint32_t n = 1; n <= phone.LineCount(); ++n) {
                if (phone.GetLineState(n) == kLineSetup) {
                    line = n;
                    return true;
                }
            }
            return false;
        },
        "the call rings");
    EXPECT_FALSE(phone.IsScriptRunning(line));
    EXPECT_EQ(phone.asked, asked) << "no script is asked for";
    ASSERT_TRUE(phone.HangUp(line, 0));
    EXPECT_NE(sim_->ok("wait " + id + " state=cleared").find("state=cleared"), std::string::npos);
}

// The caller hangs up while the machine plays: the script ends with the call, nothing is
// recorded, and the machine hangs up nothing more.
TEST_F(MachineRealTimeTest, TheCallerHangsUpDuringTheAnnouncementOrTheBeep) {
    struct Case {
        const char* name;
        const char* playing;  // the trace line after which the caller hangs up
    };
    const Case cases[] = {
        {"announcement", "\"003:PlayAnnouncement\" (FinishedOk)"},
        {"beep", "\"003b:PlayBeep\" (FinishedOk)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(tracesMutex_);
            traces_.clear();
        }
        phone.params = replaced(params(), file("beep.wav"), file("long_beep.wav"));
        const std::string id = ring("anna");
        const std::uint32_t line = lineWithScript();
        waitTraced(c.playing);
        EXPECT_TRUE(phone.IsSendingFile(line));
        sim_->ok("hangup " + id);
        waitEnded(line);
        EXPECT_TRUE(traced("*Script finished*")) << tracesText();
        EXPECT_FALSE(traced("\"004:StartRecording\" (FinishedOk)")) << tracesText();
        EXPECT_FALSE(traced("HangUp\" (FinishedOk)")) << tracesText();
        EXPECT_FALSE(std::filesystem::exists(file("rec-" + std::to_string(line) + ".wav")));
    }
}

}  // namespace
}  // namespace korvane::test
