// Our Q.931 element decoders and our BER/ROSE decoding of ETSI supplementary-service
// components, checked against tshark's q931 and q932 dissectors ("Dissect facility as
// ETSI"). The elements are written as Q.931 messages in LAPD frames into a capture file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "capi/coding/ber.h"
#include "capi/coding/capi_number.h"
#include "capi/coding/diversion.h"
#include "capi/coding/facility.h"
#include "capi/coding/q931.h"
#include "capi/enhanced.h"
#include "foundation/format.h"
#include "tests/capi/coding/ber_bytes.h"
#include "tests/support/tshark_capture.h"

namespace korvane {
namespace {

using test::dissect;
using test::haveTshark;
using test::q931Message;

using Bytes = std::vector<uint8_t>;

// A numeric field as tshark prints it (decimal or 0x hex); -1 when the field is absent.
long number(const std::string& text) {
    // Absence gets a value of its own, so a missing field can't pass as a decoded 0. The diversion
    // table further down relies on this when it writes -1 for a member its operation does not
    // carry.
    if (text.empty()) {
        return -1;
    }
    // Base 0 lets the prefix choose the base: "0x10" and "16" both give 16, while a bare leading
    // zero means octal. Reading stops at the first character that doesn't belong to the number, so
    // of a list such as "2,4" only the 2 is compared.
    return std::strtol(text.c_str(), nullptr, 0);
}

TEST(TsharkCheck, Q931ElementsDecodeAsWiresharkReadsThem) {
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed (scripts/deps/checkers.txt; run "
                        "scripts/install-deps)";
    }
    // In each octet the top bit marks the last one of its group. {0x82, 0x91} is location 2 and
    // cause 17 (0x91 & 0x7F). In the third entry 0x02 has that bit clear, so another octet (0x80)
    // follows before the cause, and a decoder that takes the second octet for the cause would fail
    // here. The last entry carries a diagnostic octet after cause 34.
    const Bytes causes[] = {{0x80, 0x90}, {0x82, 0x91}, {0x02, 0x80, 0x91}, {0x8A, 0xA2, 0x05}};
    const Bytes progress = {0x82, 0x88};
    const Bytes display = {'A', 'n', 'r', 'u', 'f', ' ', '1'};
    const Bytes dateTime = {24, 6, 1, 13, 5, 9};
    // The entries vary one octet's bits: 0x08 is exclusive, 0x04 the D channel, 0x20 the interface
    // type, and the low two bits the selection. So 0x89 is channel 1 exclusive, 0x82 channel 2
    // preferred and 0x8C the D channel with selection 0. 0xA9 is the other interface type, where
    // the channel is named in the octets after it.
    const Bytes channels[] = {{0x89}, {0x82}, {0x8C}, {0xA9, 0x83, 0x81}};
    const Bytes notification = {0x81};
    const Bytes userUser = {0x04, 'h', 'a', 'l', 'l', 'o'};
    const Bytes called = {0x81, '3', '0', '1', '2', '3'};
    // 0x21 has its top bit clear, so a second octet follows before the digits. Together they give
    // type 2, plan 1, and from 0xA3 presentation 1 and screening 3. The called number above has
    // the top bit set in 0x81, and its digits start at once.
    const Bytes calling = {0x21, 0xA3, '0', '8', '9'};

    std::vector<Bytes> messages;
    // One message is built for each element, so fields that several elements share, such as
    // q931.coding_standard or q931.number_type, have one source in a frame.
    for (const Bytes& c : causes) {
        messages.push_back(q931Message(0x45, kQ931Cause, c));
    }
    messages.push_back(q931Message(0x03, kQ931Progress, progress));
    messages.push_back(q931Message(0x7B, kQ931Display, display));
    messages.push_back(q931Message(0x7B, kQ931DateTime, dateTime));
    for (const Bytes& c : channels) {
        messages.push_back(q931Message(0x02, kQ931ChannelIdentification, c));
    }
    messages.push_back(q931Message(0x6E, kQ931NotificationIndicator, notification));
    messages.push_back(q931Message(0x20, kQ931UserUser, userUser));
    messages.push_back(q931Message(0x7B, kQ931CalledPartyNumber, called));
    messages.push_back(q931Message(0x05, 0x6C, calling));
    const std::vector<std::string> fields = {"q931.cause_value",
                                             "q931.coding_standard",
                                             "q931.cause_location",
                                             "q931.progress_indicator.description",
                                             "q931.progress_indicator.location",
                                             "q931.display_information",
                                             "q931.date_time",
                                             "q931.channel.interface_id_present",
                                             "q931.channel.interface_type",
                                             "q931.channel.exclusive",
                                             "q931.channel.dchan",
                                             "q931.channel.selection",
                                             "q932.nd",
                                             "q931.user.protocol_discriminator",
                                             "q931.user.string",
                                             "q931.called_party_number.digits",
                                             "q931.calling_party_number.digits",
                                             "q931.number_type",
                                             "q931.numbering_plan",
                                             "q931.presentation_ind",
                                             "q931.screening_ind"};
    const auto frames = dissect(messages, fields);
    // The checks below take frames by position, so a lost or extra frame has to end the test here.
    // Each block must advance f exactly once, in the order of the push_back calls above; a new
    // element needs its message and its block at the same place in both sequences.
    ASSERT_EQ(frames.size(), messages.size());
    size_t f = 0;
    for (const Bytes& c : causes) {
        Q931Cause cause;
        DecodeQ931Cause(c, cause);
        const auto& t = frames[f++];
        EXPECT_EQ(number(t.at("q931.cause_value")), cause.CauseValue);
        EXPECT_EQ(number(t.at("q931.coding_standard")), cause.CodingStandard);
        EXPECT_EQ(number(t.at("q931.cause_location")), cause.Location);
    }
    {
        Q931Progress p;
        DecodeQ931Progress(progress, p);
        const auto& t = frames[f++];
        EXPECT_EQ(number(t.at("q931.progress_indicator.description")), p.Description);
        EXPECT_EQ(number(t.at("q931.progress_indicator.location")), p.Location);
        EXPECT_EQ(number(t.at("q931.coding_standard")), p.CodingStandard);
    }
    EXPECT_EQ(frames[f++].at("q931.display_information"), DecodeQ931Display(display));
    {
        Q931DateTime d;
        DecodeQ931DateTime(dateTime, d);
        // tshark gives the field as its octets: year, month, day, hour, minute, second.
        char text[32];
        // Each member is printed as one hex octet, so the input 24, 6, 1, 13, 5, 9 has to give
        // "1806010d0509". This also pins the year to its two-digit form: 2024 would print as "7e8"
        // and not match.
        std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x", d.Year, d.Month, d.Day, d.Hour,
                      d.Minute, d.Second);
        EXPECT_EQ(frames[f++].at("q931.date_time"), text);
    }
    for (const Bytes& c : channels) {
        Q931ChannelIdentification ch;
        DecodeQ931ChannelIdentification(c, ch);
        const auto& t = frames[f++];
        // Both spellings of a true boolean are accepted, "1" and "True". Anything else counts as
        // 0, an absent field included, so these four checks do not tell false from missing.
        auto flag = [](const std::string& v) { return v == "1" || v == "True" ? 1 : 0; };
        EXPECT_EQ(flag(t.at("q931.channel.interface_id_present")), ch.InterfaceIdPresent);
        EXPECT_EQ(flag(t.at("q931.channel.interface_type")), ch.InterfaceType);
        EXPECT_EQ(flag(t.at("q931.channel.exclusive")), ch.PreferredExclusive);
        EXPECT_EQ(flag(t.at("q931.channel.dchan")), ch.DChannel);
        EXPECT_EQ(number(t.at("q931.channel.selection")), ch.ChannelSelection)
            << ::testing::PrintToString(c);
    }
    EXPECT_EQ(number(frames[f++].at("q932.nd")), DecodeQ931Notification(notification));
    {
        // The decoder keeps the protocol discriminator as the first character and the text after
        // it: 0x04 followed by "hallo". That is why the two halves are compared with different
        // fields.
        const std::string uu = DecodeQ931UserUser(userUser);
        const auto& t = frames[f++];
        EXPECT_EQ(number(t.at("q931.user.protocol_discriminator")), uu[0]);
        EXPECT_EQ(t.at("q931.user.string"), uu.substr(1));
    }
    {
        TCapiPartyNumber n;
        DecodeQ931CalledPartyNumber(called, n);
        const auto& t = frames[f++];
        EXPECT_EQ(t.at("q931.called_party_number.digits"), n.Digits);
        EXPECT_EQ(number(t.at("q931.number_type")), n.TypeOfNumber);
        EXPECT_EQ(number(t.at("q931.numbering_plan")), n.NumberingPlan);
    }
    {
        // The CAPI calling party number struct carries the element's octets.
        Bytes capiStruct = {static_cast<uint8_t>(calling.size())};
        // The struct starts with its length, so the decoder gets 05 21 A3 30 38 39 here, while the
        // Q.931 decoders above get the element's contents alone. A single length octet is enough
        // for these five octets.
        capiStruct.insert(capiStruct.end(), calling.begin(), calling.end());
        TCapiPartyNumber n;
        DecodeCallingPartyNumber(capiStruct, n);
        const auto& t = frames[f++];
        EXPECT_EQ(t.at("q931.calling_party_number.digits"), n.Digits);
        EXPECT_EQ(number(t.at("q931.number_type")), n.TypeOfNumber);
        EXPECT_EQ(number(t.at("q931.numbering_plan")), n.NumberingPlan);
        EXPECT_EQ(number(t.at("q931.presentation_ind")), n.Presentation);
        EXPECT_EQ(number(t.at("q931.screening_ind")), n.Screening);
    }
}

// A Facility element: protocol profile 0x91 (remote operations) and one ROSE component.
Bytes facilityElement(const Bytes& component) {
    // The component must arrive complete, with its own tag and length. Only the profile octet is
    // put before it; the element's identifier is passed to q931Message separately.
    Bytes contents = {0x91};
    contents.insert(contents.end(), component.begin(), component.end());
    return q931Message(0x62, kQ931Facility, contents);
}

// Wraps contents in a BER tag and a short-form length, which is one octet and reaches 127. With
// 128 octets the length would be written as 0x80, which BER reads as the indefinite form, so
// longer contents must not be passed.
Bytes withLength(uint8_t tag, const Bytes& contents) {
    Bytes out = {tag, static_cast<uint8_t>(contents.size())};
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

TEST(TsharkCheck, EtsiComponentsDecodeAsWiresharkReadsThem) {
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed (scripts/deps/checkers.txt; run "
                        "scripts/install-deps)";
    }
    const Bytes units = test::berFixture("aoce_units.ber");
    const Bytes free = test::berFixture("aoce_free.ber");
    const Bytes reject = test::berFixture("rose_reject.ber");
    const Bytes error = test::berFixture("rose_error.ber");
    // callDeflection (operation 13) whose argument holds the public Address fixture.
    const Bytes address = test::berFixture("address_public.ber");
    // The component is built from the inside out, as each length counts what it encloses. These
    // octets are two INTEGERs, invoke id 3 and operation 13; the argument SEQUENCE (0x30) is
    // appended, and the whole is then wrapped in 0xA1, the tag of an invoke.
    Bytes invoke = {0x02, 0x01, 0x03, 0x02, 0x01, 0x0D};
    const Bytes argument = withLength(0x30, address);
    invoke.insert(invoke.end(), argument.begin(), argument.end());
    const Bytes deflection = withLength(0xA1, invoke);

    const std::vector<Bytes> messages = {facilityElement(units), facilityElement(free),
                                         facilityElement(reject), facilityElement(error),
                                         facilityElement(deflection)};
    const std::vector<std::string> fields = {"q932.ros.present",
                                             "q932.ros.local",
                                             "isdn-sup.recordedNumberOfUnits",
                                             "isdn-sup.aOCEBillingId",
                                             "isdn-sup.freeOfCharge_element",
                                             "q932.ros.problem",
                                             "isdn-sup.publicTypeOfNumber",
                                             "isdn-sup.publicNumberDigits"};
    const auto frames = dissect(messages, fields);
    // From here on frames are addressed by number, following the order of messages: 0 units, 1
    // free, 2 reject, 3 error, 4 deflection.
    ASSERT_EQ(frames.size(), messages.size());

    TX209DataElement e;
    // One element object serves all five components, so Parse has to drop the previous tree. The
    // reject below shows it: it must have two children after components that had a third.
    ASSERT_TRUE(e.Parse(units));
    ASSERT_EQ(e.ChildCount(), 3u);
    TCapiAOCERecord aoce;
    // The children of an invoke are the invoke id, the operation and the argument, in this order,
    // so child 2 is what the charge decoder works on.
    ASSERT_TRUE(DecodeAOCE(e.Child(2), aoce));
    EXPECT_EQ(frames[0].at("q932.ros.present"), std::to_string(e.Child(0).Value));
    EXPECT_EQ(frames[0].at("q932.ros.local"), std::to_string(e.Child(1).Value));
    // The charge may be recorded in several parts, which arrive as one comma-joined field, while
    // the record holds a single total. A field "3,4" would have to match 7 units. An empty field
    // leaves the sum at 0.
    int sum = 0;
    std::istringstream each(frames[0].at("isdn-sup.recordedNumberOfUnits"));
    for (std::string v; std::getline(each, v, ',');) {
        sum += std::stoi(v);
    }
    EXPECT_EQ(sum, aoce.Units);
    EXPECT_EQ(frames[0].at("isdn-sup.aOCEBillingId"), std::to_string(aoce.BillingId));

    ASSERT_TRUE(e.Parse(free));
    ASSERT_TRUE(DecodeAOCE(e.Child(2), aoce));
    // The record still holds the billing id of the units component, which was just compared with a
    // printed value. Finding -1 here therefore shows that DecodeAOCE resets the member when the
    // component has none.
    EXPECT_EQ(aoce.BillingId, -1);
    // Free of charge is a NULL in the ASN.1 and has no value to compare, so its mere presence in
    // the frame is the check.
    EXPECT_FALSE(frames[1].at("isdn-sup.freeOfCharge_element").empty()) << "free of charge";
    EXPECT_EQ(frames[1].at("q932.ros.present"), std::to_string(e.Child(0).Value));

    ASSERT_TRUE(e.Parse(reject));
    ASSERT_EQ(e.ChildCount(), 2u);
    EXPECT_EQ(frames[2].at("q932.ros.present"), std::to_string(e.Child(0).Value));
    // The problem choice is the context tag of the problem element.
    EXPECT_EQ(frames[2].at("q932.ros.problem"), std::to_string(e.Child(1).Tag));
    // A problem number has a meaning only within its group, and the context tag selects the group.
    // Both are needed for the name, as the same integer stands for another problem under another
    // tag.
    EXPECT_EQ(RoseProblemName(static_cast<int>(e.Child(1).Tag), e.Child(1).GetInteger()),
              "unrecognizedOperation");

    ASSERT_TRUE(e.Parse(error));
    EXPECT_EQ(frames[3].at("q932.ros.present"), std::to_string(e.Child(0).Value));
    // In a return error the second child is the error value, not an operation. tshark shows both
    // under q932.ros.local, so the same field is read as for an invoke.
    EXPECT_EQ(frames[3].at("q932.ros.local"), std::to_string(e.Child(1).Value));

    ASSERT_TRUE(e.Parse(deflection));
    const TX209DataElement* arg = e.FindChild(2, 2, kX209Sequence, 1, kX209Universal);
    // The argument is looked up by place and type, and a null result has to end the test before
    // the dereference below.
    ASSERT_NE(arg, nullptr);
    // This local hides the number() helper for the rest of the test, which is why the type is
    // compared as text below.
    X209PartyNumber number;
    TCapiSubaddress sub;
    ASSERT_TRUE(DecodeX209PartyNumber(&arg->Child(0), number, sub));
    EXPECT_EQ(frames[4].at("isdn-sup.publicTypeOfNumber"), std::to_string(number.TypeOfNumber));
    EXPECT_EQ(frames[4].at("isdn-sup.publicNumberDigits"), number.Digits);
}

TEST(TsharkCheck, AoceCurrencyDecodesAsWiresharkReadsIt) {
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed (scripts/deps/checkers.txt; run "
                        "scripts/install-deps)";
    }
    const Bytes currency = test::berFixture("aoce_currency.ber");
    const auto frames = dissect({facilityElement(currency)},
                                {"q932.ros.local", "isdn-sup.rCurrency", "isdn-sup.currencyAmount",
                                 "isdn-sup.multiplier", "isdn-sup.aOCEBillingId"});
    ASSERT_EQ(frames.size(), 1u);
    TX209DataElement e;
    ASSERT_TRUE(e.Parse(currency));
    ASSERT_EQ(e.ChildCount(), 3u);
    TCapiAOCERecord aoce;
    ASSERT_TRUE(DecodeAOCECurrency(e.Child(2), aoce));
    // The operation is held against our constant and not against the parsed child, so this line
    // checks the value of kQ956AOCECurrency itself.
    EXPECT_EQ(frames[0].at("q932.ros.local"), std::to_string(kQ956AOCECurrency));
    EXPECT_EQ(frames[0].at("isdn-sup.rCurrency"), aoce.Currency);
    EXPECT_EQ(frames[0].at("isdn-sup.currencyAmount"), std::to_string(aoce.Amount));
    // The multiplier is compared as the coded value tshark prints. The record keeps amount and
    // multiplier apart; a decoder that scaled the amount would break both checks.
    EXPECT_EQ(frames[0].at("isdn-sup.multiplier"), std::to_string(aoce.Multiplier));
    EXPECT_EQ(frames[0].at("isdn-sup.aOCEBillingId"), std::to_string(aoce.BillingId));
}

// A FACILITY message holding a whole information element (identifier and length included).
Bytes facilityMessage(const Bytes& element) {
    // These octets are the protocol discriminator 0x08, a call reference of one octet with value
    // 0x81, and the message type 0x62. The header is written by hand because the encoders deliver
    // a finished element, and q931Message takes identifier and contents separately.
    Bytes m = {0x08, 0x01, 0x81, 0x62};
    m.insert(m.end(), element.begin(), element.end());
    return m;
}

// The Facility element inside a diversion encoder's struct.
Bytes encodedElement(const CapiHeldStruct& encoded) {
    // Data() leaves out the struct's length octet, which is CAPI framing and would otherwise be
    // read as an element identifier. The checks here and in requestParameter are EXPECT, since
    // gtest's ASSERT macros can't be used in a function that returns a value.
    TCapiReadStruct s;
    EXPECT_TRUE(s.Parse(encoded));
    return Bytes(s.Data().begin(), s.Data().end());
}

// Takes out of a built facility request the inner struct that the diversion encoders expect.
// Whole() keeps its leading length octet, which the hand-made deflection below also has. GetStruct
// runs only if the outer Parse succeeded.
Bytes requestParameter(const CapiHeldStruct& request) {
    TCapiReadStruct outer;
    TCapiReadStruct inner;
    EXPECT_TRUE(outer.Parse(request) && outer.GetStruct(2, inner));
    return Bytes(inner.Whole().begin(), inner.Whole().end());
}

TEST(TsharkCheck, DiversionRequestsDecodeAsWiresharkReadsThem) {
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed (scripts/deps/checkers.txt; run "
                        "scripts/install-deps)";
    }
    auto party = [](std::string digits, uint8_t type) {
        TCapiPartyNumber n;
        n.TypeOfNumber = type;
        n.NumberingPlan = 1;
        n.Digits = std::move(digits);
        return n;
    };
    // A long deflected-to number: its lengths pass 127 octets and take the long form.
    Bytes longNumber = {0x01, 0x21, 0x00};
    // With 130 digits after three leading octets the number struct has 133 octets. That still fits
    // the one-octet length of a CAPI struct, while BER needs its long form above 127.
    longNumber.insert(longNumber.end(), 130, '7');
    Bytes longDeflection = {0x00, 0x00, static_cast<uint8_t>(longNumber.size())};
    longDeflection.insert(longDeflection.end(), longNumber.begin(), longNumber.end());
    // The zero is an empty struct, a length without contents, after the number.
    longDeflection.push_back(0x00);
    // The total length goes in last because it counts everything before it: 2 + 1 + 133 + 1 = 137
    // octets, with itself not included.
    longDeflection.insert(longDeflection.begin(), static_cast<uint8_t>(longDeflection.size()));

    struct Case {
        CapiHeldStruct Element;
        // The id that must appear in the component, which can differ from the one passed in:
        // 0x80000007 has to come out as 7. The ids 0x80 and 0x7FFFFF00 test the INTEGER coding;
        // 0x80 in a single octet would read as -128.
        long InvokeId;
        long Operation;
        long Procedure;     // -1: not in the operation
        long BasicService;  // -1: not in the operation
        // Digits and types are lists in the order of the encoded element, joined by commas. In the
        // first case the builder gets "301" before "08912345", yet the element has them the other
        // way round, so "08912345,301" goes with types "2,4".
        std::string PublicDigits;
        std::string PublicTypes;
        // True where the request names no number of its own to divert, as in the second case with
        // its empty first party. The element then carries the allNumbers choice in place of a
        // number.
        bool AllNumbers;
    };
    // Each request passes through our builder, requestParameter and our encoder, and the expected
    // columns are written out by hand. Call deflection gets its invoke id as a separate argument,
    // and the last case skips the builder to pass the long struct straight to the encoder.
    const Case cases[] = {
        {EncodeActivationDiversion(requestParameter(
             BuildSupplCFActivate(0x12, 0, 1, party("301", 4), party("08912345", 2), {}))),
         0x12, 7, 0, 1, "08912345,301", "2,4", false},
        {EncodeActivationDiversion(
             requestParameter(BuildSupplCFActivate(0x1234, 2, 0, {}, party("0897", 1), {}))),
         0x1234, 7, 2, 0, "0897", "1", true},
        {EncodeDeactivationDiversion(requestParameter(
             BuildSupplCFRequest(kSupplCFDeactivate, 0x80, 1, 1, party("302", 4)))),
         0x80, 8, 1, 1, "302", "4", false},
        {EncodeInterrogationDiversion(requestParameter(
             BuildSupplCFRequest(kSupplCFInterrogateParameters, 0x80000007, 2, 0, {}))),
         7, 11, 2, 0, "", "", true},
        {EncodeCallDeflection(requestParameter(BuildSupplCallDeflection(true, party("555", 2), {})),
                              0x7FFFFF00),
         0x7FFFFF00, 13, -1, -1, "555", "2", false},
        {EncodeCallDeflection(longDeflection, 3), 3, 13, -1, -1, std::string(130, '7'), "2", false},
    };
    std::vector<Bytes> messages;
    for (const Case& c : cases) {
        messages.push_back(facilityMessage(encodedElement(c.Element)));
    }
    const std::vector<std::string> fields = {"q932.ros.present",
                                             "q932.ros.local",
                                             "isdn-sup.procedure",
                                             "isdn-sup.basicService",
                                             "isdn-sup.publicNumberDigits",
                                             "isdn-sup.publicTypeOfNumber",
                                             "isdn-sup.allNumbers_element",
                                             "_ws.malformed"};
    const auto frames = dissect(messages, fields);
    ASSERT_EQ(frames.size(), messages.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const auto& t = frames[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(number(t.at("q932.ros.present")), c.InvokeId);
        EXPECT_EQ(number(t.at("q932.ros.local")), c.Operation);
        EXPECT_EQ(number(t.at("isdn-sup.procedure")), c.Procedure);
        EXPECT_EQ(number(t.at("isdn-sup.basicService")), c.BasicService);
        EXPECT_EQ(t.at("isdn-sup.publicNumberDigits"), c.PublicDigits);
        EXPECT_EQ(t.at("isdn-sup.publicTypeOfNumber"), c.PublicTypes);
        EXPECT_EQ(!t.at("isdn-sup.allNumbers_element").empty(), c.AllNumbers);
        // Fields dissected before a damaged spot would still match, so a wrong length near the end
        // of an element could slip past the checks above. This one covers the element as a whole.
        EXPECT_TRUE(t.at("_ws.malformed").empty()) << "tshark finds the element malformed";
    }
}

// The failure of a supplementary service (info 0x36NN) is named by its ETSI error value as
// tshark's ETSI dissector names the value in a return-error component.
TEST(TsharkCheck, SupplementaryServiceErrorsAreNamedAsEtsiNamesThem) {
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed (scripts/deps/checkers.txt; run "
                        "scripts/install-deps)";
    }
    std::vector<Bytes> messages;
    // Values below 128 fit one octet as a positive INTEGER, so the lengths in the component can
    // stay fixed: 6 is three octets for the invoke id and three for the error value.
    for (std::uint8_t value = 0; value < 64; ++value) {
        // A Facility element (ROSE) with returnError {invokeId 5, local error value}.
        const Bytes component = {0x91, 0xA3, 0x06, 0x02, 0x01, 0x05, 0x02, 0x01, value};
        // The component already starts with the profile octet 0x91, so it goes to q931Message
        // directly; facilityElement would add a second one.
        messages.push_back(q931Message(0x62, 0x1C, component));
    }
    std::map<int, std::string> etsiNames;
    for (const std::string& shown : test::shownames(messages, "isdn_sup.error")) {
        // "Error: notActivated (46)"
        const std::size_t open = shown.rfind(" (");
        ASSERT_EQ(shown.rfind("Error: ", 0), 0u) << shown;
        ASSERT_NE(open, std::string::npos) << shown;
        // For "Error: notActivated (46)" open is 19. atoi starts at 21 and stops at the bracket
        // with 46, and substr(7, 12) gives "notActivated". The key comes from the text, so the
        // order of the names doesn't matter.
        etsiNames[std::atoi(shown.c_str() + open + 2)] = shown.substr(7, open - 7);
    }
    // With an empty or nearly empty map, the loop below would expect "Unknown" for almost every
    // value. Stopping here reports the cause once and not as dozens of mismatches.
    ASSERT_GE(etsiNames.size(), 20u) << "tshark named too few errors to compare";
    ASSERT_TRUE(etsiNames.count(46)) << "tshark does not name the error of a deactivation";
    for (int value = 0; value < 64; ++value) {
        const std::uint16_t info = static_cast<std::uint16_t>(0x3600 + value);
        const auto known = etsiNames.find(value);
        // A value without a name in the map must be unknown to us too, so a name that only our
        // table has also fails. Value 0 would then be expected as "Unknown: 0x3600".
        const std::string expected =
            known != etsiNames.end() ? known->second : formatText("Unknown: 0x%.4x", info);
        EXPECT_EQ(SupplServiceErrorName(info), expected) << value;
    }
}

}  // namespace
}  // namespace korvane
