// tapihost with each provider against the program's side of both links (kvlinkd, built from
// the daemon's links): a call placed by the host reaches the program, the two-way variant
// reports the program's call states back in order and drops the call, and with no program
// running it starts the one that the INI file names, which holds nothing of the host's open.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/daemon/links/link_test_support.h"
#include "tests/support/child_end.h"
#include "tests/support/child_process.h"
#include "tests/support/descriptor_report.h"
#include "tests/support/run_command.h"

namespace korvane {
namespace {

using testing::ChildProcess;
using testing::runCommand;

// Runs the built tapihost and kvlinkd as separate processes and judges them by exit status,
// printed lines and the files they leave. The fixture points the registry and INI folders at a
// folder of its own, so a test decides what the provider finds there. One-shot runs go through
// runCommand and are read when they have ended. Where host and program must take turns, both are
// ChildProcess objects, and the test waits for a line from one before it prompts the next step.
const std::string kBin = KORVANE_BIN_DIR;
// Has to stay below kBin: strings at namespace scope in one file are initialised in the order of
// their definitions.
const std::string kTapihost = kBin + "/tapihost";

class TapiHost : public ::testing::Test {
  protected:
    // Set in the test's own process before any child starts, because a child takes over its
    // environment at its start. folder_ is a member and so exists before this body runs.
    TapiHost() {
        ::setenv("KORVANE_REGISTRY_DIR", folder_.path().c_str(), 1);
        ::setenv("KORVANE_INI_DIR", folder_.path().c_str(), 1);
    }
    // Returns only after "ready" was seen or the wait failed, so a call placed next does not race
    // with the program's start. The caller owns the process and has to keep the pointer for as
    // long as the program is needed.
    std::unique_ptr<ChildProcess> startProgram() {
        auto program = std::make_unique<ChildProcess>(
            std::vector<std::string>{kBin + "/kvlinkd", "--no-ipc", "--no-server",
                                     "--no-broadcast"},
            std::vector<std::string>{});
        EXPECT_TRUE(program->waitForLine("ready").has_value());
        return program;
    }
    // The host's lines that report events, completions and the drop, in order.
    static std::vector<std::string> reports(const std::string& output) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < output.size()) {
            const auto end = output.find('\n', start);
            // On a last line without a newline, end is npos and the count is far too large, but
            // substr stops at the end of the text. For "a\nb" the first pass takes "a" and sets
            // start to 2, the second takes "b" and sets start to the size, which ends the loop.
            const std::string line = output.substr(start, end - start);
            if (line.rfind("event", 0) == 0 || line.rfind("completion", 0) == 0 ||
                line.rfind("drop", 0) == 0) {
                lines.push_back(line);
            }
            start = end == std::string::npos ? output.size() : end + 1;
        }
        return lines;
    }

    testing::RuntimeFolder folder_;
};

// Status 2 stands for arguments that tapihost cannot use, status 1 for a run that was understood
// and then failed, as with a provider file that does not exist.
TEST_F(TapiHost, HelpAndBadArguments) {
    auto r = runCommand(kTapihost + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.text.find("Usage: tapihost"), std::string::npos);
    EXPECT_EQ(runCommand(kTapihost + " 2>/dev/null").status, 2);
    EXPECT_EQ(runCommand(kTapihost + " call 2>/dev/null").status, 2);
    EXPECT_EQ(runCommand(kTapihost + " --variant three-way call 1 2>/dev/null").status, 2);
    r = runCommand(kTapihost + " --provider /nonexistent.so call 1 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.text.find("/nonexistent.so"), std::string::npos) << r.text;
}

TEST_F(TapiHost, InstallWritesTheMarkerOnceForEachProvider) {
    auto r = runCommand(kTapihost + " install");
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_NE(r.text.find("installed korviNT.tsp"), std::string::npos) << r.text;
    r = runCommand(kTapihost + " install 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.text.find("installed already"), std::string::npos) << r.text;
    // The marker is kept per provider, so the two-way one installs although the one-way one is
    // already there, and both end up in the same registry file.
    EXPECT_EQ(runCommand(kTapihost + " --variant two-way install").status, 0);
    std::ifstream machine(folder_.path() / "HKEY_LOCAL_MACHINE.kvreg");
    const std::string stored((std::istreambuf_iterator<char>(machine)), {});
    EXPECT_NE(stored.find("ID_korviNT.tsp"), std::string::npos);
    EXPECT_NE(stored.find("ID_korvi20.tsp"), std::string::npos);
}

TEST_F(TapiHost, TheOneWayProviderHandsTheFilteredNumberToTheProgram) {
    auto program = startProgram();
    // The hold ends at DISCONNECTED, which the provider posts right after CONNECTED.
    const auto r = runCommand(kTapihost + " call '+49 (30) 12-34/56' --hold 20000");
    EXPECT_EQ(r.status, 0) << r.text;
    // The make call is request 1 and completes before its CONNECTED is reported. The drop is
    // request 2, and its IDLE comes before its completion. media=0x4 is TAPI's interactive voice.
    const std::vector<std::string> want = {
        "completion request=1 result=0",
        "event LINE_CALLSTATE state=CONNECTED mode=0 media=0x4",
        "event LINE_CALLSTATE state=DISCONNECTED mode=0 media=0x4",
        "event LINE_CALLSTATE state=IDLE mode=0 media=0x4",
        "completion request=2 result=0",
        "drop result=0",
    };
    EXPECT_EQ(reports(r.text), want) << r.text;
    const auto line = program->waitForLine("mailslot command=2");
    ASSERT_TRUE(line.has_value());
    // The provider took out the hyphen and the slash; the plus sign, the blanks and the brackets
    // stay.
    EXPECT_EQ(*line, "mailslot command=2 param=0 text=+49 (30) 123456");
}

TEST_F(TapiHost, TheTwoWayProviderReportsTheProgramsStatesAndDropsTheCall) {
    auto program = startProgram();
    ChildProcess host(
        {kTapihost, "--variant", "two-way", "call", "0221/123-456", "--hold", "20000"}, {});
    const auto makeCall = program->waitForLine("tsp make-call ");
    ASSERT_TRUE(makeCall.has_value());
    EXPECT_EQ(*makeCall, "tsp make-call 0221/123-456") << "the number as written";
    ASSERT_TRUE(program->waitForLine("tsp make-call-complete").has_value());
    // 16 is DIALING, 256 CONNECTED and 16384 DISCONNECTED. Waiting for each result before sending
    // the next keeps the reports one after the other, and the last one ends the host's hold.
    for (const char* state : {"16", "256", "16384"}) {
        program->writeLine(std::string("callstate ") + state);
        ASSERT_TRUE(program->waitForLine("tsp callstate result").has_value());
    }
    ASSERT_TRUE(host.waitForLine("closed", 10000).has_value());
    std::vector<std::string> events;
    for (const auto& line : host.seen()) {
        // Completion lines are left out here, so the list fixes only the order of the states and
        // the drop. The program never sent IDLE; it comes from the drop.
        if (line.rfind("event", 0) == 0 || line.rfind("drop", 0) == 0) {
            events.push_back(line);
        }
    }
    const std::vector<std::string> want = {
        "event LINE_CALLSTATE state=DIALING mode=0 media=0x4",
        "event LINE_CALLSTATE state=CONNECTED mode=0 media=0x4",
        "event LINE_CALLSTATE state=DISCONNECTED mode=0 media=0x4",
        "event LINE_CALLSTATE state=IDLE mode=0 media=0x4",
        "drop result=0",
    };
    EXPECT_EQ(events, want);
    EXPECT_EQ(host.wait(), 0);
    // The drop may reach the program while it still reports DISCONNECTED, so its line may
    // come before that report's result.
    const auto& passed = program->seen();
    // A line that an earlier wait has read past is found only among the lines seen, so these are
    // searched first. If it is there, the || skips a wait that could only run out.
    const bool droppedEarly =
        std::find(passed.begin(), passed.end(), "tsp drop-call 0221/123-456") != passed.end();
    EXPECT_TRUE(droppedEarly || program->waitForLine("tsp drop-call 0221/123-456").has_value());
}

TEST_F(TapiHost, WithNoProgramRunningTheTwoWayProviderStartsTheOneInTheIniFile) {
    const auto marker = folder_.path() / "started";
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the host starts and reads it.
    std::ofstream(folder_.path() / "korvitsp.ini")
        << "[Korvane TAPI Interface]\r\nTSPClientApp=touch \"" << marker.string()
        << "\"\r\nAutoStartClient=1\r\n";
    const auto r = runCommand(kTapihost + " --variant two-way call 1 --hold 0 2>&1");
    EXPECT_EQ(r.status, 1) << "no program took the call";
    EXPECT_NE(r.text.find("LINEERR_NODRIVER"), std::string::npos) << r.text;
    // The started command runs on its own and may create the file after the host has ended. 500
    // rounds of 10 ms allow it about 5 seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) {
        ::usleep(10000);
    }
    EXPECT_TRUE(std::filesystem::exists(marker));
}

// The program the provider starts keeps none of the host's descriptors: the host's output
// ends with the host while the program runs on, so that `tapihost ... | cat` ends.
TEST_F(TapiHost, TheStartedProgramHoldsNothingOfTheHostsOpen) {
    const auto report = folder_.path() / "descriptors";
    std::ofstream(folder_.path() / "korvitsp.ini")
        << "[Korvane TAPI Interface]\r\nTSPClientApp=\"" << testing::descriptorReportProgram()
        << "\" \"" << report.string() << "\" stay\r\nAutoStartClient=1\r\n";
    ChildProcess host({kTapihost, "--variant", "two-way", "call", "1", "--hold", "0"}, {});
    const auto seen = testing::reportedDescriptors(report);
    ASSERT_TRUE(seen) << "the provider started the program";
    EXPECT_TRUE(seen->onlyNullStandardDescriptors()) << seen->describe();
    EXPECT_EQ(testing::endsWithin(host, "the end of tapihost"), 1) << "no program took the call";
    // A pipe ends only when the last process holding its write end has closed it. The started
    // program is still running here, so an inherited descriptor would keep the output open and
    // fail this check.
    EXPECT_TRUE(host.outputEnds(10000))
        << "the host's output ends with the host, not with the program it started";
    // Must come after the check of the output: ending the program sooner would close whatever it
    // had inherited and hide the difference.
    testing::endStandIn(seen);
}

}  // namespace
}  // namespace korvane
