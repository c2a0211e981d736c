// The network's own record of each call ("calls" on the control channel, and a log line as
// each call ends): when it was offered, connected, left the line and ended, who ended it, the
// charge sent with its clearing and the services used on it, on the wall clock. A telephone's
// journal is measured against it, so it must hold for every way a call goes.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>

#include "tests/tools/isdnsim/capi_client.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace isdnsim::test {
namespace {

// Drives calls through a CAPI application against a simulator process and then checks what the
// network recorded of them. The fixture's helpers send a request and wait for its confirmation and
// indications, so a test's steps happen in a fixed order; record() then fetches the "calls" reply
// and parses the line of one call. SetUp starts a new simulator for each test, which is why the
// tests can name their calls 1 and 2 in the order they were made. The party a test dials selects
// the script, and so the way the call goes.
const char* const kRecordNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal supplementary-services
services = hold tp ect 3pty

[party 100]
script = alert; answer; echo
[party 102]
script = busy
[party 104]
script = alert; answer; aoce 1.50 EUR; echo
[party 105]
script = alert; answer; aoce 12; echo
)";

// The info mask of a telephone that wants the charge at the end (facility elements).
constexpr std::uint32_t kFacilityInfo = 0x20;

// Uses the system clock, as seconds since 1970 with a fraction, so that the result compares
// directly with Record::moment.
double wallClockNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One "record ..." line as key and value; the moments as seconds since 1970 (-1 for "-").
struct Record {
    std::map<std::string, std::string> fields;
    std::string direction;

    // A key that the line lacks makes at() throw and so fails the test, while "-" gives -1. A
    // check for more than 0 therefore means that the moment was recorded.
    double moment(const std::string& key) const {
        const std::string& text = fields.at(key);
        return text == "-" ? -1 : std::stod(text);
    }
    const std::string& operator[](const std::string& key) const { return fields.at(key); }
};

Record parseRecord(const std::string& line) {
    Record record;
    std::string rest = line;
    // The charge is cut off before the line is split at spaces, because its value may hold one:
    // "charge=1.500 EUR" would otherwise lose its currency. This relies on the charge being the
    // last field. The 8 is the length of " charge=".
    const auto charge = rest.find(" charge=");
    if (charge != std::string::npos) {
        record.fields["charge"] = rest.substr(charge + 8);
        rest = rest.substr(0, charge);
    }
    std::istringstream words(rest);
    std::string word;
    // The first three words carry no equals sign: "record", which the loop then overwrites, the id
    // and the direction.
    words >> word >> record.fields["id"] >> record.direction;
    while (words >> word) {
        const auto eq = word.find('=');
        record.fields[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return record;
}

class CallRecord : public ::testing::Test {
  protected:
    // The application listens on controller 1 with CIP bits 1, 4 and 16 (0x10012). The incoming
    // calls below come with cip=16 and need the last of these.
    void SetUp() override {
        sim_ = std::make_unique<SimProcess>(kRecordNetwork, true);
        app_ = std::make_unique<CapiApp>(2, 7, 2048);
        ASSERT_EQ(app_->registerInfo(), 0u);
        _cmsg m = app_->listenReq(1, 0x10012, kFacilityInfo);
        ASSERT_EQ(app_->put(m), 0u);
        ASSERT_EQ(app_->expect(CAPI_LISTEN, CAPI_CONF).decoded().Info, 0);
    }

    // The network's record of call `id`.
    Record record(unsigned id) {
        // The space after the id keeps call 1 from matching the line of call 10.
        for (const std::string& line : sim_->command("calls")) {
            if (line.rfind("record " + std::to_string(id) + " ", 0) == 0) {
                return parseRecord(line);
            }
        }
        // ADD_FAILURE doesn't leave the function; the empty record returned next makes the
        // caller's first field access throw.
        ADD_FAILURE() << "no record of call " << id;
        return {};
    }

    // An outgoing call to `number`, connected; its PLCI.
    std::uint32_t connectedCall(const std::string& number) {
        // EXPECT stands here instead of ASSERT because a failing ASSERT returns without a value,
        // which a function with a result can't do.
        _cmsg m = app_->connectReq(1, number, "5551");
        EXPECT_EQ(app_->put(m), 0u);
        const Message conf = app_->expect(CAPI_CONNECT, CAPI_CONF);
        app_->respond(app_->expect(CAPI_CONNECT_ACTIVE, CAPI_IND));
        return conf.address();
    }

    // Fits calls without a B3 connection: it goes straight from the confirmation to DISCONNECT_IND
    // and waits for no DISCONNECT_B3_IND.
    void hangUp(std::uint32_t plci) {
        _cmsg m;
        capi_cmsg_header(&m, app_->id(), CAPI_DISCONNECT, CAPI_REQ, 0, plci);
        ASSERT_EQ(app_->put(m), 0u);
        EXPECT_EQ(app_->expect(CAPI_DISCONNECT, CAPI_CONF).decoded().Info, 0);
        app_->respond(app_->expect(CAPI_DISCONNECT, CAPI_IND));
    }

    // FACILITY_REQ of selector 3 and its result; true when both are positive.
    bool service(unsigned function, const std::string& contents, std::uint32_t address) {
        // The message holds just a pointer to the parameter, so the bytes need a variable that
        // lives until put has run.
        const Bytes parameter = capiStruct(supplementary(function, contents));
        _cmsg m;
        capi_cmsg_header(&m, app_->id(), CAPI_FACILITY, CAPI_REQ, 0, address);
        m.FacilitySelector = 3;
        m.FacilityRequestParameter = const_cast<unsigned char*>(parameter.data());
        EXPECT_EQ(app_->put(m), 0u);
        const Message conf = app_->expect(CAPI_FACILITY, CAPI_CONF);
        const Message ind = app_->expect(CAPI_FACILITY, CAPI_IND);
        app_->respond(ind);
        const std::string result = ind.structOf(&_cmsg::FacilityIndicationParameter);
        // The result starts with two bytes of function and one of length, so the service's own
        // info word lies at bytes 3 and 4. A confirmation with Info 0 isn't enough, since the
        // service can still fail in the indication.
        return conf.decoded().Info == 0 && result.size() >= 5 && result[3] == 0 && result[4] == 0;
    }

    // Calls 1 and 2 to party 100, the first held, then transferred: both leave the line.
    void transferTwoCalls() {
        // The transfer is requested on the active second call and names the held first one by its
        // PLCI. One DISCONNECT_IND follows for each call; their order isn't checked.
        const std::uint32_t first = connectedCall("100");
        ASSERT_TRUE(service(2, "", first));
        const std::uint32_t second = connectedCall("100");
        ASSERT_TRUE(service(6, le32(first), second));
        app_->respond(app_->expect(CAPI_DISCONNECT, CAPI_IND));
        app_->respond(app_->expect(CAPI_DISCONNECT, CAPI_IND));
    }

    // Members are destroyed in reverse order, so the application goes while its simulator still
    // runs. Keep app_ after sim_.
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<CapiApp> app_;
};

TEST_F(CallRecord, AnOutgoingCallShowsItsMomentsInOrderOnTheWallClock) {
    const double before = wallClockNow() - 0.001;  // the record keeps milliseconds
    const std::uint32_t plci = connectedCall("100");
    hangUp(plci);
    const double after = wallClockNow();
    const Record r = record(1);
    EXPECT_EQ(r.direction, "out");
    EXPECT_EQ(r["local"], "5551");
    EXPECT_EQ(r["remote"], "100");
    EXPECT_EQ(r["state"], "cleared");
    EXPECT_EQ(r["ended-by"], "line");
    EXPECT_EQ(r["charge"], "-");
    EXPECT_LE(before, r.moment("offered"));
    EXPECT_LE(r.moment("offered"), r.moment("connected"));
    EXPECT_LE(r.moment("connected"), r.moment("left"));
    EXPECT_NEAR(r.moment("left"), r.moment("cleared"), 0.05);
    EXPECT_LE(r.moment("cleared"), after);
}

TEST_F(CallRecord, AnUnansweredCallWasNeverConnectedAndTheNetworkEndedIt) {
    // Party 102 is busy, so DISCONNECT_IND follows the confirmation with no CONNECT_ACTIVE_IND
    // between them; connectedCall would wait in vain. Cause 17 is user busy.
    _cmsg m = app_->connectReq(1, "102", "5551");
    ASSERT_EQ(app_->put(m), 0u);
    app_->expect(CAPI_CONNECT, CAPI_CONF);
    app_->respond(app_->expect(CAPI_DISCONNECT, CAPI_IND));
    const Record r = record(1);
    EXPECT_EQ(r["connected"], "-");
    EXPECT_EQ(r["ended-by"], "network");
    EXPECT_EQ(r["cause"], "17");
    EXPECT_GT(r.moment("cleared"), 0);
}

TEST_F(CallRecord, TheChargeIsTheOneSentWithTheClearingWhoeverClears) {
    // The line clears the first call, the network the second.
    hangUp(connectedCall("104"));
    // The PLCI isn't needed, because the network ends this call from the control channel.
    connectedCall("105");
    sim_->ok("hangup 2");
    app_->respond(app_->expect(CAPI_DISCONNECT, CAPI_IND));
    EXPECT_EQ(record(1)["charge"], "1.500 EUR");
    EXPECT_EQ(record(2)["charge"], "12 units");
    EXPECT_EQ(record(2)["ended-by"], "network");
}

TEST_F(CallRecord, NoChargeIsRecordedForALineThatDoesNotAskForIt) {
    // The old application is released first; assigning directly would construct the new one while
    // the old was still registered. The new one listens with info mask 0, so the same party 104
    // that yields "1.500 EUR" above yields "-" here.
    app_.reset();
    app_ = std::make_unique<CapiApp>(2, 7, 2048);
    _cmsg m = app_->listenReq(1, 0x10012, 0);
    ASSERT_EQ(app_->put(m), 0u);
    app_->expect(CAPI_LISTEN, CAPI_CONF);
    hangUp(connectedCall("104"));
    EXPECT_EQ(record(1)["charge"], "-");
}

TEST_F(CallRecord, AnIncomingCallIsConnectedWhenTheLineAnswers) {
    sim_->ok("call from=5550100 to=5552 cip=16 script=echo");
    const Message ind = app_->expect(CAPI_CONNECT, CAPI_IND);
    // Taken between the offer and the answer, so that it separates the two moments: a record that
    // took the offer as the connection would fail below.
    const double beforeAnswer = wallClockNow();
    app_->respond(ind, 0);
    app_->respond(app_->expect(CAPI_CONNECT_ACTIVE, CAPI_IND));
    app_->respond(app_->expect(CAPI_CONNECT_B3, CAPI_IND));
    app_->respond(app_->expect(CAPI_CONNECT_B3_ACTIVE, CAPI_IND));
    // The network clears, so the application sends no request and just answers the two
    // indications, B3 first.
    sim_->ok("hangup 1");
    app_->respond(app_->expect(CAPI_DISCONNECT_B3, CAPI_IND));
    app_->respond(app_->expect(CAPI_DISCONNECT, CAPI_IND));
    const Record r = record(1);
    EXPECT_EQ(r.direction, "in");
    EXPECT_EQ(r["local"], "5552");
    EXPECT_EQ(r["remote"], "5550100");
    // The record keeps milliseconds.
    EXPECT_LE(r.moment("offered"), beforeAnswer);
    EXPECT_GE(r.moment("connected"), beforeAnswer - 0.001);
    EXPECT_EQ(r["ended-by"], "network");
}

TEST_F(CallRecord, ARejectedIncomingCallWasOfferedOnly) {
    sim_->ok("call from=5550100 to=5551 cip=16");
    // Reject value 3 refuses the call, where 0 would accept it. The simulator's state then tells
    // when the call is over.
    app_->respond(app_->expect(CAPI_CONNECT, CAPI_IND), 3);
    sim_->ok("wait 1 state=cleared");
    const Record r = record(1);
    EXPECT_EQ(r["connected"], "-");
    EXPECT_GT(r.moment("left"), 0);
    EXPECT_NEAR(r.moment("left"), r.moment("cleared"), 0.05);
}

TEST_F(CallRecord, AParkedCallLeavesTheLineAndComesBackUntilItEnds) {
    const std::uint32_t plci = connectedCall("100");
    ASSERT_TRUE(service(2, "", plci));  // hold
    ASSERT_TRUE(service(3, "", plci));  // retrieve
    // The contents are a length byte of 2 and the two characters "p1", the name under which the
    // call is parked and later fetched.
    ASSERT_TRUE(service(4, std::string(1, 2) + "p1", plci));
    app_->respond(app_->expect(CAPI_DISCONNECT, CAPI_IND));
    const Record parked = record(1);
    EXPECT_EQ(parked["state"], "active");
    EXPECT_GT(parked.moment("left"), 0) << "a parked call is off the line";
    EXPECT_EQ(parked["holds"], "1");
    EXPECT_EQ(parked["parks"], "1");

    // Addressed to controller 1 and not to the old PLCI, which ended with the DISCONNECT_IND of
    // parking. The same "p1" finds the call again.
    ASSERT_TRUE(service(5, std::string(1, 2) + "p1", 1));
    const Record back = record(1);
    EXPECT_EQ(back["left"], "-") << "back on the line";
    EXPECT_EQ(back["resumes"], "1");
    sim_->ok("hangup 1");
    app_->respond(app_->expect(CAPI_DISCONNECT, CAPI_IND));
    const Record ended = record(1);
    EXPECT_NEAR(ended.moment("left"), ended.moment("cleared"), 0.05);
    // An exact comparison works because both values are parsed from recorded text; parking and
    // resuming must not set the moment anew.
    EXPECT_EQ(ended.moment("connected"), parked.moment("connected"));
}

TEST_F(CallRecord, TransferredCallsLeaveTheLineAndGoOnInTheNetwork) {
    // A failed ASSERT in transferTwoCalls leaves just that function, so this macro is needed to
    // stop the test as well.
    ASSERT_NO_FATAL_FAILURE(transferTwoCalls());
    for (const unsigned id : {1u, 2u}) {
        const Record r = record(id);
        EXPECT_EQ(r["transferred"], "1") << id;
        EXPECT_EQ(r["state"], "active") << id;
        EXPECT_GT(r.moment("left"), 0) << id;
    }
    // Ending call 1 must end call 2 too, as the two are joined; no hangup is sent for call 2.
    sim_->ok("hangup 1");
    sim_->ok("wait 2 state=cleared");
    EXPECT_LT(record(2).moment("left"), record(2).moment("cleared"));
}

// Both parties of a transfer hang up before the network's next block of their joined call:
// the join ends without a party to clear.
TEST_F(CallRecord, BothTransferredPartiesHangingUpAtOnceEndTheJoin) {
    ASSERT_NO_FATAL_FAILURE(transferTwoCalls());
    const auto replies = sim_->commandsAtOnce({"hangup 1", "hangup 2"});
    EXPECT_EQ(replies[0].back(), "ok");
    EXPECT_EQ(replies[1].back(), "ok");
    sim_->ok("wait 2 state=cleared");
    EXPECT_EQ(record(1)["state"], "cleared");
    EXPECT_EQ(record(2)["state"], "cleared");
    EXPECT_EQ(sim_->command("status").back(), "ok") << "the simulator still answers";
    EXPECT_EQ(sim_->readFile("sim.err"), "");
}

TEST_F(CallRecord, AnApplicationThatLeavesEndsItsCallsAndIsNamed) {
    connectedCall("100");
    // Destroying the application with its call still up is the event under test; no DISCONNECT_REQ
    // comes first.
    app_.reset();
    sim_->ok("wait 1 state=cleared");
    EXPECT_EQ(record(1)["ended-by"], "application-gone");
}

TEST_F(CallRecord, EachEndedCallLeavesItsRecordInTheLog) {
    hangUp(connectedCall("104"));
    sim_->ok("wait 1 state=cleared");
    const std::string log = sim_->readFile("sim.log");
    // Compares just the start of the line, since the moments after it differ from run to run.
    EXPECT_NE(log.find("record 1 out ctrl=1 local=5551 remote=104"), std::string::npos) << log;
}

}  // namespace
}  // namespace isdnsim::test
