// The line's display after an outgoing call that never connected, against the simulated
// network: the network's reason shows for a few seconds, but an ordinary clearing says
// nothing.
#include <gtest/gtest.h>

#include <functional>

#include "daemon/lookup/db_file_telephony.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/records/voice_box_records.h"
#include "tests/daemon/daemon_call_fixture.h"

namespace korvane::test {
namespace {

const char* const kRejectingNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552

[party 203]
script = reject 16

[party 204]
script = reject 21

[party 205]
script = reject 1
)";

class DaemonLineTextTest : public DaemonCallTest {};

TEST_F(DaemonLineTextTest, AnOrdinaryClearingOfAnUnansweredCallShowsNoText) {
    sim = std::make_unique<isdnsim::test::SimProcess>(kRejectingNetwork);
    ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    // The line events the daemon has handled that left a line idle.
    int idleEvents = 0;
    daemon->Engine().OnSyncStateChange = [&, handle = daemon->Engine().OnSyncStateChange](
                                             TCapiLine& line, std::uint8_t event) {
        handle(line, event);
        idleEvents += event == 0 ? 1 : 0;
    };
    struct Case {
        const char* number;
        bool shown;
    };
    for (const Case c : {Case{"203", false}, Case{"204", true}, Case{"205", true}}) {
        SCOPED_TRACE(c.number);
        // The line of the call before is free again.
        ASSERT_TRUE(pumpUntil(
            loop, [&] { return daemon->Engine().FindFreeLineOfType(kLineCall) != 0; }, 10000));
        std::uint32_t line = 0;
        ASSERT_TRUE(daemon->Engine().Dial(line, c.number));
        TDaemonLineData* data = daemon->LineData(line);
        ASSERT_NE(data, nullptr);
        const int idleBefore = idleEvents;
        ASSERT_TRUE(pumpUntil(
            loop, [&] { return idleEvents > idleBefore; }, 10000));
        EXPECT_EQ(data->TimedTextActive != 0, c.shown) << data->TimedText;
        data->ClearTimedText();
    }
}

// A dialled call is named after the party dialled from its first line-data message on: the
// own number that goes out as the calling party is never looked up as the remote party (an
// empty one gave the anonymous caller's "* XXX *").
TEST_F(DaemonLineTextTest, ADialledCallIsNamedAfterThePartyFromItsFirstMessage) {
    start();
    std::vector<std::string> names;
    platform::MessageTarget names_window(loop, [&](const platform::Message& m) {
        if (m.Msg == WM_DAEMON_LINEDATA && m.lParam == kLineDataNames) {
            if (const TDaemonLineData* data =
                    daemon->LineData(static_cast<std::uint32_t>(m.wParam))) {
                names.push_back(data->DisplayName + " | " + data->CallerName);
            }
        }
        return platform::LResult{0};
    });
    daemon->RegisterClientWindow(names_window.handle());
    names.clear();
    ASSERT_NE(connectedCall("200"), 0u);
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        EXPECT_EQ(name, "200 | ");
    }
    hangUpAllLines();
}

// The far end clears a connected call: the network sends DISCONNECT and clears the call
// itself, so the telephone sends no request of its own into the clearing (the network
// refuses one with 0x2001, out of state), and the line never shows the exchange's in-band
// state on the way.
TEST_F(DaemonLineTextTest, AClearingByTheFarEndIsFollowedWithoutARequestOutOfState) {
    start();
    std::vector<std::string> states;
    daemon->Engine().OnSyncStateChange = [&, handle = daemon->Engine().OnSyncStateChange](
                                             TCapiLine& line, std::uint8_t event) {
        handle(line, event);
        states.push_back(daemon->Engine().GetLineStateText(line.LineNumber));
    };
    struct Case {
        const char* name;
        std::function<std::uint32_t()> call;
    };
    const Case cases[] = {
        {"outgoing", [&] { return connectedCall("200"); }},
        {"incoming",
         [&] {
             sim->ok("call door");
             return answerRingingCall(*daemon, loop);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t line = c.call();
        ASSERT_NE(line, 0u);
        const std::string status = calls().back();
        states.clear();
        sim->ok("hangup " + status.substr(5, status.find(' ', 5) - 5));
        ASSERT_TRUE(lineReaches(line, kLineIdle));
        loop.processMessages();
        for (const std::string& state : states) {
            EXPECT_NE(state, "Amt/Vermittlung");
        }
    }
    sim->stop();
    const std::string log = testing::TempFolder::read(sim->logPath());
    EXPECT_EQ(log.find("refused with info 0x2001"), std::string::npos) << log;
}

// A held call whose retrieve the network refuses is cleared; its line then says which
// service failed, not only that the call ended.
TEST_F(DaemonLineTextTest, ACallEndedByAFailedServiceSaysWhichFailed) {
    start(R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
services = hold

[party *]
script = answer; wait 100000
)");
    daemon->applyLanguage(ResModule{}, true);
    const std::uint32_t line = connectedCall("200");
    ASSERT_NE(line, 0u);
    ASSERT_TRUE(daemon->Engine().Hold(line));
    ASSERT_TRUE(lineReaches(line, kLineHeld));
    sim->ok("fail retrieve ind=0x3603");
    ASSERT_TRUE(daemon->Engine().Retrieve(line));
    ASSERT_TRUE(lineReaches(line, kLineIdle));
    loop.processMessages();
    const TDaemonLineData& data = *daemon->LineData(line);
    EXPECT_EQ(data.TimedTextActive, 1u);
    EXPECT_EQ(data.TimedText, "Supplementary service failure (notAvailable)");
}

// A caller the phone book knows keeps its name on the line while the call rings: also when
// the answering machine takes the call over during its delay, and when the language changes.
TEST_F(DaemonLineTextTest, AKnownCallerKeepsItsNameWhileTheMachineWaitsAndTheLanguageChanges) {
    start();
    auto& entry = static_cast<TJTelefonbuchData&>(*daemon->Telephony().PhoneBook().Append());
    entry.SetName("Tuer Zwei");
    entry.SetNumber("05550100");
    daemon->Telephony().PhoneBook().PostCurrent();
    answeringProfile("Immer").DelayUntilAccept = 60;
    daemon->VoiceBoxTable().PostCurrent();
    daemon->SetVoiceBoxEnabled(true);

    sim->ok("call door");
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return busyLine() != 0; }, 10000));
    const std::uint32_t line = busyLine();
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return daemon->Engine().IsScriptRunning(line); }, 10000))
        << "the machine waits to take the call";
    loop.processMessages();
    const TDaemonLineData& data = *daemon->LineData(line);
    EXPECT_EQ(data.DisplayName, "Tuer Zwei");
    EXPECT_EQ(daemon->Engine().GetLineState(line), kLineSetup);
    daemon->applyLanguage(ResModule{}, true);
    EXPECT_EQ(data.DisplayName, "Tuer Zwei") << "after the language switch";
    hangUpAllLines();
}

}  // namespace
}  // namespace korvane::test
