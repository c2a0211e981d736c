/*
 * Translates CAPI supplementary-service and DTMF structs to and from plain records, and decodes
 * the charge at the end of a call from parsed ASN.1 elements. When reading, the function word
 * selects a layout and a cursor walks the parameter struct in wire order, so the order of the read
 * calls is the format itself. When building, each request fills a parameter writer that request()
 * nests behind the function word; only the DTMF request has a flat layout of its own. The two
 * charge decoders share one walk and differ in the callback that reads the specific charge, and
 * AOCECurrencyText prints a record filled by the currency decoder. Nothing is kept between calls:
 * results go into the caller's record or the returned struct.
 */
#include "capi/coding/facility.h"

#include <algorithm>

#include "capi/coding/capi_number.h"

namespace korvane {

namespace {

// Reads the fields of a parameter struct one after another; every read is bounded by the
// struct, and a read that does not fit leaves its output 0 and reports false.
class FieldCursor {
  public:
    explicit FieldCursor(const TCapiReadStruct& s, size_t offset = 0) : s_(s), pos_(offset) {}

    // The argument reads at the old position before advance() moves it, so pos_ changes only after
    // the outcome of the read is known.
    bool word(uint16_t& value) { return advance(s_.GetWord(pos_, value), 2); }
    bool dword(uint32_t& value) { return advance(s_.GetDWord(pos_, value), 4); }
    // The nested struct at the cursor, in its whole wire form; empty when it does not fit.
    CapiStructRef next() {
        // Steps over the nested struct by its whole size, length prefix included. A struct with no
        // data still has a prefix and so gives a non-empty reference; an empty reference therefore
        // means that the read failed, which readInterrogateEntries relies on.
        TCapiReadStruct nested;
        if (!s_.GetStruct(pos_, nested)) {
            pos_ = SIZE_MAX;
            return {};
        }
        pos_ += nested.GetSize();
        return nested.Whole();
    }
    // Structs vary in length, so unwanted ones must be walked one by one to find where the next
    // field starts.
    void skip(int n) {
        for (int i = 0; i < n; ++i) {
            next();
        }
    }
    // Also true after a failed read, because pos_ is then SIZE_MAX; loops over entries end on a
    // cut struct without a separate check.
    bool atEnd() const { return pos_ >= s_.DataLength(); }

  private:
    // A failure is made permanent by moving the position out of range. With 2 octets left, a dword
    // fails; if the position stayed, a following word would fit and take those octets for its own
    // field.
    bool advance(bool ok, size_t width) {
        pos_ = ok ? pos_ + width : SIZE_MAX;
        return ok;
    }

    // Held by reference: the struct must outlive the cursor.
    const TCapiReadStruct& s_;
    size_t pos_;
};

// Takes the next two structs, number first and subaddress second, from the caller's cursor, which
// must already stand on the number.
void readCalledParty(FieldCursor& c, TCapiSupplServiceRecord& r) {
    DecodeCalledPartyNumber(c.next(), r.CalledPty);
    DecodeCalledSubaddress(c.next(), r.CalledPtySub);
}

void readFacilityParty(FieldCursor& c, TCapiSupplServiceRecord& r) {
    DecodeFacilityPartyNumber(c.next(), r.FacilityPty);
    DecodeCalledSubaddress(c.next(), r.FacilityPtySub);
}

// Fills the entry list of an interrogation result. The entries lie back to back inside one struct,
// with no length of their own, so each one starts where the last subaddress ended.
void readInterrogateEntries(const TCapiReadStruct& p, TCapiSupplServiceRecord& r) {
    TCapiReadStruct run;
    // Offset 6 follows the info word (2 octets) and the handle (4 octets), which the caller has
    // already read through its own cursor.
    if (!p.GetStruct(6, run)) {
        return;
    }
    FieldCursor c(run);
    // The count is tested first, so surplus entries are dropped and the fixed array is not
    // overrun.
    while (r.InterrogateCount < kMaxInterrogateEntries && !c.atEnd()) {
        // Built in a local and stored only once all five fields were found, so InterrogateCount
        // covers complete entries only.
        TCapiInterrogateEntry entry;
        if (!c.word(entry.Procedure) || !c.word(entry.BasicService)) {
            return;
        }
        const CapiStructRef served = c.next();
        const CapiStructRef forwardedTo = c.next();
        const CapiStructRef subaddress = c.next();
        if (served.empty() || forwardedTo.empty() || subaddress.empty()) {
            return;  // an entry cut short is not counted
        }
        DecodeFacilityPartyNumber(served, entry.ServedUserNumber);
        DecodeCalledPartyNumber(forwardedTo, entry.ForwardedToNumber);
        DecodeCalledSubaddress(subaddress, entry.ForwardedToSubaddress);
        r.InterrogateEntries[r.InterrogateCount++] = entry;
    }
}

// Reads the message-waiting fields in wire order. Optional values are marked absent in the value
// itself, 0xFFFF for a word and bit 31 for the count, and an absent value is stored as 0 with its
// Present flag false.
void readMwi(const TCapiReadStruct& p, TCapiMWIIndication& mwi) {
    FieldCursor c(p);
    uint16_t word = 0;
    uint32_t count = 0;
    // The read stands left of && so that the cursor moves on even when the value turns out to be
    // the absent mark.
    mwi.BasicServicePresent = c.word(word) && word != 0xFFFF;
    mwi.BasicService = mwi.BasicServicePresent ? word : 0;
    mwi.CountPresent = c.dword(count) && !(count & 0x80000000u);
    mwi.NumberOfMessages = mwi.CountPresent ? count : 0;
    mwi.StatusPresent = c.word(word) && word != 0xFFFF;
    mwi.Status = mwi.StatusPresent ? word : 0;
    const bool referenceRead = c.word(word);
    mwi.ReferencePresent = mwi.StatusPresent;
    mwi.Reference = mwi.ReferencePresent && referenceRead ? word : 0;
    // A cut before this point means that no numbers or time can follow, so they keep their reset
    // values.
    if (!referenceRead) {
        return;
    }
    DecodeFacilityPartyNumber(c.next(), mwi.FirstNumber);
    DecodeFacilityPartyNumber(c.next(), mwi.SecondNumber);
    mwi.TimePresent = ReadGeneralizedTime(CapiStructText(c.next()), mwi.Time);
    DecodeCalledPartyNumber(c.next(), mwi.ThirdNumber);
}

// Function word and parameter struct of a FACILITY_REQ: the writer holds the parameter.
CapiHeldStruct request(uint16_t function, TCapiWriteStruct& parameter) {
    // The result mirrors what the parsers expect: function word at 0, parameter struct at 2. A
    // parameter of one dword has 4 data octets and takes 5 with its length, so the outer struct
    // holds 2 + 5 = 7 octets of data.
    CapiHeldStruct inner;
    parameter.GetData(inner);
    TCapiWriteStruct outer;
    outer.SetWord(0, function);
    outer.SetStruct(2, inner);
    CapiHeldStruct out;
    outer.GetData(out);
    return out;
}

// Appends the structs to the writer from offset on.
void appendStructs(TCapiWriteStruct& w, size_t offset,
                   std::initializer_list<CapiStructRef> structs) {
    // SetStruct returns the octets it wrote, which places the next struct directly behind. Callers
    // pass temporaries in the list; they live until the call has returned, so the references stay
    // valid here.
    for (CapiStructRef s : structs) {
        offset += w.SetStruct(offset, s);
    }
}

}  // namespace

// A number without digits gives an empty struct, whatever its other fields say; for a served user
// that stands for all numbers.
CapiHeldStruct SupplFacilityNumber(const TCapiPartyNumber& number, uint8_t kind) {
    CapiHeldStruct s;
    if (!number.Digits.empty()) {
        EncodeFacilityPartyNumber(s, kind, number);
    }
    return s;
}

// As with the numbers, a subaddress without content becomes an empty struct instead of a coded
// header with nothing behind it.
CapiHeldStruct SupplSubaddress(const TCapiSubaddress& subaddress) {
    CapiHeldStruct s;
    if (!subaddress.Subaddress.empty()) {
        EncodeCalledSubaddress(s, subaddress);
    }
    return s;
}

// Resets the record before parsing, so a caller may reuse one record without old fields showing
// through. There is no return value: a struct that is too short shows only as fields left at 0.
void ParseFacilityIndication(CapiStructRef parameter, TCapiSupplServiceRecord& record) {
    record = TCapiSupplServiceRecord{};
    TCapiReadStruct outer;
    if (!outer.Parse(parameter) || !outer.GetWord(0, record.Function)) {
        return;
    }
    TCapiReadStruct p;
    // Without a parameter struct the function word is still reported, with the rest of the record
    // at its reset values.
    if (!outer.GetStruct(2, p)) {
        return;
    }
    // Once a read does not fit, every later read of the cursor fails too, so the fields
    // after a cut stay 0.
    TCapiSupplServiceRecord& r = record;
    FieldCursor c(p);
    switch (r.Function) {
        case kSupplHold:
        case kSupplRetrieve:
        case kSupplSuspend:
        case kSupplResume:
        case kSupplECT:
        case kSuppl3PTYBegin:
        case kSuppl3PTYEnd:
            c.word(r.Info);
            break;
        case kSupplCFActivate:
        case kSupplCFDeactivate:
            c.word(r.Info);
            c.dword(r.Handle);
            break;
        case kSupplCFInterrogateParameters:
            c.word(r.Info);
            // The handle is the last field before the entry list; if it was cut off, there is no
            // list to look for at offset 6.
            if (c.dword(r.Handle)) {
                readInterrogateEntries(p, r);
            }
            break;
        case kSupplCallDeflection:
            c.word(r.Info);
            // The handle is optional here: 2 octets of info and 4 of handle make 6. A struct with
            // just the info word leaves Handle 0.
            if (p.DataLength() >= 6) {
                c.dword(r.Handle);
            }
            break;
        case kSupplCFActivateNotification:
        case kSupplCFDeactivateNotification: {
            // One entry: procedure, basic service, served user and, for an activation, the
            // forwarded-to number and subaddress.
            TCapiInterrogateEntry& entry = r.InterrogateEntries[0];
            // The entry counts as soon as both words are read, even if the structs after them are
            // cut off; the interrogation list, in contrast, drops such an entry.
            if (c.word(entry.Procedure) && c.word(entry.BasicService)) {
                DecodeFacilityPartyNumber(c.next(), entry.ServedUserNumber);
                if (r.Function == kSupplCFActivateNotification) {
                    DecodeCalledPartyNumber(c.next(), entry.ForwardedToNumber);
                    DecodeCalledSubaddress(c.next(), entry.ForwardedToSubaddress);
                }
                r.InterrogateCount = 1;
            }
            break;
        }
        case kSupplCCBSRequest:
        case kSupplCCNRRequest:
            c.word(r.CcbsReason);
            c.dword(r.CcbsHandle);
            c.word(r.RecallMode);
            c.word(r.CcbsReference);
            break;
        case kSupplCCBSDeactivate:
        case kSupplCCBSInterrogate:
            c.word(r.CcbsReason);
            c.dword(r.CcbsHandle);
            // Both functions start alike, but only the interrogation carries a recall mode after
            // the handle.
            if (r.Function == kSupplCCBSInterrogate) {
                c.word(r.RecallMode);
            }
            break;
        case kSupplCCBSCall:
            c.word(r.CcbsReason);
            break;
        case kSupplCCBSEraseCallLinkageID:
            c.word(r.CallLinkageID);
            readCalledParty(c, r);
            break;
        case kSupplCCBSStatus:
        case kSupplCCBSRemoteUserFree:
        case kSupplCCBSBFree:
        case kSupplCCBSErase:
            c.word(r.RecallMode);
            c.word(r.CcbsReference);
            // The erase reason lies between the reference and the CIP value, so it has to be read
            // here or every later field would shift by 2 octets.
            if (r.Function == kSupplCCBSErase) {
                c.word(r.EraseReason);
            }
            c.word(r.CIPValue);
            // Three structs that the record does not keep lie before the called party number.
            c.skip(3);
            readCalledParty(c, r);
            // The status function ends with the called party; the other three go on with a
            // facility party number and its subaddress.
            if (r.Function != kSupplCCBSStatus) {
                readFacilityParty(c, r);
            }
            break;
        case kSupplCCBSStopAlerting:
            c.word(r.CcbsReference);
            break;
        case kSupplCCBSInfoRetain:
        case kSupplCCNRInfoRetain:
            c.word(r.CallLinkageID);
            break;
        case kSupplMWIIndication:
            readMwi(p, r.MWI);
            break;
        // An unknown function keeps its number in the record, so the caller can still tell what
        // arrived.
        default:
            break;
    }
}

// Reads at fixed offsets, since only an info word and, for the supported-services function, a
// dword at offset 2 are wanted. For functions above 20 only the function word is reported.
void ParseFacilityConfirmation(CapiStructRef parameter, TCapiFacilityConfRecord& record) {
    record = TCapiFacilityConfRecord{};
    TCapiReadStruct outer;
    TCapiReadStruct p;
    if (!outer.Parse(parameter) || !outer.GetWord(0, record.Function) || !outer.GetStruct(2, p)) {
        return;
    }
    if (record.Function == kSupplGetSupportedServices) {
        p.GetWord(0, record.Info);
        p.GetDWord(2, record.SupportedServices);
    } else if (record.Function <= 20) {
        p.GetWord(0, record.Info);
    }
}

// Returns the first data word, or 0 if there is none; a caller cannot tell a missing word from a
// word that is 0.
uint16_t FacilityConfWord(CapiStructRef parameter) {
    TCapiReadStruct s;
    uint16_t value = 0;
    if (s.Parse(parameter)) {
        s.GetWord(0, value);
    }
    return value;
}

// Gives an empty string when the struct does not parse; readMwi passes that on to the time parser
// for a missing time field.
std::string CapiStructText(CapiStructRef parameter) {
    TCapiReadStruct s;
    std::string text;
    if (s.Parse(parameter)) {
        s.GetString(0, text);
    }
    return text;
}

// For functions without parameters: the untouched writer yields an empty parameter struct, which
// is still sent behind the function word.
CapiHeldStruct BuildSupplRequest(uint16_t function) {
    TCapiWriteStruct parameter;
    return request(function, parameter);
}

CapiHeldStruct BuildSupplListen(uint32_t notificationMask) {
    TCapiWriteStruct parameter;
    parameter.SetDWord(0, notificationMask);
    return request(kSupplListen, parameter);
}

CapiHeldStruct BuildSupplSuspendResume(uint16_t function, std::string_view callIdentity) {
    TCapiWriteStruct identity;
    // The identity is a struct inside the parameter struct, so it is wrapped twice. For "AB" the
    // inner one is 02 41 42 and the parameter 03 02 41 42.
    identity.SetBytes(0, asBytes(callIdentity));
    CapiHeldStruct identityStruct;
    identity.GetData(identityStruct);
    TCapiWriteStruct parameter;
    parameter.SetStruct(0, identityStruct);
    return request(function, parameter);
}

// Puts the function word directly into the parameter instead of going through request(), because
// DTMF has no nested parameter struct: function at 0, tone length at 2, gap at 4, digits from 6.
CapiHeldStruct BuildDtmfRequest(uint16_t function, uint16_t toneMs, uint16_t gapMs,
                                std::string_view digits) {
    TCapiWriteStruct digitStruct;
    digitStruct.SetBytes(0, {reinterpret_cast<const uint8_t*>(digits.data()), digits.size()});
    CapiHeldStruct digitBytes;
    digitStruct.GetData(digitBytes);
    TCapiWriteStruct parameter;
    parameter.SetWord(0, function);
    parameter.SetWord(2, toneMs);
    parameter.SetWord(4, gapMs);
    // Digits vary in length, so the end has to be computed: "1234" takes 5 octets with its length,
    // and the next field starts at 6 + 5 = 11.
    const size_t end = 6 + parameter.SetStruct(6, digitBytes);
    if (function != 3) {
        // Already in wire form: length 2, then a word of 0. With function 3 the struct is left out
        // and the digits are the last field.
        const uint8_t characteristics[] = {0x02, 0x00, 0x00};
        parameter.SetStruct(end, characteristics);
    }
    CapiHeldStruct out;
    parameter.GetData(out);
    return out;
}

CapiHeldStruct BuildSupplPlci(uint16_t function, uint32_t plci) {
    TCapiWriteStruct parameter;
    parameter.SetDWord(0, plci);
    return request(function, parameter);
}

// The fixed part fills 8 octets (handle 4, procedure 2, basic service 2) and the three structs
// follow. Their order must be kept, as a receiver tells them apart by position alone.
CapiHeldStruct BuildSupplCFActivate(uint32_t handle, uint16_t procedure, uint16_t basicService,
                                    const TCapiPartyNumber& servedUser,
                                    const TCapiPartyNumber& forwardedTo,
                                    const TCapiSubaddress& forwardedToSubaddress) {
    TCapiWriteStruct parameter;
    parameter.SetDWord(0, handle);
    parameter.SetWord(4, procedure);
    parameter.SetWord(6, basicService);
    appendStructs(parameter, 8,
                  {SupplFacilityNumber(servedUser), SupplFacilityNumber(forwardedTo),
                   SupplSubaddress(forwardedToSubaddress)});
    return request(kSupplCFActivate, parameter);
}

// Same layout as the activation up to the served user, without a forwarded-to number; the caller
// chooses the function that shares this shape.
CapiHeldStruct BuildSupplCFRequest(uint16_t function, uint32_t handle, uint16_t procedure,
                                   uint16_t basicService, const TCapiPartyNumber& servedUser) {
    TCapiWriteStruct parameter;
    parameter.SetDWord(0, handle);
    parameter.SetWord(4, procedure);
    parameter.SetWord(6, basicService);
    appendStructs(parameter, 8, {SupplFacilityNumber(servedUser)});
    return request(function, parameter);
}

// Unlike the forwarding requests this one has no handle: the presentation word comes first and the
// structs start at offset 2.
CapiHeldStruct BuildSupplCallDeflection(bool presentationAllowed,
                                        const TCapiPartyNumber& deflectedTo,
                                        const TCapiSubaddress& deflectedToSubaddress) {
    TCapiWriteStruct parameter;
    parameter.SetWord(0, presentationAllowed ? 1 : 0);
    appendStructs(parameter, 2,
                  {SupplFacilityNumber(deflectedTo), SupplSubaddress(deflectedToSubaddress)});
    return request(kSupplCallDeflection, parameter);
}

CapiHeldStruct BuildSupplCcbs(uint16_t function, uint32_t handle, uint16_t value) {
    TCapiWriteStruct parameter;
    parameter.SetDWord(0, handle);
    parameter.SetWord(4, value);
    return request(function, parameter);
}

CapiHeldStruct BuildSupplCcbsCall(uint16_t ccbsReference, uint16_t cipValue,
                                  CapiStructRef bProtocol) {
    TCapiWriteStruct parameter;
    parameter.SetWord(0, ccbsReference);
    parameter.SetWord(2, cipValue);
    // This word is always sent as 0, but it has to be there: the structs start behind it at offset
    // 6.
    parameter.SetWord(4, 0);
    // Four more structs belong behind the B protocol and are passed empty.
    appendStructs(parameter, 6, {bProtocol, {}, {}, {}, {}});
    return request(kSupplCCBSCall, parameter);
}

CapiHeldStruct BuildSupplCcbsStatus(uint16_t status) {
    TCapiWriteStruct parameter;
    parameter.SetWord(0, status);
    return request(kSupplCCBSStatus, parameter);
}

namespace {

// AOCEChargingUnitInfo and AOCECurrencyInfo share their shape: the specific charge (a
// SEQUENCE whose second member may be the billing id [2]) or freeOfCharge [1] NULL.
template <typename ReadSpecific>
bool decodeAOCEInfo(const TX209DataElement& element, TCapiAOCERecord& record,
                    ReadSpecific readSpecific) {
    // As the upper index this lets FindChild search all children, so unexpected elements before
    // the wanted one do no harm.
    const int last = INT32_MAX;
    if (const TX209DataElement* specific =
            element.FindChild(0, last, kX209Sequence, 1, kX209Universal)) {
        if (!readSpecific(*specific)) {
            return false;
        }
        // Only the child at index 1 is looked at, as the billing id is the second member; when it
        // is missing, BillingId keeps its reset value.
        if (const TX209DataElement* billing = specific->FindChild(1, 1, 2, 0, kX209Context)) {
            record.BillingId = billing->GetInteger();
        }
        return true;
    }
    if (element.FindChild(0, last, 1, 0, kX209Context)) {
        // -1 marks a call free of charge; AOCECurrencyText tests for it.
        record.BillingId = -1;
        return true;
    }
    return false;
}

}  // namespace

// Adds up the units of all recorded entries: entries of 5 and 7 units and one without a number
// give 12. A specific charge without a unit list still succeeds with the units at their reset
// value.
bool DecodeAOCE(const TX209DataElement& element, TCapiAOCERecord& record) {
    record = TCapiAOCERecord{};
    return decodeAOCEInfo(element, record, [&](const TX209DataElement& units) {
        const int last = INT32_MAX;
        if (const TX209DataElement* list = units.FindChild(0, last, 1, 1, kX209Context)) {
            for (size_t i = 0; i < list->ChildCount(); ++i) {
                const TX209DataElement& recorded = list->Child(i);
                if (recorded.Tag != kX209Sequence || recorded.Class != kX209Universal) {
                    continue;
                }
                const TX209DataElement* n =
                    recorded.FindChild(0, last, kX209Integer, 0, kX209Universal);
                const int64_t value = n ? n->GetInteger() : 0;
                // The builtin stores the wrapped sum even on overflow, so Units is overwritten
                // with the nearest limit. Overflow needs two operands of the same sign, hence the
                // sign of value tells which limit it is.
                if (__builtin_add_overflow(record.Units, value, &record.Units)) {
                    record.Units = value > 0 ? INT64_MAX : INT64_MIN;
                }
            }
        }
        return true;
    });
}

bool DecodeAOCECurrency(const TX209DataElement& element, TCapiAOCERecord& record) {
    record = TCapiAOCERecord{};
    // Set after the reset, which would otherwise clear it, and before decoding, so it also holds
    // for a call free of charge.
    record.IsCurrency = true;
    return decodeAOCEInfo(element, record, [&](const TX209DataElement& specific) {
        const int last = INT32_MAX;
        const TX209DataElement* recorded = specific.FindChild(0, last, 1, 1, kX209Context);
        const TX209DataElement* name =
            recorded ? recorded->FindChild(0, last, 1, 0, kX209Context) : nullptr;
        const TX209DataElement* amount =
            recorded ? recorded->FindChild(0, last, 2, 1, kX209Context) : nullptr;
        // Name and amount are both required, and a charge lacking either is refused. Value and
        // multiplier inside the amount may be missing and then keep their reset values.
        if (name == nullptr || amount == nullptr) {
            return false;
        }
        // Currency is an IA5String of 1 to 10 characters.
        const size_t length = std::min<size_t>(name->Contents.size(), 10);
        record.Currency.assign(name->Contents.begin(), name->Contents.begin() + length);
        if (const TX209DataElement* value = amount->FindChild(0, last, 1, 0, kX209Context)) {
            record.Amount = value->GetInteger();
        }
        if (const TX209DataElement* multiplier = amount->FindChild(0, last, 2, 0, kX209Context)) {
            // Clamped before the cast: 300 becomes 6, whereas a cast alone would turn it into 44.
            // The range 0 to 6 also keeps the shift in AOCECurrencyText between -3 and 3.
            record.Multiplier = static_cast<uint8_t>(std::clamp(multiplier->GetInteger(), 0, 6));
        }
        return true;
    });
}

std::string AOCECurrencyText(const TCapiAOCERecord& record) {
    if (record.BillingId == -1) {
        return "0";
    }
    // Multipliers 0..2 put the decimal point into the amount, 4..6 add zeros.
    const int64_t magnitude = record.Amount < 0 ? -int64_t{record.Amount} : record.Amount;
    std::string digits = std::to_string(magnitude);
    const int shift = int{record.Multiplier} - 3;
    if (shift > 0) {
        digits.append(static_cast<size_t>(shift), '0');
    } else if (shift < 0) {
        const size_t decimals = static_cast<size_t>(-shift);
        // Pads so that one digit remains before the point. Amount 5 with multiplier 1 needs 2
        // decimals: "5" becomes "005" and then "0.05", while 1234 needs no padding and gives
        // "12.34".
        if (digits.size() <= decimals) {
            digits.insert(0, decimals + 1 - digits.size(), '0');
        }
        digits.insert(digits.size() - decimals, 1, '.');
    }
    return (record.Amount < 0 ? "-" : "") + digits +
           (record.Currency.empty() ? "" : " " + record.Currency);
}

}  // namespace korvane
