// The library binding and registration of the engine's lowest layer, against the
// stand-in CAPI library.
#include <gtest/gtest.h>

#include "capi/basic.h"
#include "tests/capi/engine_fixture.h"

namespace korvane::test {
namespace {

class CoreTest : public ::testing::Test {
  protected:
    // A fixture member is built before the test body and destroyed after the body's locals, so the
    // loop outlives each dispatch object created in a test.
    platform::MessageLoop loop;
};

TEST_F(CoreTest, RegisterChecksItsArgumentRangesBeforeLoadingTheLibrary) {
    FakeCapi fake;
    struct Case {
        std::uint32_t connections, blocks, length;
        bool accepted;
    };
    // The rows sit on the edges of the ranges. Connections pass at 1 and 7 and fail at 0 and 8,
    // blocks pass at 2 and fail at 1, and the length passes at 1 and 2048 and fails at 2049. Each
    // refused row breaks one limit only, so a failure points at its argument.
    const Case cases[] = {
        {8, 2, 2048, false}, {7, 7, 2048, true},  {1, 2, 1, true},
        {1, 1, 2048, false}, {1, 2, 2049, false}, {0, 2, 100, false},
    };
    for (const auto& c : cases) {
        // A new object for each row keeps the error code and the loaded state of one row out of
        // the next.
        RecordingDispatch capi;
        const bool ok = capi.Register(c.connections, c.blocks, c.length);
        EXPECT_EQ(ok, c.accepted) << c.connections << "," << c.blocks << "," << c.length;
        if (!c.accepted) {
            EXPECT_EQ(capi.ErrorCode(), kCapiStatusInvalidParameter);
            EXPECT_FALSE(capi.Loaded()) << "a refused register must not load the library";
        }
        capi.Release();
    }
}

TEST_F(CoreTest, MessageBufferSizeFollowsTheLogicalConnections) {
    FakeCapi fake;
    RecordingDispatch capi;
    ASSERT_TRUE(capi.Register(2, 7, 2048));
    // CAPI asks for 1024 octets plus 1024 for each logical connection, so two connections give
    // 3072.
    EXPECT_EQ(capi.MessageBufferSize(), 3072u);
    EXPECT_EQ(capi.ApplID(), 7);
}

TEST_F(CoreTest, OptionalEntriesMayBeMissingRequiredOnesMayNot) {
    {
        FakeCapi fake("no_version");
        RecordingDispatch capi;
        // A missing version entry must not stop the registration. Code that wants to call it has
        // to ask Has() first, as the next check does.
        EXPECT_TRUE(capi.Register(1, 2, 2048));
        EXPECT_FALSE(capi.Binding().Has(CapiEntry::GetVersion));
    }
    {
        FakeCapi fake("no_profile");
        RecordingDispatch capi;
        std::int32_t reported = 0;
        // The error must reach the application both ways, through this event and through
        // ErrorCode(), with the same code.
        capi.OnError = [&](TComponent*, std::int32_t code) { reported = code; };
        EXPECT_FALSE(capi.Register(1, 2, 2048));
        EXPECT_EQ(capi.ErrorCode(), kCapiStatusEntryMissing);
        EXPECT_EQ(reported, kCapiStatusEntryMissing);
        EXPECT_FALSE(capi.Binding().Loaded()) << "an incomplete library is unloaded again";
        std::string text;
        capi.GetErrorText(capi.ErrorCode(), text);
        EXPECT_EQ(text, "Die Dll exportiert nicht alle CAPI-Funktionen");
    }
}

TEST_F(CoreTest, FailuresGiveTheirStatusAndText) {
    {
        ::setenv("KORVANE_CAPI_LIBRARY", "/nonexistent/libcapi20.so.3", 1);
        // The variable is set before Register because that call looks for the library. The path
        // has to appear in the error text, so that a user sees which file was tried.
        RecordingDispatch capi;
        EXPECT_FALSE(capi.Register(1, 2, 2048));
        EXPECT_EQ(capi.ErrorCode(), kCapiStatusLoadFailed);
        std::string text;
        capi.GetErrorText(kCapiStatusLoadFailed, text);
        EXPECT_NE(text.find("Fehler beim Laden"), std::string::npos) << text;
        EXPECT_NE(text.find("/nonexistent/libcapi20.so.3"), std::string::npos) << text;
        ::unsetenv("KORVANE_CAPI_LIBRARY");
    }
    {
        FakeCapi fake;
        // The three results are, in order, those of register, release and the installed check; the
        // cases in this file set one of them at a time. Here the installed check fails, which must
        // give a status other than a failed register.
        fake.setResults(0, 0, 0x1009);
        RecordingDispatch capi;
        EXPECT_FALSE(capi.Register(1, 2, 2048));
        EXPECT_EQ(capi.ErrorCode(), kCapiStatusNotInstalled);
    }
    {
        FakeCapi fake;
        fake.setResults(0x1004, 0, 0);
        RecordingDispatch capi;
        EXPECT_FALSE(capi.Register(1, 2, 2048));
        EXPECT_EQ(capi.ErrorCode(), kCapiStatusRegisterFailed);
        EXPECT_EQ(capi.ApplID(), 0);
        std::string text;
        capi.GetErrorText(kCapiStatusRegisterFailed, text);
        // rfind with position 0 matches only at the start, so the text must begin with the raw
        // result code; what follows the colon is left open.
        EXPECT_EQ(text.rfind("CAPI_REGISTER Fehler 0x1004: ", 0), 0u) << text;
    }
}

TEST_F(CoreTest, InfoValuesThatAreNoError) {
    RecordingDispatch capi;
    struct Case {
        std::uint32_t info;
        bool ok;
    };
    // Values with a zero high byte are no errors: 0x00FF passes and 0x0100 does not. In 0x34xx the
    // low byte is a network cause, so 0x3490 (cause 16, normal clearing) passes while 0x3483
    // (cause 3) fails. 0x1104 only says that the message queue is empty, unlike its neighbour
    // 0x1101.
    const Case cases[] = {{0x0000, true},  {0x00FF, true}, {0x1104, true},  {0x3490, true},
                          {0x3400, true},  {0x349F, true}, {0x3483, false}, {0x0100, false},
                          {0x1101, false}, {0x2001, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(capi.IsInfoOk(c.info), c.ok) << std::hex << c.info;
        // The value is kept whatever the verdict, so LastInfo() can't be used to tell whether an
        // error occurred.
        EXPECT_EQ(capi.LastInfo(), c.info);
    }
}

TEST_F(CoreTest, ReleaseClosesTheListenAndASecondReleaseOnlyTraces) {
    FakeCapi fake;
    RecordingDispatch capi;
    ASSERT_TRUE(capi.Register(2, 7, 2048));
    EXPECT_TRUE(capi.Release());
    EXPECT_FALSE(capi.Registered());
    EXPECT_EQ(capi.ApplID(), 0);
    // The one message is a listen request for controller 1 with an empty CIP mask, which ends the
    // signalling of incoming calls. It has to go out while the application number is still valid.
    ASSERT_EQ(fake.sentCount(), 1u);
    const auto listenBytes = fake.sent(0);
    const TCapiMessageRecord listen = decoded(listenBytes);
    EXPECT_EQ(listen.Command, kCommandListen);
    EXPECT_EQ(listen.Address, 1u);
    EXPECT_EQ(listen.CIPmask, 0u);
    EXPECT_EQ(fake.calls(1), 1u);

    // The trace is emptied so that the exact comparison below sees the second release alone.
    capi.trace.clear();
    EXPECT_TRUE(capi.Release());
    EXPECT_EQ(fake.calls(1), 1u) << "the second release must not reach the library";
    EXPECT_EQ(capi.trace, std::vector<std::string>{"CAPI release requested."});
}

TEST_F(CoreTest, AFailedReleaseSaysSoAndStillClearsTheRegistration) {
    FakeCapi fake;
    fake.setResults(0, 0x1101, 0);
    RecordingDispatch capi;
    ASSERT_TRUE(capi.Register(1, 2, 2048));
    // Release returns true even though the library refused it. Callers learn of the failure from
    // ErrorCode() and the trace, and the registration is gone either way.
    EXPECT_TRUE(capi.Release());
    EXPECT_EQ(capi.ErrorCode(), kCapiStatusReleaseFailed);
    EXPECT_FALSE(capi.Registered());
    const std::string& last = capi.trace.back();
    EXPECT_NE(last.find("CAPI shutdown failed: CAPI_RELEASE Fehler 0x1101"), std::string::npos)
        << last;
}

TEST_F(CoreTest, ARecordThatCannotBeEncodedIsReportedAsAnIllegalMessage) {
    FakeCapi fake;
    RecordingDispatch capi;
    ASSERT_TRUE(capi.Register(1, 2, 2048));
    TCapiMessageRecord record;
    CapiFillHeader(record, capi.ApplID(), 0x99, kCapiReq, 1, 1);  // no such command
    // The encoder's refusal comes back as the CAPI code for an illegal message, without a call
    // into the library. The zero count below also shows that registering sent nothing.
    EXPECT_EQ(capi.PutRecord(record), 0x1102);
    EXPECT_EQ(fake.sentCount(), 0u);
}

// A layer that notes, as its destructor runs, whether the application was still there.
bool registeredWhenLayerWent = true;
class NotingLayer : public TCapiBasic {
  public:
    using TCapiBasic::TCapiBasic;
    // This runs after the destructor of the class derived from it and before that of TCapiBasic,
    // so it sees what the outermost object has already shut down.
    ~NotingLayer() override { registeredWhenLayerWent = Registered() || TimerThread() != nullptr; }
};

TEST_F(CoreTest, TheThreadsStopBeforeAnyLayerIsDestroyed) {
    FakeCapi fake;
    {
        // TCapiInstance is the outermost class, so its destructor can stop the threads while the
        // layers below are intact. A thread still running later could call virtual functions of a
        // layer that is already gone.
        TCapiInstance<NotingLayer> capi;
        capi.ListenEnabled = false;
        ASSERT_TRUE(capi.Register(1, 2, 2048));
        // Without a running timer thread the flag would turn false for the wrong reason. It starts
        // as true, so the check after the block also shows that the destructor ran.
        ASSERT_NE(capi.TimerThread(), nullptr);
    }
    EXPECT_FALSE(registeredWhenLayerWent);

    NotingLayer bare;
    EXPECT_THROW(bare.Register(1, 2, 2048), std::logic_error)
        << "an object whose layers would go while its threads run starts none";
    EXPECT_FALSE(bare.Registered());
}

TEST_F(CoreTest, BuildersFillOnlyTheirFieldsAndComposeTheCompounds) {
    FakeCapi fake;
    RecordingDispatch capi;
    ASSERT_TRUE(capi.Register(1, 2, 2048));
    // The first octet is the struct's length: 3 for 0x80, '1' and '0'.
    const std::vector<std::uint8_t> called = {0x03, 0x80, '1', '0'};
    CapiConnectParams params;
    params.CIPValue = 1;
    params.CalledPartyNumber = called;
    params.BProtocol.B1protocol = 1;
    params.BProtocol.B2protocol = 1;
    TCapiMessageRecord record;
    EXPECT_EQ(capi.ConnectReq(record, 1, 4711, params), 0);
    const auto sentBytes = fake.sent(0);
    const TCapiMessageRecord sent = decoded(sentBytes);
    EXPECT_EQ(sent.Command, kCommandConnect);
    EXPECT_EQ(sent.Subcommand, kCapiReq);
    EXPECT_EQ(sent.Messagenumber, 4711);
    EXPECT_EQ(sent.CIPValue, 1);
    EXPECT_EQ(
        std::vector<std::uint8_t>(sent.CalledPartyNumber.begin(), sent.CalledPartyNumber.end()),
        called);
    EXPECT_EQ(sent.B1protocol, 1);
    // A parameter that was not set may decode as no octets or as a lone zero length. Both mean an
    // empty struct, and the empty() test has to come first.
    EXPECT_TRUE(sent.CallingPartyNumber.empty() || sent.CallingPartyNumber[0] == 0);

    // In this mode the request is encoded and reported as successful but kept in
    // LastBuiltMessage(), so the count stays at the one connect request sent above.
    capi.SetBuildOnly(true);
    EXPECT_EQ(capi.DisconnectReq(record, 0x101, 12, {}), 0);
    EXPECT_EQ(fake.sentCount(), 1u) << "build-only must send nothing";
    EXPECT_EQ(decoded(capi.LastBuiltMessage()).Command, kCommandDisconnect);
}

}  // namespace
}  // namespace korvane::test
