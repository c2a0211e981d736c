// A call parked in the network and taken back is one call, an incoming as well as an
// outgoing one, on the same line or another: the line shows its party and name again and its
// time runs on, and the journal keeps it once with the whole connected time. A call left in
// the park when the telephone stops is journaled with its time up to the park.
#include <gtest/gtest.h>

#include <functional>

#include "daemon/lookup/db_file_telephony.h"
#include "foundation/ez_registry.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/phone_book_records.h"
#include "tests/daemon/daemon_call_fixture.h"

namespace korvane::test {
namespace {

const char* const kParkingNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
services = hold tp

[party *]
script = answer; wait 100000

[caller door]
from = 5550100
to = 5551
script = wait 100000
)";

class DaemonParkingTest : public DaemonCallTest {
  public:
    void SetUp() override {
        daemon->SettingsStore().WriteValue("CapiMaxCon", Variant(2));  // two lines
        start(kParkingNetwork);
        // The caller and the party dialled have names in the phone book.
        for (const auto& [name, number] : {std::pair{"T\xFCr", "05550100"}, {"Zentrale", "200"}}) {
            auto& entry =
                static_cast<TJTelefonbuchData&>(*daemon->Telephony().PhoneBook().Append());
            entry.SetName(name);
            entry.SetNumber(number);
            daemon->Telephony().PhoneBook().PostCurrent();
        }
    }
    bool idle(std::uint32_t line) { return lineReaches(line, kLineIdle); }
    const TJISDNCallLogData& entry(std::size_t index) {
        return static_cast<const TJISDNCallLogData&>(daemon->CallLog().GetRecord(index));
    }
};

struct ParkCase {
    const char* name;
    bool incoming;
    // The line the call comes back to: the one it was parked from, or the other.
    bool otherLine;
};

TEST_F(DaemonParkingTest, AParkedCallTakenBackIsOneCallWithItsNameAndWholeTime) {
    const ParkCase cases[] = {
        {"outgoing, same line", false, false},
        {"incoming, other line", true, true},
    };
    for (const ParkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = daemon->CallLog().RecordCount();
        std::uint32_t line = 0;
        if (c.incoming) {
            sim->ok("call door");
            line = answerRingingCall(*daemon, loop);
        } else {
            line = connectedCall("200");
        }
        ASSERT_NE(line, 0u);
        TDaemonLineData& data = *daemon->LineData(line);
        const std::string name = c.incoming ? "T\xFCr" : "Zentrale";
        const std::string remote = c.incoming ? "5550100" : "200";
        ASSERT_TRUE(pumpUntil(
            loop, [&] { return data.CallerName == name; }, 10000))
            << data.CallerName;
        clock.skip(60000);
        ASSERT_TRUE(daemon->Engine().Suspend(line, "7"));
        ASSERT_TRUE(idle(line));
        loop.processMessages();
        EXPECT_EQ(daemon->CallLog().RecordCount(), before) << "journaled at the park";
        clock.skip(10000);
        std::uint32_t back = line;
        if (c.otherLine) {
            for (back = 1; back <= daemon->Engine().LineCount(); ++back) {
                if (back != line && daemon->Engine().GetLine(back).LineType == kLineCall) {
                    break;
                }
            }
            ASSERT_LE(back, daemon->Engine().LineCount());
        }
        ASSERT_TRUE(daemon->Engine().Resume(back, "7"));
        ASSERT_TRUE(lineReaches(back, kLineConnected));
        loop.processMessages();
        TDaemonLineData& backData = *daemon->LineData(back);
        EXPECT_EQ(backData.CallerName, name);
        EXPECT_EQ(backData.DisplayName, name);
        EXPECT_EQ(backData.DirectionText, c.incoming ? "IN" : "OUT");
        EXPECT_GE(backData.TimeText(0), "0:01:10") << "the time runs on";
        hangUpAllLines();
        loop.processMessages();
        ASSERT_EQ(daemon->CallLog().RecordCount(), before + 1);
        const auto& call = entry(before);
        EXPECT_EQ(call.CallClass(), c.incoming ? 'B' : 'A');
        EXPECT_EQ(call.Party2.Digits, remote);
        if (c.incoming) {
            EXPECT_EQ(call.Party1.Digits, "5551");
        }
        EXPECT_EQ(call.Text1, name);
        EXPECT_GE(call.Duration, 70);
        EXPECT_LT(call.Duration, 100);
    }
}

TEST_F(DaemonParkingTest, ACallLeftInTheParkIsJournaledAtTheStopWithItsTimeUpToThePark) {
    const std::uint32_t line = connectedCall("200");
    ASSERT_NE(line, 0u);
    clock.skip(30000);
    ASSERT_TRUE(daemon->Engine().Suspend(line, "3"));
    ASSERT_TRUE(idle(line));
    clock.skip(60000);
    daemon->Stop();
    const TJISDNCallLogData* saved = onlySavedEntry();
    ASSERT_NE(saved, nullptr);
    const auto& call = *saved;
    EXPECT_EQ(call.CallClass(), 'A');
    EXPECT_EQ(call.Party2.Digits, "200");
    EXPECT_GE(call.Duration, 30);
    EXPECT_LT(call.Duration, 60);
}

// A hold, park or unpark that the network refuses leaves its error on the line that asked,
// whether the confirmation or the result refuses it, in the words of the network's error or
// of the confirmation's info; an unpark with nothing parked too, though its answer comes to
// the controller and not to a call.
TEST_F(DaemonParkingTest, ARefusedHoldParkOrUnparkShowsTheNetworksErrorOnTheLineThatAsked) {
    struct Case {
        const char* name;
        const char* failure;  // what the simulator refuses next, else nothing
        bool connected;       // asked during a call, else on a free line
        std::function<bool(TDaemonEngine&, std::uint32_t)> ask;
        std::uint8_t after;  // the line's state once the answer is in
        const char* text;
    };
    const auto hold = [](TDaemonEngine& e, std::uint32_t l) { return e.Hold(l); };
    const auto park = [](TDaemonEngine& e, std::uint32_t l) { return e.Suspend(l, "7"); };
    const auto unpark = [](TDaemonEngine& e, std::uint32_t l) { return e.Resume(l, "7"); };
    const Case cases[] = {
        {"hold refused by its result", "fail hold ind=0x3603", true, hold, kLineConnected,
         "Supplementary service failure (notAvailable)"},
        {"park refused by its result", "fail suspend ind=0x3606", true, park, kLineConnected,
         "Supplementary service failure (invalidServedUserNr)"},
        {"hold refused by its confirmation: the call ends", "fail hold conf=0x3010", true, hold,
         kLineIdle, "Request not allowed in this state"},
        {"park refused by its confirmation: the call ends", "fail suspend conf=0x300E", true, park,
         kLineIdle, "Supplementary service not supported"},
        {"unpark with nothing parked", nullptr, false, unpark, kLineIdle,
         "Supplementary service failure (notAvailable)"},
        {"unpark refused by its result", "fail resume ind=0x3700", false, unpark, kLineIdle,
         "Supplementary service request-context failure (duplicateInvocation)"},
        {"unpark refused by its confirmation", "fail resume conf=0x3010", false, unpark, kLineIdle,
         "Request not allowed in this state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t line = 0;
        if (c.connected) {
            line = connectedCall("200");
        } else {
            ASSERT_TRUE(pumpUntil(
                loop, [&] { return busyLine() == 0; }, 10000));
            // The second call line: not the one the controller's messages come to first.
            line = daemon->Engine().FindLineOfType(kLineCall, 2);
        }
        ASSERT_NE(line, 0u);
        if (c.failure != nullptr) {
            sim->ok(c.failure);
        }
        TDaemonLineData& data = *daemon->LineData(line);
        data.ClearTimedText();
        ASSERT_TRUE(c.ask(daemon->Engine(), line));
        EXPECT_TRUE(pumpUntil(
            loop, [&] { return data.TimedTextActive != 0; }, 10000))
            << "the line that asked shows no word of the failure";
        EXPECT_EQ(data.TimedText, c.text);
        EXPECT_TRUE(lineReaches(line, c.after));
        for (std::uint32_t other = 1; other <= daemon->Engine().LineCount(); ++other) {
            if (other != line && daemon->LineData(other) != nullptr) {
                EXPECT_EQ(daemon->LineData(other)->TimedText, "") << "line " << other;
            }
        }
        if (c.connected) {
            hangUpAllLines();
        }
        loop.processMessages();
        data.ClearTimedText();
    }
}

}  // namespace
}  // namespace korvane::test
