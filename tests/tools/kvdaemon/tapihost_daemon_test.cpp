// tapihost with each provider against the running telephone (kvdaemon) and the ISDN
// simulator: a call placed by the host is dialled by the telephone on ISDN, the two-way
// provider's call follows the telephone's call until it ends, and with no
// telephone running the two-way provider starts the one whose command line the telephone
// wrote into "korvitsp.ini" when it saved its settings.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/support/child_end.h"
#include "tests/support/child_process.h"
#include "tests/tools/isdnsim/sim_process.h"
#include "tests/tools/kvdaemon/user_folders.h"

namespace {

using korvane::testing::ChildProcess;

const std::string kBin = KORVANE_BIN_DIR;

const char* const kTapiHostNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf

[party 0221123456]
script = alert; answer; wait 100000

[party 0221999]
script = busy
)";

class TapiHostWithDaemon : public ::testing::Test {
  protected:
    std::vector<std::string> environment() const { return folder.environment(); }
    std::unique_ptr<ChildProcess> startDaemon() {
        auto daemon = std::make_unique<ChildProcess>(std::vector<std::string>{kBin + "/kvdaemon"},
                                                     environment());
        EXPECT_TRUE(daemon->waitForLine("kvdaemon: started (0)", 30000));
        return daemon;
    }
    static void stopDaemon(ChildProcess& daemon) {
        ::kill(daemon.pid(), SIGTERM);
        EXPECT_TRUE(daemon.waitForLine("kvdaemon: stopped", 30000));
        EXPECT_EQ(::korvane::testing::endsWithin(daemon, "the end of daemon"), 0);
    }
    std::unique_ptr<ChildProcess> startHost(const std::string& variant, const std::string& number,
                                            const std::string& hold = "20000") {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{kBin + "/tapihost", "--variant", variant, "call", number,
                                     "--hold", hold},
            environment());
    }
    // The simulator's line of the first outgoing call after call `after`, once it has one
    // (empty after 30 s).
    std::string outgoingCall(unsigned after = 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& line : sim.command("status")) {
                if (line.rfind("call ", 0) == 0 && line.find(" out ") != std::string::npos &&
                    callId(line) > after) {
                    return line;
                }
            }
            ::usleep(50000);
        }
        return {};
    }
    // Whether, within 30 s, the simulator holds `count` applications, each of whose status
    // lines holds `detail`.
    bool applicationsOnTheNetwork(std::size_t count, const std::string& detail = "") {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            std::size_t applications = 0;
            bool each = true;
            for (const auto& line : sim.command("status")) {
                if (line.rfind("app ", 0) == 0) {
                    ++applications;
                    each = each && line.find(detail) != std::string::npos;
                }
            }
            if (applications == count && each) {
                return true;
            }
            ::usleep(50000);
        }
        return false;
    }
    // Reads the program's lines until one that holds each of `parts` (30 s at most).
    static bool waitForLineWith(ChildProcess& program, const std::vector<std::string>& parts) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto line = program.readLine(1000);
            if (line && std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
                    return line->find(part) != std::string::npos;
                })) {
                return true;
            }
        }
        return false;
    }
    // The id of the call of a simulator's status line "call ID ...".
    static unsigned callId(const std::string& statusLine) {
        return static_cast<unsigned>(std::stoul(statusLine.substr(5)));
    }
    // The host's event, completion and drop lines, in order, up to its end.
    // `returned`: a line that a wait returned, and how many lines it had passed over then.
    static std::vector<std::string> reports(
        ChildProcess& host,
        const std::optional<std::pair<std::size_t, std::string>>& returned = {}) {
        EXPECT_TRUE(host.waitForLine("closed", 30000).has_value());
        std::vector<std::string> all = host.seen();
        if (returned) {
            all.insert(all.begin() + static_cast<std::ptrdiff_t>(returned->first),
                       returned->second);
        }
        std::vector<std::string> lines;
        for (const auto& line : all) {
            if (line.rfind("event", 0) == 0 || line.rfind("completion", 0) == 0 ||
                line.rfind("drop", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // Lines as one text, for a failure's message.
    static std::string printed(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines) {
            text += line + "\n";
        }
        return text;
    }
    // The call states among the host's lines, in order, a repeated state once.
    static std::vector<std::string> callStates(const std::vector<std::string>& lines) {
        const std::string prefix = "event LINE_CALLSTATE state=";
        std::vector<std::string> states;
        for (const auto& line : lines) {
            if (line.rfind(prefix, 0) == 0) {
                const auto state =
                    line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size());
                if (states.empty() || states.back() != state) {
                    states.push_back(state);
                }
            }
        }
        return states;
    }
    // The completion and drop lines, in order.
    static std::vector<std::string> ends(const std::vector<std::string>& lines) {
        std::vector<std::string> result;
        for (const auto& line : lines) {
            if (line.rfind("event", 0) != 0) {
                result.push_back(line);
            }
        }
        return result;
    }
    // Turns on the setting that reports a provider's call as connected before it is handed
    // over, in the settings a stopped telephone saved.
    void reportProviderCallsConnected() {
        korvane::platform::Registry registry(
            korvane::platform::RegistryFiles::inFolder(folder.path() / "config" / "Korvane 2"));
        bool found = false;
        const auto result =
            registry.update(korvane::platform::RegRoot::CurrentUser,
                            [&](korvane::platform::RegKeyNode& root, bool& changed) {
                                found = setEverywhere(root, "TspSetConnectedState");
                                changed = found;
                                return korvane::platform::kRegSuccess;
                            });
        ASSERT_EQ(result, korvane::platform::kRegSuccess);
        ASSERT_TRUE(found) << "the saved settings hold TspSetConnectedState";
    }
    static bool setEverywhere(korvane::platform::RegKeyNode& key, const std::string& name) {
        bool found = false;
        if (auto* value = key.findValue(name)) {
            value->data = {1, 0, 0, 0};
            found = true;
        }
        for (auto& subkey : key.subkeys) {
            found = setEverywhere(subkey, name) || found;
        }
        return found;
    }

    isdnsim::test::SimProcess sim{kTapiHostNetwork};
    korvane::testing::UserFolders folder{sim.folder()};
};

TEST_F(TapiHostWithDaemon, TheOneWayProvidersCallIsDialledOnIsdn) {
    auto daemon = startDaemon();
    auto host = startHost("one-way", "(0221) 123-456");
    const std::string call = outgoingCall();
    EXPECT_NE(call.find(" remote=0221123456 "), std::string::npos) << call;
    const std::vector<std::string> want = {
        "completion request=1 result=0",
        "event LINE_CALLSTATE state=CONNECTED mode=0 media=0x4",
        "event LINE_CALLSTATE state=DISCONNECTED mode=0 media=0x4",
        "event LINE_CALLSTATE state=IDLE mode=0 media=0x4",
        "completion request=2 result=0",
        "drop result=0",
    };
    EXPECT_EQ(reports(*host), want);
    EXPECT_EQ(::korvane::testing::endsWithin(*host, "the end of host"), 0);
    stopDaemon(*daemon);
}

// The TAPI call follows the telephone's ISDN call: the application sees it proceed, ring at
// the other end and connect as the network reports it, or find the party busy, and
// DISCONNECTED and IDLE only once the call has ended in the network (here, when the party
// hangs up). With the setting on, the call is reported connected as soon as the telephone
// has taken it, and nothing more until it ends.
TEST_F(TapiHostWithDaemon, TheTwoWayProvidersCallFollowsTheTelephonesCall) {
    struct Case {
        const char* what;
        const char* number;
        bool reportConnected;     // the setting TspSetConnectedState
        const char* hangUpAfter;  // the party hangs up once the host has seen this state
        std::vector<std::string> states;
    };
    const Case cases[] = {
        {"answered",
         "0221/123-456",
         false,
         "CONNECTED",
         {"DIALING", "PROCEEDING", "RINGBACK", "CONNECTED", "DISCONNECTED", "IDLE"}},
        {"busy",
         "0221/999",
         false,
         nullptr,
         {"DIALING", "PROCEEDING", "BUSY", "DISCONNECTED", "IDLE"}},
        {"answered, reported connected at once",
         "0221/123-456",
         true,
         "CONNECTED",
         {"CONNECTED", "DISCONNECTED", "IDLE"}},
    };
    unsigned lastCall = 0;
    bool settingOn = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.reportConnected && !settingOn) {
            reportProviderCallsConnected();
            settingOn = true;
        }
        auto daemon = startDaemon();
        auto host = startHost("two-way", c.number, "60000");
        const std::string call = outgoingCall(lastCall);
        ASSERT_FALSE(call.empty()) << "the telephone dials the call on ISDN";
        lastCall = callId(call);
        std::optional<std::pair<std::size_t, std::string>> returned;
        if (c.hangUpAfter != nullptr) {
            const std::string seen = std::string("event LINE_CALLSTATE state=") + c.hangUpAfter;
            const auto line = host->waitForLine(seen, 30000);
            ASSERT_TRUE(line.has_value()) << seen << " after:\n" << printed(host->seen());
            returned.emplace(host->seen().size(), *line);
            const std::string status = sim.ok("wait " + std::to_string(lastCall) + " state=active");
            EXPECT_NE(status.find("state=active"), std::string::npos)
                << "the call is up in the network while the application sees it connected: "
                << status;
            sim.ok("hangup " + std::to_string(lastCall));
        }
        const std::vector<std::string> lines = reports(*host, returned);
        EXPECT_EQ(callStates(lines), c.states);
        EXPECT_EQ(ends(lines).front(), "completion request=1 result=0");
        EXPECT_EQ(ends(lines).back(), "drop result=0");
        EXPECT_EQ(::korvane::testing::endsWithin(*host, "the end of host"), 0);
        stopDaemon(*daemon);
    }
}

// A number longer than the network takes is not cut and dialled: the two-way provider's
// program answers that the address is wrong; behind the one-way provider, which hears no
// answer, the telephone says it. Nothing reaches the network.
TEST_F(TapiHostWithDaemon, ANumberLongerThanTheNetworkTakesIsRefusedToBothProviders) {
    const std::string number = "01234567890123456789012345678901234567890123456789";
    auto daemon = startDaemon();
    for (const char* variant : {"two-way", "one-way"}) {
        SCOPED_TRACE(variant);
        const bool twoWay = std::string(variant) == "two-way";
        auto host = startHost(variant, number, "0");
        const auto lines = reports(*host);
        if (twoWay) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front(), "completion request=1 result=LINEERR_INVALADDRESS");
        }
        // The host ends with status 1 when its call was refused.
        EXPECT_EQ(::korvane::testing::endsWithin(*host, "the end of host"), twoWay ? 1 : 0);
        EXPECT_TRUE(waitForLineWith(*daemon, {" WM_DAEMON_ERROR [CAPI] ", number}))
            << "the telephone does not say what it refused";
    }
    for (const std::string& line : sim.command("status")) {
        EXPECT_NE(line.rfind("call ", 0), 0u) << line;
    }
    stopDaemon(*daemon);
}

TEST_F(TapiHostWithDaemon, WithNoTelephoneRunningTheTwoWayProviderStartsItFromTheIniFile) {
    // A first run saves the settings, and with them the telephone's own command line.
    stopDaemon(*startDaemon());
    const auto ini = folder.path() / "config" / "Korvane 2" / "korvitsp.ini";
    std::ifstream in(ini);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("TSPClientApp=" + kBin + "/kvdaemon -m -q"), std::string::npos)
        << ini << ":\n"
        << text.str();

    // The provider starts the telephone and does not wait for it: the first call finds no
    // telephone yet, or the one just started when it came up within the open's wait. The
    // started telephone writes nothing into the host's output (it has /dev/null for it): the
    // network shows it once it has registered.
    auto first = startHost("two-way", "0221/123-456", "0");
    ASSERT_TRUE(first->waitForLine("closed", 30000)) << "the host's last line";
    EXPECT_NE(::korvane::testing::endsWithin(*first, "the end of first"),
              ::korvane::testing::kDidNotEnd);
    ASSERT_TRUE(applicationsOnTheNetwork(1)) << "the started telephone registers";
    const auto& firstLines = first->seen();
    const auto seenByFirst = [&](const std::string& line) {
        return std::find(firstLines.begin(), firstLines.end(), line) != firstLines.end();
    };
    // A telephone that came up in time dialled the first call and keeps it on its one line:
    // the party hangs up, and the line is free for the next call once the telephone has
    // given its call back to the network.
    unsigned kept = 0;
    if (seenByFirst("completion request=1 result=0")) {
        kept = callId(outgoingCall());
        sim.ok("hangup " + std::to_string(kept));
        ASSERT_TRUE(applicationsOnTheNetwork(1, " plcis=0"))
            << "the telephone's line is ready again";
    }
    // The telephone started by the provider dials the next call on ISDN.
    auto second = startHost("two-way", "0221/123-456", "0");
    EXPECT_EQ(::korvane::testing::endsWithin(*second, "the end of second"), 0);
    const std::string call = outgoingCall(kept);
    EXPECT_NE(call.find(" remote=0221123456 "), std::string::npos) << call;
    // A second start hands -X to the started telephone, which ends and leaves the network.
    ChildProcess end({kBin + "/kvdaemon", "-X"}, environment());
    EXPECT_EQ(::korvane::testing::endsWithin(end, "the end of end"), 0);
    EXPECT_TRUE(applicationsOnTheNetwork(0)) << "the started telephone has ended";
}

}  // namespace
