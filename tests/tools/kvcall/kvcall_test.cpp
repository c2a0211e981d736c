// kvcall end to end: a call to the simulator's echo party with a tone checked by sox, a busy
// number, and incoming calls answered and rejected.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "audio/file/wave_as_alaw_stream.h"
#include "tests/support/run_command.h"
#include "tests/tools/isdnsim/capi_client.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace {

const char* const kNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
services = hold tp ect 3pty mwi ccbs ccnr cf cd

[party 100]
script = alert; answer; echo
[party 102]
script = busy
[party 110]
script = answer; tone 400
[party 111]
script = answer; wait 100000
[party 103]
script = alert; wait 100000
[party 107]
script = alert; answer; display "Willkommen"; charge 4; wait 100000
[party 120]
script = answer; aoce 12; wait 100000
[party 121]
script = answer; aoce 1.50 EUR; wait 100000

[caller ring]
from = 5550100
to = 5551
script = wait 100000
)";

struct Result {
    int status = -1;
    std::string output;
};

// Runs kvcall with `arguments`; `environment` ("NAME=value ...") goes before it. Each line it
// prints goes to `onLine` as it comes.
Result run(const std::string& arguments, const std::string& environment = "",
           const std::function<void(const std::string&)>& onLine = {}) {
    Result result;
    const std::string command = "env " + environment + " " + std::string(KORVANE_BIN_DIR) +
                                "/kvcall " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        result.output += buffer;
        if (onLine) {
            onLine(buffer);
        }
    }
    const int status = pipe != nullptr ? ::pclose(pipe) : -1;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool haveSox() {
    return std::system("command -v sox >/dev/null 2>&1") == 0;
}

// A field of sox's statistics of the file, or of one channel of it (1 left, 2 right).
std::string soxStat(const std::string& file, const std::string& field, int channel = 0) {
    const std::string remix = channel > 0 ? " remix " + std::to_string(channel) : "";
    const std::string output =
        korvane::testing::runCommand("sox " + file + " -n" + remix + " stat 2>&1").text;
    const auto at = output.find(field);
    if (at == std::string::npos) {
        return {};
    }
    const auto colon = output.find(':', at);
    return output.substr(colon + 1, output.find('\n', colon) - colon - 1);
}

// What soxi says about the file with one of its flags (-c channels, -r rate, -t type).
std::string soxi(const std::string& file, const std::string& flag) {
    std::string out = korvane::testing::runCommand("soxi " + flag + " " + file + " 2>&1").text;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

class KvCallTest : public ::testing::Test {
  protected:
    void SetUp() override { sim = std::make_unique<isdnsim::test::SimProcess>(kNetwork, false); }
    std::string file(const std::string& name) const { return sim->folder() + "/" + name; }
    // tone.wav: a second of 440 Hz made by sox.
    void makeTone() {
        ASSERT_EQ(std::system(("sox -n -r 8000 -b 16 -c 1 " + file("tone.wav") +
                               " synth 1 sine 440 vol 0.5")
                                  .c_str()),
                  0);
    }
    std::unique_ptr<isdnsim::test::SimProcess> sim;
};

TEST_F(KvCallTest, ATonePlayedToTheEchoComesBackInTheRecording) {
    if (!haveSox()) {
        GTEST_SKIP() << "sox is not installed (scripts/install-deps)";
    }
    makeTone();
    const Result r = run("dial 100 --msn 5551 --lang de --play " + file("tone.wav") + " --record " +
                         file("back.wav"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("state 5 Verbunden"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("sent 8000 bytes"), std::string::npos) << r.output;

    const double frequency = std::stod(soxStat(file("back.wav"), "Rough   frequency"));
    const double rms = std::stod(soxStat(file("back.wav"), "RMS     amplitude"));
    EXPECT_NEAR(frequency, 440, 15);
    EXPECT_GT(rms, 0.15) << "the tone (RMS 0.35) makes up most of the recording";

    // What the network received is exactly the file as the line carries it.
    korvane::TWaveAsAlawStream tone(file("tone.wav"));
    std::string expected(8000, '\0');
    int done = 0;
    tone.Read(expected.data(), 8000, done);
    ASSERT_EQ(done, 8000);
    EXPECT_EQ(sim->readFile("call-1.al"), expected);
}

// Both sides recorded: the tone this side plays on the left, its echo on the right.
TEST_F(KvCallTest, BothSidesOfACallAreRecordedInStereo) {
    if (!haveSox()) {
        GTEST_SKIP() << "sox is not installed (scripts/install-deps)";
    }
    makeTone();
    const Result r = run("dial 100 --msn 5551 --play " + file("tone.wav") + " --record " +
                         file("both.wav") + " --sides both");
    ASSERT_EQ(r.status, 0) << r.output;
    for (const int channel : {1, 2}) {
        SCOPED_TRACE(channel);
        EXPECT_NEAR(std::stod(soxStat(file("both.wav"), "Rough   frequency", channel)), 440, 15);
        EXPECT_GT(std::stod(soxStat(file("both.wav"), "RMS     amplitude", channel)), 0.15);
    }
    EXPECT_EQ(soxi(file("both.wav"), "-c"), "2");
}

TEST_F(KvCallTest, ABusyNumberEndsWithItsCauseAndExitCode1) {
    const Result r = run("dial 102 --msn 5551");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("reason 0x3491"), std::string::npos) << r.output;
}

TEST_F(KvCallTest, NetworkInformationIsPrinted) {
    const Result r = run("dial 107 --seconds 0.5");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("display \"Willkommen\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("charges 4 units"), std::string::npos) << r.output;
}

// Runs kvcall in the background while the simulator places a call to it.
// `call` is the control command that places the incoming call.
Result withIncomingCall(isdnsim::test::SimProcess& sim, const std::string& arguments,
                        const std::string& call = "call ring") {
    Result result;
    std::thread client([&] { result = run(arguments); });
    // The call can be placed once kvcall listens; until then the network says nobody does.
    // A loaded machine may take long to start kvcall: the deadline is generous.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool placed = false;
    while (!placed && std::chrono::steady_clock::now() < deadline) {
        placed = sim.command(call).back().rfind("ok", 0) == 0;
        if (!placed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    client.join();
    EXPECT_TRUE(placed);
    return result;
}

TEST_F(KvCallTest, AnswersAnIncomingCall) {
    const Result r = withIncomingCall(*sim, "answer --msn 5551 --wait 20 --seconds 0.3 --lang de");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("incoming call from 5550100 to 5551"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("state 5 Verbunden"), std::string::npos) << r.output;
}

// Line states and causes follow the locale, or --lang; the engine's texts, not the tool's.
TEST_F(KvCallTest, LineStatesAndCausesSpeakTheLocalesLanguage) {
    struct Case {
        const char* environment;
        const char* arguments;
        const char* state;
        const char* cause;
    };
    const Case cases[] = {
        {"LC_ALL= LC_MESSAGES= LANG=C", "", "state 1 Disconnected", "User busy"},
        {"LC_ALL=en_GB.UTF-8", "", "state 1 Disconnected", "User busy"},
        {"LC_ALL=de_DE.UTF-8", "", "state 1 Getrennt", "besetzt"},
        {"LC_ALL= LC_MESSAGES=de_AT.UTF-8", "", "state 1 Getrennt", "besetzt"},
        {"LC_ALL=de_DE.UTF-8", "--lang en", "state 1 Disconnected", "User busy"},
        {"LC_ALL=C", "--lang=de", "state 1 Getrennt", "besetzt"},
    };
    for (const Case& c : cases) {
        const Result r = run(std::string("dial 102 --msn 5551 ") + c.arguments, c.environment);
        EXPECT_EQ(r.status, 1) << c.environment << r.output;
        EXPECT_NE(r.output.find(c.state), std::string::npos) << c.environment << r.output;
        EXPECT_NE(r.output.find(c.cause), std::string::npos) << c.environment << r.output;
    }
}

TEST_F(KvCallTest, ARecordingThatCannotBeWrittenIsAnErrorBeforeTheCallIsPlaced) {
    const std::string blocked = file("no-such-folder") + "/x.wav";
    const Result r = run("dial 100 --seconds 0.2 --record " + blocked);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("cannot write \"" + blocked + "\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("does not exist"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("calling"), std::string::npos) << r.output;
    const std::vector<std::string> status = sim->command("status");
    EXPECT_EQ(status, std::vector<std::string>{"ok"}) << "no application, no call";
}

TEST_F(KvCallTest, RejectsAnIncomingCallWithTheGivenCause) {
    const Result r = withIncomingCall(*sim, "reject --cause 17 --wait 20");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(sim->ok("wait 1 state=cleared").find("cause=17"), std::string::npos);
}

TEST(KvCallUsageTest, HelpAndBadArguments) {
    EXPECT_EQ(run("--help").status, 0);
    EXPECT_EQ(run("").status, 2);
    EXPECT_EQ(run("dial").status, 2);
    EXPECT_EQ(run("dial 100 --seconds many").status, 2);
    EXPECT_EQ(run("ring").status, 2);
}

// Each wrong argument is refused before any CAPI is asked, and named for what it is.
TEST(KvCallUsageTest, WrongArgumentsAreNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {"dial 100 --frob", "unknown option '--frob'"},
        {"answer --frob 3", "unknown option '--frob'"},
        {"dial abc", "\"abc\" is not a number to dial: it has no digit"},
        {"dial '*#'", "has no digit"},
        {"dial 100 --msn", "--msn needs a value"},
        {"dial 100 --lang xx", "\"xx\" is not a language"},
        {"dial 100 --lang", "--lang needs a value"},
        {"steps", "steps needs the list of steps"},
        {"steps 'dial 100; fly'", "unknown step \"fly\""},
        {"steps 'park'", "the step \"park\" needs its argument"},
        {"steps 'hold 3'", "the step \"hold\" takes no argument"},
        {"steps 'wait 0'", "is not 0.1 to 3600 seconds"},
        {"steps 'activate x'", "\"x\" is not an entry number"},
        {"steps 'attempt 102 0'", "is not 0.1 to 3600 seconds of ringing"},
        {"steps 'forward sometimes 100'", "\"sometimes\" is no kind of forwarding"},
        {"steps 'forward busy'", "forward: \"busy\" is not TYPE NUMBER [MSN]"},
        {"steps 'unforward busy x1'", "unforward: \"x1\" is not a number"},
        {"steps 'deflect'", "the step \"deflect\" needs its argument"},
        {"dial 100 --sides left", "bad option or value '--sides left'"},
        {"machine", "machine needs its parameter text"},
        {"machine --params MaxRecordTime=5s", "Param MaxRecordTime=\"5s\" is not a whole number"},
        {"machine --params-file /no/such/file", "cannot read the parameter file \"/no/such/file\""},
        {"machine --params x --calls 0", "bad option or value '--calls 0'"},
    };
    for (const auto& [arguments, words] : cases) {
        const Result r = run(arguments);
        EXPECT_EQ(r.status, 2) << arguments << ": " << r.output;
        EXPECT_NE(r.output.find(words), std::string::npos) << arguments << ": " << r.output;
    }
}

// A file to play that is a FIFO (nobody writes it) or a device is refused at once with its
// name, before any CAPI is asked: waiting on it would hang the tool, and reading /dev/zero
// would play silence for ever.
TEST(KvCallUsageTest, APlayFileThatIsNoRegularFileIsRefused) {
    const std::string folder = isdnsim::test::makeTempFolder();
    const std::string fifo = folder + "/announcement.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = folder + "/zero.wav";
    std::filesystem::create_symlink("/dev/zero", device);
    const std::pair<std::string, const char*> cases[] = {
        {fifo, "it is a FIFO (named pipe), not a regular file"},
        {device, "it is a character device, not a regular file"},
    };
    for (const auto& [file, words] : cases) {
        // A tool that waits on the FIFO is killed and fails the case, not the whole run.
        const Result r = run("dial 100 --play '" + file + "'",
                             "HOME=" + folder + " LC_ALL=C timeout -s KILL 60");
        EXPECT_EQ(r.status, 1) << file << ": " << r.output;
        EXPECT_NE(r.output.find("cannot play \"" + file + "\""), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(words), std::string::npos) << r.output;
    }
    std::filesystem::remove_all(folder);
}

// Without a reachable CAPI the tool says so, names the configuration the library read and
// how to start the simulator, and the library's own debug lines stay off.
TEST(KvCallNoCapiTest, SaysThatNoCapiWasReachedAndHowToStartTheSimulator) {
    const std::string home = isdnsim::test::makeTempFolder();
    Result r = run("dial 100", "HOME=" + home + " LC_ALL=C");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("No CAPI controller or simulator was reached"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("found no configuration"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("scripts/sim-demo start"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("CapiDebug"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Ihr ISDN"), std::string::npos) << r.output;

    // A simulator that is down: the file and where it points are named.
    isdnsim::test::writeFileAt(home + "/.capi20rc", "REMOTE rcapi 127.0.0.1 1\n");
    r = run("dial 100", "HOME=" + home + " LC_ALL=C");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(home + "/.capi20rc"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("REMOTE rcapi 127.0.0.1 1"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("CapiDebug"), std::string::npos) << r.output;

    r = run("dial 100 --verbose", "HOME=" + home + " LC_ALL=C");
    EXPECT_NE(r.output.find("CapiDebug"), std::string::npos) << "--verbose shows the library's";
    std::filesystem::remove_all(home);
}

// Every service from the command line against the simulator, in one step list.
TEST_F(KvCallTest, StepsTryEveryServiceAgainstTheSimulator) {
    const Result r =
        run("steps 'dial 110; hold; retrieve; dtmf 12#; dtmf-inband 4; park p1; unpark p1; "
            "hold; dial 111; toggle; conference; wait 0.2; end-conference; transfer; mwi' "
            "--lang en");
    EXPECT_EQ(r.status, 0) << r.output;
    for (const char* expected :
         {"step: hold", "state 14 On hold", "state 15 Retrieving...", "line 2: DTMF sent 12#",
          "line 2: DTMF sent 4", "state 9 Parked", "state 12 Resumed", "state 22 Conference",
          "state 18 Transferred", "no message-waiting indications"}) {
        EXPECT_NE(r.output.find(expected), std::string::npos) << expected << "\n" << r.output;
    }
    EXPECT_NE(sim->ok("wait 1 digits=12#").find("ok"), std::string::npos);
}

TEST_F(KvCallTest, AStepThatIsRefusedNamesWhyAndEndsWith1) {
    const Result r = run("steps 'dial 111; retrieve' --lang en");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("this step needs a held call"), std::string::npos) << r.output;
    const Result hold = run("steps 'hold' --lang en");
    EXPECT_EQ(hold.status, 1) << hold.output;
    EXPECT_NE(hold.output.find("needs a current call"), std::string::npos) << hold.output;
}

// CCBS after a busy call and CCNR after an unanswered one: the offer, its activation, the
// party freed in the network, the recall answered and connected to the party.
TEST_F(KvCallTest, CompletionStepsActivateAnOfferAndAnswerTheRecall) {
    struct Case {
        const char* party;
        const char* attempt;
        const char* kind;
    };
    const Case cases[] = {{"102", "attempt 102", "CCBS"}, {"103", "attempt 103 0.3", "CCNR"}};
    unsigned callId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.party);
        // Each run of kvcall has a journal of its own: the offer is its entry 1.
        const std::string active =
            std::string("entry 1: ") + c.kind + " to " + c.party + ", ccsActive";
        bool freed = false;
        const Result r = run("steps '" + std::string(c.attempt) +
                                 "; ccbs; activate 1; answer-recall; wait 0.2; hangup' --lang en",
                             "", [&](const std::string& line) {
                                 if (!freed && line.rfind(active, 0) == 0) {
                                     freed = true;
                                     sim->ok(std::string("free ") + c.party);
                                 }
                             });
        EXPECT_EQ(r.status, 0) << r.output;
        for (const std::string& expected :
             {std::string("ccsRequestPossible"), active, std::string("recall from ") + c.party,
              std::string("state 5 Connected")}) {
            EXPECT_NE(r.output.find(expected), std::string::npos) << expected << "\n" << r.output;
        }
        callId += 2;  // the attempt and the recall's call
        sim->ok("wait " + std::to_string(callId) + " state=cleared");
    }
}

TEST_F(KvCallTest, CompletionEntriesAreDeactivatedAndRefusalsNamed) {
    const Result r = run("steps 'attempt 102; activate 1; deactivate 1; ccbs' --lang en");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("entry 1: ended"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("no CCBS/CCNR entries"), std::string::npos) << r.output;

    sim->ok("fail ccbs-request ind=0x3603");
    const Result refused = run("steps 'attempt 102; activate 1' --lang en");
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("Supplementary service failure (notAvailable)"),
              std::string::npos)
        << refused.output;
    const Result missing = run("steps 'activate 9' --lang en");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("there is no CCBS/CCNR entry 9"), std::string::npos)
        << missing.output;
}

// The answering machine takes a call by its script, prints the script's trace lines, and
// leaves the recording: as WAV of the far end, and as MP3 of both sides.
TEST_F(KvCallTest, TheMachineTakesACallByItsScriptAndPrintsItsTrace) {
    if (!haveSox()) {
        GTEST_SKIP() << "sox is not installed (scripts/install-deps)";
    }
    for (const auto& [name, length] : {std::pair{"announcement.wav", "0.5"}, {"beep.wav", "0.2"}}) {
        ASSERT_EQ(std::system(("sox -n -r 8000 -b 16 -c 1 " + file(name) + " synth " + length +
                               " sine 440 vol 0.5")
                                  .c_str()),
                  0);
    }
    struct Case {
        const char* recording;
        const char* options;
        bool fromFile;
    };
    const Case cases[] = {
        {"rec.wav", "", false}, {"rec.mp3", "--mp3 --sides both", true},  // from the connection on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recording);
        const std::string params =
            "\"DelayUntilAccept=0\", \"AnnouncementFile=" + file("announcement.wav") +
            "\", \"BeepFile=" + file("beep.wav") + "\", \"RecordingFile=" + file(c.recording) +
            "\", \"MaxRecordTime=1\"" + (c.fromFile ? ", StartRecordingWithAnnouncement=1" : "");
        std::string source = "--params '" + params + "'";
        if (c.fromFile) {
            std::ofstream(file("params.txt")) << params;
            source = "--params-file " + file("params.txt");
        }
        const Result r = withIncomingCall(*sim, "machine " + source + " --wait 20 " + c.options);
        EXPECT_EQ(r.status, 0) << r.output;
        for (const char* line :
             {"incoming call from 5550100 to 5551", "-ScriptTrace] *Script started*",
              "-ScriptTrace] \"003:PlayAnnouncement\" (FinishedOk)",
              "-ScriptTrace] \"004b:TriggerRecordingStopped\" (FinishedOk)",
              "-ScriptTrace] \"007:HangUp\" (FinishedOk)", "-ScriptTrace] *Script finished*",
              "recorded \""}) {
            EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
        }
        EXPECT_EQ(r.output.find("script error"), std::string::npos) << r.output;
        EXPECT_TRUE(std::filesystem::exists(file(c.recording))) << r.output;
        // The network heard the announcement and the beep, 0.7 s of A-law.
        EXPECT_EQ(sim->readFile("call-" + std::to_string(&c - cases + 1) + ".al").size(), 5600u);
    }
    // The far end was silent: a valid mono WAV; the MP3 of both sides holds the announcement
    // and the beep on the left, silence on the right.
    EXPECT_EQ(soxi(file("rec.wav"), "-t"), "wav");
    EXPECT_EQ(soxi(file("rec.wav"), "-c"), "1");
    EXPECT_EQ(soxi(file("rec.wav"), "-r"), "8000");
    if (std::system("command -v mpg123 >/dev/null 2>&1") == 0) {
        ASSERT_EQ(
            std::system(("mpg123 -q -w " + file("decoded.wav") + " " + file("rec.mp3")).c_str()),
            0);
        EXPECT_EQ(soxi(file("decoded.wav"), "-c"), "2");
        EXPECT_GT(std::stod(soxStat(file("decoded.wav"), "RMS     amplitude", 1)), 0.05);
        EXPECT_LT(std::stod(soxStat(file("decoded.wav"), "RMS     amplitude", 2)), 0.01);
    }
}

// A caller who hangs up on the machine: the connected line is "Connected" as everywhere
// else, never the exchange's in-band state, up to its end.
TEST_F(KvCallTest, TheMachinesConnectedLineIsConnectedUntilTheCallerHangsUp) {
    const Result r =
        withIncomingCall(*sim,
                         "machine --params 'DelayUntilAccept=0, RecordingFile=" + file("rec.wav") +
                             "' --wait 20 --lang en",
                         "call ring script=\"wait 800; hangup\"");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("state 5 Connected"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Exchange/operator"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("state 1 Disconnected"), std::string::npos) << r.output;
}

TEST(KvCallUsageTest, StepsAreListedInTheHelp) {
    const Result help = run("--help");
    for (const char* step : {"dial NUMBER",
                             "hold",
                             "retrieve",
                             "toggle",
                             "park ID",
                             "unpark ID",
                             "conference",
                             "end-conference",
                             "transfer",
                             "answer-waiting",
                             "dtmf DIGITS",
                             "dtmf-inband DIGITS",
                             "listen-dtmf",
                             "mwi",
                             "attempt NUMBER [SECONDS]",
                             "ccbs",
                             "activate ID",
                             "deactivate ID",
                             "answer-recall",
                             "forward TYPE NUMBER [MSN]",
                             "unforward TYPE [MSN]",
                             "forwardings [TYPE]",
                             "deflect NUMBER"}) {
        EXPECT_NE(help.output.find("  " + std::string(step)), std::string::npos) << step;
    }
}

// Call forwarding from the command line: activated, listed, a call to the forwarded number
// landing at the forwarded-to party, deactivated; the network's refusal named.
TEST_F(KvCallTest, ForwardingStepsActivateListDivertAndDeactivate) {
    const Result r =
        run("steps 'forward unconditional 100 5552; forward busy 111; forwardings; dial 5552; "
            "hangup; unforward unconditional 5552; forwardings; forwardings busy' --lang en");
    EXPECT_EQ(r.status, 0) << r.output;
    for (const char* expected :
         {"forwarding unconditional of 5552 to 100 activated",
          "forwarding busy of every number to 111 activated",
          "forwarding unconditional of 5552 to 100\n", "line 2: the call is diverted",
          "state 5 Connected", "forwarding unconditional of 5552 deactivated",
          "no unconditional forwarding is active", "forwarding busy of every number to 111\n"}) {
        EXPECT_NE(r.output.find(expected), std::string::npos) << expected << "\n" << r.output;
    }
    EXPECT_NE(sim->ok("wait 1 state=cleared").find("remote=100"), std::string::npos);

    sim->ok("fail cf-activate error=6");
    const Result refused = run("steps 'forward unconditional 100 5559' --lang en");
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("the network refused the forwarding: ReturnError: "
                                  "invalidServedUserNumber"),
              std::string::npos)
        << refused.output;
}

// Another CAPI application forwards through the controller's own functions (FACILITY
// selector 3) while kvcall forwards in Facility elements: each sees what the other did, as
// does the simulator's status.
TEST_F(KvCallTest, ForwardingsOfAnotherCapiApplicationAreListedAndItSeesKvcalls) {
    using isdnsim::test::CapiApp;
    using isdnsim::test::capiStruct;
    const auto le16 = [](unsigned v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    };
    const auto le32 = [&](std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    const auto lengthPrefixed = [](const std::string& c) {
        return static_cast<char>(c.size()) + c;
    };
    const auto number = [&](const std::string& digits) {
        return lengthPrefixed(std::string("\x01\x21\x00", 3) + digits);
    };
    // A served user number as the network lists it: public, of unknown type.
    const auto listed = [&](const std::string& digits) {
        return lengthPrefixed(std::string("\x01\x00\x00", 3) + digits);
    };
    CapiApp app;
    ASSERT_EQ(app.registerInfo(), 0u);
    // FACILITY_REQ of selector 3 to controller 1; the result's parameter.
    const auto request = [&](unsigned function, const std::string& contents) {
        const auto parameter = capiStruct(le16(function) + lengthPrefixed(contents));
        _cmsg m;
        capi_cmsg_header(&m, app.id(), CAPI_FACILITY, CAPI_REQ, 0, 1);
        m.FacilitySelector = 3;
        m.FacilityRequestParameter = const_cast<unsigned char*>(parameter.data());
        EXPECT_EQ(app.put(m), 0u);
        EXPECT_EQ(
            app.expect(CAPI_FACILITY, CAPI_CONF).structOf(&_cmsg::FacilityConfirmationParameter),
            le16(function) + lengthPrefixed(le16(0)));
        const auto indication = app.expect(CAPI_FACILITY, CAPI_IND);
        app.respond(indication);
        return indication.structOf(&_cmsg::FacilityIndicationParameter);
    };
    EXPECT_EQ(request(0x0009, le32(7) + le16(0) + le16(0) + number("5551") + number("100") +
                                  lengthPrefixed("")),
              le16(0x0009) + lengthPrefixed(le16(0) + le32(7)));
    const Result steps = run("steps 'forwardings; forward busy 111 5552' --lang en");
    EXPECT_EQ(steps.status, 0) << steps.output;
    EXPECT_NE(steps.output.find("forwarding unconditional of 5551 to 100\n"), std::string::npos)
        << steps.output;
    EXPECT_EQ(request(0x000C, le32(8)),
              le16(0x000C) + lengthPrefixed(le16(0) + le32(8) +
                                            lengthPrefixed(listed("5551") + listed("5552"))));
    const auto status = sim->command("status");
    for (const char* line :
         {"forwarding ctrl=1 served=5551 procedure=unconditional service=0 to=100",
          "forwarding ctrl=1 served=5552 procedure=busy service=0 to=111"}) {
        EXPECT_NE(std::find(status.begin(), status.end(), line), status.end()) << line;
    }
}

TEST_F(KvCallTest, DeflectStepSendsTheRingingCallOn) {
    const Result r = withIncomingCall(*sim, "steps 'deflect 100' --lang en");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("incoming call from 5550100"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("call deflected to 100"), std::string::npos) << r.output;
    EXPECT_NE(sim->ok("wait 1 state=cleared").find("diverted=100"), std::string::npos);
}

// A call that rang before the step began (here while the recall was awaited) is not lost:
// the step deflects it all the same. The recall comes after the call in the network's order,
// so the call is offered before the step begins, whatever the load.
TEST_F(KvCallTest, ACallThatRangBeforeTheDeflectStepIsDeflected) {
    const std::string active = "entry 1: CCBS to 102, ccsActive";
    std::string ring;
    const Result r = run("steps 'attempt 102; activate 1; answer-recall; deflect 100' --lang en",
                         "", [&](const std::string& line) {
                             if (ring.empty() && line.rfind(active, 0) == 0) {
                                 ring = sim->ok("call ring");
                                 sim->ok("free 102");
                             }
                         });
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(ring.rfind("ok call ", 0), 0u) << ring << "\n" << r.output;
    const auto offered = r.output.find("incoming call from 5550100");
    ASSERT_NE(offered, std::string::npos) << r.output;
    EXPECT_LT(offered, r.output.find("step: deflect 100")) << "offered before the step began";
    EXPECT_NE(r.output.find("call deflected to 100"), std::string::npos) << r.output;
    EXPECT_NE(sim->ok("wait " + ring.substr(8) + " state=cleared").find("diverted=100"),
              std::string::npos);
}

TEST_F(KvCallTest, TheChargeOfACallIsShownWhenItEnds) {
    const Result r = run("steps 'dial 120; hangup; dial 121; hangup' --lang en");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("line 2: charge at the end of the call: 12 units"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("line 2: charge at the end of the call: 1.50 EUR"), std::string::npos)
        << r.output;
}

}  // namespace
