/*
 * Checks both directions between CAPI FACILITY structs and the BER coded Facility elements of ISDN
 * that carry call diversion and charging. The encoder tests cut the parameter out of a request
 * made by the CAPI builders, or put a struct together by hand, and compare the bytes of the
 * resulting element. The decoder tests nest tag-length-value pieces into element contents, pass
 * them through the decoder and read the parameter back as raw bytes or with the CAPI indication
 * parser, so both paths have to agree on one layout. The tests share helpers and constants but no
 * state, so their order does not matter.
 */
#include "capi/coding/diversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capi/coding/capi_number.h"
#include "capi/coding/facility.h"
#include "tests/capi/coding/ber_bytes.h"

namespace korvane {
namespace {

using test::cat;
using test::kPublic0897;
using test::kPublic301;
using test::tlv;

using Bytes = std::vector<uint8_t>;

// A CAPI struct of the data (short prefix).
Bytes capiStruct(const Bytes& data) {
    // The size has to stay below 255: one byte holds it, and 0xFF as the first byte announces the
    // three-byte prefix instead. Tests that need longer structs write that prefix themselves.
    Bytes s = {static_cast<uint8_t>(data.size())};
    s.insert(s.end(), data.begin(), data.end());
    return s;
}

// The parameter struct of a FACILITY_REQ built by the CAPI-path builders.
Bytes parameterOf(const CapiHeldStruct& request) {
    // The parameter starts at offset 2, behind the function word. Whole() keeps its length prefix,
    // which the encoders need because they parse the bytes as a struct again. The check is an
    // EXPECT because a gtest ASSERT can't be used in a function that returns a value.
    TCapiReadStruct outer;
    TCapiReadStruct inner;
    EXPECT_TRUE(outer.Parse(request) && outer.GetStruct(2, inner));
    const CapiStructRef whole = inner.Whole();
    return Bytes(whole.begin(), whole.end());
}

// The Facility element inside an encoder's struct.
Bytes elementOf(const CapiHeldStruct& encoded) {
    TCapiReadStruct s;
    // A struct that can't be parsed gives empty bytes, so the size and content checks of the tests
    // fail on it instead of comparing leftovers.
    if (!s.Parse(encoded)) {
        return {};
    }
    // Data() leaves the CAPI prefix out, so index 0 of the result is the identifier 0x1C and index
    // 1 the element's own length.
    return Bytes(s.Data().begin(), s.Data().end());
}

// Used where a test cares about one part of an element and not its whole coding. An empty haystack
// gives false for a non-empty needle, so a refused encoding can't pass such a check.
bool contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// The type ends up as the ENUMERATED in front of the digits: type 2 is coded as 0x0A 0x01 0x02
// within the party number.
TCapiPartyNumber publicNumber(std::string digits, uint8_t type = 2) {
    TCapiPartyNumber n;
    n.TypeOfNumber = type;
    n.NumberingPlan = 1;
    n.Digits = std::move(digits);
    return n;
}

// Procedure 0 and basic service 1 are fixed here, as the invoke id test varies nothing but the
// handle.
Bytes interrogate(uint32_t handle, const TCapiPartyNumber& served) {
    return parameterOf(BuildSupplCFRequest(kSupplCFInterrogateParameters, handle, 0, 1, served));
}

TEST(DiversionEncoder, InvokeIdIsTheHandleInTheShortestTwosComplementForm) {
    struct Case {
        uint32_t Handle;
        Bytes InvokeId;
    };
    // BER integers are signed and use as few bytes as they can: 0x12 needs one, while 0x80 alone
    // would read as -128 and gets a zero byte in front. With bit 31 masked off, 0x80000012 has the
    // same id as 0x12, and 0x7FFFFFFF is the largest id possible.
    const Case cases[] = {
        {0x12, {0x02, 0x01, 0x12}},
        {0x1234, {0x02, 0x02, 0x12, 0x34}},
        {0x80, {0x02, 0x02, 0x00, 0x80}},  // leading 0x00 keeps it positive
        {0x80000012, {0x02, 0x01, 0x12}},  // bit 31 is left out
        {0x7FFFFFFF, {0x02, 0x04, 0x7F, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        const Bytes e = elementOf(EncodeInterrogationDiversion(interrogate(c.Handle, {})));
        // Stops the test before the fixed indexes below are read from an element that was refused
        // or came out too short.
        ASSERT_GE(e.size(), 5u);
        EXPECT_EQ(e[0], 0x1C);
        EXPECT_EQ(e[1], e.size() - 2);
        EXPECT_EQ(e[2], 0x91);
        EXPECT_EQ(e[3], 0xA1);
        // Index 4 is the length of the invoke component 0xA1, one byte for so short a request. The
        // invoke id therefore starts at index 5 with its tag 0x02.
        EXPECT_EQ(Bytes(e.begin() + 5, e.begin() + 5 + static_cast<long>(c.InvokeId.size())),
                  c.InvokeId)
            << std::hex << c.Handle;
    }
}

TEST(DiversionEncoder, RequestsAreCodedAsTheirOperations) {
    // The two numbers differ in digits and type, so swapping served user and forwarded-to number
    // would change the bytes.
    const TCapiPartyNumber served = publicNumber("301", 4);
    const TCapiPartyNumber to = publicNumber("0897", 2);
    const Bytes activation = elementOf(
        EncodeActivationDiversion(parameterOf(BuildSupplCFActivate(5, 2, 1, served, to, {}))));
    // The lengths add up from the inside: 6 bytes for procedure and basic service, 13 for the
    // wrapped forwarded-to number and 10 for the served user give 29 (0x1D). With the sequence
    // header and two 3-byte integers this is 37 (0x25), and with the component header and 0x91 it
    // is 40 (0x28). The element puts the served user last, whereas the CAPI parameter has it
    // before the forwarded-to number.
    const Bytes expected =
        cat({{0x1C, 0x28, 0x91, 0xA1, 0x25, 0x02, 0x01, 0x05, 0x02, 0x01, 0x07, 0x30, 0x1D},
             {0x0A, 0x01, 0x02, 0x0A, 0x01, 0x01},
             tlv(0x30, kPublic0897),
             kPublic301});
    EXPECT_EQ(activation, expected);

    // An empty forwarded-to number is an empty unknownPartyNumber; an empty served user is
    // allNumbers (NULL), the form the decoder reads as "all numbers".
    const Bytes empty = elementOf(
        EncodeActivationDiversion(parameterOf(BuildSupplCFActivate(1, 0, 0, {}, {}, {}))));
    EXPECT_TRUE(contains(empty, {0x30, 0x02, 0x80, 0x00, 0x05, 0x00}));

    // Deactivation is operation 8 and has no forwarded-to address: the served user's 0xA1 follows
    // directly on procedure 1 and basic service 0.
    const Bytes deactivation = elementOf(EncodeDeactivationDiversion(
        parameterOf(BuildSupplCFRequest(kSupplCFDeactivate, 9, 1, 0, served))));
    EXPECT_TRUE(contains(deactivation, {0x02, 0x01, 0x09, 0x02, 0x01, 0x08, 0x30}));
    EXPECT_TRUE(contains(deactivation, {0x0A, 0x01, 0x01, 0x0A, 0x01, 0x00, 0xA1}));

    // The CAPI parameter of a deflection has no handle, so the caller supplies the invoke id, here
    // 0x21. The argument length 0x0D covers just the address, 2 header bytes and 11 of party
    // number; the true given to the builder adds no byte to it.
    const Bytes deflection =
        elementOf(EncodeCallDeflection(parameterOf(BuildSupplCallDeflection(true, to, {})), 0x21));
    EXPECT_TRUE(contains(deflection,
                         {0x02, 0x01, 0x21, 0x02, 0x01, 0x0D, 0x30, 0x0D, 0x30, 0x0B, 0xA1, 0x09}));
}

TEST(DiversionEncoder, PartyNumbersReadTheirDigitsFromOctetThreeForEveryKind) {
    struct Case {
        Bytes Struct;
        Bytes PartyNumber;
    };
    // The first byte picks the form: 0x01 gives the public number 0xA1, whose type 2 is the high
    // half of 0x21, and 0x00 gives the unknown form 0x80 with bare digits. The digits start at
    // index 3 of the data, behind three header bytes. A struct without digits becomes 0x80 0x00,
    // even when its first byte is 0x02.
    const Case cases[] = {
        {{}, {0x80, 0x00}},
        {{0x00}, {0x80, 0x00}},
        {capiStruct({0x01, 0x21, 0x80, '1', '2'}),
         {0xA1, 0x07, 0x0A, 0x01, 0x02, 0x12, 0x02, '1', '2'}},
        {capiStruct({0x00, 0x00, 0x00, '4', '5'}), {0x80, 0x02, '4', '5'}},
        {capiStruct({0x02, 0x00, 0x00}), {0x80, 0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodePartyNumber(c.Struct), c.PartyNumber);
    }
}

TEST(DiversionEncoder, LongElementsUseTheLongLengthFormAndTooLongOnesAreRefused) {
    // 130 digits: the inner lengths pass 127 and take the long form; the element fits 255.
    Bytes number = {0x01, 0x21, 0x00};
    number.insert(number.end(), 130, '7');
    // The deflection parameter is a word, the number struct and an empty subaddress struct, here 2
    // + 134 + 1 = 137 bytes, which still fits the short CAPI prefix.
    Bytes deflection = {0x00, 0x00};
    const Bytes numberStruct = capiStruct(number);
    deflection.insert(deflection.end(), numberStruct.begin(), numberStruct.end());
    deflection.push_back(0x00);
    const Bytes e = elementOf(EncodeCallDeflection(capiStruct(deflection), 1));
    ASSERT_FALSE(e.empty());
    // The element's own length remains one plain byte even above 127; the 0x81 form belongs to the
    // BER lengths inside it. The digits alone take 3 + 130 = 133 bytes, so the component around
    // them needs that form too.
    EXPECT_EQ(e[1], e.size() - 2);
    EXPECT_EQ(Bytes(e.begin() + 3, e.begin() + 5), (Bytes{0xA1, 0x81}));
    EXPECT_TRUE(contains(e, {0x12, 0x81, 130}));

    // 250 digits do not fit one element: nothing is sent rather than a cut element.
    number.resize(3);
    // The three header bytes survive the resize, so the number is 253 bytes long.
    number.insert(number.end(), 250, '7');
    Bytes tooLong = {0x00, 0x00};
    // Three-byte prefix: 0xFF, then the length with the low byte first. Together with it the
    // number struct has 256 bytes.
    Bytes longStruct = {0xFF, static_cast<uint8_t>(number.size()), 0x00};
    longStruct.insert(longStruct.end(), number.begin(), number.end());
    tooLong.insert(tooLong.end(), longStruct.begin(), longStruct.end());
    tooLong.push_back(0x00);
    // 2 + 256 + 1 = 259 bytes, or 0x0103, is past the short form, so the prefix is 0xFF 0x03 0x01.
    // The CAPI struct itself is well formed; it is the one-byte element length that can't hold the
    // result.
    Bytes wrapped = {0xFF, static_cast<uint8_t>(tooLong.size()),
                     static_cast<uint8_t>(tooLong.size() >> 8)};
    wrapped.insert(wrapped.end(), tooLong.begin(), tooLong.end());
    EXPECT_TRUE(EncodeCallDeflection(wrapped, 1).empty());
}

// Each input ends before a fixed field is complete: three bytes can't hold the 4-byte handle of an
// interrogation, and one byte can't hold the first word of a deflection.
TEST(DiversionEncoder, ShortStructsAreRefused) {
    EXPECT_TRUE(EncodeActivationDiversion({}).empty());
    EXPECT_TRUE(EncodeInterrogationDiversion(capiStruct({1, 2, 3})).empty());
    EXPECT_TRUE(EncodeCallDeflection(capiStruct({1}), 1).empty());
}

// ---- decoder ----

struct Decoded {
    bool Understood = false;
    int32_t Function = -1;
    CapiHeldStruct Parameter;
    TDiversionAnswer Answer;
    TCapiAOCERecord Charging;
};

Decoded decode(const Bytes& contents) {
    // The contents start with the 0x91 byte; the 0x1C identifier is not part of them, and the CAPI
    // prefix takes the place of the element length.
    Decoded d;
    d.Understood = DecodeDiversionFacility(capiStruct(contents), d.Function, d.Parameter, d.Answer,
                                           d.Charging);
    return d;
}

// The decoded parameter read as the CAPI path's FACILITY_IND of that function.
TCapiSupplServiceRecord asIndication(const Decoded& d) {
    // Puts the function word, low byte first, before the parameter, which brings its own length
    // prefix. This is the layout ParseFacilityIndication reads, so the decoder's output is checked
    // by the parser that handles real indications.
    Bytes outer = {static_cast<uint8_t>(d.Function), static_cast<uint8_t>(d.Function >> 8)};
    outer.insert(outer.end(), d.Parameter.begin(), d.Parameter.end());
    TCapiSupplServiceRecord record;
    ParseFacilityIndication(capiStruct(outer), record);
    return record;
}

// One entry of an interrogation result. The basic service, fixed to 1, comes before the procedure,
// and the served user comes first, unlike in the requests and notifications, where the procedure
// leads and the served user is last.
Bytes intResult(uint8_t procedure, const Bytes& served, const Bytes& to) {
    return tlv(0x30, cat({served, {0x0A, 0x01, 0x01, 0x0A, 0x01, procedure}, tlv(0x30, to)}));
}

TEST(DiversionDecoder, StatusNotificationsBecomeTheirCapiNotifications) {
    // activationStatusNotificationDiv: cfb, speech, to 0897 with user subaddress "12", for 301.
    const Bytes subaddress = tlv(0x30, tlv(0x04, {'1', '2'}));
    const Bytes activated =
        cat({{0x91},
             tlv(0xA1, cat({{0x02, 0x01, 0x44, 0x02, 0x01, 0x09},
                            tlv(0x30, cat({{0x0A, 0x01, 0x01, 0x0A, 0x01, 0x01},
                                           tlv(0x30, cat({kPublic0897, subaddress})),
                                           kPublic301}))}))});
    const Decoded a = decode(activated);
    ASSERT_TRUE(a.Understood);
    EXPECT_EQ(a.Function, kDiversionActivationNotification);
    // A notification is an invoke from the network and answers no request, so nothing may be
    // matched with a pending handle.
    EXPECT_FALSE(a.Answer.Answered);
    TCapiReadStruct p;
    ASSERT_TRUE(p.Parse(a.Parameter));
    uint16_t procedure = 0, basic = 0;
    ASSERT_TRUE(p.GetWord(0, procedure) && p.GetWord(2, basic));
    EXPECT_EQ(procedure, 1);
    EXPECT_EQ(basic, 1);
    // The three structs follow the two words at offset 4. GetSize() counts the length prefix too,
    // so adding the sizes up leads to the next struct. The served user has the facility number
    // form, the forwarded-to number the called party form, hence the two decoders.
    TCapiReadStruct served, to, sub;
    ASSERT_TRUE(p.GetStruct(4, served));
    ASSERT_TRUE(p.GetStruct(4 + served.GetSize(), to));
    ASSERT_TRUE(p.GetStruct(4 + served.GetSize() + to.GetSize(), sub));
    TCapiPartyNumber n;
    DecodeFacilityPartyNumber(served.Whole(), n);
    EXPECT_EQ(n.Digits, "301");
    EXPECT_EQ(n.TypeOfNumber, 4);
    DecodeCalledPartyNumber(to.Whole(), n);
    EXPECT_EQ(n.Digits, "0897");
    EXPECT_EQ(n.TypeOfNumber, 2);
    TCapiSubaddress s;
    DecodeCalledSubaddress(sub.Whole(), s);
    EXPECT_EQ(s.Subaddress, "12");

    // deactivationStatusNotificationDiv for all numbers.
    const Bytes deactivated =
        cat({{0x91},
             tlv(0xA1, cat({{0x02, 0x01, 0x45, 0x02, 0x01, 0x0A},
                            tlv(0x30, {0x0A, 0x01, 0x00, 0x0A, 0x01, 0x00, 0x05, 0x00})}))});
    const Decoded d = decode(deactivated);
    ASSERT_TRUE(d.Understood);
    EXPECT_EQ(d.Function, kDiversionDeactivationNotification);
    // The prefix 5 counts two words and the single zero byte of the empty served user. One more
    // zero byte stands behind the counted data and belongs to the expected bytes.
    EXPECT_EQ(d.Parameter, (Bytes{0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST(DiversionDecoder, InterrogationResultListsEveryEntryThatDecodes) {
    const Bytes broken = tlv(0x30, {0x05, 0x00});
    // The second of the four entries has a NULL and nothing else. It has to be skipped without
    // ending the list, so the entries behind it move up and index 1 below is the one with the NULL
    // served user.
    const Bytes set = tlv(0x31, cat({intResult(0, kPublic301, kPublic0897), broken,
                                     intResult(1, {0x05, 0x00}, kPublic0897),
                                     intResult(2, kPublic301, {0x80, 0x02, '5', '5'})}));
    const Bytes result = cat(
        {{0x91},
         tlv(0xA2, cat({{0x02, 0x02, 0x12, 0x34}, tlv(0x30, cat({{0x02, 0x01, 0x0B}, set}))}))});
    const Decoded d = decode(result);
    ASSERT_TRUE(d.Understood);
    EXPECT_EQ(d.Function, kSupplCFInterrogateParameters);
    EXPECT_TRUE(d.Answer.Answered);
    EXPECT_EQ(d.Answer.AnswerKind, TDiversionAnswer::ReturnResult);
    const TCapiSupplServiceRecord r = asIndication(d);
    EXPECT_EQ(r.Info, 0);
    // The handle comes from the invoke id of the result, bytes 0x12 0x34 with the high byte first.
    EXPECT_EQ(r.Handle, 0x1234u);
    ASSERT_EQ(r.InterrogateCount, 3);
    EXPECT_EQ(r.InterrogateEntries[0].Procedure, 0);
    EXPECT_EQ(r.InterrogateEntries[0].ServedUserNumber.Digits, "301");
    EXPECT_EQ(r.InterrogateEntries[0].ForwardedToNumber.Digits, "0897");
    EXPECT_EQ(r.InterrogateEntries[1].ServedUserNumber.Digits, "");
    EXPECT_EQ(r.InterrogateEntries[2].Procedure, 2);
    EXPECT_EQ(r.InterrogateEntries[2].ForwardedToNumber.Digits, "55");
    EXPECT_EQ(r.InterrogateEntries[2].BasicService, 1);

    // A result without the list answers the request and names no function.
    const Decoded bare = decode(cat({{0x91}, tlv(0xA2, {0x02, 0x01, 0x07})}));
    ASSERT_TRUE(bare.Understood);
    EXPECT_EQ(bare.Function, -1);
    EXPECT_TRUE(bare.Answer.Answered);
    // Info 0 and handle 7 make up the 6 counted bytes; no entry list follows them.
    EXPECT_EQ(bare.Parameter, (Bytes{0x06, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00}));
}

TEST(DiversionDecoder, ErrorsAndRejectsCarryTheirInfoAndHandle) {
    struct Case {
        Bytes Component;
        uint8_t Kind;
        int32_t Value;
        uint8_t ProblemClass;
        uint16_t Info;
        uint32_t Handle;
    };
    // Info is a base plus the received value: 0x3600 for errors, so error 6 gives 0x3606, and
    // 0x3700 for rejects. The problem class is the low part of the tag, 0x81 giving 1 and 0x80
    // giving 0. It doesn't enter Info, so both rejects show 0x3701. A reject with a NULL invoke id
    // names no request and gets handle 0.
    const Case cases[] = {
        // ReturnError notSubscribed (0) and invalidServedUserNr (6).
        {tlv(0xA3, {0x02, 0x01, 0x05, 0x02, 0x01, 0x00}), TDiversionAnswer::ReturnError, 0, 0,
         0x3600, 5},
        {tlv(0xA3, {0x02, 0x01, 0x06, 0x02, 0x01, 0x06}), TDiversionAnswer::ReturnError, 6, 0,
         0x3606, 6},
        // Reject: invoke problem unrecognizedOperation, general problem mistypedComponent.
        {tlv(0xA4, {0x02, 0x01, 0x07, 0x81, 0x01, 0x01}), TDiversionAnswer::Reject, 1, 1, 0x3701,
         7},
        {tlv(0xA4, {0x05, 0x00, 0x80, 0x01, 0x01}), TDiversionAnswer::Reject, 1, 0, 0x3701, 0},
    };
    for (const Case& c : cases) {
        const Decoded d = decode(cat({{0x91}, c.Component}));
        ASSERT_TRUE(d.Understood);
        // No function is named, yet Parameter is filled: the caller has to find the request by its
        // handle.
        EXPECT_EQ(d.Function, -1);
        EXPECT_TRUE(d.Answer.Answered);
        EXPECT_EQ(d.Answer.AnswerKind, c.Kind);
        EXPECT_EQ(d.Answer.ErrorValue, c.Value);
        EXPECT_EQ(d.Answer.ProblemClass, c.ProblemClass);
        TCapiReadStruct p;
        uint16_t info = 0;
        uint32_t handle = 0;
        ASSERT_TRUE(p.Parse(d.Parameter) && p.GetWord(0, info) && p.GetDWord(2, handle));
        EXPECT_EQ(info, c.Info);
        EXPECT_EQ(handle, c.Handle);
    }
}

TEST(DiversionDecoder, ChargingUnitsAtTheEndOfTheCall) {
    // Units 5 and 300, billing id normalCharging; then free of charge.
    const Bytes units = cat(
        {{0x91},
         tlv(0xA1,
             cat({{0x02, 0x01, 0x03, 0x02, 0x01, 0x24},
                  tlv(0x30, tlv(0x30, cat({tlv(0xA1, cat({tlv(0x30, {0x02, 0x01, 0x05}),
                                                          tlv(0x30, {0x02, 0x02, 0x01, 0x2C})})),
                                           {0x82, 0x01, 0x00}})))}))});
    const Decoded d = decode(units);
    ASSERT_TRUE(d.Understood);
    EXPECT_EQ(d.Function, kDiversionChargingUnits);
    // The recorded units are summed: 5 + 0x012C (300) = 305.
    EXPECT_EQ(d.Charging.Units, 305);
    EXPECT_EQ(d.Charging.BillingId, 0);

    const Decoded free = decode(
        cat({{0x91}, tlv(0xA1, {0x02, 0x01, 0x03, 0x02, 0x01, 0x24, 0x30, 0x02, 0x81, 0x00})}));
    ASSERT_TRUE(free.Understood);
    EXPECT_EQ(free.Charging.BillingId, -1);
}

TEST(DiversionDecoder, ChargeInACurrencyAtTheEndOfTheCall) {
    // 2.35 EUR (amount 235, one hundredth), billing id normalCharging.
    const Bytes currency = cat(
        {{0x91},
         tlv(0xA1, cat({{0x02, 0x01, 0x04, 0x02, 0x01, 0x23},
                        tlv(0x30, tlv(0x30, cat({tlv(0xA1, cat({{0x81, 0x03, 'E', 'U', 'R'},
                                                                tlv(0xA2, {0x81, 0x02, 0x00, 0xEB,
                                                                           0x82, 0x01, 0x01})})),
                                                 {0x82, 0x01, 0x00}})))}))});
    const Decoded d = decode(currency);
    ASSERT_TRUE(d.Understood);
    EXPECT_EQ(d.Function, kDiversionChargingCurrency);
    EXPECT_TRUE(d.Charging.IsCurrency);
    // The amount is coded as 0x00 0xEB. The zero byte keeps it positive, since 0xEB has its top
    // bit set.
    EXPECT_EQ(d.Charging.Amount, 235);
    EXPECT_EQ(AOCECurrencyText(d.Charging), "2.35 EUR");

    // A currency invoke whose argument is no AOCECurrencyInfo is not understood.
    const Decoded wrong = decode(
        cat({{0x91}, tlv(0xA1, {0x02, 0x01, 0x04, 0x02, 0x01, 0x23, 0x30, 0x02, 0x84, 0x00})}));
    EXPECT_FALSE(wrong.Understood);
    EXPECT_FALSE(wrong.Charging.IsCurrency);
}

TEST(DiversionDecoder, WhatIsNotUnderstoodLeavesEveryOutputEmpty) {
    // Operation 0x0A is known, but its argument ends after the procedure, without basic service
    // and served user.
    const Bytes notification = {0x02, 0x01, 0x44, 0x02, 0x01, 0x0A, 0x30, 0x03, 0x0A, 0x01, 0x00};
    // The case with 0x9F carries a complete free-of-charge invoke, so it is the first byte alone
    // that makes the decoder turn it down.
    const Bytes cases[] = {
        {},
        {0x91},
        cat({{0x9F}, tlv(0xA1, {0x02, 0x01, 0x01, 0x02, 0x01, 0x24, 0x30, 0x02, 0x81, 0x00})}),
        cat({{0x91}, tlv(0x30, {0x02, 0x01, 0x01})}),                    // not a ROSE component
        cat({{0x91}, tlv(0xA1, {0x02, 0x01, 0x01, 0x02, 0x01, 0x63})}),  // unknown operation
        cat({{0x91}, tlv(0xA1, notification)}),                          // argument cut short
        cat({{0x91}, tlv(0xA3, {0x02, 0x01, 0x01})}),                    // error without value
        cat({{0x91}, tlv(0xA4, {0x02, 0x01, 0x01, 0x85, 0x01, 0x01})}),  // problem tag 5
        cat({{0x91}, tlv(0xA5, {0x02, 0x01, 0x01})}),
    };
    for (const Bytes& c : cases) {
        Decoded d;
        // Parameter and Charging start with leftovers, so the checks below prove that a failed
        // decode clears them and doesn't just leave them untouched.
        d.Parameter = {1, 2, 3};
        d.Charging.Units = 9;
        d.Understood =
            DecodeDiversionFacility(capiStruct(c), d.Function, d.Parameter, d.Answer, d.Charging);
        EXPECT_FALSE(d.Understood) << ::testing::PrintToString(c);
        EXPECT_EQ(d.Function, -1);
        EXPECT_TRUE(d.Parameter.empty());
        EXPECT_EQ(d.Answer, TDiversionAnswer{});
        EXPECT_EQ(d.Charging.Units, 0);
    }
}

}  // namespace
}  // namespace korvane
