// Call forwarding, deflection and AOC-E in the simulated network: the coding of requests and
// answers (the answers read back by tshark's ETSI dissectors), and the network's behaviour
// seen through the Linux CAPI library: FACILITY_REQ in the CAPI carrier, calls diverted on
// busy and on no reply.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "tests/support/tshark_capture.h"
#include "tests/tools/isdnsim/capi_client.h"
#include "tests/tools/isdnsim/sim_process.h"
#include "tools/isdnsim/diversion_coding.h"

namespace isdnsim::test {
namespace {

// A CAPI struct with a single length byte, so the contents must stay below 255 bytes, where CAPI
// switches to a longer length form. Empty contents give one zero byte, which is how an empty
// struct is sent.
std::string lengthPrefixed(const std::string& contents) {
    return static_cast<char>(contents.size()) + contents;
}
// Facility party number struct: public number, national, presentation allowed, the digits.
std::string facilityNumber(const std::string& digits) {
    // The length argument 3 is needed because the third byte is zero and would end the literal.
    // For "100" the result is 06 01 21 00 31 30 30.
    return lengthPrefixed(std::string("\x01\x21\x00", 3) + digits);
}
// An element with tag, length and contents, as BER codes them in the short form. The length is one
// byte, so the contents may have at most 127 bytes. tlv(0x12, "100") gives 12 03 31 30 30.
std::string tlv(unsigned tag, const std::string& contents) {
    return std::string(1, static_cast<char>(tag)) + static_cast<char>(contents.size()) + contents;
}
Bytes bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
// A number as the network lists it: a public number of unknown type; empty for every number.
std::string listedNumber(const std::string& digits) {
    // With no digits the three leading bytes are left out as well, so "every number" is a single
    // zero byte and not a number struct without digits.
    return lengthPrefixed(digits.empty() ? "" : std::string("\x01\x00\x00", 3) + digits);
}
// One forwarding of an interrogation's list: procedure, basic service (all), served user,
// forwarded-to number (called form), no subaddress.
std::string listEntry(unsigned procedure, const std::string& served, const std::string& to) {
    // The two words have no length of their own, only the three structs after them do. For
    // procedure 0, "5551" and "6661" the entry is 2 + 2 + 8 + 6 + 1 = 19 bytes long.
    return le16(procedure) + le16(0) + listedNumber(served) + lengthPrefixed("\x80" + to) +
           lengthPrefixed("");
}
// publicPartyNumber of a national number, as Q.952 operations carry it.
std::string publicNumber(const std::string& digits) {
    // The ENUMERATED with value 2 stands for a national number, and the digits follow as a
    // NumericString with tag 0x12.
    return tlv(0xA1, "\x0A\x01\x02" + tlv(0x12, digits));
}

// ---- coding ------------------------------------------------------------------------------

TEST(DiversionCoding, RequestsOfBothCarriersReadAlike) {
    // One request in its two codings, with what both must be read as. The parsers are separate, so
    // a difference between them shows up as a field that fails for one of the two.
    struct Case {
        const char* what;
        std::uint16_t function;
        std::string capiParameter;
        std::string facilityElement;  // written by hand after ETS 300 207-1
        DiversionRequest expected;
    };
    // Written by hand after ETS 300 207-1: publicPartyNumber (national) "5551" and "100",
    // servedUserNr NULL for all numbers, deflectionAddress as an unknownPartyNumber.
    const std::string public5551 = tlv(0xA1,
                                       "\x0A\x01\x02\x12\x04"
                                       "5551");
    // The literal is split before the digits because a \x escape takes every hex digit that
    // follows: "\x03100" would be read as one escape and not as the length 3 and "100".
    const std::string public100 = tlv(0xA1,
                                      "\x0A\x01\x02\x12\x03"
                                      "100");
    // The protocol profile 0x91, then an Invoke (0xA1) of invoke id, operation number and argument
    // sequence. The id is passed as raw bytes, so a case can choose how many bytes it is coded in.
    const auto invoke = [](const std::string& id, char operation, const std::string& argument) {
        return "\x91" + tlv(0xA1, tlv(0x02, id) + tlv(0x02, std::string(1, operation)) +
                                      tlv(0x30, argument));
    };
    // Two ENUMERATED values: procedure 1, which is busy, and basic service 0. The last byte is
    // zero, hence the explicit length.
    const std::string procedureBusy("\x0A\x01\x01\x0A\x01\x00", 6);
    // The first element carries its own header 0x1C and length while the others start at the
    // protocol profile, so both forms have to be accepted. The handle of the CAPI form corresponds
    // to the invoke id, but the byte order differs: le32(0x1234) against the bytes 12 34. The id
    // 0x80 needs a leading zero byte, because a BER integer of the single byte 80 would be
    // negative.
    const Case cases[] = {
        {"activation",
         kSsCfActivate,
         le32(0x1234) + le16(1) + le16(0) + facilityNumber("5551") + facilityNumber("100") +
             lengthPrefixed(""),
         tlv(0x1C, invoke("\x12\x34", 7, procedureBusy + tlv(0x30, public100) + public5551)),
         {kSsCfActivate, 0x1234, 1, 0, "5551", "100"}},
        {"deactivation for all numbers",
         kSsCfDeactivate,
         le32(7) + le16(2) + le16(1) + lengthPrefixed(""),
         invoke("\x07", 8, std::string("\x0A\x01\x02\x0A\x01\x01\x05\x00", 8)),
         {kSsCfDeactivate, 7, 2, 1, "", ""}},
        {"interrogation",
         kSsCfInterrogate,
         le32(0x80) + le16(0) + le16(0) + facilityNumber("5551"),
         invoke(std::string("\x00\x80", 2), 11,
                std::string("\x0A\x01\x00\x0A\x01\x00", 6) + public5551),
         {kSsCfInterrogate, 0x80, 0, 0, "5551", ""}},
        {"deflection",
         kSsCallDeflection,
         le16(1) + facilityNumber("100") + lengthPrefixed(""),
         invoke("\x05", 13, tlv(0x30, tlv(0x80, "100")) + "\x01\x01\xFF"),
         {kSsCallDeflection, 5, 0, 0, "", "100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const auto viaCapi = parseCapiDiversionRequest(c.function, c.capiParameter, error);
        ASSERT_TRUE(viaCapi) << error;
        // The error text is only meaningful when a parser returns nothing; here it is printed to
        // explain a request that was refused against expectation.
        const auto viaFacility = parseFacilityDiversionRequest(c.facilityElement, error);
        ASSERT_TRUE(viaFacility) << error;
        for (const DiversionRequest& r : {*viaCapi, *viaFacility}) {
            EXPECT_EQ(r.function, c.expected.function);
            EXPECT_EQ(r.procedure, c.expected.procedure);
            EXPECT_EQ(r.basicService, c.expected.basicService);
            EXPECT_EQ(r.servedUser, c.expected.servedUser);
            EXPECT_EQ(r.forwardedTo, c.expected.forwardedTo);
        }
        EXPECT_EQ(viaFacility->handle, c.expected.handle);
        // The CAPI parameter of a deflection has no handle field, so there is nothing to compare.
        // In the Facility element the invoke id 5 still has to come through, as the check above
        // demands.
        if (c.function != kSsCallDeflection) {
            EXPECT_EQ(viaCapi->handle, c.expected.handle);
        }
    }
}

TEST(DiversionCoding, WhatIsNoDiversionRequestIsRefusedWithItsReason) {
    // The faults move inward from case to case. A wrong profile byte comes first, then a header
    // that announces 5 bytes where 6 follow, then a ReturnResult (0xA2) in place of an Invoke, the
    // unknown operation 0x63 and operation 7 with nothing after it. In the sixth case the outer
    // lengths are right, but the argument ends after a lone tag 0x0A.
    const std::pair<std::string, const char*> cases[] = {
        {std::string("\x9F\xA1\x06\x02\x01\x01\x02\x01\x07", 9), "protocol profile"},
        {std::string("\x1C\x05\x91\xA2\x03\x02\x01\x01", 8), "length does not match"},
        {std::string("\x91\xA2\x03\x02\x01\x01", 6), "no ROSE Invoke"},
        {std::string("\x91\xA1\x08\x02\x01\x01\x02\x01\x63\x30\x00", 11), "no diversion request"},
        {std::string("\x91\xA1\x06\x02\x01\x01\x02\x01\x07", 9), "without its argument"},
        {std::string("\x91\xA1\x0C\x02\x01\x01\x02\x01\x07\x30\x04\x0A\x01\x00\x0A", 15),
         "no ROSE Invoke"},
        {std::string("\x91\xA1\x0E\x02\x01\x01\x02\x01\x07\x30\x06\x0A\x01\x00\x0A\x01\x00", 17),
         "without procedure and service"},
    };
    for (const auto& [element, reason] : cases) {
        std::string error;
        EXPECT_FALSE(parseFacilityDiversionRequest(element, error)) << reason;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
    // An invoke id far longer than any integer is taken modulo, never overflowing.
    std::string error;
    // The id has 13 bytes, 7F, eleven times FF and 07. Only the last four count for the 32-bit
    // handle: FF FF FF 07 gives 0xFFFFFF07. The rest is a valid deflection (operation 0x0D) to the
    // number "1", so nothing but the id is put to the test.
    const std::string longId =
        "\x91" + tlv(0xA1, tlv(0x02, "\x7F" + std::string(11, '\xFF') + "\x07") +
                               tlv(0x02, "\x0D") + tlv(0x30, tlv(0x30, tlv(0x80, "1"))));
    const auto deflection = parseFacilityDiversionRequest(longId, error);
    ASSERT_TRUE(deflection) << error;
    EXPECT_EQ(deflection->handle, 0xFFFFFF07u);
    // The parameter ends after the handle and the procedure, before the basic service. It must be
    // refused by name and not read beyond its end.
    EXPECT_FALSE(parseCapiDiversionRequest(kSsCfActivate, le32(1) + le16(0), error));
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;
}

TEST(DiversionCoding, ChargesAtTheEndAreReadFromTheirWords) {
    struct Case {
        std::vector<std::string> words;
        ChargeAtEnd::Kind kind;
        std::uint32_t value;  // units or amount
        unsigned multiplier;
    };
    // The amount is the number without its point, and the multiplier tells where the point was: 3
    // for a whole number, less one for each decimal place. So "1.50" becomes 150 with multiplier
    // 1, and "0.005" becomes 5 with multiplier 0. A charge in units or a free call keeps 3.
    const Case cases[] = {
        {{"12"}, ChargeAtEnd::Kind::Units, 12, 3},
        {{"1.50", "EUR"}, ChargeAtEnd::Kind::Currency, 150, 1},
        {{"0.005", "EUR"}, ChargeAtEnd::Kind::Currency, 5, 0},
        {{"7", "DM"}, ChargeAtEnd::Kind::Currency, 7, 3},
        {{"free"}, ChargeAtEnd::Kind::Free, 0, 3},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto charge = parseChargeAtEnd(c.words, error);
        ASSERT_TRUE(charge) << c.words[0] << ": " << error;
        EXPECT_EQ(charge->kind, c.kind) << c.words[0];
        // Units and amount are separate fields, and the kind decides which one holds the value.
        // For a free call it is the amount, which must stay 0.
        EXPECT_EQ(c.kind == ChargeAtEnd::Kind::Units ? charge->units : charge->amount, c.value);
        EXPECT_EQ(charge->multiplier, c.multiplier) << c.words[0];
    }
    // Refused are a fraction without a currency, a word that is no number, four decimal places,
    // for which no multiplier is left, a currency name of eleven characters, and a word too many.
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
             {"1.5"}, {"x"}, {"1.2345", "EUR"}, {"1", "ELEVENCHARS"}, {"1", "EUR", "more"}}) {
        std::string error;
        EXPECT_FALSE(parseChargeAtEnd(wrong, error)) << wrong[0];
        EXPECT_FALSE(error.empty());
    }
}

// The network's answers and notifications, each in a Q.931 FACILITY message, as tshark's
// ETSI dissector reads them.
TEST(DiversionCoding, AnswersDecodeAsWiresharkReadsThem) {
    if (!korvane::test::haveTshark()) {
        GTEST_SKIP() << "tshark is not installed (scripts/deps/checkers.txt; run "
                        "scripts/install-deps)";
    }
    // The handle 300 must come back as the invoke id of the answer. It does not fit into one byte,
    // so the coding of longer integers is checked on the way.
    DiversionRequest interrogation{kSsCfInterrogate, 300, 0, 0, "", ""};
    const std::vector<ForwardingEntry> list = {{0, 0, "5551", "100", 1}, {0, 1, "", "0301234", 1}};
    ChargeAtEnd units;
    units.kind = ChargeAtEnd::Kind::Units;
    units.units = 12;
    ChargeAtEnd currency;
    currency.kind = ChargeAtEnd::Kind::Currency;
    currency.currency = "EUR";
    currency.amount = 150;
    currency.multiplier = 1;
    // The checks below address the frames by position, so this order is part of the test. The ids
    // run from 300 to 305, which lets each answer be told from its neighbours.
    const std::string elements[] = {
        facilityResult(interrogation, list),
        facilityError(301, kErrorNotActivated),
        facilityReject(302, 1),
        facilityStatusNotification(true, {2, 0, "5552", "100", 1}, 303),
        aoceElement(units, 304),
        aoceElement(currency, 305),
    };
    std::vector<Bytes> messages;
    for (const std::string& e : elements) {
        // 0x62 is the message type FACILITY and 0x1C the Facility element that carries the coded
        // answer.
        messages.push_back(korvane::test::q931Message(0x62, 0x1C, bytes(e)));
    }
    // A field that occurs more than once in a frame comes back as one string with its values
    // joined by commas, in the order of the message.
    const auto frames = korvane::test::dissect(
        messages,
        {"q932.ros.present", "q932.ros.local", "q932.ros.invoke", "isdn-sup.procedure",
         "isdn-sup.basicService", "isdn-sup.publicNumberDigits", "isdn-sup.recordedNumberOfUnits",
         "isdn-sup.rCurrency", "isdn-sup.currencyAmount", "isdn-sup.multiplier"});
    // The frames are indexed below, so a missing one has to end the test here.
    ASSERT_EQ(frames.size(), messages.size());
    EXPECT_EQ(frames[0].at("q932.ros.present"), "300");
    EXPECT_EQ(frames[0].at("q932.ros.local"), "11") << "interrogationDiversion";
    EXPECT_EQ(frames[0].at("isdn-sup.basicService"), "0,1");
    // Two forwardings give only three numbers: the second one is for every number and has no
    // served number with digits to show.
    EXPECT_EQ(frames[0].at("isdn-sup.publicNumberDigits"), "5551,100,0301234");
    EXPECT_EQ(frames[1].at("q932.ros.present"), "301");
    EXPECT_EQ(frames[1].at("q932.ros.local"), "46") << "notActivated";
    EXPECT_EQ(frames[2].at("q932.ros.present"), "302");
    EXPECT_EQ(frames[2].at("q932.ros.invoke"), "1") << "unrecognizedOperation";
    EXPECT_EQ(frames[3].at("q932.ros.local"), "9") << "activationStatusNotificationDiv";
    EXPECT_EQ(frames[3].at("isdn-sup.procedure"), "2");
    // In the notification the forwarded-to number stands before the served one, the reverse of the
    // order in the interrogation's list.
    EXPECT_EQ(frames[3].at("isdn-sup.publicNumberDigits"), "100,5552");
    // A charge in units and one in a currency are two different operations, 36 and 35, not one
    // operation with a choice inside.
    EXPECT_EQ(frames[4].at("q932.ros.local"), "36");
    EXPECT_EQ(frames[4].at("isdn-sup.recordedNumberOfUnits"), "12");
    EXPECT_EQ(frames[5].at("q932.ros.local"), "35");
    EXPECT_EQ(frames[5].at("isdn-sup.rCurrency"), "EUR");
    // Read together with the multiplier 1, for hundredths, this is 1.50 EUR.
    EXPECT_EQ(frames[5].at("isdn-sup.currencyAmount"), "150");
    EXPECT_EQ(frames[5].at("isdn-sup.multiplier"), "1");
}

// ---- the network -------------------------------------------------------------------------

std::string network(const std::string& carrier) {
    // Only the carrier changes between the tests. Two controllers share the network, so a call
    // forwarded from 5551 can be seen arriving at 6661 by the same application. The wait before a
    // call counts as unanswered is set to 200 ms to keep the tests quick, and the caller's long
    // script keeps it from ending the call itself.
    return R"(
[network]
forwarding-carrier = )" +
           carrier + R"(
forward-no-reply = 200

[controller 1]
channels = 2
msn = 5551
options = internal supplementary-services
services = cf cd

[controller 2]
channels = 2
msn = 6661
options = internal supplementary-services
services = cf cd

[caller ring]
from = 5550100
to = 5551
script = wait 100000
)";
}

// There is no common setup, because the carrier is part of the simulator's configuration: a test
// has to call start before it uses any other helper. Requests are answered in two steps, first the
// confirmation that request returns and then the result that indication fetches.
class Forwarding : public ::testing::Test {
  protected:
    void start(const std::string& carrier) {
        sim_ = std::make_unique<SimProcess>(network(carrier), true);
        app_ = std::make_unique<CapiApp>(2, 7, 2048);
        ASSERT_EQ(app_->registerInfo(), 0u);
        // Both lines have to listen: the first sees the call ring, the second sees it after it was
        // forwarded.
        for (unsigned controller : {1u, 2u}) {
            _cmsg m = app_->listenReq(controller, 0x1FFF03FF, 0x3FF);
            ASSERT_EQ(app_->put(m), 0u);
            ASSERT_EQ(app_->expect(CAPI_LISTEN, CAPI_CONF).decoded().Info, 0);
        }
    }
    // FACILITY_REQ of selector 3; returns the confirmation's parameter.
    std::string request(unsigned function, const std::string& contents, std::uint32_t address) {
        // The returned string starts with the function number and a struct. Its info word only
        // says whether the request was taken; whether the network carried it out is told by a
        // later FACILITY_IND. The parameter is a local that the message points to, so it must
        // outlive the put.
        const Bytes parameter = capiStruct(le16(function) + lengthPrefixed(contents));
        _cmsg m;
        capi_cmsg_header(&m, app_->id(), CAPI_FACILITY, CAPI_REQ, 0, address);
        m.FacilitySelector = 3;
        m.FacilityRequestParameter = const_cast<unsigned char*>(parameter.data());
        EXPECT_EQ(app_->put(m), 0u);
        return app_->expect(CAPI_FACILITY, CAPI_CONF)
            .structOf(&_cmsg::FacilityConfirmationParameter);
    }
    // Each request that was taken is followed by a result of its own, so a test has to fetch it
    // even when it does not look at it; otherwise the next call here would return the old one.
    std::string indication() {
        return app_->expect(CAPI_FACILITY, CAPI_IND).structOf(&_cmsg::FacilityIndicationParameter);
    }
    std::vector<std::string> forwardingsInStatus() {
        std::vector<std::string> lines;
        // The reply also holds lines of other kinds and the closing "ok". Only the forwardings are
        // kept, in the order in which the simulator lists them.
        for (const std::string& line : sim_->command("status")) {
            if (line.rfind("forwarding ", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    // The Facility element (protocol profile first) of the next INFO_IND, answered.
    std::string facilityElementOfNextInfo() {
        // The indication is answered before it is checked, so a wrong element number does not
        // leave it unanswered. 0x1C is the number of the Facility element.
        const Message info = app_->expect(CAPI_INFO, CAPI_IND);
        app_->respond(info);
        EXPECT_EQ(info.decoded().InfoNumber, 0x1C);
        return info.structOf(&_cmsg::InfoElement);
    }
    // Forwards 5551 to 6661 for every basic service. The procedure is 0 for unconditional, 1 for
    // busy and 2 for no reply. The handle is the caller's choice and has to come back in the
    // result, which ties the result to this request.
    void activate(unsigned procedure, std::uint32_t handle) {
        EXPECT_EQ(request(kSsCfActivate,
                          le32(handle) + le16(procedure) + le16(0) + facilityNumber("5551") +
                              facilityNumber("6661") + lengthPrefixed(""),
                          1),
                  le16(kSsCfActivate) + lengthPrefixed(le16(0)));
        EXPECT_EQ(indication(), le16(kSsCfActivate) + lengthPrefixed(le16(0) + le32(handle)));
    }
    // The call rings on controller 1, then, diverted, on controller 2 at 6661.
    void expectDivertedAfter(unsigned callId,
                             const std::function<void(const Message&)>& atTheFirstLine) {
        // The caller of this helper has to know the id the call will get, because only the
        // beginning of the reply is checked here.
        EXPECT_EQ(sim_->ok("call ring").rfind("ok call", 0), 0u);
        const Message first = app_->expect(CAPI_CONNECT, CAPI_IND);
        // The low seven bits of the address are the controller, whatever call the rest of it
        // names.
        EXPECT_EQ(first.address() & 0x7F, 1u);
        atTheFirstLine(first);
        // The first line loses the call in the same way whether it rejected it or let it ring too
        // long, so this one helper serves both cases.
        app_->respond(app_->expect(CAPI_DISCONNECT, CAPI_IND));
        const Message second = app_->expect(CAPI_CONNECT, CAPI_IND);
        EXPECT_EQ(second.address() & 0x7F, 2u);
        // The first byte of the struct describes the type of number; the digits start after it.
        EXPECT_EQ(second.structOf(&_cmsg::CalledPartyNumber).substr(1), "6661");
        // The id is that of the first call. It ends as cleared and keeps the number it was
        // diverted to.
        EXPECT_NE(
            sim_->ok("wait " + std::to_string(callId) + " state=cleared").find("diverted=6661"),
            std::string::npos);
    }

    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<CapiApp> app_;
};

TEST_F(Forwarding, TheCapiCarrierTakesFacilityRequestsAndListsTheForwardings) {
    start("capi");
    activate(0, 0x42);
    // The empty struct in the place of the served number asks for the forwardings of all numbers.
    EXPECT_EQ(request(kSsCfInterrogate, le32(0x43) + le16(0) + le16(0) + lengthPrefixed(""), 1),
              le16(kSsCfInterrogate) + lengthPrefixed(le16(0)));
    // The list is a struct inside the result, and its entries follow one another without a count.
    // The forwarding made above is its only entry.
    EXPECT_EQ(indication(), le16(kSsCfInterrogate) +
                                lengthPrefixed(le16(0) + le32(0x43) +
                                               lengthPrefixed(listEntry(0, "5551", "6661"))));
    // The error set up here hits the next deactivation. The confirmation still says 0, because the
    // request as such was taken; the network's error appears in the result as 0x3600 plus 46,
    // which is 0x362E.
    sim_->ok("fail cf-deactivate error=46");
    EXPECT_EQ(request(kSsCfDeactivate, le32(0x44) + le16(0) + le16(0) + facilityNumber("5551"), 1),
              le16(kSsCfDeactivate) + lengthPrefixed(le16(0)));
    EXPECT_EQ(indication(), le16(kSsCfDeactivate) + lengthPrefixed(le16(0x362E) + le32(0x44)));
}

// A CAPI application forwards through the controller's own supplementary services
// (FACILITY selector 3, functions 9 to 12) also where the network answers Facility elements
// in kind: confirmations and results come as FACILITY_CONF and FACILITY_IND. What it forwards
// and what a Facility element forwards are the same forwardings of the network: each
// interrogation lists both, and so does status.
TEST_F(Forwarding, TheFacilityCarrierTakesTheCapiFunctionsOnTheSameForwardings) {
    start("facility");
    // The request itself is answered in FACILITY_CONF and FACILITY_IND even with this carrier;
    // activate checks both. Only the notification that follows comes as a Facility element.
    activate(0, 0x51);
    // The application takes Facility elements: it is told in one.
    const std::string notification = facilityElementOfNextInfo();
    EXPECT_EQ(notification.substr(0, 2), "\x91\xA1") << "an Invoke";
    EXPECT_EQ(forwardingsInStatus(),
              std::vector<std::string>{
                  "forwarding ctrl=1 served=5551 procedure=unconditional service=0 to=6661"});

    // A forwarding on busy of every number, as the telephone asks for it: a Facility element.
    _cmsg info;
    // An Invoke with id 0x61 and operation 7, activation. Its argument holds procedure 1 and
    // service 0, then the forwarded-to number in a sequence of its own, and a NULL (05 00) where a
    // served number could stand, which means every number.
    const Bytes element = bytes(
        tlv(0x1C, "\x91" + tlv(0xA1, tlv(0x02, "\x61") + tlv(0x02, "\x07") +
                                         tlv(0x30, std::string("\x0A\x01\x01\x0A\x01\x00", 6) +
                                                       tlv(0x30, publicNumber("6661")) +
                                                       std::string("\x05\x00", 2)))));
    // The element already has its header 0x1C and length; the struct adds the length byte that
    // CAPI wants around it.
    const Bytes elementStruct = capiStruct(toString(element));
    capi_cmsg_header(&info, app_->id(), CAPI_INFO, CAPI_REQ, 0, 1);
    // Without this value the library would code the additional info as an empty struct and leave
    // the Facility element out.
    info.AdditionalInfo = CAPI_COMPOSE;
    info.Facilitydataarray = const_cast<unsigned char*>(elementStruct.data());
    ASSERT_EQ(app_->put(info), 0u);
    EXPECT_EQ(app_->expect(CAPI_INFO, CAPI_CONF).decoded().Info, 0);
    // The answer to the element comes before the notification about the new forwarding, so the two
    // have to be fetched in this order.
    EXPECT_EQ(facilityElementOfNextInfo().substr(0, 2), "\x91\xA2") << "a ReturnResult";
    facilityElementOfNextInfo();  // its notification

    // Parameters: the busy forwarding the element made.
    EXPECT_EQ(request(kSsCfInterrogate, le32(0x52) + le16(1) + le16(0) + lengthPrefixed(""), 1),
              le16(kSsCfInterrogate) + lengthPrefixed(le16(0)));
    EXPECT_EQ(indication(),
              le16(kSsCfInterrogate) +
                  lengthPrefixed(le16(0) + le32(0x52) + lengthPrefixed(listEntry(1, "", "6661"))));
    // Numbers: every number of the line with a forwarding, once.
    const std::string number5551 = listedNumber("5551");
    // This request has no parameter besides its handle. Two forwardings apply to 5551, one by its
    // number and one for all numbers, yet the list names it once.
    EXPECT_EQ(request(kSsCfInterrogateNumbers, le32(0x53), 1),
              le16(kSsCfInterrogateNumbers) + lengthPrefixed(le16(0)));
    EXPECT_EQ(indication(), le16(kSsCfInterrogateNumbers) +
                                lengthPrefixed(le16(0) + le32(0x53) + lengthPrefixed(number5551)));
    // Status shows the element's forwarding next to the one made by FACILITY_REQ, so both ways
    // ended in the same list.
    EXPECT_EQ(forwardingsInStatus(),
              (std::vector<std::string>{
                  "forwarding ctrl=1 served=5551 procedure=unconditional service=0 to=6661",
                  "forwarding ctrl=1 served=all procedure=busy service=0 to=6661"}));

    // Both end through FACILITY_REQ; then nothing is forwarded.
    for (const auto& [handle, procedure, served] : {std::tuple{0x54u, 0u, facilityNumber("5551")},
                                                    std::tuple{0x55u, 1u, lengthPrefixed("")}}) {
        // A deactivation names the forwarding as it was activated: with the number 5551 for the
        // unconditional one, and with an empty struct for the one of every number.
        EXPECT_EQ(request(kSsCfDeactivate, le32(handle) + le16(procedure) + le16(0) + served, 1),
                  le16(kSsCfDeactivate) + lengthPrefixed(le16(0)));
        EXPECT_EQ(indication(), le16(kSsCfDeactivate) + lengthPrefixed(le16(0) + le32(handle)));
    }
    EXPECT_EQ(request(kSsCfInterrogateNumbers, le32(0x56), 1),
              le16(kSsCfInterrogateNumbers) + lengthPrefixed(le16(0)));
    // With nothing left the request still succeeds with reason 0, and the list is an empty struct,
    // a single zero byte.
    EXPECT_EQ(indication(), le16(kSsCfInterrogateNumbers) +
                                lengthPrefixed(le16(0) + le32(0x56) + lengthPrefixed("")));
    EXPECT_TRUE(forwardingsInStatus().empty());
}

TEST_F(Forwarding, ACallGoesOnWhenTheLineRejectsItBusyOrDoesNotAnswer) {
    start("capi");
    // Procedure 1, so only a busy line sends the call on; the reject value 3 given at the first
    // line is what makes it busy.
    activate(1, 1);
    expectDivertedAfter(1, [&](const Message& ring) { app_->respond(ring, 3); });  // user busy
    // The forwarding on busy is removed before the second half, so the next call can only be
    // diverted by the no-reply forwarding.
    EXPECT_EQ(request(kSsCfDeactivate, le32(2) + le16(1) + le16(0) + facilityNumber("5551"), 1),
              le16(kSsCfDeactivate) + lengthPrefixed(le16(0)));
    // The result is fetched only to clear the way for the one that activate checks next.
    indication();

    // The next call has the id 3: the first one had 1, and the leg to the forwarded-to number took
    // an id of its own.
    activate(2, 3);
    // The line lets it ring: forward-no-reply later the network takes it away.
    expectDivertedAfter(3, [](const Message&) {});
}

TEST_F(Forwarding, ACallToAnUnconditionallyForwardedNumberRingsAtTheForwardedToLine) {
    start("capi");
    activate(0, 5);
    EXPECT_EQ(sim_->ok("call ring").rfind("ok call", 0), 0u);
    // This is the first CONNECT_IND after the call started. Controller 1 listens as well, so an
    // offer there would have come up here and failed the check of the controller.
    const Message ring = app_->expect(CAPI_CONNECT, CAPI_IND);
    EXPECT_EQ(ring.address() & 0x7F, 2u) << "never offered at 5551";
    EXPECT_EQ(ring.structOf(&_cmsg::CalledPartyNumber).substr(1), "6661");
    // Two bytes stand before the digits of a calling number. The second line is shown the original
    // caller, not the number that forwarded the call.
    EXPECT_EQ(ring.structOf(&_cmsg::CallingPartyNumber).substr(2), "5550100");
}

TEST_F(Forwarding, AnAnsweredCallIsNotForwardedOnNoReply) {
    start("capi");
    // The forwarding on no reply is active here, so the 200 ms are a real threat to the call until
    // it is answered.
    activate(2, 6);
    EXPECT_EQ(sim_->ok("call ring").rfind("ok call", 0), 0u);
    app_->respond(app_->expect(CAPI_CONNECT, CAPI_IND));
    // The call has to be connected before the long wait begins; a line that merely rings would
    // lose it.
    app_->respond(app_->expect(CAPI_CONNECT_ACTIVE, CAPI_IND));
    EXPECT_NE(sim_->ok("wait 1 state=active").find("state=active"), std::string::npos);
    // Well past forward-no-reply (200 ms) the call is still the line's.
    EXPECT_EQ(sim_->command("wait 1 state=cleared 1500").back(), "error timeout");
}

}  // namespace
}  // namespace isdnsim::test
