// kvcall end to end: a call to the simulator's echo party with a tone checked by sox, a busy
// number, and incoming calls answered and rejected.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "audio/file/wave_as_alaw_stream.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace {

const char* const kNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf

[party 100]
script = alert; answer; echo
[party 102]
script = busy
[party 107]
script = alert; answer; display "Willkommen"; charge 4; wait 100000

[caller ring]
from = 5550100
to = 5551
script = wait 100000
)";

struct Result {
    int status = -1;
    std::string output;
};

Result run(const std::string& arguments) {
    Result result;
    const std::string command = std::string(KORVANE_BIN_DIR) + "/kvcall " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n = 0;
    while (pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, n);
    }
    const int status = pipe != nullptr ? ::pclose(pipe) : -1;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool haveSox() {
    return std::system("command -v sox >/dev/null 2>&1") == 0;
}

std::string soxStat(const std::string& file, const std::string& field) {
    Result r;
    FILE* pipe = ::popen(("sox " + file + " -n stat 2>&1").c_str(), "r");
    char buffer[4096];
    std::size_t n = 0;
    while (pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        r.output.append(buffer, n);
    }
    ::pclose(pipe);
    const auto at = r.output.find(field);
    if (at == std::string::npos) {
        return {};
    }
    const auto colon = r.output.find(':', at);
    return r.output.substr(colon + 1, r.output.find('\n', colon) - colon - 1);
}

class KvCallTest : public ::testing::Test {
  protected:
    void SetUp() override { sim = std::make_unique<isdnsim::test::SimProcess>(kNetwork, false); }
    std::string file(const std::string& name) const { return sim->folder() + "/" + name; }
    std::unique_ptr<isdnsim::test::SimProcess> sim;
};

TEST_F(KvCallTest, ATonePlayedToTheEchoComesBackInTheRecording) {
    if (!haveSox()) {
        GTEST_SKIP() << "sox is not installed (scripts/install-deps)";
    }
    ASSERT_EQ(
        std::system(("sox -n -r 8000 -b 16 -c 1 " + file("tone.wav") + " synth 1 sine 440 vol 0.5")
                        .c_str()),
        0);
    const Result r =
        run("dial 100 --msn 5551 --play " + file("tone.wav") + " --record " + file("back.wav"));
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
Result withIncomingCall(isdnsim::test::SimProcess& sim, const std::string& arguments) {
    Result result;
    std::thread client([&] { result = run(arguments); });
    // The call can be placed once kvcall listens; until then the network says nobody does.
    bool placed = false;
    for (int attempt = 0; attempt < 200 && !placed; ++attempt) {
        placed = sim.command("call ring").back().rfind("ok", 0) == 0;
        if (!placed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    client.join();
    EXPECT_TRUE(placed);
    return result;
}

TEST_F(KvCallTest, AnswersAnIncomingCall) {
    const Result r = withIncomingCall(*sim, "answer --msn 5551 --wait 20 --seconds 0.3");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("incoming call from 5550100 to 5551"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("state 5 Verbunden"), std::string::npos) << r.output;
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

}  // namespace
