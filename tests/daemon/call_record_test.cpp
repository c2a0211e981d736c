// What the journal keeps of a call against the simulated network: an outgoing call's own
// number is the MSN it went out with, an ordinary clearing leaves the message empty, a call
// held and retrieved keeps its whole connected time (on the window's display and in the
// journal), and the network's charge at the end of the call (AOC-E) reaches the line's
// charge text, the windows and the journal.
#include <gtest/gtest.h>

#include <sstream>

#include "daemon/lookup/db_file_telephony.h"
#include "foundation/records/call_log_records.h"
#include "tests/daemon/daemon_call_fixture.h"

namespace korvane::test {
namespace {

const char* const kCallRecordNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
services = hold ect 3pty

[party 104]
name = Charging
script = answer; aoce 1.50 EUR; wait 100000

[party *]
script = answer; wait 100000
)";

// The fields of a "kv_journal.txt" line.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ';');) {
        out.push_back(field);
    }
    return out;
}

// "h:mm:ss" in seconds.
int seconds(const std::string& text) {
    int h = 0, m = 0, s = 0;
    char c1 = 0, c2 = 0;
    std::istringstream(text) >> h >> c1 >> m >> c2 >> s;
    return c1 == ':' && c2 == ':' ? h * 3600 + m * 60 + s : -1;
}

class CallRecordTest : public DaemonCallTest {
  public:
    void SetUp() override {
        start(kCallRecordNetwork);
        daemon->Options().JournalToDisk = true;
    }
    void hangUp() {
        TDaemonCommandOptions command;
        command.SwitchH = 1;
        daemon->ExecuteCommand(command);
    }
    // Waits until the journal holds `count` entries and every line is idle; the newest.
    const TJISDNCallLogData* journaled(std::size_t count) {
        const bool done = pumpUntil(
            loop, [&] { return daemon->CallLog().RecordCount() >= count && busyLine() == 0; },
            10000);
        loop.processMessages();
        if (!done || daemon->CallLog().RecordCount() != count) {
            return nullptr;
        }
        return &static_cast<const TJISDNCallLogData&>(daemon->CallLog().CurrentRecord());
    }
    std::string lastJournalLine() {
        std::string text = ::korvane::testing::TempFolder::read(
            (std::filesystem::path(daemon->Options().LogFolder) / "kv_journal.txt").string());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        const std::size_t start = text.rfind('\n');
        return start == std::string::npos ? text : text.substr(start + 1);
    }
    // The simulator's line of the call whose status holds `part`.
    std::string simCall(const std::string& part) {
        for (const auto& line : calls()) {
            if (line.find(part) != std::string::npos) {
                return line;
            }
        }
        return {};
    }
};

TEST_F(CallRecordTest, AnOutgoingCallsOwnNumberIsTheMsnItWentOutWith) {
    daemon->Telephony().SetOwnMsn("5552");
    struct Case {
        const char* name;
        std::function<void(CallRecordTest&, const std::string& simId)> end;
    };
    const Case cases[] = {
        {"this side hangs up", [](CallRecordTest& t, const std::string&) { t.hangUp(); }},
        {"the party hangs up",
         [](CallRecordTest& t, const std::string& id) { t.sim->ok("hangup " + id); }},
    };
    std::size_t count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(connectedCall("200"), 0u);
        const std::string call = simCall(" state=active");
        EXPECT_NE(call.find(" local=5552 remote=200 "), std::string::npos) << call;
        c.end(*this, call.substr(5, call.find(' ', 5) - 5));
        const TJISDNCallLogData* entry = journaled(++count);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->Party1.Digits, "5552");
        EXPECT_EQ(entry->Party2.Digits, "200");
        const auto line = fields(lastJournalLine());
        ASSERT_GE(line.size(), 8u) << lastJournalLine();
        EXPECT_EQ(line[3] + ";" + line[4] + ";" + line[5], "A;5552;200") << lastJournalLine();
        // An ordinary clearing leaves the message empty.
        EXPECT_EQ(line[7], "") << lastJournalLine();
    }
}

TEST_F(CallRecordTest, AHeldAndRetrievedCallKeepsItsWholeTimeAndTheNetworksCharge) {
    const std::uint32_t line = connectedCall("104");
    ASSERT_NE(line, 0u);
    TDaemonLineData* data = daemon->LineData(line);
    ASSERT_NE(data, nullptr);
    clock.skip(60000);  // a minute of talk
    ASSERT_TRUE(daemon->Engine().Hold(line));
    ASSERT_TRUE(lineReaches(line, kLineHeld));
    clock.skip(29000);  // half a minute on hold
    ASSERT_TRUE(daemon->Engine().Retrieve(line));
    ASSERT_TRUE(lineReaches(line, kLineConnected));
    // The display goes on from the whole time, not from the retrieve.
    daemon->Tick(1);
    EXPECT_GE(seconds(data->TimeText1), 89) << data->TimeText1;

    window.seen.clear();
    hangUp();
    const TJISDNCallLogData* entry = journaled(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->CallClass(), 'A');
    EXPECT_GE(entry->Duration, 89);
    EXPECT_DOUBLE_EQ(entry->Charge(), 1.5);
    const auto journalLine = fields(lastJournalLine());
    ASSERT_GE(journalLine.size(), 3u);
    EXPECT_NE(journalLine[2].find("1"), std::string::npos) << lastJournalLine();
    EXPECT_NE(journalLine[2].find("50"), std::string::npos) << lastJournalLine();
    // The windows heard of the charge, and the line says it once the call has ended.
    bool charging = false;
    for (const auto& m : window.of(WM_DAEMON_CHARGING)) {
        charging = charging || m.wParam == line;
    }
    EXPECT_TRUE(charging);
    EXPECT_EQ(data->TimedText, "Geb\xFChren: 1,50 EUR");  // the German form
    EXPECT_EQ(data->TimedTextActive, 1u);
}

}  // namespace
}  // namespace korvane::test
