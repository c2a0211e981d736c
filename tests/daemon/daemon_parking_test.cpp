// A call parked in the network and taken back is one call, an incoming as well as an
// outgoing one, on the same line or another: the line shows its party and name again and its
// time runs on, and the journal keeps it once with the whole connected time. A call left in
// the park when the telephone stops is journaled with its time up to the park.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korvane::test
