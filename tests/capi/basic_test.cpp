// Call-control rules that need no network: the checks of the call operations, the
// hang-up table, and the information-element sorter.
#include "capi/basic.h"

#include <capiutils.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "capi/capi_instance.h"
#include "capi/coding/q931.h"
#include "tests/capi/engine_fixture.h"

namespace korvane::test {
namespace {

class TracingBasic : public QuickAnswers<TCapiBasic> {
  public:
    using QuickAnswers<TCapiBasic>::QuickAnswers;
    bool TraceWanted() const override { return true; }
    void DoTrace(const std::string& text) override { traces.push_back(text); }
    void DoDataReceived(TCapiLine& line, const std::uint8_t* data, std::size_t length) override {
        received.append(reinterpret_cast<const char*>(data), length);
        TCapiBasic::DoDataReceived(line, data, length);
    }
    void DoManufacturerInd(TCapiLine& line, std::span<const std::uint8_t> part) override {
        manufacturer.push_back("IND line " + std::to_string(line.LineNumber) + ": " +
                               std::string(part.begin(), part.end()));
    }
    void DoManufacturerConf(TCapiLine& line, std::span<const std::uint8_t> part) override {
        manufacturer.push_back("CONF line " + std::to_string(line.LineNumber) + ": " +
                               std::string(part.begin(), part.end()));
    }
    void DoFunctionFinished(TCapiLine& line, std::uint32_t kind, std::uint32_t tag,
                            bool failed) override {
        finished.push_back(GetRequestKindName(kind) + " tag " + std::to_string(tag) +
                           (failed ? " failed" : " done"));
        TCapiBasic::DoFunctionFinished(line, kind, tag, failed);
    }
    std::vector<std::string> traces;
    std::string received;
    std::vector<std::string> manufacturer;
    std::vector<std::string> finished;
};

struct WaitedOperation;

class BasicTest : public ::testing::Test {
  protected:
    void SetUp() override {
        capi.ListenEnabled = false;  // the stand-in library answers no LISTEN_REQ
        ASSERT_TRUE(capi.Register(2, 7, 2048));
        line = capi.GetCallLine(1);
    }
    bool traced(const std::string& text) {
        return std::find(capi.traces.begin(), capi.traces.end(), text) != capi.traces.end();
    }
    unsigned sentNow() { return fake.sentCount(); }
    // The call an operation of the table below works on, with nothing reported yet.
    TCapiLine& callFor(const WaitedOperation& op);
    // The line with an outgoing call whose B3 connection is up (PLCI 0x101).
    TCapiLine& connectedCall() {
        TCapiLine& l = capi.GetLine(line);
        l.Outgoing = 1;
        l.PLCI = 0x101;
        l.NCCI = 0x10101;
        l.State = kLineConnected;
        return l;
    }

    platform::MessageLoop loop;
    FakeCapi fake;
    TCapiInstance<TracingBasic> capi;
    std::uint32_t line = 0;
};

TEST_F(BasicTest, CallOperationsCheckLineAndState) {
    EXPECT_FALSE(capi.MakeCall(0, 0));
    EXPECT_EQ(capi.ErrorCode(), kCapiStatusInvalidLine);
    EXPECT_FALSE(capi.MakeCall(capi.LineCount() + 1, 0));
    EXPECT_EQ(capi.ErrorCode(), kCapiStatusInvalidLine);

    capi.GetLine(line).State = kLineDConnected;
    const unsigned before = sentNow();
    EXPECT_FALSE(capi.MakeCall(line, 0));
    EXPECT_EQ(capi.ErrorCode(), kCapiStatusInvalidState);
    EXPECT_FALSE(capi.LineDial(line, "1"));
    EXPECT_EQ(capi.ErrorCode(), kCapiStatusInvalidState);
    EXPECT_FALSE(capi.AnswerCall(line, 0, 0));
    EXPECT_EQ(capi.ErrorCode(), kCapiStatusInvalidState);
    EXPECT_EQ(sentNow(), before) << "a refused operation sends nothing";

    std::string text;
    capi.GetErrorText(kCapiStatusInvalidState, text);
    EXPECT_EQ(text, "Ung\xFCltiger Status");  // Windows-1252
}

TEST_F(BasicTest, HangUpSendsTheRightRequestForEachState) {
    struct Case {
        std::uint8_t state;
        std::uint8_t command;  // 0: nothing sent, state error
    };
    // 0: nothing sent; in the clearing states 1, 7 and 10 that is success, in a state no
    // layer knows a state error.
    constexpr std::uint8_t kUnknownState = kLineConferenceEnding + 7;  // no layer knows it
    const Case cases[] = {
        {kLineSetup, kCommandDisconnect},
        {kLineDConnected, kCommandDisconnect},
        {kLineBConnecting, kCommandDisconnectB3},
        {kLineConnected, kCommandDisconnectB3},
        {kLineDisconnecting, kCommandDisconnect},
        {kLineSuspending, kCommandDisconnect},
        {kLineInConference, kCommandDisconnect},
        {kLineDisconnected, 0},
        {kLineDisconnectingB, 0},
        {kLineResumeRequested, 0},
        {kUnknownState, 0},
    };
    int errorsReported = 0;
    capi.OnError = [&](TComponent*, std::int32_t) { ++errorsReported; };
    for (const auto& c : cases) {
        TCapiLine& l = capi.GetLine(line);
        l.ClearCallData();
        l.Outgoing = 1;  // outgoing, so state 2 is not an incoming call
        l.PLCI = 0x101;
        l.NCCI = 0x10101;
        l.State = c.state;
        const unsigned before = sentNow();
        const bool ok = capi.HangUp(line, 0);
        if (c.command == 0 && c.state == kUnknownState) {
            EXPECT_FALSE(ok) << int(c.state);
            EXPECT_EQ(capi.ErrorCode(), kCapiStatusInvalidState) << int(c.state);
            EXPECT_EQ(sentNow(), before) << int(c.state);
        } else if (c.command == 0) {
            EXPECT_TRUE(ok) << int(c.state);
            EXPECT_EQ(capi.ErrorCode(), 0) << int(c.state);
            EXPECT_EQ(sentNow(), before) << int(c.state);
        } else {
            EXPECT_TRUE(ok) << int(c.state);
            ASSERT_EQ(sentNow(), before + 1) << int(c.state);
            const auto bytes = fake.sent(before);
            EXPECT_EQ(decoded(bytes).Command, c.command) << int(c.state);
        }
        l.WaitSlots = {};
    }
    EXPECT_EQ(errorsReported, 1) << "only the unknown state is an error the user sees";
}

TEST_F(BasicTest, HangingUpWhileTheNetworkClearsIsNoError) {
    // The user hangs up a connected call just as the network clears it: DISCONNECT_B3_IND
    // and DISCONNECT_IND are on their way, and the user presses again meanwhile.
    int errorsReported = 0;
    capi.OnError = [&](TComponent*, std::int32_t) { ++errorsReported; };
    connectedCall();
    ASSERT_TRUE(capi.HangUp(line, 7));
    fake.push(rawMessage(kCommandDisconnectB3, kCapiInd, 30, 0x10101));
    ASSERT_TRUE(eventually([&] {
        loop.processMessages();
        return capi.GetLineState(line) == kLineDConnected;
    }));
    fake.push(rawMessage(kCommandDisconnect, kCapiConf, 31, 0x101));
    ASSERT_TRUE(eventually([&] {
        loop.processMessages();
        return capi.GetLineState(line) == kLineDisconnectingB;
    }));
    EXPECT_TRUE(capi.HangUp(line, 8)) << capi.ErrorCode();
    fake.push(rawMessage(kCommandDisconnect, kCapiInd, 32, 0x101,
                         [](TCapiMessageRecord& r) { r.Reason = 0x3490; }));
    ASSERT_TRUE(eventually([&] {
        loop.processMessages();
        return capi.GetLineState(line) == kLineIdle;
    }));
    EXPECT_EQ(errorsReported, 0);
}

TEST_F(BasicTest, DataQueuedBeforeTheDisconnectIsReadAndAnsweredSafely) {
    // The library takes back a call's receive buffers when it hands out the DISCONNECT_IND,
    // which may happen before the window thread has handled the data before it.
    connectedCall();
    const std::string block = "the last block of voice before the line was cleared";
    fake.pushData(rawMessage(kCommandDataB3, kCapiInd, 20, 0x10101,
                             [&](TCapiMessageRecord& r) {
                                 r.DataLength = static_cast<std::uint16_t>(block.size());
                             }),
                  block);
    fake.push(rawMessage(kCommandDisconnect, kCapiInd, 21, 0x101,
                         [](TCapiMessageRecord& r) { r.Reason = 0x3490; }));
    ASSERT_TRUE(eventually([&] { return capi.QueuedMessageCount() == 2; }));
    ASSERT_TRUE(eventually([&] {
        loop.processMessages();
        return capi.QueuedMessageCount() == 0 && capi.GetLineState(line) == kLineIdle;
    }));
    EXPECT_EQ(capi.received, block);
    EXPECT_EQ(fake.staleResponses(), 0u) << "a recycled receive buffer was answered";
}

TEST_F(BasicTest, ReceivedVoiceGoesToEachSinkOfTheLineInTurn) {
    struct NotingSink : TBChannelSink {
        NotingSink(std::string name, std::vector<std::string>& log) : name(name), log(log) {}
        void BChannelReceived(TCapiLine& line, std::span<const std::uint8_t> data) override {
            log.push_back(name + " line " + std::to_string(line.LineNumber) + ": " +
                          std::string(data.begin(), data.end()));
        }
        std::string name;
        std::vector<std::string>& log;
    };
    std::vector<std::string> log;
    NotingSink recorder("recorder", log);
    NotingSink detector("detector", log);
    TCapiLine& l = connectedCall();
    l.AddBChannelSink(recorder);
    l.AddBChannelSink(detector);
    l.AddBChannelSink(recorder);  // once is enough
    const auto block = [&](std::uint16_t number, const std::string& data) {
        fake.pushData(rawMessage(kCommandDataB3, kCapiInd, number, 0x10101,
                                 [&](TCapiMessageRecord& r) {
                                     r.DataLength = static_cast<std::uint16_t>(data.size());
                                 }),
                      data);
    };
    block(50, "ab");
    ASSERT_TRUE(eventually([&] {
        loop.processMessages();
        return log.size() == 2;
    }));
    l.RemoveBChannelSink(recorder);
    block(51, "cd");
    ASSERT_TRUE(eventually([&] {
        loop.processMessages();
        return log.size() == 3;
    }));
    const std::string n = std::to_string(line);
    EXPECT_EQ(
        log, (std::vector<std::string>{"recorder line " + n + ": ab", "detector line " + n + ": ab",
                                       "detector line " + n + ": cd"}));
    EXPECT_EQ(capi.received, "abcd") << "the receive hook still sees everything";
    l.RemoveBChannelSink(detector);
}

TEST_F(BasicTest, ShortVendorMessagesReachTheirHandlersWithTheirData) {
    // A vendor message: the 16-byte head (ManuID last) and three bytes of its own.
    const auto vendor = [](std::uint8_t subcommand, std::uint16_t number) {
        return std::vector<std::uint8_t>{19,
                                         0,
                                         7,
                                         0,
                                         kCommandManufacturer,
                                         subcommand,
                                         static_cast<std::uint8_t>(number),
                                         0,
                                         1,
                                         0,
                                         0,
                                         0,
                                         0x44,
                                         0x49,
                                         0x44,
                                         0x44,
                                         'a',
                                         'b',
                                         'c'};
    };
    fake.push(vendor(kCapiInd, 40));
    fake.push(vendor(kCapiConf, 41));
    ASSERT_TRUE(eventually([&] {
        loop.processMessages();
        return capi.manufacturer.size() == 2;
    }));
    EXPECT_EQ(capi.manufacturer, (std::vector<std::string>{"IND line 1: abc", "CONF line 1: abc"}));
}

TEST_F(BasicTest, TheConnectedNumberGoesOutWithItsPresentation) {
    TCapiLine& l = capi.GetLine(line);
    l.PLCI = 0x101;
    l.State = kLineSetup;  // an incoming call
    l.ConnectedNumber.Digits = "5551";
    l.ConnectedNumber.TypeOfNumber = 0;
    l.ConnectedNumber.NumberingPlan = 1;
    l.ConnectedNumber.Presentation = 1;  // restricted
    l.ConnectedNumber.Screening = 1;
    ASSERT_TRUE(capi.AnswerCall(line, 0, 0));
    const auto bytes = fake.sent(sentNow() - 1);
    const TCapiMessageRecord sent = decoded(bytes);
    ASSERT_EQ(sent.Command, kCommandConnect);
    ASSERT_EQ(sent.Subcommand, kCapiResp);
    EXPECT_EQ(std::vector<std::uint8_t>(sent.ConnectedNumber.begin(), sent.ConnectedNumber.end()),
              (std::vector<std::uint8_t>{6, 0x01, 0xA1, '5', '5', '5', '1'}));
}

// The calling-party element of a new call, as the Linux CAPI library's own decoder reads
// the CONNECT_REQ: a withheld number (CLIR) sends the element with its restricted indicator
// even without an own number, or the network presents the line's default number; a presented
// call without an own number leaves the element out, and the network chooses.
TEST_F(BasicTest, AWithheldNumberGoesOutWithItsIndicatorAlsoWithoutDigits) {
    struct Case {
        const char* name;
        std::uint8_t presentation;
        const char* digits;
        std::vector<std::uint8_t> want;  // the element's contents; empty: no element
    };
    const Case cases[] = {
        {"withheld, no own number", 1, "", {0x01, 0xA0}},
        {"withheld own number", 1, "5551", {0x01, 0xA0, '5', '5', '5', '1'}},
        {"presented, no own number", 0, "", {}},
        {"presented own number", 0, "5551", {0x01, 0x80, '5', '5', '5', '1'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCapiLine& l = capi.GetLine(line);
        setCallNumbers(l, "100");
        l.CallingNumber.Presentation = c.presentation;
        l.CallingNumber.Digits = c.digits;
        // The network clears each call at once, so that the next one finds the line free.
        capi.afterPut = [&](const TCapiMessageRecord& request) {
            capi.arrive(rawMessage(kCommandConnect, kCapiConf, request.Messagenumber, 0x101));
            capi.arrive(rawMessage(kCommandDisconnect, kCapiInd, 40, 0x101,
                                   [](TCapiMessageRecord& r) { r.Reason = 0x3490; }));
        };
        const unsigned before = sentNow();
        ASSERT_TRUE(capi.MakeCall(line, 1)) << capi.ErrorCode();
        ASSERT_GT(sentNow(), before);  // the CONNECT_REQ, then the answers' responses
        std::vector<std::uint8_t> bytes = fake.sent(before);
        _cmsg message{};
        ASSERT_EQ(capi_message2cmsg(&message, bytes.data()), 0u);
        ASSERT_EQ(message.Command, CAPI_CONNECT);
        ASSERT_EQ(message.Subcommand, CAPI_REQ);
        const _cstruct element = message.CallingPartyNumber;
        const std::vector<std::uint8_t> contents =
            element == nullptr ? std::vector<std::uint8_t>{}
                               : std::vector<std::uint8_t>(element + 1, element + 1 + element[0]);
        EXPECT_EQ(contents, c.want);
        ASSERT_FALSE(capi.GetLine(line).IsBusy());
    }
}

TEST_F(BasicTest, ACallRefusedBeforeItsRequestReturnsLeavesTheLineFree) {
    // The controller hands out the PLCI of the call just cleared on this line again, and the
    // party is busy: CONNECT_CONF and DISCONNECT_IND are handled while MakeCall is still
    // putting its CONNECT_REQ.
    setCallNumbers(capi.GetLine(line), "5552");
    capi.afterPut = [&](const TCapiMessageRecord& request) {
        ASSERT_EQ(request.Command, kCommandConnect);
        capi.arrive(rawMessage(kCommandConnect, kCapiConf, request.Messagenumber, 0x101));
        capi.arrive(rawMessage(kCommandDisconnect, kCapiInd, 40, 0x101,
                               [](TCapiMessageRecord& r) { r.Reason = 0x3491; }));
    };
    ASSERT_TRUE(capi.MakeCall(line, 5)) << capi.ErrorCode();

    const TCapiLine& l = capi.GetLine(line);
    EXPECT_EQ(l.State, kLineIdle);
    EXPECT_FALSE(l.ConnectRequested);
    EXPECT_FALSE(l.IsBusy()) << "an idle line with no call under way is free";
    EXPECT_FALSE(l.WaitSlots[fnMakeCall].Open) << "nobody waits for a call that has ended";
    EXPECT_EQ(capi.finished, (std::vector<std::string>{"fnMakeCall tag 5 failed"}));
    EXPECT_EQ(capi.PendingRequestCount(), 0u);

    // The next call goes out on the same line, and the ended one is not reported again.
    const unsigned before = sentNow();
    ASSERT_TRUE(capi.MakeCall(line, 6)) << capi.ErrorCode();
    ASSERT_EQ(sentNow(), before + 1);
    const auto bytes = fake.sent(before);
    EXPECT_EQ(decoded(bytes).Command, kCommandConnect);
    EXPECT_TRUE(capi.GetLine(line).IsBusy());
    EXPECT_EQ(capi.finished.size(), 1u);
}

TEST_F(BasicTest, ARequestThatCannotBePutLeavesTheLineAsItWas) {
    capi.refusePuts = 0x1108;  // the library's queue is full
    EXPECT_FALSE(capi.MakeCall(line, 5));
    EXPECT_EQ(capi.ErrorCode(), kCapiStatusRequestFailed);
    const TCapiLine& l = capi.GetLine(line);
    EXPECT_FALSE(l.IsBusy());
    EXPECT_FALSE(l.WaitSlots[fnMakeCall].Open);
    EXPECT_TRUE(capi.finished.empty());
    EXPECT_EQ(capi.PendingRequestCount(), 0u);
}

TEST_F(BasicTest, ACallWithoutAFreeMessageNumberFailsAndLeavesTheLineAsItWas) {
    while (capi.AddPendingRequest(fnNone, 0, 0) != 0) {
    }
    setCallNumbers(capi.GetLine(line), "5552");
    const unsigned before = sentNow();
    EXPECT_FALSE(capi.MakeCall(line, 5));
    EXPECT_EQ(capi.ErrorCode(), kCapiStatusRequestFailed);
    EXPECT_EQ(sentNow(), before) << "a request without its number is not sent";
    const TCapiLine& l = capi.GetLine(line);
    EXPECT_FALSE(l.IsBusy());
    EXPECT_FALSE(l.WaitSlots[fnMakeCall].Open);
}

// Operations whose end is reported through a wait slot: the answer that ends the wait may be
// handled before the request's put returns, and must still be reported; a request the library
// refuses leaves nobody waiting.
struct WaitedOperation {
    const char* name;
    std::uint32_t kind;
    bool incoming;  // a ringing incoming call on PLCI 0x101, else a connected outgoing one
    std::function<bool(TracingBasic&, std::uint32_t)> run;
    const char* reported;  // what a quick end of the call reports
};

const WaitedOperation kWaitedOperations[] = {
    {"AnswerCall", fnAnswerCall, true,
     [](TracingBasic& c, std::uint32_t n) { return c.AnswerCall(n, 0, 5); },
     "fnAnswerCall tag 5 failed"},
    {"HardReject", fnHardReject, true,
     [](TracingBasic& c, std::uint32_t n) { return c.HardReject(n, 5); },
     "fnHardReject tag 5 done"},
    {"HangUp", fnHangUp, false, [](TracingBasic& c, std::uint32_t n) { return c.HangUp(n, 5); },
     "fnHangUp tag 5 done"},
};

TCapiLine& BasicTest::callFor(const WaitedOperation& op) {
    TCapiLine& l = capi.GetLine(line);
    l.ClearCallData();
    l.WaitSlots = {};
    l.Outgoing = op.incoming ? 0 : 1;
    l.PLCI = 0x101;
    l.NCCI = 0x10101;
    l.State = op.incoming ? kLineSetup : kLineConnected;
    capi.finished.clear();
    return l;
}

TEST_F(BasicTest, ACallEndedBeforeTheRequestReturnsIsReportedToItsWaiter) {
    for (const auto& op : kWaitedOperations) {
        SCOPED_TRACE(op.name);
        TCapiLine& l = callFor(op);
        // The party hangs up: the network clears the call while the request is being put.
        capi.afterPut = [&](const TCapiMessageRecord&) {
            capi.arrive(rawMessage(kCommandDisconnect, kCapiInd, 41, 0x101,
                                   [](TCapiMessageRecord& r) { r.Reason = 0x3490; }));
        };
        ASSERT_TRUE(op.run(capi, line)) << capi.ErrorCode();
        EXPECT_EQ(l.State, kLineIdle);
        EXPECT_FALSE(l.WaitSlots[op.kind].Open) << "a wait for a call that has ended";
        EXPECT_NE(std::find(capi.finished.begin(), capi.finished.end(), op.reported),
                  capi.finished.end())
            << "the end of the call was not reported";
    }
}

TEST_F(BasicTest, ARefusedRequestLeavesNobodyWaiting) {
    capi.refusePuts = 0x1108;  // the library's queue is full
    for (const auto& op : kWaitedOperations) {
        SCOPED_TRACE(op.name);
        TCapiLine& l = callFor(op);
        EXPECT_FALSE(op.run(capi, line));
        EXPECT_FALSE(l.WaitSlots[op.kind].Open);
        EXPECT_TRUE(capi.finished.empty());
    }
}

// The progress indicator "in-band information is now available" as a struct.
constexpr std::uint8_t kInBandProgress[] = {2, 0x82, 0x88};

TEST_F(BasicTest, EarlyVoiceConnectedBeforeItsRequestReturnsIsTakenAsEarlyVoice) {
    // The exchange announces in-band information while the call is set up; the B3 connection
    // the engine asks for is up before the CONNECT_B3_REQ's put returns.
    TCapiLine& l = capi.GetLine(line);
    l.Outgoing = 1;
    l.PLCI = 0x101;
    l.State = kLineSetup;
    l.InfoMask |= kInfoMaskEarlyB3;
    const auto inBandInformation =
        rawMessage(kCommandInfo, kCapiInd, 42, 0x101, [](TCapiMessageRecord& r) {
            r.InfoNumber = kQ931Progress;
            r.InfoElement = kInBandProgress;
        });
    std::function<void(const TCapiMessageRecord&)> answerB3 = [&](const TCapiMessageRecord& r) {
        if (r.Command != kCommandConnectB3 || r.Subcommand != kCapiReq) {
            capi.afterPut = answerB3;  // the INFO_RESP: wait for the B3 request
            return;
        }
        capi.arrive(rawMessage(kCommandConnectB3, kCapiConf, r.Messagenumber, 0x10101));
        capi.arrive(rawMessage(kCommandConnectB3Active, kCapiInd, 43, 0x10101));
    };
    capi.afterPut = answerB3;
    capi.arrive(inBandInformation);
    EXPECT_EQ(l.EarlyB3Phase(), kEarlyB3Active) << "the early voice was not taken as such";

    // A B3 request the library refuses leaves the call without an early-B3 phase.
    l.ClearCallData();
    l.PLCI = 0x101;
    l.State = kLineSetup;
    l.InfoMask |= kInfoMaskEarlyB3;
    capi.refusePuts = 0x1108;
    capi.arrive(inBandInformation);
    EXPECT_EQ(l.EarlyB3Phase(), kEarlyB3None);
}

TEST_F(BasicTest, HangUpOnARingingCallRejectsIt) {
    TCapiLine& l = capi.GetLine(line);
    l.PLCI = 0x101;
    l.State = kLineSetup;
    ASSERT_TRUE(capi.HangUp(line, 0));
    const auto bytes = fake.sent(sentNow() - 1);
    const TCapiMessageRecord sent = decoded(bytes);
    EXPECT_EQ(sent.Command, kCommandConnect);
    EXPECT_EQ(sent.Subcommand, kCapiResp);
    EXPECT_EQ(sent.Reject, 2);
}

TEST_F(BasicTest, WriteSendsOnlyOnAConnectedLine) {
    TCapiLine& l = capi.GetLine(line);
    l.NCCI = 0x10101;
    const std::uint8_t data[300] = {};
    std::size_t written = 99;
    l.State = kLineDConnected;
    capi.Write(line, data, sizeof data, written);
    EXPECT_EQ(written, 0u);
    l.State = kLineConnected;
    capi.Write(line, data, sizeof data, written);
    EXPECT_EQ(written, 300u);
    l.HardRejectCall = true;
    capi.Write(line, data, sizeof data, written);
    EXPECT_EQ(written, 0u) << "a hard-rejected call sends nothing";
}

TEST_F(BasicTest, ForwardedDataTakesOneHopOnly) {
    const std::uint32_t other = capi.GetCallLine(2);
    TCapiLine& a = capi.GetLine(line);
    TCapiLine& b = capi.GetLine(other);
    // Two lines linked to each other: data written to one goes to the other, not back.
    a.State = b.State = kLineInConference;
    a.LinkedLine = line;
    a.PartnerLine = other;
    b.LinkedLine = other;
    b.PartnerLine = line;
    a.NCCI = 0x10101;
    b.NCCI = 0x10201;
    const std::uint8_t data[10] = {};
    std::size_t written = 0;
    capi.Write(line, data, sizeof data, written);
    EXPECT_EQ(written, 10u);
    const auto bytes = fake.sent(sentNow() - 1);
    EXPECT_EQ(decoded(bytes).Address, 0x10201u);
}

TEST_F(BasicTest, InformationElementsAreSorted) {
    TCapiLine& l = capi.GetLine(line);
    TCapiMessageRecord record;
    const std::vector<std::uint8_t> units = {4, 12, 0, 0, 0};
    capi.DoInfoInd(l, 0x4000, record, units);
    EXPECT_TRUE(traced("#2 TotalChargesUnits=12"));
    EXPECT_EQ(l.ChargeUnits, 12u);

    const std::vector<std::uint8_t> cause = {2, 0x80, 0x91};
    capi.DoInfoInd(l, 0x0008, record, cause);
    EXPECT_EQ(l.GetReason(kReasonCause), 0x3491u);

    const std::vector<std::uint8_t> dateTime = {5, 26, 12, 12, 10, 30};
    capi.DoInfoInd(l, 0x0029, record, dateTime);
    EXPECT_EQ(l.DateTime.Year, 2026) << "the two-digit year gets its century";
    EXPECT_EQ(l.DateTime.Minute, 30);
}

TEST_F(BasicTest, ADisconnectDuringInBandInformationHangsUpUnlessKept) {
    TCapiLine& l = connectedCall();
    l.SetEarlyB3Phase(kEarlyB3Active);
    capi.SetLinesOption(true, false);
    unsigned before = sentNow();
    capi.DoMessageTypeInfo(l, 0x45);
    EXPECT_EQ(capi.GetLineCallKind(line), kEarlyB3Disconnect);
    EXPECT_EQ(sentNow(), before) << "kept: the network clears";

    capi.SetLinesOption(false, false);
    before = sentNow();
    capi.DoMessageTypeInfo(l, 0x45);
    EXPECT_EQ(sentNow(), before + 1);
}

TEST_F(BasicTest, ADisconnectOfAnAnsweredCallLeavesTheClearingToTheNetwork) {
    TCapiLine& l = connectedCall();
    for (const CapiEarlyB3Phase phase : {kEarlyB3None, kEarlyB3Connected}) {
        l.SetEarlyB3Phase(phase);
        const unsigned before = sentNow();
        capi.DoMessageTypeInfo(l, 0x45);
        EXPECT_EQ(sentNow(), before) << "a request would cross the network's clearing";
        EXPECT_EQ(capi.GetLineCallKind(line), phase) << "no in-band state for an answered call";
    }
}

TEST_F(BasicTest, TextsOfRequestKindsAndLineKinds) {
    EXPECT_EQ(capi.GetRequestKindName(fnLineDial), "fnLineDial");
    EXPECT_EQ(capi.GetRequestKindName(7), "07");
    EXPECT_EQ(TCapiBasic::GetConnectionKindText(2), "Tel");
    EXPECT_EQ(TCapiBasic::GetConnectionKindText(9), "unknown (09)");
    EXPECT_EQ(capi.GetLineStateText(line), "Bereit");
    capi.Release();
    EXPECT_EQ(capi.GetLineStateText(line), "Nicht bereit");
}

}  // namespace
}  // namespace korvane::test
