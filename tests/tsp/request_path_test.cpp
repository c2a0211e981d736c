// The request path of the one-way variant: the TSPI functions hand each request to the
// server window on the comm thread, which writes the program's mailslot, completes TAPI's
// request exactly once and reports the call states.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/localipc/mailslot_socket.h"
#include "tests/daemon/links/link_test_support.h"
#include "tests/tsp/tsp_test_support.h"
#include "tsp/provider.h"

namespace korvane::tsp {
namespace {

using namespace tapi;
using testing::TapiRecorder;

// Sends requests through a one-way TspProvider and watches both of its ends. TapiRecorder collects
// the completions and call states that TAPI would get, and a MailslotServer under this name plays
// the program. A make call returns its request ID, and the outcome arrives separately as a
// completion, followed by call states if the call was accepted. Tests therefore wait with
// awaitStates() before they read the results of an accepted call. The program runs only after
// startProgram(), so a test can also leave it out. The last test instead makes opening a two-way
// line fail.
constexpr const char* kSlot = "KorvaneTest\\TspSlot";

class OneWayRequests : public ::testing::Test {
  protected:
    OneWayRequests() : provider_(TspVariant::OneWay(), names()) {
        DWORD options = 0;
        provider_.providerInit(TapiRecorder::completion, &options);
    }
    ~OneWayRequests() override {
        // The handle stays null when open() was not called or failed, and then there is nothing to
        // close.
        if (line_ != nullptr) {
            provider_.lineClose(line_);
        }
    }
    static LinkNames names() {
        LinkNames names;
        names.mailslot = kSlot;
        return names;
    }
    // ASSERT_EQ needs a function that returns void, and on failure it leaves only this helper, not
    // the test that called it.
    void open() {
        ASSERT_EQ(provider_.lineOpen(0, testing::tapiLine(), &line_, TapiRecorder::event), 0);
    }
    void startProgram() { program_ = std::make_unique<platform::MailslotServer>(kSlot); }
    // The messages the program has received, without the pings.
    std::vector<std::string> calls() {
        std::vector<std::string> messages;
        std::vector<std::uint8_t> buffer(2000);
        // Reads until the mailslot is empty, so each message is returned once and a later call
        // sees only newer ones. Without a program the loop does not run and the result is empty.
        while (program_) {
            const auto size = program_->readMessage(buffer);
            if (!size) {
                break;
            }
            // A call message has four leading bytes followed by the number and its terminator, so
            // it is longer than 4.
            if (*size > 4) {
                // The size is passed explicitly because the message contains zero bytes, at which
                // a plain C string would end.
                messages.emplace_back(reinterpret_cast<const char*>(buffer.data()), *size);
            }
        }
        return messages;
    }
    // `which` picks the TAPI call handle, so that a test can offer a second call that differs from
    // the first. The provider's own handle is stored in call_.
    LONG makeCall(DRV_REQUESTID id, const char16_t* number, int which = 0) {
        return provider_.lineMakeCall(id, line_, testing::tapiCall(which), &call_, number, nullptr);
    }
    // Valid only while the line is open, because openLine() returns null otherwise.
    TSPLineData& line() { return *provider_.openLine(); }

    testing::RuntimeFolder folder_;
    TapiRecorder recorder_;
    TspProvider provider_;
    std::unique_ptr<platform::MailslotServer> program_;
    HDRVLINE line_ = nullptr;
    HDRVCALL call_ = nullptr;
};

TEST_F(OneWayRequests, AMakeCallWritesTheFilteredNumberThenCompletesAndReportsTheCall) {
    startProgram();
    open();
    // The filter drops the dash, the slash, the dot and the letter, and keeps the spaces, the
    // brackets, the plus, the star and the hash.
    EXPECT_EQ(makeCall(11, u"+49 (30) 12-34/56.7 *#x"), 11);
    ASSERT_TRUE(recorder_.awaitStates(2));
    EXPECT_EQ(recorder_.completions(), (std::vector<std::pair<DRV_REQUESTID, LONG>>{{11, 0}}));
    EXPECT_EQ(recorder_.states(),
              (std::vector<DWORD>{LINECALLSTATE_CONNECTED, LINECALLSTATE_DISCONNECTED}));
    for (const auto& e : recorder_.events()) {
        EXPECT_EQ(e.call, testing::tapiCall());
        EXPECT_EQ(e.param3, LINEMEDIAMODE_INTERACTIVEVOICE)
            << "media mode of a call without parameters";
    }
    // The length is given because of the zero bytes inside: 4 leading bytes, 19 characters of the
    // number and the terminator make 24.
    const std::string want("\x02\x00\x00\x00+49 (30) 1234567 *#\x00", 24);
    EXPECT_EQ(calls(), (std::vector<std::string>{want}));
    // The line holds one call at a time, so its own record serves as the call handle.
    EXPECT_EQ(call_, reinterpret_cast<HDRVCALL>(line_));
    EXPECT_EQ(line().dwOrigin, LINECALLORIGIN_OUTBOUND);
    EXPECT_EQ(line().dwPendingRequestID, 0u);
}

TEST_F(OneWayRequests, ACallIsVoiceWhateverItsParametersSay) {
    startProgram();
    open();
    for (const DWORD asked : {0u, LINEMEDIAMODE_INTERACTIVEVOICE, 0x10u}) {
        LINECALLPARAMS params{sizeof params, 1, 0, 0, asked};
        // awaitStates() counts from the last clear, so without this the later rounds would be
        // satisfied by the states of the first.
        recorder_.clear();
        EXPECT_EQ(provider_.lineMakeCall(1, line_, testing::tapiCall(), &call_, u"1", &params), 1);
        ASSERT_TRUE(recorder_.awaitStates(2));
        for (const auto& e : recorder_.events()) {
            EXPECT_EQ(e.param3, LINEMEDIAMODE_INTERACTIVEVOICE) << asked;
        }
        // Frees the line for the next round. A call that is still on it would make the next one
        // fail with LINEERR_CALLUNAVAIL.
        provider_.lineCloseCall(call_);
    }
}

TEST_F(OneWayRequests, NumbersAreFilteredFirstAndRefusedWhenTooLongNeverCut) {
    startProgram();
    open();
    const std::u16string sixty(60, u'7');
    EXPECT_EQ(makeCall(1, (sixty + u"--//").c_str()), 1);
    ASSERT_TRUE(recorder_.awaitStates(2));
    // This also empties the mailslot, so that the next read finds only the message of the second
    // call.
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(line().number(), std::string(60, '7'));
    provider_.lineCloseCall(call_);

    // 127 digits fit the records; the 200 dashes that the filter drops do not count.
    const std::u16string fits = std::u16string(127, u'1') + std::u16string(200, u'-');
    EXPECT_EQ(makeCall(2, fits.c_str()), 2);
    ASSERT_TRUE(recorder_.awaitStates(4));
    const auto written = calls();
    ASSERT_EQ(written.size(), 1u);
    // The 327 characters given shrink to 127 digits, and the message is 4 + 127 + 1 = 132 bytes
    // long.
    EXPECT_EQ(written[0].size(), 4u + 127u + 1u);
    provider_.lineCloseCall(call_);

    recorder_.clear();
    // One digit more than fits. The refusal is already recorded when lineMakeCall returns, so
    // there is nothing to wait for, and the return value is still the request ID.
    EXPECT_EQ(makeCall(3, std::u16string(128, u'1').c_str()), 3);
    EXPECT_EQ(recorder_.completions(),
              (std::vector<std::pair<DRV_REQUESTID, LONG>>{{3, LINEERR_INVALADDRESS}}));
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(line().htCall, nullptr) << "the line takes the next call";
    EXPECT_EQ(makeCall(4, nullptr), 4);
    EXPECT_EQ(recorder_.completions().back(),
              (std::pair<DRV_REQUESTID, LONG>{4, LINEERR_INVALADDRESS}));
    EXPECT_TRUE(recorder_.states().empty());
}

TEST_F(OneWayRequests, WithoutTheProgramTheCallFailsWithNoDriverAndTheLineStaysFree) {
    open();
    EXPECT_EQ(makeCall(5, u"0301234"), 5);
    EXPECT_EQ(recorder_.completions(),
              (std::vector<std::pair<DRV_REQUESTID, LONG>>{{5, LINEERR_NODRIVER}}));
    EXPECT_TRUE(recorder_.states().empty());
    EXPECT_EQ(line().htCall, nullptr);
    EXPECT_EQ(line().dwPendingRequestID, 0u);

    startProgram();
    // The line was not closed in between: the mailslot is looked for again with each call, so a
    // program that starts later is found.
    EXPECT_EQ(makeCall(6, u"0301234"), 6);
    ASSERT_TRUE(recorder_.awaitStates(2));
    EXPECT_EQ(recorder_.completions().back(), (std::pair<DRV_REQUESTID, LONG>{6, 0}));
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(OneWayRequests, ASecondCallIsRefusedAndTheLiveCallKeepsItsNumber) {
    startProgram();
    open();
    EXPECT_EQ(makeCall(1, u"111"), 1);
    ASSERT_TRUE(recorder_.awaitStates(2));
    // The first call has already been reported as disconnected, but it occupies the line until it
    // is closed.
    EXPECT_EQ(makeCall(2, u"222", 1), 2);
    EXPECT_EQ(recorder_.completions().back(),
              (std::pair<DRV_REQUESTID, LONG>{2, LINEERR_CALLUNAVAIL}));
    EXPECT_EQ(line().number(), "111");
    EXPECT_EQ(line().htCall, testing::tapiCall(0));
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(OneWayRequests, ADropReportsIdleOnceAndFreesTheLine) {
    startProgram();
    open();
    // No call has been made yet, so the handle is formed from the line's record, as lineMakeCall
    // would do.
    call_ = reinterpret_cast<HDRVCALL>(line_);
    EXPECT_EQ(provider_.lineDrop(9, call_), 0) << "no call: nothing is sent";
    EXPECT_TRUE(recorder_.completions().empty());

    EXPECT_EQ(makeCall(1, u"111"), 1);
    ASSERT_TRUE(recorder_.awaitStates(2));
    EXPECT_EQ(provider_.lineDrop(2, call_), 2);
    const auto events = recorder_.events();
    ASSERT_EQ(recorder_.states().size(), 3u);
    EXPECT_EQ(events.back().param1, LINECALLSTATE_IDLE);
    EXPECT_EQ(recorder_.completions().back(), (std::pair<DRV_REQUESTID, LONG>{2, 0}));
    alignas(8) LINECALLSTATUS status{};
    // The caller states the size of its structure, as for the other status functions. Left at 0 it
    // would be too small.
    status.dwTotalSize = sizeof status;
    ASSERT_EQ(provider_.lineGetCallStatus(call_, &status), 0);
    // Once idle has been reported, the record holds 0 and not LINECALLSTATE_IDLE, although
    // dropping is still offered as a feature.
    EXPECT_EQ(status.dwCallState, 0u);
    EXPECT_EQ(status.dwCallFeatures, LINECALLFEATURE_DROP);

    EXPECT_EQ(provider_.lineCloseCall(call_), 0);
    EXPECT_EQ(recorder_.states().size(), 3u) << "a closed call that went idle is not dropped again";
    EXPECT_EQ(line().htCall, nullptr);
    EXPECT_EQ(makeCall(3, u"333"), 3);
    // Three states were recorded up to the drop and closing added none, so the new call's two
    // bring the count to 5.
    ASSERT_TRUE(recorder_.awaitStates(5));
}

TEST_F(OneWayRequests, ARequestWhileAnotherIsPendingIsRefusedAtOnce) {
    startProgram();
    open();
    EXPECT_EQ(makeCall(1, u"111"), 1);
    ASSERT_TRUE(recorder_.awaitStates(2));
    // Set by hand to act as a request that is still under way. The drop is refused by its return
    // value, with no state reported and the waiting ID left as it was.
    line().dwPendingRequestID = 77;
    EXPECT_EQ(provider_.lineDrop(2, call_), LINEERR_INVALCALLSTATE);
    EXPECT_EQ(recorder_.states().size(), 2u);
    EXPECT_EQ(line().dwPendingRequestID, 77u);
    // Cleared again so that the fixture's destructor closes a line with no request pending.
    line().dwPendingRequestID = 0;
}

// With the server window gone, a make call still ends once for TAPI and frees the line.
TEST_F(OneWayRequests, ARequestThatCannotReachTheServerFailsOnceAndIsUndone) {
    startProgram();
    open();
    provider_.server().TSPInterface_Done();
    EXPECT_EQ(makeCall(1, u"111"), 1);
    EXPECT_EQ(recorder_.completions(),
              (std::vector<std::pair<DRV_REQUESTID, LONG>>{{1, LINEERR_OPERATIONFAILED}}));
    EXPECT_EQ(line().htCall, nullptr);
    EXPECT_EQ(line().dwPendingRequestID, 0u);
    // The program is running and could have received a message, so the empty list shows that the
    // request never got as far as the mailslot.
    EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace korvane::tsp

namespace korvane::tsp {
namespace {

using namespace tapi;
using testing::TapiRecorder;

// Another process holds the server window's name: the open fails and leaves nothing behind.
TEST(LineOpen, AServerWindowThatCannotBeMadeFailsTheOpen) {
    testing::RuntimeFolder folder;
    platform::MessageLoop loop;
    // This window takes the name first and has to live until after lineOpen, since the collision
    // is what makes the open fail.
    platform::CopyDataWindow other("TestHeldServer", loop,
                                   [](const platform::CopyDataRequest&) { return 1; });
    TspProvider provider(TspVariant::TwoWay(), LinkNames{"unused", "TestHeldServer", "TestNoClient",
                                                         folder.path() / "k.ini"});
    TapiRecorder recorder;
    DWORD options = 0;
    provider.providerInit(TapiRecorder::completion, &options);
    HDRVLINE line = nullptr;
    EXPECT_EQ(provider.lineOpen(0, testing::tapiLine(), &line, TapiRecorder::event),
              LINEERR_OPERATIONFAILED);
    // A failed open leaves the caller's handle null, the provider without an open line and the
    // server without a window, so no half-opened state remains.
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(provider.openLine(), nullptr);
    EXPECT_EQ(provider.server().GetServerWindow(), 0u);
}

}  // namespace
}  // namespace korvane::tsp
