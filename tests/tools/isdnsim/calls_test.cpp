// Call flows through the real libcapi20 against a running simulator: outgoing and incoming
// calls with B-channel data in both directions, causes, DTMF, early B3, overlap sending, and
// the answers to requests a controller refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "tests/tools/isdnsim/capi_client.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace isdnsim::test {
namespace {

// Runs whole calls between a CAPI application and a simulator whose parties and callers follow the
// scripts below. A test first listens, which also sets the info mask, then dials or has the
// simulator call, and walks through the messages in protocol order: the call's connection, the B3
// connection, data, then the clearing in reverse. Calls are named by PLCI and their data
// connections by NCCI, while the control channel uses the simulator's own ids, from 1 in each
// test. Messages and audio that arrive on the way gather in the application's seen and
// receivedData, which the tests examine afterwards. The last test does without the fixture and
// handles four interleaved calls in one loop.
const char* const kNetwork = R"(
[network]
no-answer = 20000

[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
services = hold ect 3pty

[controller 2]
channels = 2
msn = 6661 6662
options = internal

[party 100]
script = alert; answer; echo
[party 200]
script = alert; display "Pattern"; answer; play pattern.al
[party 102]
script = busy
[party 103]
script = alert; reject 21
[party 104]
script = alert; answer
[party 105]
script = progress 8; play pattern.al; disconnect 1
[party 106]
script = alert
[party 300]
script = proceeding; alert; answer
[party 400]
script = answer; charge 3; datetime; play pattern.al; hangup

[caller ring]
from = 5550100
to = 5551
presentation = restricted
screening = network
script = play pattern.al; hangup
)";

constexpr std::uint32_t kAllInfo = 0x1FFF;

// The C++ standard fixes the output of mt19937, so a seed gives the same bytes everywhere.
// Different seeds keep what the party plays apart from what the application sends, and random
// bytes make a lost or shifted block show up.
std::string pattern(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes) {
        b = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// Empty when `got` is `want` followed by nothing but line silence (the line keeps running in
// real time after a party's audio ends); otherwise where they differ.
std::string audioMismatch(const Bytes& got, const std::string& want) {
    // The length is checked first, so the loop below covers the whole of `want`. With 16160 bytes
    // for a `want` of 16000, the last 160 must equal 0xAB.
    if (got.size() < want.size()) {
        return "only " + std::to_string(got.size()) + " of " + std::to_string(want.size()) +
               " bytes arrived";
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::uint8_t expected = i < want.size() ? static_cast<std::uint8_t>(want[i]) : 0xAB;
        if (got[i] != expected) {
            return "byte " + std::to_string(i) + " of " + std::to_string(got.size()) + " differs";
        }
    }
    return {};
}

class Calls : public ::testing::Test {
  protected:
    void SetUp() override {
        // partyAudio_ is filled by its initializer before SetUp runs and reaches the simulator as
        // pattern.al, the file that the scripts play.
        sim_ = std::make_unique<SimProcess>(
            kNetwork, true,
            std::vector<std::pair<std::string, std::string>>{{"pattern.al", partyAudio_}});
        app_ = std::make_unique<CapiApp>(4, 7, 2048);
        ASSERT_EQ(app_->registerInfo(), 0u);
    }

    // A CIP mask of 0 asks for no incoming calls but still sets the info mask, which is how the
    // tests of outgoing calls use it.
    void listen(unsigned controller, std::uint32_t cipMask, std::uint32_t infoMask) {
        _cmsg m = app_->listenReq(controller, cipMask, infoMask);
        ASSERT_EQ(app_->put(m), 0u);
        ASSERT_EQ(app_->expect(CAPI_LISTEN, CAPI_CONF).decoded().Info, 0);
    }

    // CONNECT_REQ; returns the PLCI from CONNECT_CONF.
    std::uint32_t dial(const std::string& number, unsigned controller = 1) {
        // Returns once the request is confirmed, which says nothing yet about the call's success:
        // a busy party gets a PLCI here as well, and its DISCONNECT_IND follows later.
        _cmsg m = app_->connectReq(controller, number, "5551");
        EXPECT_EQ(app_->put(m), 0u);
        const Message conf = app_->expect(CAPI_CONNECT, CAPI_CONF);
        EXPECT_EQ(conf.decoded().Info, 0);
        return conf.address();
    }

    // Returns the NCCI from the confirmation, but not before CONNECT_B3_ACTIVE_IND has come, so
    // that the caller can send data at once.
    std::uint32_t connectB3(std::uint32_t plci) {
        _cmsg m;
        capi_cmsg_header(&m, app_->id(), CAPI_CONNECT_B3, CAPI_REQ, 0, plci);
        EXPECT_EQ(app_->put(m), 0u);
        const Message conf = app_->expect(CAPI_CONNECT_B3, CAPI_CONF);
        EXPECT_EQ(conf.decoded().Info, 0);
        app_->respond(app_->expect(CAPI_CONNECT_B3_ACTIVE, CAPI_IND));
        return conf.address();
    }

    // Sends `data` in blocks of 160 bytes (at most 7 unconfirmed) and takes what comes until
    // `receive` bytes have arrived and every block is confirmed.
    void exchange(std::uint32_t ncci, const std::string& data, std::size_t receive) {
        std::size_t sent = 0;
        unsigned unconfirmed = 0;
        std::uint16_t handle = 0;
        // All three conditions are needed: everything sent, everything confirmed and enough
        // received. For 16000 bytes that is 100 blocks of 160, or 20 ms of audio each. Receiving
        // may pass `receive`, as whole blocks are appended.
        while (sent < data.size() || unconfirmed > 0 || app_->receivedData.size() < receive) {
            while (sent < data.size() && unconfirmed < 7) {
                const std::size_t n = std::min<std::size_t>(160, data.size() - sent);
                _cmsg m;
                capi_cmsg_header(&m, app_->id(), CAPI_DATA_B3, CAPI_REQ, 0, ncci);
                m.Data = reinterpret_cast<unsigned char*>(const_cast<char*>(data.data() + sent));
                m.DataLength = static_cast<_cword>(n);
                m.DataHandle = handle++;
                ASSERT_EQ(app_->put(m), 0u);
                sent += n;
                ++unconfirmed;
            }
            // Waits for one message of whatever kind, since confirmations and incoming data
            // interleave. Each confirmation frees a place for the next block; if nothing arrives
            // in time, the test fails instead of hanging.
            const auto m = app_->next(5000);
            ASSERT_TRUE(m) << "stalled after sending " << sent << " and receiving "
                           << app_->receivedData.size() << " bytes";
            if (m->command() == CAPI_DATA_B3 && m->subcommand() == CAPI_CONF) {
                ASSERT_EQ(m->decoded().Info, 0);
                --unconfirmed;
            } else if (m->command() == CAPI_DATA_B3 && m->subcommand() == CAPI_IND) {
                // Data taken with next() has to be appended by hand. Tests that just call expect()
                // find the audio in receivedData without this step.
                app_->receivedData.insert(app_->receivedData.end(), m->data.begin(), m->data.end());
                app_->respond(*m);
            } else {
                FAIL() << "unexpected " << m->name() << " during the data exchange";
            }
        }
    }

    // `b3` says whether a B3 connection is up. If so, its DISCONNECT_B3_IND has to be awaited and
    // answered before the DISCONNECT_IND of the call.
    void hangUp(std::uint32_t plci, bool b3) {
        _cmsg m;
        capi_cmsg_header(&m, app_->id(), CAPI_DISCONNECT, CAPI_REQ, 0, plci);
        m.AdditionalInfo = CAPI_DEFAULT;
        ASSERT_EQ(app_->put(m), 0u);
        EXPECT_EQ(app_->expect(CAPI_DISCONNECT, CAPI_CONF).decoded().Info, 0);
        if (b3) {
            app_->respond(app_->expect(CAPI_DISCONNECT_B3, CAPI_IND));
        }
        app_->respond(app_->expect(CAPI_DISCONNECT, CAPI_IND));
    }

    // Looks through the messages kept so far, including those that expect() passed over while
    // waiting for another one.
    bool sawInfo(std::uint16_t number) const {
        return std::any_of(app_->seen.begin(), app_->seen.end(), [&](const Message& m) {
            return m.command() == CAPI_INFO && m.decoded().InfoNumber == number;
        });
    }

    // Returns the first match, so a test with several calls must clear `seen` between them.
    // "(none)" tells a missing indication from one with an empty element.
    std::string infoElement(std::uint16_t number) const {
        for (const Message& m : app_->seen) {
            if (m.command() == CAPI_INFO && m.decoded().InfoNumber == number) {
                return m.structOf(&_cmsg::InfoElement);
            }
        }
        return "(none)";
    }

    std::string partyAudio_ = pattern(16000, 1);  // two seconds
    std::unique_ptr<SimProcess> sim_;
    // Declared after sim_ and therefore destroyed before it, so the application can still release
    // itself at a running simulator.
    std::unique_ptr<CapiApp> app_;
};

TEST_F(Calls, OutgoingCallExchangesTwoSecondsOfAudioBothWays) {
    listen(1, 0, kAllInfo);
    const std::uint32_t plci = dial("200");
    const Message active = app_->expect(CAPI_CONNECT_ACTIVE, CAPI_IND);
    EXPECT_EQ(active.address(), plci);
    // The number follows two octets that describe it, which substr(2) skips.
    EXPECT_EQ(active.structOf(&_cmsg::ConnectedNumber).substr(2), "200");
    EXPECT_TRUE(sawInfo(0x8001)) << "ALERTING";
    EXPECT_EQ(infoElement(0x0028), "Pattern") << "display";
    app_->respond(active);
    const std::uint32_t ncci = connectB3(plci);
    // The NCCI keeps the PLCI in its low 16 bits and counts the connection above them: PLCI 0x0101
    // gives 0x10101.
    EXPECT_EQ(ncci, plci | 0x10000);

    const std::string mine = pattern(16000, 2);
    exchange(ncci, mine, partyAudio_.size());
    // Waits until the party has received the whole 16000 bytes. A confirmed block may not have
    // reached it yet, and hanging up earlier could cut the end off.
    sim_->ok("wait 1 rx=16000");
    hangUp(plci, true);

    EXPECT_EQ(audioMismatch(app_->receivedData, partyAudio_), "") << "what the party played";
    sim_->ok("wait 1 state=cleared");
    // A plain comparison in EXPECT_TRUE keeps a failure from printing 16000 binary bytes, as
    // EXPECT_EQ would.
    EXPECT_TRUE(sim_->readFile("call-1.al") == mine) << "what the party heard";
}

TEST_F(Calls, EchoPartyReturnsWhatItHears) {
    listen(1, 0, 0);
    const std::uint32_t plci = dial("100");
    app_->respond(app_->expect(CAPI_CONNECT_ACTIVE, CAPI_IND));
    const std::uint32_t ncci = connectB3(plci);
    // These 3200 bytes are 20 blocks, 0.4 seconds of audio; the party sends them back while the
    // rest is still going out.
    const std::string mine = pattern(3200, 3);
    exchange(ncci, mine, mine.size());
    EXPECT_EQ(audioMismatch(app_->receivedData, mine), "");
    hangUp(plci, true);
}

TEST_F(Calls, UnsuccessfulCallsEndWithTheNetworksCause) {
    listen(1, 0, kAllInfo);
    struct Case {
        const char* number;
        // This is 0x3400 plus the second byte of the cause element, which is the cause with its
        // top bit set: cause 17 is 0x11, so the element has 0x91 and the reason is 0x3491.
        std::uint16_t reason;
        std::string cause;  // cause element: location, then cause value
    };
    const Case cases[] = {
        {"102", 0x3491, "\x84\x91"},  // user busy
        {"103", 0x3495, "\x84\x95"},  // call rejected
        {"999", 0x3481, "\x82\x81"},  // unallocated number
    };
    for (const Case& c : cases) {
        // Without this, infoElement would return the cause of the first call in each later round.
        app_->seen.clear();
        const std::uint32_t plci = dial(c.number);
        const Message ind = app_->expect(CAPI_DISCONNECT, CAPI_IND);
        EXPECT_EQ(ind.address(), plci) << c.number;
        EXPECT_EQ(ind.decoded().Reason, c.reason) << c.number;
        EXPECT_TRUE(sawInfo(0x8045)) << c.number << ": DISCONNECT message type";
        EXPECT_EQ(infoElement(0x0008), c.cause) << c.number;
        app_->respond(ind);
    }
}

TEST_F(Calls, IncomingCallIsAnsweredAndTheCallerHangsUpAfterItsAudio) {
    listen(1, 0x2, 0);  // speech only
    EXPECT_EQ(sim_->ok("call ring"), "ok call 1");
    const Message ind = app_->expect(CAPI_CONNECT, CAPI_IND);
    const _cmsg c = ind.decoded();
    EXPECT_EQ(c.CIPValue, 1);
    // The literal is split because a hex escape takes in every hex digit that follows: "\x815551"
    // would be read as one escape. The calling number below is split for the same reason.
    EXPECT_EQ(ind.structOf(&_cmsg::CalledPartyNumber),
              "\x81"
              "5551");
    // National number, ISDN plan; presentation restricted, network provided.
    EXPECT_EQ(ind.structOf(&_cmsg::CallingPartyNumber),
              "\x21\xa3"
              "5550100");
    EXPECT_EQ(ind.structOf(&_cmsg::BC), "\x80\x90\xa3");

    // The alert goes out before CONNECT_RESP, while the call is still undecided, and the simulator
    // must show it as alerting before it is answered.
    _cmsg alert;
    capi_cmsg_header(&alert, app_->id(), CAPI_ALERT, CAPI_REQ, 0, ind.address());
    alert.AdditionalInfo = CAPI_DEFAULT;
    ASSERT_EQ(app_->put(alert), 0u);
    EXPECT_EQ(app_->expect(CAPI_ALERT, CAPI_CONF).decoded().Info, 0);
    sim_->ok("wait 1 state=alerting");

    app_->respond(ind, 0);
    app_->respond(app_->expect(CAPI_CONNECT_ACTIVE, CAPI_IND));
    // On an incoming call the B3 connection is indicated to the application, which answers it;
    // connectB3 is for calls where the application asks for it.
    const Message b3 = app_->expect(CAPI_CONNECT_B3, CAPI_IND);
    EXPECT_EQ(b3.address(), ind.address() | 0x10000);
    app_->respond(b3);
    app_->respond(app_->expect(CAPI_CONNECT_B3_ACTIVE, CAPI_IND));
    // The caller's script plays its audio and hangs up, so the application sends no disconnect.
    // The reason is 0x3490: 0x10 for cause 16, normal clearing, with the top bit set.
    app_->respond(app_->expect(CAPI_DISCONNECT_B3, CAPI_IND));
    const Message gone = app_->expect(CAPI_DISCONNECT, CAPI_IND);
    EXPECT_EQ(gone.decoded().Reason, 0x3490);
    app_->respond(gone);
    EXPECT_EQ(audioMismatch(app_->receivedData, partyAudio_), "");
}

TEST_F(Calls, IncomingCallsNeedAListenerAndAFreeChannel) {
    EXPECT_NE(sim_->command("call ring")[0].find("no application listens"), std::string::npos);
    listen(1, 0x1, 0);
    // Neither call is answered, yet each occupies one of the controller's two channels from its
    // offer on, so a third finds none free.
    for (int i = 0; i < 2; ++i) {
        sim_->ok("call ring");
        app_->expect(CAPI_CONNECT, CAPI_IND);
    }
    EXPECT_NE(sim_->command("call ring")[0].find("B channels of controller 1 are busy"),
              std::string::npos);
    EXPECT_NE(sim_->command("call from=1 to=9999")[0].find("no controller has the number"),
              std::string::npos);
}

TEST_F(Calls, RejectedIncomingCallIsClearedTowardTheCaller) {
    listen(1, 0x1, 0);
    sim_->ok("call ring");
    const Message ind = app_->expect(CAPI_CONNECT, CAPI_IND);
    // The reject value 3 isn't the network's cause: it comes out toward the caller as cause 17.
    // The rejecting application still gets a DISCONNECT_IND to answer.
    app_->respond(ind, 3);  // user busy
    const Message gone = app_->expect(CAPI_DISCONNECT, CAPI_IND);
    app_->respond(gone);
    const std::string status = sim_->ok("wait 1 state=cleared");
    EXPECT_NE(status.find("cause=17"), std::string::npos) << status;
}

TEST_F(Calls, DtmfFacilityIndicatesThePartysDigitsAndSendsTheApplications) {
    listen(1, 0, 0);
    const std::uint32_t plci = dial("104");
    app_->respond(app_->expect(CAPI_CONNECT_ACTIVE, CAPI_IND));
    const std::uint32_t ncci = connectB3(plci);

    const auto facility = [&](std::uint16_t function, const std::string& digits) {
        // Three little-endian words, the function and twice 40, precede the digits with their
        // length byte. For function 3 and "*9" the bytes are 3 0 40 0 40 0 2 and the two
        // characters. Functions must stay below 128 to fit the one char written.
        std::string parameter = {static_cast<char>(function), 0, 40, 0, 40, 0};
        parameter += static_cast<char>(digits.size()) + digits;
        const Bytes param = capiStruct(parameter);
        _cmsg m;
        capi_cmsg_header(&m, app_->id(), CAPI_FACILITY, CAPI_REQ, 0, ncci);
        m.FacilitySelector = 1;
        m.FacilityRequestParameter = const_cast<unsigned char*>(param.data());
        EXPECT_EQ(app_->put(m), 0u);
        const Message conf = app_->expect(CAPI_FACILITY, CAPI_CONF);
        EXPECT_EQ(conf.decoded().Info, 0);
        return conf.structOf(&_cmsg::FacilityConfirmationParameter);
    };
    // The length is given because the expected bytes are zeros, at which a string made from the
    // bare literal would end.
    EXPECT_EQ(facility(1, ""), std::string("\x00\x00", 2)) << "start listening";
    sim_->ok("do 1 dtmf 12#");
    // Three digits played in one command arrive as three indications, in order, with one digit in
    // each.
    for (const char* digit : {"1", "2", "#"}) {
        const Message ind = app_->expect(CAPI_FACILITY, CAPI_IND);
        EXPECT_EQ(ind.address(), ncci);
        EXPECT_EQ(ind.decoded().FacilitySelector, 1);
        EXPECT_EQ(ind.structOf(&_cmsg::FacilityIndicationParameter), digit);
        app_->respond(ind);
    }
    EXPECT_EQ(facility(3, "*9"), std::string("\x00\x00", 2)) << "send";
    EXPECT_EQ(facility(3, "x"), std::string("\x01\x00", 2)) << "incorrect digit";
    EXPECT_EQ(facility(7, ""), std::string("\x02\x00", 2)) << "unknown request";
    // The party has heard just "*9", so the refused "x" must have left no digit behind.
    sim_->ok("wait 1 digits=*9");
    hangUp(plci, true);
}

TEST_F(Calls, EarlyB3CarriesTheAnnouncementBeforeTheNetworkClears) {
    // The small info mask keeps the indications few enough for the test to take them one by one in
    // their exact order.
    listen(1, 0, 0x200 | 0x10);  // early B3, call progression
    const std::uint32_t plci = dial("105");
    const Message progress = app_->expect(CAPI_INFO, CAPI_IND);
    EXPECT_EQ(progress.decoded().InfoNumber, 0x8003);
    app_->respond(progress);
    const Message element = app_->expect(CAPI_INFO, CAPI_IND);
    EXPECT_EQ(element.decoded().InfoNumber, 0x001E);
    EXPECT_EQ(element.structOf(&_cmsg::InfoElement), "\x84\x88") << "in-band information";
    app_->respond(element);
    // The B3 connection is made without a CONNECT_ACTIVE_IND, since this party never answers. Its
    // script plays the announcement and then disconnects with cause 1, which gives the reason
    // 0x3481 below.
    connectB3(plci);
    app_->respond(app_->expect(CAPI_DISCONNECT_B3, CAPI_IND));
    const Message gone = app_->expect(CAPI_DISCONNECT, CAPI_IND);
    EXPECT_EQ(gone.decoded().Reason, 0x3481);
    app_->respond(gone);
    EXPECT_EQ(audioMismatch(app_->receivedData, partyAudio_), "");
}

TEST_F(Calls, OverlapSendingCompletesTheNumberWithInfoRequests) {
    listen(1, 0, kAllInfo);
    // "3" is no party's number but the beginning of 300, so the network asks for more digits. The
    // "999" of an earlier test begins no number and is cleared at once.
    const std::uint32_t plci = dial("3");
    // SETUP ACKNOWLEDGE: the channel the call got, then the message.
    const Message channel = app_->expect(CAPI_INFO, CAPI_IND);
    EXPECT_EQ(channel.decoded().InfoNumber, 0x0018) << "Channel identification";
    app_->respond(channel);
    const Message ack = app_->expect(CAPI_INFO, CAPI_IND);
    EXPECT_EQ(ack.decoded().InfoNumber, 0x800D) << "SETUP ACKNOWLEDGE";
    app_->respond(ack);
    // Each digit goes in its own INFO_REQ behind the octet 0x80, and the network appends it: "3",
    // then "30", then "300", at which the call proceeds.
    for (const char* digit : {"0", "0"}) {
        const Bytes called = capiStruct(std::string("\x80") + digit);
        _cmsg m;
        capi_cmsg_header(&m, app_->id(), CAPI_INFO, CAPI_REQ, 0, plci);
        m.CalledPartyNumber = const_cast<unsigned char*>(called.data());
        m.AdditionalInfo = CAPI_DEFAULT;
        ASSERT_EQ(app_->put(m), 0u);
        EXPECT_EQ(app_->expect(CAPI_INFO, CAPI_CONF).decoded().Info, 0);
    }
    const Message active = app_->expect(CAPI_CONNECT_ACTIVE, CAPI_IND);
    EXPECT_TRUE(sawInfo(0x8002)) << "CALL PROCEEDING";
    app_->respond(active);
    const std::string status = sim_->ok("wait 1 state=active");
    EXPECT_NE(status.find("remote=300"), std::string::npos) << status;
    hangUp(plci, false);
}

TEST_F(Calls, ChargesAndDateTimeArriveAsInfoIndications) {
    listen(1, 0, 0x40 | 0x02);
    const std::uint32_t plci = dial("400");
    app_->respond(app_->expect(CAPI_CONNECT_ACTIVE, CAPI_IND));
    connectB3(plci);
    // The party ends the call itself after its audio, so both indications come without a request.
    // The charge and date indications that came before them are looked up in `seen` afterwards.
    app_->respond(app_->expect(CAPI_DISCONNECT_B3, CAPI_IND));
    app_->respond(app_->expect(CAPI_DISCONNECT, CAPI_IND));
    // The script's charge of 3 arrives as four bytes, lowest first. The explicit length keeps the
    // three zero bytes in the expected string.
    EXPECT_EQ(infoElement(0x4000), std::string("\x03\x00\x00\x00", 4));
    EXPECT_EQ(infoElement(0x0029).size(), 6u);
}

TEST_F(Calls, RequestsAControllerRefusesGetItsInfo) {
    listen(1, 0, 0);
    const std::uint32_t plci = dial("106");  // rings, never answers
    struct Case {
        const char* what;
        // The message is built just before it is sent, so the table can hold builders that use the
        // fixture's application and the PLCI dialled above. `command` names the confirmation to
        // wait for.
        std::function<void(_cmsg&)> build;
        std::uint8_t command;
        std::uint16_t info;
    };
    const Case cases[] = {
        {"B3 before the call is connected",
         [&](_cmsg& m) { capi_cmsg_header(&m, app_->id(), CAPI_CONNECT_B3, CAPI_REQ, 0, plci); },
         CAPI_CONNECT_B3, 0x2001},
        {"data on a PLCI without NCCI",
         [&](_cmsg& m) {
             // This has the form of an NCCI on the ringing call, but no B3 connection was made, so
             // the identifier is unknown and gives 0x2002.
             capi_cmsg_header(&m, app_->id(), CAPI_DATA_B3, CAPI_REQ, 0, plci | 0x10000);
         },
         CAPI_DATA_B3, 0x2002},
        {"ALERT_REQ on an outgoing call",
         [&](_cmsg& m) {
             capi_cmsg_header(&m, app_->id(), CAPI_ALERT, CAPI_REQ, 0, plci);
             m.AdditionalInfo = CAPI_DEFAULT;
         },
         CAPI_ALERT, 0x2001},
        {"unknown B1 protocol",
         [&](_cmsg& m) {
             m = app_->connectReq(1, "100", "5551");
             m.B1protocol = 5;
         },
         CAPI_CONNECT, 0x3001},
        {"unknown CIP value",
         [&](_cmsg& m) {
             m = app_->connectReq(1, "100", "5551");
             m.CIPValue = 40;
         },
         CAPI_CONNECT, 0x3009},
        {"unknown controller", [&](_cmsg& m) { m = app_->connectReq(5, "100", "5551"); },
         CAPI_CONNECT, 0x2002},
        {"unknown facility selector",
         [&](_cmsg& m) {
             capi_cmsg_header(&m, app_->id(), CAPI_FACILITY, CAPI_REQ, 0, plci);
             m.FacilitySelector = 9;
         },
         CAPI_FACILITY, 0x300B},
        {"DTMF on a controller without it",
         [&](_cmsg& m) {
             // The low byte names the controller, here 2, whose options lack dtmf. The selector
             // that works on controller 1 is refused here with the same info as an unknown one.
             capi_cmsg_header(&m, app_->id(), CAPI_FACILITY, CAPI_REQ, 0, 0x0102);
             m.FacilitySelector = 1;
         },
         CAPI_FACILITY, 0x300B},
        {"RESET_B3_REQ for an unknown NCCI",
         [&](_cmsg& m) { capi_cmsg_header(&m, app_->id(), CAPI_RESET_B3, CAPI_REQ, 0, 0x10301); },
         CAPI_RESET_B3, 0x2002},
    };
    for (const Case& c : cases) {
        _cmsg m;
        c.build(m);
        // A refused request is still accepted by put with 0; the refusal comes in the Info of the
        // confirmation.
        ASSERT_EQ(app_->put(m), 0u) << c.what;
        EXPECT_EQ(app_->expect(c.command, CAPI_CONF).decoded().Info, c.info) << c.what;
    }
    // The refused requests must have left the ringing call intact, so it can still be cleared in
    // the normal way. There is no B3 connection to take down.
    hangUp(plci, false);
}

TEST_F(Calls, DataLongerThanTheRegisteredBlockSizeIsRefused) {
    app_.reset();
    // The last argument, 128, is the block size, so the 129 bytes below are one too many.
    app_ = std::make_unique<CapiApp>(1, 2, 128);
    listen(1, 0, 0);
    const std::uint32_t plci = dial("104");
    app_->respond(app_->expect(CAPI_CONNECT_ACTIVE, CAPI_IND));
    const std::uint32_t ncci = connectB3(plci);
    const std::string block(129, 'x');
    _cmsg data;
    capi_cmsg_header(&data, app_->id(), CAPI_DATA_B3, CAPI_REQ, 0, ncci);
    data.Data = reinterpret_cast<unsigned char*>(const_cast<char*>(block.data()));
    data.DataLength = 129;
    data.DataHandle = 5;
    ASSERT_EQ(app_->put(data), 0u);
    const Message conf = app_->expect(CAPI_DATA_B3, CAPI_CONF);
    EXPECT_EQ(conf.decoded().Info, 0x300C);
    // The confirmation of a refused block carries the handle of its request, so that a sender with
    // several blocks under way can tell which one failed.
    EXPECT_EQ(conf.decoded().DataHandle, 5);
    hangUp(plci, true);
}

TEST_F(Calls, SupplementaryServicesReportTheConfiguredSet) {
    // Function 0 as a two-byte word, then an empty struct, whose length byte is 0. The explicit
    // length keeps the zeros.
    const Bytes param = capiStruct(std::string("\x00\x00\x00", 3));
    _cmsg m;
    // The address is the controller itself, so the question needs no call.
    capi_cmsg_header(&m, app_->id(), CAPI_FACILITY, CAPI_REQ, 0, 1);
    m.FacilitySelector = 3;
    m.FacilityRequestParameter = const_cast<unsigned char*>(param.data());
    ASSERT_EQ(app_->put(m), 0u);
    const Message conf = app_->expect(CAPI_FACILITY, CAPI_CONF);
    EXPECT_EQ(conf.decoded().Info, 0);
    // Function 0, then a struct: info 0 and the services hold, ECT and 3PTY (bits 0, 2, 3).
    EXPECT_EQ(conf.structOf(&_cmsg::FacilityConfirmationParameter),
              std::string("\x00\x00\x06\x00\x00\x0d\x00\x00\x00", 9));
}

TEST_F(Calls, AnApplicationThatLeavesMidCallReleasesIt) {
    listen(1, 0, 0);
    dial("100");
    app_->respond(app_->expect(CAPI_CONNECT_ACTIVE, CAPI_IND));
    // Waits until the simulator also counts the call as active, so that the release hits a
    // connected call and not one still being set up.
    sim_->ok("wait 1 state=active");
    app_.reset();  // CAPI_RELEASE closes the application's connection
    const std::string status = sim_->ok("wait 1 state=cleared");
    EXPECT_NE(status.find("cause=16"), std::string::npos) << status;
}

TEST_F(Calls, ThePartyHangsUpOnCommand) {
    listen(1, 0, 0);
    const std::uint32_t plci = dial("104");
    app_->respond(app_->expect(CAPI_CONNECT_ACTIVE, CAPI_IND));
    connectB3(plci);
    // The second number is the cause to clear with. 31 is 0x1F, or 0x9F with the top bit set,
    // which gives the reason 0x349F.
    sim_->ok("hangup 1 31");
    app_->respond(app_->expect(CAPI_DISCONNECT_B3, CAPI_IND));
    EXPECT_EQ(app_->expect(CAPI_DISCONNECT, CAPI_IND).decoded().Reason, 0x349F);
}

}  // namespace
}  // namespace isdnsim::test

namespace isdnsim::test {
namespace {

// Four calls at once on two controllers, in real time: every call's second of audio arrives
// whole and in order, and no block is dropped.
TEST(RealTime, FourSimultaneousCallsOnTwoControllers) {
    // At 8000 bytes a second this is one second of audio, the same for all four calls.
    const std::string second = pattern(8000, 9);
    SimProcess sim(
        "[controller 1]\nchannels = 2\nmsn = 5551\n[controller 2]\nchannels = 2\nmsn = 6661\n"
        "[party 100]\nscript = answer; play second.al; hangup\n",
        false, {{"second.al", second}});
    CapiApp app(4, 7, 2048);
    ASSERT_EQ(app.registerInfo(), 0u);
    std::map<std::uint32_t, Bytes> received;  // by PLCI
    // Two calls on each controller take up both of its channels. The confirmations aren't awaited
    // here, since messages of the four calls arrive mixed and the loop below sorts them.
    for (const unsigned controller : {1u, 1u, 2u, 2u}) {
        _cmsg m = app.connectReq(controller, "100", "");
        ASSERT_EQ(app.put(m), 0u);
    }
    unsigned cleared = 0;
    while (cleared < 4) {
        const auto m = app.next(10000);
        ASSERT_TRUE(m) << "stalled with " << cleared << " calls cleared";
        // For messages about a B3 connection the address is an NCCI, whose low 16 bits are the
        // PLCI: 0x10101 gives 0x0101. This leads each message back to its call.
        const std::uint32_t plci = m->address() & 0xFFFF;
        // The command alone is enough to choose a case: the application neither listens nor sends
        // data or disconnects, so CONNECT can only be a confirmation, and DATA_B3 and DISCONNECT
        // only indications.
        switch (m->command()) {
            case CAPI_CONNECT:
                ASSERT_EQ(m->decoded().Info, 0);  // the confirmation
                // Creates an empty entry, so a call that gets no audio is still counted and then
                // reported as "only 0 of 8000 bytes arrived".
                received[plci];
                break;
            case CAPI_CONNECT_ACTIVE: {
                app.respond(*m);
                _cmsg b3;
                capi_cmsg_header(&b3, app.id(), CAPI_CONNECT_B3, CAPI_REQ, 0, plci);
                ASSERT_EQ(app.put(b3), 0u);
                break;
            }
            case CAPI_CONNECT_B3:
                ASSERT_EQ(m->decoded().Info, 0);  // the confirmation
                break;
            case CAPI_DATA_B3:
                received[plci].insert(received[plci].end(), m->data.begin(), m->data.end());
                app.respond(*m);
                break;
            case CAPI_DISCONNECT:
                // Counts calls that have ended; the parties hang up by themselves after playing,
                // so the loop ends with the fourth.
                ++cleared;
                app.respond(*m);
                break;
            default:
                app.respond(*m);  // CONNECT_B3_ACTIVE_IND, DISCONNECT_B3_IND
        }
    }
    ASSERT_EQ(received.size(), 4u);
    for (const auto& [plci, data] : received) {
        EXPECT_EQ(audioMismatch(data, second), "") << "PLCI " << plci;
    }
    const auto status = sim.command("status");
    for (const std::string& line : status) {
        // The status reply has other lines too; only those that begin with "call" carry the count
        // of dropped blocks.
        if (line.rfind("call", 0) == 0) {
            EXPECT_NE(line.find("dropped=0"), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace isdnsim::test
