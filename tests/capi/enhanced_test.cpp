// The texts of the supplementary-service layer: forwarding types, basic services and
// service failures, in the program's own German and from the English language data.
#include "capi/enhanced.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "capi/capi_instance.h"
#include "capi/coding/facility.h"
#include "foundation/string_table.h"
#include "foundation/text.h"
#include "platform/msg/message_loop.h"
#include "tests/capi/engine_fixture.h"

namespace korvane {
namespace {

class EnhancedTextsTest : public ::testing::Test {
  protected:
    platform::MessageLoop loop;
    TCapiInstance<TCapiEnhanced> engine;
};

TEST_F(EnhancedTextsTest, ForwardingTypesAndBasicServices) {
    const std::pair<std::uint32_t, const char*> forwarding[] = {
        {0, "Immer"}, {1, "Bei Besetzt"}, {2, "Verzögert"}, {3, "Aus"}, {7, "Aus"}};
    for (const auto& [type, text] : forwarding) {
        EXPECT_EQ(engine.ForwardingTypeText(type), utf8ToCp1252(text)) << type;
    }
    const std::pair<std::uint32_t, const char*> services[] = {{0, "Alle"},
                                                              {1, "Sprache"},
                                                              {3, "Audio 3.1kHz"},
                                                              {5, "Multirate"},
                                                              {6, "6"},
                                                              {31, "31"},
                                                              {32, "Telefonie 3.1kHz"},
                                                              {37, "Telefax G3"},
                                                              {42, "Audiographische Konf."},
                                                              {43, "43"}};
    for (const auto& [code, text] : services) {
        EXPECT_EQ(engine.BasicServiceText(code), text) << code;
    }
}

TEST_F(EnhancedTextsTest, EnglishTextsComeFromTheLanguageData) {
    ResModule english = loadResModule("isdn_uk.dll");
    if (!english) {
        GTEST_SKIP() << "the English language data (data/lang/isdn_uk) was not found";
    }
    engine.SetEnglishTexts(true);
    engine.SetResModule(english);
    EXPECT_EQ(engine.ForwardingTypeText(1), "On busy");
    EXPECT_EQ(engine.BasicServiceText(36), "Video telephony");
    EXPECT_EQ(engine.BasicServiceText(6), "6");
}

TEST_F(EnhancedTextsTest, ServiceFailures) {
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0x3303, "Time-out: network did not respond within the required time"},
        {0x3301, ""},
        {0x3600, "Supplementary service failure (notSubscribed)"},
        {0x360B, "Supplementary service failure (resourceUnavailable)"},
        {0x3605, "Supplementary service failure (Unknown: 0x3605)"},
        {0x362E, "Supplementary service failure (notActivated)"},
        {0x360C, "Supplementary service failure (invalidDivertedToNr)"},
        {0x3707, "Supplementary service request-context failure (unexpectedChildOperation)"},
        {0x3708, "Supplementary service request-context failure (Unknown: 0x3708)"},
        {0x1234, ""},
    };
    for (const auto& [info, text] : cases) {
        EXPECT_EQ(engine.SupplServiceErrorText(info), text) << std::hex << info;
    }
    EXPECT_FALSE(engine.SupplServiceErrorText(0x3490).empty()) << "a network cause has a text";
}

TEST_F(EnhancedTextsTest, WithoutRegistrationNothingIsSupported) {
    EXPECT_FALSE(engine.MWISupported(1));
    EXPECT_EQ(engine.ErrorCode(), kCapiStatusSupplNotSupported);
    EXPECT_FALSE(engine.Hold(1));
    EXPECT_EQ(engine.ErrorCode(), kCapiStatusInvalidLine);
}

using QuickAnswerEnhanced = test::QuickAnswers<TCapiEnhanced>;

// The FACILITY_CONF of a supplementary service from controller 1: the function and its info,
// with the supported-services mask for the query of function 0.
std::vector<std::uint8_t> supplConf(std::uint16_t number, std::uint16_t function,
                                    std::uint16_t info, std::uint32_t services = 0,
                                    std::uint32_t address = 1) {
    std::vector<std::uint8_t> inner = {static_cast<std::uint8_t>(info),
                                       static_cast<std::uint8_t>(info >> 8)};
    if (function == kSupplGetSupportedServices) {
        for (int shift = 0; shift < 32; shift += 8) {
            inner.push_back(static_cast<std::uint8_t>(services >> shift));
        }
    }
    std::vector<std::uint8_t> parameter = {
        static_cast<std::uint8_t>(3 + inner.size()), static_cast<std::uint8_t>(function),
        static_cast<std::uint8_t>(function >> 8), static_cast<std::uint8_t>(inner.size())};
    parameter.insert(parameter.end(), inner.begin(), inner.end());
    return test::rawMessage(kCommandFacility, kCapiConf, number, address,
                            [&](TCapiMessageRecord& r) {
                                r.FacilitySelector = kFacilitySelectorSupplementary;
                                r.FacilityConfirmationParameter = parameter;
                            });
}

class EnhancedQuickAnswerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        capi.ListenEnabled = false;  // the stand-in library answers no LISTEN_REQ
        capi.SupplServicesAtStart = false;
        ASSERT_TRUE(capi.Register(2, 7, 2048));
        line = capi.GetCallLine(1);
        // hold, portability, three-party conference
        capi.arrive(supplConf(1, kSupplGetSupportedServices, 0, 0xB));
    }
    // A connected call on the line under test and a held one on the next line, both on
    // controller 1.
    void connectedAndHeld() {
        TCapiLine& active = capi.GetLine(line);
        active.Controller = 1;
        active.Outgoing = 1;
        active.PLCI = 0x101;
        active.NCCI = 0x10101;
        active.State = kLineConnected;
        held = capi.GetCallLine(2);
        TCapiLine& other = capi.GetLine(held);
        other.Controller = 1;
        other.Outgoing = 1;
        other.PLCI = 0x201;
        other.State = kLineHeld;
    }
    // The commands of the requests put since `from`.
    std::vector<std::uint8_t> sentCommands(unsigned from) {
        std::vector<std::uint8_t> commands;
        for (unsigned i = from; i < fake.sentCount(); ++i) {
            const auto bytes = fake.sent(i);
            const TCapiMessageRecord r = test::decoded(bytes);
            if (r.Subcommand == kCapiReq) {
                commands.push_back(r.Command);
            }
        }
        return commands;
    }
    platform::MessageLoop loop;
    test::FakeCapi fake;
    std::vector<int> states;  // of the line under test, noted while the layer lives
    TCapiInstance<QuickAnswerEnhanced> capi;
    std::uint32_t line = 0;
    std::uint32_t held = 0;
};

TEST_F(EnhancedQuickAnswerTest, AResumeRefusedBeforeItsRequestReturnsLeavesTheLineFree) {
    // No call is parked under that identity: the network refuses the resume at once, and its
    // FACILITY_CONF is handled while Resume is still putting the request.
    capi.OnSyncStateChange = [&](TCapiLine& l, std::uint8_t state) {
        if (l.LineNumber == line) {
            states.push_back(state);
        }
    };
    capi.afterPut = [&](const TCapiMessageRecord& request) {
        ASSERT_EQ(request.Command, kCommandFacility);
        capi.arrive(supplConf(request.Messagenumber, kSupplResume, 0x3600));
    };
    ASSERT_TRUE(capi.Resume(line, "nothing")) << capi.ErrorCode();

    const TCapiLine& l = capi.GetLine(line);
    EXPECT_EQ(l.State, kLineIdle);
    EXPECT_FALSE(l.IsBusy()) << "the refused resume left the line busy";
    EXPECT_EQ(states, (std::vector<int>{kLineResumeRequested, kLineDisconnected, kLineIdle}));
    EXPECT_EQ(capi.PendingRequestCount(), 0u);

    // The line takes the next resume.
    const unsigned before = fake.sentCount();
    ASSERT_TRUE(capi.Resume(line, "park1")) << capi.ErrorCode();
    EXPECT_EQ(fake.sentCount(), before + 1);
    EXPECT_EQ(capi.GetLine(line).State, kLineResumeRequested);
}

TEST_F(EnhancedQuickAnswerTest, AResumeThatCannotBePutLeavesTheLineAsItWas) {
    capi.refusePuts = 0x1108;  // the library's queue is full
    EXPECT_FALSE(capi.Resume(line, "park1"));
    EXPECT_EQ(capi.ErrorCode(), kCapiStatusRequestFailed);
    const TCapiLine& l = capi.GetLine(line);
    EXPECT_EQ(l.State, kLineIdle);
    EXPECT_FALSE(l.IsBusy());
    EXPECT_EQ(l.Controller, 0u);
    EXPECT_EQ(capi.PendingRequestCount(), 0u);
}

TEST_F(EnhancedQuickAnswerTest, AConferenceRefusedBeforeItsRequestReturnsClearsBothCalls) {
    // The network refuses the conference at once: its FACILITY_CONF, handled while Begin3PTY is
    // still putting the request, must find both members to clear them.
    connectedAndHeld();
    capi.afterPut = [&](const TCapiMessageRecord& request) {
        ASSERT_EQ(request.Command, kCommandFacility);
        capi.arrive(supplConf(request.Messagenumber, kSuppl3PTYBegin, 0x3600, 0, 0x10101));
    };
    const unsigned before = fake.sentCount();
    ASSERT_TRUE(capi.Begin3PTY(line, held)) << capi.ErrorCode();

    // The request, then the clearing of the active call's B3 and of the held call.
    EXPECT_EQ(
        sentCommands(before),
        (std::vector<std::uint8_t>{kCommandFacility, kCommandDisconnectB3, kCommandDisconnect}));
    for (const std::uint32_t n : {line, held}) {
        EXPECT_TRUE(capi.GetLine(n).HangUpFlag()) << "line " << n << " is not being cleared";
    }
}

TEST_F(EnhancedQuickAnswerTest, AConfirmationBeforeTheProtocolRequestReturnsStillConnectsB3) {
    // After a retrieve or resume the B protocol is selected again; its confirmation, handled
    // before the put returns, must still bring up the voice connection.
    connectedAndHeld();
    TCapiLine& l = capi.GetLine(line);
    l.State = kLineDConnected;
    capi.afterPut = [&](const TCapiMessageRecord& request) {
        ASSERT_EQ(request.Command, kCommandSelectBProtocol);
        capi.arrive(
            test::rawMessage(kCommandSelectBProtocol, kCapiConf, request.Messagenumber, 0x101));
    };
    const unsigned before = fake.sentCount();
    ASSERT_TRUE(capi.SelectBProtocol(l));
    EXPECT_EQ(sentCommands(before),
              (std::vector<std::uint8_t>{kCommandSelectBProtocol, kCommandConnectB3}))
        << "the call has no voice";
    EXPECT_EQ(capi.PendingRequestCount(), 0u);
}

TEST_F(EnhancedQuickAnswerTest, ARefusedRequestLeavesNoMarks) {
    connectedAndHeld();
    capi.refusePuts = 0x1108;  // the library's queue is full
    EXPECT_FALSE(capi.Begin3PTY(line, held));
    EXPECT_EQ(capi.ErrorCode(), kCapiStatusRequestFailed);
    for (const std::uint32_t n : {line, held}) {
        EXPECT_EQ(capi.GetLine(n).ConferenceActive, 0u) << n;
        EXPECT_EQ(capi.GetLine(n).ConferenceHeld, 0u) << n;
    }
    EXPECT_FALSE(capi.SelectBProtocol(capi.GetLine(line)));
    EXPECT_EQ(capi.PendingRequestCount(), 0u);

    // A confirmation that nobody asked for connects nothing.
    capi.refusePuts = 0;
    const unsigned before = fake.sentCount();
    capi.arrive(test::rawMessage(kCommandSelectBProtocol, kCapiConf, 1, 0x101));
    capi.arrive(test::rawMessage(kCommandSelectBProtocol, kCapiConf, 2, 0x101));
    EXPECT_EQ(sentCommands(before), std::vector<std::uint8_t>{});
}

}  // namespace
}  // namespace korvane
