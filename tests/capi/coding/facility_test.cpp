/*
 * Checks how FACILITY parameters are read and built, how advice of charge is decoded from BER, and
 * which texts belong to function, info and error codes. Indications and confirmations are
 * assembled with a small byte builder, parsed, and compared field by field; built requests are
 * compared byte by byte or parsed again. Many tests parse several messages into the same record on
 * purpose, so a field left over from an earlier message would show up as a failure. Within such a
 * test the order of the calls therefore matters, while the tests don't depend on one another.
 */
#include "capi/coding/facility.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "capi/coding/capi_number.h"
#include "capi/suppl_texts.h"
#include "tests/capi/coding/ber_bytes.h"

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds a struct from pieces: words, double words and nested structs, little-endian.
class StructBuilder {
  public:
    StructBuilder& word(uint16_t v) { return bytes({uint8_t(v), uint8_t(v >> 8)}); }
    StructBuilder& dword(uint32_t v) {
        return bytes({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    // Expects a struct that already has its length prefix and copies it as it is. Empty bytes
    // become a single 0, the coding of an empty struct, because adding nothing would shift the
    // fields behind it.
    StructBuilder& nested(const Bytes& s) { return bytes(s.empty() ? Bytes{0} : s); }
    StructBuilder& bytes(const Bytes& b) {
        data_.insert(data_.end(), b.begin(), b.end());
        return *this;
    }
    Bytes build() const {
        Bytes s;
        // 254 bytes are the most a one-byte prefix can express, as 0xFF is the mark of the long
        // form. 255 bytes get the prefix 0xFF 0xFF 0x00.
        if (data_.size() < 255) {
            s.push_back(static_cast<uint8_t>(data_.size()));
        } else {
            s = {0xFF, uint8_t(data_.size()), uint8_t(data_.size() >> 8)};
        }
        s.insert(s.end(), data_.begin(), data_.end());
        return s;
    }

  private:
    Bytes data_;
};

// Outer layout of a FACILITY message: the function word, then the parameter as a nested struct.
// The confirmation tests use it too.
Bytes indication(uint16_t function, const Bytes& parameter) {
    return StructBuilder().word(function).nested(parameter).build();
}

// The defaults match facilityNumber() and calledNumber(), so a decoded number can be compared with
// party() as a whole, type and plan included.
TCapiPartyNumber party(std::string digits, uint8_t type = 2, uint8_t plan = 1) {
    TCapiPartyNumber n;
    n.TypeOfNumber = type;
    n.NumberingPlan = plan;
    n.Digits = std::move(digits);
    return n;
}

// Facility numbers and called party numbers are two different codings of the same fields. A field
// has to be built with the helper for its form, or the parser reads the digits from the wrong
// place.
Bytes facilityNumber(const std::string& digits) {
    CapiHeldStruct s;
    EncodeFacilityPartyNumber(s, 1, party(digits));
    return s;
}

Bytes calledNumber(const std::string& digits) {
    CapiHeldStruct s;
    EncodeCalledPartyNumber(s, party(digits));
    return s;
}

// Info is the first word of the parameter and the handle the double word behind it, low byte
// first, so 0x12345678 arrives as 78 56 34 12.
TEST(FacilityIndication, InfoAndHandleByFunction) {
    TCapiSupplServiceRecord r;
    ParseFacilityIndication(indication(kSupplHold, StructBuilder().word(0x3010).build()), r);
    EXPECT_EQ(r.Function, kSupplHold);
    EXPECT_EQ(r.Info, 0x3010);
    ParseFacilityIndication(
        indication(kSupplCFActivate, StructBuilder().word(0).dword(0x12345678).build()), r);
    EXPECT_EQ(r.Handle, 0x12345678u);
    // Call deflection: the handle only when the parameter has six bytes.
    ParseFacilityIndication(indication(kSupplCallDeflection, StructBuilder().word(7).build()), r);
    EXPECT_EQ(r.Info, 7);
    // The handle 0x12345678 of the message before must be gone: each parse starts from a cleared
    // record.
    EXPECT_EQ(r.Handle, 0u);
    ParseFacilityIndication(
        indication(kSupplCallDeflection, StructBuilder().word(7).dword(9).build()), r);
    EXPECT_EQ(r.Handle, 9u);
    // A code the parser does not know sets only the function.
    ParseFacilityIndication(indication(0x0001, StructBuilder().word(5).build()), r);
    EXPECT_EQ(r.Function, 1);
    EXPECT_EQ(r.Info, 0);
}

TEST(FacilityIndication, InterrogationReadsAtMostTenEntries) {
    StructBuilder run;
    for (int i = 0; i < 12; ++i) {
        // The procedure runs 0, 1, 2, 0 and so on, and the digits end in the entry's index, so a
        // wrong offset or a skipped entry would show in the fields checked below.
        run.word(static_cast<uint16_t>(i % 3))
            .word(1)
            .nested(facilityNumber("30" + std::to_string(i)))
            .nested(calledNumber("40" + std::to_string(i)))
            .nested({});
    }
    // The entries form one nested struct behind Info and handle, and their number isn't
    // transmitted. The parser has to read on until the data or its ten places run out.
    const Bytes parameter = StructBuilder().word(0).dword(77).nested(run.build()).build();
    TCapiSupplServiceRecord r;
    ParseFacilityIndication(indication(kSupplCFInterrogateParameters, parameter), r);
    EXPECT_EQ(r.Handle, 77u);
    ASSERT_EQ(r.InterrogateCount, 10);
    // Index 9 is the last place; the entries built for 10 and 11 are dropped without an error.
    EXPECT_EQ(r.InterrogateEntries[9].ServedUserNumber.Digits, "309");
    EXPECT_EQ(r.InterrogateEntries[9].ForwardedToNumber.Digits, "409");
    EXPECT_EQ(r.InterrogateEntries[2].Procedure, 2);
}

TEST(FacilityIndication, InterrogationEntryCutShortIsNotCounted) {
    StructBuilder run;
    run.word(0).word(1).nested(facilityNumber("1")).nested(calledNumber("2")).nested({});
    // The second entry stops after its served user. The struct around it has a correct length, so
    // the failure lies in the entry alone and the first one stays valid.
    run.word(1).word(1).nested(facilityNumber("3"));
    const Bytes parameter = StructBuilder().word(0).dword(1).nested(run.build()).build();
    TCapiSupplServiceRecord r;
    ParseFacilityIndication(indication(kSupplCFInterrogateParameters, parameter), r);
    EXPECT_EQ(r.InterrogateCount, 1);
}

TEST(FacilityIndication, CcbsNotificationsSkipThreeStructs) {
    // Four words, three structs to be skipped, the called party number, another skipped struct,
    // then the facility number. Two of the skipped structs hold data, so the parser must go by
    // their lengths; a fixed step of one byte would end up in the wrong field.
    const Bytes parameter = StructBuilder()
                                .word(1)     // RecallMode
                                .word(0x22)  // CcbsReference
                                .word(0x33)  // EraseReason
                                .word(0x10)  // CIPValue
                                .nested({1, 2})
                                .nested({})
                                .nested({1, 9})
                                .nested(calledNumber("0301234"))
                                .nested({})
                                .nested(facilityNumber("0897"))
                                .nested({})
                                .build();
    TCapiSupplServiceRecord r;
    ParseFacilityIndication(indication(kSupplCCBSErase, parameter), r);
    EXPECT_EQ(r.RecallMode, 1);
    EXPECT_EQ(r.CcbsReference, 0x22);
    EXPECT_EQ(r.EraseReason, 0x33);
    EXPECT_EQ(r.CIPValue, 0x10);
    EXPECT_EQ(r.CalledPty, party("0301234"));
    EXPECT_EQ(r.FacilityPty, party("0897"));

    // The status form has three words, with no erase reason, so its structs start two bytes
    // earlier than those of the erase form. It also ends after the called number, and the facility
    // number of the previous parse may not remain.
    const Bytes status = StructBuilder()
                             .word(0)
                             .word(5)
                             .word(1)
                             .nested({})
                             .nested({})
                             .nested({})
                             .nested(calledNumber("77"))
                             .build();
    ParseFacilityIndication(indication(kSupplCCBSStatus, status), r);
    EXPECT_EQ(r.CcbsReference, 5);
    EXPECT_EQ(r.CalledPty.Digits, "77");
    EXPECT_EQ(r.FacilityPty.Digits, "");
}

TEST(FacilityIndication, CcbsRequestAndShortParameters) {
    TCapiSupplServiceRecord r;
    // The result of a CCNR request has the form of a CCBS request's.
    for (const uint16_t function : {kSupplCCBSRequest, kSupplCCNRRequest}) {
        // The parameter starts with the reason word, followed by a 4-byte handle, the recall mode
        // and the reference.
        ParseFacilityIndication(
            indication(function, StructBuilder().word(0x3603).dword(3).word(1).word(4).build()), r);
        EXPECT_EQ(r.CcbsReason, 0x3603) << function;
        EXPECT_EQ(r.CcbsHandle, 3u) << function;
        EXPECT_EQ(r.RecallMode, 1) << function;
        EXPECT_EQ(r.CcbsReference, 4) << function;
    }
    // The reference word is missing: it stays 0, the fields before it are kept.
    ParseFacilityIndication(
        indication(kSupplCCBSRequest, StructBuilder().word(0).dword(3).word(1).bytes({4}).build()),
        r);
    EXPECT_EQ(r.RecallMode, 1);
    EXPECT_EQ(r.CcbsReference, 0);
    // The outer struct is intact with 5 bytes, but the nested prefix claims 9 where 2 are left.
    // The function word was read before that and is kept.
    ParseFacilityIndication(Bytes{5, 0x12, 0x80, 9, 1, 2}, r);  // nested struct overruns
    EXPECT_EQ(r.Function, 0x8012);
    EXPECT_EQ(r.CcbsReference, 0);
    // One byte is too short for the function word, so Function falls back to 0 and doesn't keep
    // the 0x8012 from the line before.
    ParseFacilityIndication(Bytes{1, 0x12}, r);
    EXPECT_EQ(r.Function, 0);
    ParseFacilityIndication({}, r);
    EXPECT_EQ(r.Function, 0);
}

// Lays out the fields in their fixed order: basic service, count, status, reference, two facility
// numbers, the time as text, and a third number in the called party form. Basic service 1 and
// reference 42 are the same in all messages built here.
Bytes mwiParameter(uint32_t count, uint16_t status, const std::string& time) {
    Bytes timeStruct = {static_cast<uint8_t>(time.size())};
    timeStruct.insert(timeStruct.end(), time.begin(), time.end());
    return StructBuilder()
        .word(1)
        .dword(count)
        .word(status)
        .word(42)
        .nested(facilityNumber("0301111"))
        .nested(facilityNumber("0302222"))
        .nested(timeStruct)
        .nested(calledNumber("0303333"))
        .build();
}

TEST(FacilityIndication, MwiIndication) {
    TCapiSupplServiceRecord r;
    ParseFacilityIndication(indication(kSupplMWIIndication, mwiParameter(3, 0, "20240601120000")),
                            r);
    const TCapiMWIIndication& m = r.MWI;
    EXPECT_TRUE(m.BasicServicePresent);
    EXPECT_EQ(m.BasicService, 1);
    EXPECT_TRUE(m.CountPresent);
    EXPECT_EQ(m.NumberOfMessages, 3u);
    EXPECT_TRUE(m.StatusPresent);
    EXPECT_TRUE(m.ReferencePresent);
    EXPECT_EQ(m.Reference, 42);
    // The 14 digits are year, month, day, hour, minute and second without separators.
    ASSERT_TRUE(m.TimePresent);
    EXPECT_EQ(m.Time, EncodeDateTime(2024, 6, 1, 12, 0, 0));
    EXPECT_EQ(m.FirstNumber.Digits, "0301111");
    EXPECT_EQ(m.SecondNumber.Digits, "0302222");
    EXPECT_EQ(m.ThirdNumber.Digits, "0303333");

    // All bits set means "not given" for count and status. The reference goes with the status: 42
    // is still in the message but isn't reported. The time "2024" is too short to be a date and is
    // dropped, yet the struct is stepped over by its length, so the third number is still found.
    ParseFacilityIndication(
        indication(kSupplMWIIndication, mwiParameter(0xFFFFFFFF, 0xFFFF, "2024")), r);
    EXPECT_FALSE(r.MWI.CountPresent);
    EXPECT_EQ(r.MWI.NumberOfMessages, 0u);
    EXPECT_FALSE(r.MWI.StatusPresent);
    EXPECT_FALSE(r.MWI.ReferencePresent);
    EXPECT_FALSE(r.MWI.TimePresent);
    EXPECT_EQ(r.MWI.ThirdNumber.Digits, "0303333");

    // A parameter of only the basic service: nothing else is present.
    ParseFacilityIndication(indication(kSupplMWIIndication, StructBuilder().word(1).build()), r);
    EXPECT_TRUE(r.MWI.BasicServicePresent);
    EXPECT_FALSE(r.MWI.CountPresent);
    EXPECT_FALSE(r.MWI.StatusPresent);
}

TEST(FacilityConfirmation, FunctionInfoAndSupportedServices) {
    TCapiFacilityConfRecord r;
    ParseFacilityConfirmation(indication(0, StructBuilder().word(0).dword(0x3FF).build()), r);
    EXPECT_EQ(r.SupportedServices, 0x3FFu);
    // The double word is read as supported services for function 0 alone. With function 13 the
    // same position holds a 1, and the field stays 0.
    ParseFacilityConfirmation(indication(13, StructBuilder().word(0x3305).dword(1).build()), r);
    EXPECT_EQ(r.Function, 13);
    EXPECT_EQ(r.Info, 0x3305);
    EXPECT_EQ(r.SupportedServices, 0u);
    // For function 21 the parser doesn't take the word over, so Info is 0 although the message has
    // a 1 there.
    ParseFacilityConfirmation(indication(21, StructBuilder().word(1).build()), r);
    EXPECT_EQ(r.Info, 0);
    // Low byte first: 0x01 0x30 reads as 0x3001. A struct of one byte has no full word and gives
    // 0.
    EXPECT_EQ(FacilityConfWord(Bytes{2, 0x01, 0x30}), 0x3001);
    EXPECT_EQ(FacilityConfWord(Bytes{1, 0x01}), 0);
    EXPECT_EQ(CapiStructText(Bytes{3, '1', '2', '#'}), "12#");
}

TEST(FacilityRequest, ParametersOfEachFunction) {
    // The first byte counts the function word and the parameter struct, 2 + 1 = 3 here. The
    // builders put one more zero byte behind the counted data, so every expected vector in this
    // test is one byte longer than its prefix says.
    EXPECT_EQ(BuildSupplRequest(kSupplHold), (Bytes{3, 2, 0, 0, 0}));
    EXPECT_EQ(BuildSupplListen(0x0F), (Bytes{7, 1, 0, 4, 0x0F, 0, 0, 0, 0}));
    // The text is a struct within the parameter struct, hence two prefixes: 3 for the parameter
    // and 2 for "ab".
    EXPECT_EQ(BuildSupplSuspendResume(kSupplSuspend, "ab"), (Bytes{6, 4, 0, 3, 2, 'a', 'b', 0}));
    EXPECT_EQ(BuildSupplPlci(kSupplECT, 0x101), (Bytes{7, 6, 0, 4, 1, 1, 0, 0, 0}));
    EXPECT_EQ(BuildSupplCcbsStatus(1), (Bytes{5, 0x0E, 0x80, 2, 1, 0, 0}));
    EXPECT_EQ(BuildSupplCcbs(kSupplCCNRRequest, 9, 2), (Bytes{9, 0x15, 0, 6, 9, 0, 0, 0, 2, 0, 0}));
    // The 13 parameter bytes are three words, the given struct of 3 bytes and four empty structs:
    // 6 + 3 + 4.
    EXPECT_EQ(BuildSupplCcbsCall(3, 1, Bytes{2, 1, 0}),
              (Bytes{16, 0x12, 0, 13, 3, 0, 1, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(FacilityRequest, CallForwardingParametersReadBackAsTheyWereGiven) {
    TCapiSubaddress none;
    const CapiHeldStruct activate =
        BuildSupplCFActivate(0x1001, 1, 1, party("301234"), party("0891111", 1), none);
    TCapiReadStruct outer;
    ASSERT_TRUE(outer.Parse(activate));
    uint16_t function = 0;
    ASSERT_TRUE(outer.GetWord(0, function));
    EXPECT_EQ(function, kSupplCFActivate);
    TCapiReadStruct p;
    ASSERT_TRUE(outer.GetStruct(2, p));
    uint32_t handle = 0;
    uint16_t procedure = 0;
    ASSERT_TRUE(p.GetDWord(0, handle));
    ASSERT_TRUE(p.GetWord(4, procedure));
    EXPECT_EQ(handle, 0x1001u);
    EXPECT_EQ(procedure, 1);
    // The served user starts at 8, behind the 4-byte handle and the words for procedure and basic
    // service. The next two offsets depend on the sizes before them, so the structs have to be
    // read in this order. Both numbers of a request use the facility form.
    TCapiReadStruct served, forwarded, sub;
    ASSERT_TRUE(p.GetStruct(8, served));
    ASSERT_TRUE(p.GetStruct(8 + served.GetSize(), forwarded));
    ASSERT_TRUE(p.GetStruct(8 + served.GetSize() + forwarded.GetSize(), sub));
    TCapiPartyNumber n;
    DecodeFacilityPartyNumber(served.Whole(), n);
    EXPECT_EQ(n.Digits, "301234");
    DecodeFacilityPartyNumber(forwarded.Whole(), n);
    EXPECT_EQ(n.Digits, "0891111");
    EXPECT_EQ(n.TypeOfNumber, 1);
    EXPECT_EQ(sub.GetSize(), 1) << "an absent subaddress is an empty struct";

    // All numbers: an empty served-user number is an empty struct.
    const CapiHeldStruct interrogate =
        BuildSupplCFRequest(kSupplCFInterrogateParameters, 7, 0, 0, TCapiPartyNumber{});
    // 9 parameter bytes are the handle, two words and the single zero byte of the empty number;
    // with the function word and the parameter's prefix the request counts 12.
    EXPECT_EQ(interrogate, (Bytes{12, 0x0B, 0, 9, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    TCapiSubaddress sub2;
    sub2.Subaddress = "12";
    const CapiHeldStruct deflect = BuildSupplCallDeflection(true, party("55", 0, 0), sub2);
    // The flag becomes the word 1. The number struct has three header bytes before its two digits,
    // the subaddress struct one (0x80), so the parameter is 2 + 6 + 4 = 12 bytes.
    EXPECT_EQ(deflect,
              (Bytes{15, 0x0D, 0, 12, 1, 0, 5, 1, 0, 0x80, '5', '5', 3, 0x80, '1', '2', 0}));
}

TEST(AdviceOfCharge, SumsRecordedUnitsOrNamesFreeOfCharge) {
    // The elements refer into their bytes, which must outlive them.
    const Bytes unitsBytes = test::berFixture("aoce_units.ber");
    const Bytes freeBytes = test::berFixture("aoce_free.ber");
    TX209DataElement units;
    ASSERT_TRUE(units.Parse(unitsBytes));
    TCapiAOCERecord r;
    ASSERT_EQ(units.ChildCount(), 3u);
    // The children of the invoke are its invoke id, the operation and the argument; the decoder
    // gets the argument, at index 2.
    ASSERT_TRUE(DecodeAOCE(units.Child(2), r));
    EXPECT_EQ(r.Units, 305);
    EXPECT_EQ(r.BillingId, 0);
    EXPECT_EQ(BillingIdName(r.BillingId), "normalCharging");

    TX209DataElement free;
    ASSERT_TRUE(free.Parse(freeBytes));
    ASSERT_EQ(free.ChildCount(), 3u);
    // The same record is used again: the 305 units from before have to be cleared, and -1 marks a
    // call that was free of charge.
    ASSERT_TRUE(DecodeAOCE(free.Child(2), r));
    EXPECT_EQ(r.Units, 0);
    EXPECT_EQ(r.BillingId, -1);
    EXPECT_EQ(BillingIdName(r.BillingId), "freeOfCharge");

    // A valid sequence with a bare integer in it, neither recorded units nor a free-of-charge
    // mark, so parsing works and decoding has to fail.
    const Bytes neitherBytes = {0x30, 0x03, 0x02, 0x01, 0x05};
    TX209DataElement neither;
    ASSERT_TRUE(neither.Parse(neitherBytes));
    EXPECT_FALSE(DecodeAOCE(neither, r));
}

TEST(AdviceOfCharge, ACurrencyWithItsAmountMultiplierAndBillingId) {
    const Bytes bytes = test::berFixture("aoce_currency.ber");
    TX209DataElement invoke;
    ASSERT_TRUE(invoke.Parse(bytes));
    ASSERT_EQ(invoke.ChildCount(), 3u);
    TCapiAOCERecord r;
    ASSERT_TRUE(DecodeAOCECurrency(invoke.Child(2), r));
    EXPECT_TRUE(r.IsCurrency);
    EXPECT_EQ(r.Currency, "EUR");
    EXPECT_EQ(r.Amount, 150);
    EXPECT_EQ(r.Multiplier, 1);
    EXPECT_EQ(r.BillingId, 5);
    EXPECT_EQ(AOCECurrencyText(r), "1.50 EUR");

    // freeOfCharge, and a specific currency without its amount.
    const Bytes freeBytes = {0x30, 0x02, 0x81, 0x00};
    TX209DataElement free;
    ASSERT_TRUE(free.Parse(freeBytes));
    ASSERT_TRUE(DecodeAOCECurrency(free, r));
    EXPECT_EQ(r.BillingId, -1);
    // Free of charge has no currency to show, so the text is a plain 0.
    EXPECT_EQ(AOCECurrencyText(r), "0");
    // The BER lengths are right (5 within 7 within 9), so the element parses; the currency name
    // without an amount is what makes the decoder refuse it.
    const Bytes cutBytes = {0x30, 0x09, 0x30, 0x07, 0xA1, 0x05, 0x81, 0x03, 'E', 'U', 'R'};
    TX209DataElement cut;
    ASSERT_TRUE(cut.Parse(cutBytes));
    EXPECT_FALSE(DecodeAOCECurrency(cut, r));

    struct Case {
        int32_t amount;
        uint8_t multiplier;
        std::string text;
    };
    // The multiplier is a power of ten counted from one thousandth: 0 is 0.001, 3 is 1 and 6 is
    // 1000. So 5 with 0 gives 0.005 and 12 with 4 gives 120. The decimals follow the multiplier,
    // not the value, which is why 150 with 1 keeps its last zero as 1.50.
    const Case cases[] = {{150, 1, "1.50 EUR"}, {5, 0, "0.005 EUR"}, {7, 2, "0.7 EUR"},
                          {12, 3, "12 EUR"},    {12, 4, "120 EUR"},  {3, 6, "3000 EUR"}};
    for (const Case& c : cases) {
        TCapiAOCERecord record;
        record.IsCurrency = true;
        record.Currency = "EUR";
        record.Amount = c.amount;
        record.Multiplier = c.multiplier;
        EXPECT_EQ(AOCECurrencyText(record), c.text) << c.amount << " x" << int{c.multiplier};
    }
}

TEST(AdviceOfCharge, AUnitSumBeyond32BitsIsKept) {
    // Two recorded-units entries of 0x7FFFFFFF units each.
    const Bytes bytes = {0x30, 0x14, 0x30, 0x12, 0xA1, 0x10, 0x30, 0x06, 0x02, 0x04, 0x7F,
                         0xFF, 0xFF, 0xFF, 0x30, 0x06, 0x02, 0x04, 0x7F, 0xFF, 0xFF, 0xFF};
    TX209DataElement element;
    ASSERT_TRUE(element.Parse(bytes));
    TCapiAOCERecord r;
    ASSERT_TRUE(DecodeAOCE(element, r));
    // The sum is 4294967294, about twice what a signed 32-bit integer can hold. The factor is
    // widened before the multiplication, so the expected value doesn't overflow itself.
    EXPECT_EQ(r.Units, 2 * std::int64_t{0x7FFFFFFF});
}

TEST(SupplTexts, NamesAndInfoTexts) {
    EXPECT_EQ(GetSupplFunctionName(0x0000), "Get Supported Services");
    EXPECT_EQ(GetSupplFunctionName(0x0014), "MWI Deactivate");
    EXPECT_EQ(GetSupplFunctionName(0x0015), "reserved (0x0015)");
    EXPECT_EQ(GetSupplFunctionName(0x8014), "MWI Indication");
    // Codes with the top bit set are notifications and have their own range of names and their own
    // fallback text. Both fallbacks print the code with four hex digits.
    EXPECT_EQ(GetSupplFunctionName(0x8015), "reserved notification (0x8015)");
    EXPECT_EQ(GetSupplInfoText(18, 0x3003), "B3 protocol not supported");
    EXPECT_EQ(GetSupplInfoText(18, 0x3010), "Request not allowed in this state");
    // The text depends on the function as well as the value: 0x3003 has a meaning for function 18
    // but none for function 2. Likewise 0 means success for function 20 and is unknown for 19, so
    // a caller must pass the function the info came with.
    EXPECT_EQ(GetSupplInfoText(2, 0x3003), "Unknown 0x3003");
    EXPECT_EQ(GetSupplInfoText(9, 0x3305), "Rejected by Supplementary Services Supervision");
    EXPECT_EQ(GetSupplInfoText(2, 0x3305), "Unknown 0x3305");
    EXPECT_EQ(GetSupplInfoText(20, 0), "Success");
    EXPECT_EQ(GetSupplInfoText(19, 0), "Unknown 0x0000");
    EXPECT_EQ(Q950ErrorName(43), "proceduralError");
    EXPECT_EQ(Q950ErrorName(4), "unknown Q950 error");
    // The fallback names the number, unlike the one for Q950 errors above.
    EXPECT_EQ(BillingIdName(8), "unknown BillingId: 8");
}

}  // namespace
}  // namespace korvane
