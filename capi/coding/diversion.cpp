/*
 * Translates between CAPI diversion parameters and the Q.931 Facility contents that carry them as
 * BER-coded ROSE components. Each encoder reads its request struct, builds the operation's
 * argument from the inside out as byte vectors, and has facilityInvoke wrap it; a request it
 * cannot read yields an empty struct. Decoding parses the component into an element tree and
 * branches on its tag: invoke, return result, return error or reject. The decoding helpers accept
 * null for a missing child and report failure, so checks can be chained. DecodeDiversionFacility
 * resets its outputs on entry and again whenever the component is not understood.
 */
#include "capi/coding/diversion.h"

#include <array>
#include <initializer_list>
#include <string>

#include "capi/coding/ber.h"
#include "capi/coding/capi_number.h"

namespace korvane {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kFacilityIdentifier = 0x1C;
// The low five bits, 0x11, name the profile; the decoder compares just those, so the top bit makes
// no difference to it.
constexpr uint8_t kProfileRemoteOperations = 0x91;
// The length of a Q.931 element is a single octet.
constexpr size_t kMaxElementContents = 255;

// Appends identifier, the definite length (short form below 128 octets, long form above)
// and the contents.
void appendElement(Bytes& out, uint8_t identifier, const Bytes& contents) {
    out.push_back(identifier);
    const size_t n = contents.size();
    // 127 octets give the length 7F, 200 give 81 C8 and 300 give 82 01 2C.
    if (n < 0x80) {
        out.push_back(static_cast<uint8_t>(n));
    } else if (n <= 0xFF) {
        out.push_back(0x81);
        out.push_back(static_cast<uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
    }
    out.insert(out.end(), contents.begin(), contents.end());
}

Bytes element(uint8_t identifier, const Bytes& contents) {
    Bytes out;
    appendElement(out, identifier, contents);
    return out;
}

// The parts appear on the wire in the order given. A braced list of octets within the call becomes
// one part of its own.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes enumerated(uint16_t value) {
    // The contents are a single octet, so only the low 8 bits of value are carried: 3 gives 0A 01
    // 03.
    return {0x0A, 0x01, static_cast<uint8_t>(value)};
}

Bytes integer(int32_t value) {
    // Six octets hold the identifier, the length and the four contents octets of the largest
    // 32-bit value.
    std::array<uint8_t, 6> buffer{};
    size_t written = 0;
    EncodeX209Integer(value, buffer, written);
    return Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(written));
}

// ServedUserNr: an individual PartyNumber, or allNumbers (NULL) for an empty struct.
Bytes servedUserNumber(CapiStructRef number) {
    TCapiReadStruct s;
    if (!s.Parse(number) || s.DataLength() == 0) {
        // A number that does not parse is treated like an empty one and also means all numbers.
        return {0x05, 0x00};
    }
    return EncodePartyNumber(number);
}

// The Facility element around a ROSE Invoke of the operation, as a CAPI struct; empty when
// the element would not fit one Q.931 element.
CapiHeldStruct facilityInvoke(uint32_t invokeId, uint8_t operation, const Bytes& argument) {
    // Clearing the top bit keeps the invoke identifier positive as a signed 32-bit integer:
    // 0x80000005 is sent as 5. An answer repeats the sent value, so a handle comes back unchanged
    // only if it was below 0x80000000.
    const Bytes invoke = concat({integer(static_cast<int32_t>(invokeId & 0x7FFFFFFFu)),
                                 {0x02, 0x01, operation},
                                 element(0x30, argument)});
    // The profile octet stands in front of the component, and 0xA1 is the context tag 1,
    // constructed, that marks an Invoke.
    const Bytes contents = concat({{kProfileRemoteOperations}, element(0xA1, invoke)});
    // An oversized invoke is refused as a whole, because cutting it would leave the inner BER
    // lengths wrong.
    if (contents.size() > kMaxElementContents) {
        return {};
    }
    // The two header octets come on top of the contents, so from 253 contents octets on the
    // element reaches 255 bytes and the CAPI struct needs its long prefix.
    Bytes facility = {kFacilityIdentifier, static_cast<uint8_t>(contents.size())};
    facility.insert(facility.end(), contents.begin(), contents.end());
    TCapiWriteStruct out;
    out.SetBytes(0, facility);
    CapiHeldStruct held;
    // The result ends with the extra 0 byte of GetData, which its length prefix does not count.
    out.GetData(held);
    return held;
}

// The fields shared by the forwarding requests: Handle, Type, Basic Service, Served User
// Number. False when the struct is too short for them.
struct ForwardingRequest {
    // Serves as the invoke identifier, by which the answer is matched to the request.
    uint32_t Handle = 0;
    uint16_t Procedure = 0;
    uint16_t BasicService = 0;
    // A view into the request's bytes, prefix included, valid only as long as those are.
    CapiStructRef ServedUser;
    size_t Next = 0;  // offset after the served-user number
};

bool readForwardingRequest(const TCapiReadStruct& s, ForwardingRequest& r) {
    TCapiReadStruct served;
    // The fixed fields take 4 + 2 + 2 bytes, so the served-user struct begins at offset 8.
    if (!s.GetDWord(0, r.Handle) || !s.GetWord(4, r.Procedure) || !s.GetWord(6, r.BasicService) ||
        !s.GetStruct(8, served)) {
        return false;
    }
    r.ServedUser = served.Whole();
    // An empty served-user number occupies one byte and gives 9; one with five data bytes gives
    // 14.
    r.Next = 8 + served.GetSize();
    return true;
}

CapiHeldStruct encodeProcedureRequest(CapiStructRef request, uint8_t operation) {
    TCapiReadStruct s;
    ForwardingRequest r;
    if (!s.Parse(request) || !readForwardingRequest(s, r)) {
        return {};
    }
    // Deactivation and interrogation share this argument layout and differ in the operation value
    // alone. Bytes after the served-user number are not looked at.
    return facilityInvoke(r.Handle, operation,
                          concat({enumerated(r.Procedure), enumerated(r.BasicService),
                                  servedUserNumber(r.ServedUser)}));
}

// ---- decoding ----

const TX209DataElement* childAt(const TX209DataElement& e, size_t index) {
    // The pointer refers into the parent element and is valid only while that element lives.
    return index < e.ChildCount() ? &e.Child(index) : nullptr;
}

bool isUniversal(const TX209DataElement* e, uint32_t tag) {
    // The class is compared as well, since a context tag may have the same number as a universal
    // one.
    return e && e->Class == kX209Universal && e->Tag == tag;
}

// A PartyNumber (or a NULL allNumbers, which leaves the number empty): the facility kind
// (1 public, 0 otherwise), the type of number and the digits.
struct DecodedParty {
    uint8_t Kind = 0;
    TCapiPartyNumber Number;
};

// Turns A1 07 0A 01 02 12 02 31 32 into kind 1, type of number 2 and digits 12, and 80 02 31 32
// into kind 0 with the same digits. A missing element fails, while a NULL succeeds with an empty
// number.
bool decodePartyNumber(const TX209DataElement* e, DecodedParty& party) {
    party = DecodedParty{};
    if (!e) {
        return false;
    }
    if (isUniversal(e, kX209Null)) {
        return true;
    }
    if (e->Class != kX209Context) {
        return false;
    }
    const TX209DataElement* digits = e;
    // The public form is a sequence of type of number and digits, so both children must be there
    // before they are read.
    if (e->Tag == 1) {
        if (e->ChildCount() < 2) {
            return false;
        }
        party.Kind = 1;
        party.Number.TypeOfNumber = static_cast<uint8_t>(e->Child(0).GetInteger() & 7);
        party.Number.NumberingPlan = 1;  // publicPartyNumber: ISDN/telephony numbering plan
        // The other forms hold the digits in the element's own contents, which is why a
        // constructed one is refused below.
        digits = &e->Child(1);
    } else if (e->Constructed) {
        return false;
    }
    // Longer digit strings are cut, not rejected.
    const size_t n = std::min(digits->Contents.size(), kMaxPartyDigits);
    party.Number.Digits.assign(reinterpret_cast<const char*>(digits->Contents.data()), n);
    return true;
}

// PartySubaddress: UserSpecifiedSubaddress (SEQUENCE of the octets and an odd-count flag)
// or an NSAP subaddress (OCTET STRING).
void decodeSubaddress(const TX209DataElement* e, TCapiSubaddress& subaddress) {
    subaddress = TCapiSubaddress{};
    const TX209DataElement* octets = e;
    if (isUniversal(e, kX209Sequence)) {
        subaddress.Type = 2;
        // This may become null when the sequence is empty; the octet string test below covers
        // that.
        octets = childAt(*e, 0);
        if (const TX209DataElement* odd = childAt(*e, 1); odd && odd->Tag == 1) {
            subaddress.OddEven = odd->GetInteger() != 0 ? 1 : 0;
        }
    }
    if (!isUniversal(octets, kX209OctetString)) {
        // Clears the type and odd flag that the sequence branch may already have set. An absent
        // subaddress therefore gives an empty record and is no error.
        subaddress = TCapiSubaddress{};
        return;
    }
    const size_t n = std::min(octets->Contents.size(), kMaxSubaddressLength);
    subaddress.Subaddress.assign(reinterpret_cast<const char*>(octets->Contents.data()), n);
}

// Common form of the notifications and the interrogation entries, which carry these fields in
// different orders, so that one writer serves them all.
struct DiversionRecord {
    uint16_t Procedure = 0;
    uint16_t BasicService = 0;
    DecodedParty ServedUser;
    DecodedParty ForwardedTo;
    TCapiSubaddress ForwardedToSubaddress;
};

bool readEnumerated(const TX209DataElement* e, uint16_t& value) {
    // On failure value is left as it was.
    if (!isUniversal(e, kX209Enumerated)) {
        return false;
    }
    value = static_cast<uint16_t>(e->GetInteger());
    return true;
}

bool readAddress(const TX209DataElement* e, DiversionRecord& r) {
    // The number is required, but the subaddress after it may be missing.
    if (!isUniversal(e, kX209Sequence) || !decodePartyNumber(childAt(*e, 0), r.ForwardedTo)) {
        return false;
    }
    decodeSubaddress(childAt(*e, 1), r.ForwardedToSubaddress);
    return true;
}

CapiHeldStruct calledNumberStruct(const DecodedParty& party) {
    CapiHeldStruct s;
    // Without digits the struct stays nil and is later written as a single 0 byte, so the field
    // keeps its place in the record.
    if (!party.Number.Digits.empty()) {
        EncodeCalledPartyNumber(s, party.Number);
    }
    return s;
}

// Procedure, basic service, served-user number and, with forwarded-to parts, the
// forwarded-to number and subaddress, written from offset on; returns the end offset.
size_t writeDiversionRecord(TCapiWriteStruct& w, size_t offset, const DiversionRecord& r,
                            bool withForwardedTo) {
    w.SetWord(offset, r.Procedure);
    w.SetWord(offset + 2, r.BasicService);
    offset += 4;
    // Each SetStruct returns the bytes it wrote, and adding them up places the next field. The two
    // words before take 4 bytes.
    offset += w.SetStruct(offset, SupplFacilityNumber(r.ServedUser.Number, r.ServedUser.Kind));
    if (withForwardedTo) {
        offset += w.SetStruct(offset, calledNumberStruct(r.ForwardedTo));
        offset += w.SetStruct(offset, SupplSubaddress(r.ForwardedToSubaddress));
    }
    return offset;
}

CapiHeldStruct held(TCapiWriteStruct& w) {
    CapiHeldStruct out;
    w.GetData(out);
    return out;
}

CapiHeldStruct infoAndHandle(uint16_t info, uint32_t handle) {
    TCapiWriteStruct w;
    // Info 0 with handle 5 gives 06 00 00 05 00 00 00 and the closing 0 byte.
    w.SetWord(0, info);
    w.SetDWord(2, handle);
    return held(w);
}

// IntResult: servedUserNr, basicService, procedure, forwardedToAddress.
bool readIntResult(const TX209DataElement& e, DiversionRecord& r) {
    // The served user comes first here and the procedure third, unlike in the notifications, where
    // the procedure leads.
    return isUniversal(&e, kX209Sequence) && decodePartyNumber(childAt(e, 0), r.ServedUser) &&
           readEnumerated(childAt(e, 1), r.BasicService) &&
           readEnumerated(childAt(e, 2), r.Procedure) && readAddress(childAt(e, 3), r);
}

bool decodeInvoke(const TX209DataElement& component, int32_t& function, CapiHeldStruct& parameter,
                  TCapiAOCERecord& charging) {
    const TX209DataElement* invokeId = childAt(component, 0);
    size_t next = 1;
    // An optional linked identifier, context tag 0, may stand between invoke identifier and
    // operation. It moves the operation from child 1 to child 2 and the argument along with it.
    if (const TX209DataElement* linked = childAt(component, 1);
        linked && linked->Class == kX209Context && linked->Tag == 0) {
        next = 2;
    }
    const TX209DataElement* operation = childAt(component, next);
    if (!isUniversal(invokeId, kX209Integer) || !isUniversal(operation, kX209Integer)) {
        return false;
    }
    // This is null for an operation without argument; each case below checks that before using it.
    const TX209DataElement* argument = childAt(component, next + 1);
    DiversionRecord r;
    TCapiWriteStruct w;
    switch (operation->GetInteger()) {
        case kQ952ActivationStatusNotification:
            if (!isUniversal(argument, kX209Sequence) ||
                !readEnumerated(childAt(*argument, 0), r.Procedure) ||
                !readEnumerated(childAt(*argument, 1), r.BasicService) ||
                !readAddress(childAt(*argument, 2), r) ||
                !decodePartyNumber(childAt(*argument, 3), r.ServedUser)) {
                return false;
            }
            // The parameter is built only after all fields have been read, so a bad argument
            // leaves it empty.
            writeDiversionRecord(w, 0, r, true);
            parameter = held(w);
            function = kDiversionActivationNotification;
            return true;
        case kQ952DeactivationStatusNotification:
            if (!isUniversal(argument, kX209Sequence) ||
                !readEnumerated(childAt(*argument, 0), r.Procedure) ||
                !readEnumerated(childAt(*argument, 1), r.BasicService) ||
                !decodePartyNumber(childAt(*argument, 2), r.ServedUser)) {
                return false;
            }
            writeDiversionRecord(w, 0, r, false);
            parameter = held(w);
            function = kDiversionDeactivationNotification;
            return true;
        // The two charging operations fill the charging record and leave the parameter empty.
        case kQ956AOCEChargingUnit:
            if (!argument || !DecodeAOCE(*argument, charging)) {
                return false;
            }
            function = kDiversionChargingUnits;
            return true;
        case kQ956AOCECurrency:
            if (!argument || !DecodeAOCECurrency(*argument, charging)) {
                return false;
            }
            function = kDiversionChargingCurrency;
            return true;
        default:
            return false;
    }
}

bool decodeReturnResult(const TX209DataElement& component, int32_t& function,
                        CapiHeldStruct& parameter) {
    const TX209DataElement* invokeId = childAt(component, 0);
    if (!invokeId) {
        return false;
    }
    const auto handle = static_cast<uint32_t>(invokeId->GetInteger());
    const TX209DataElement* result = childAt(component, 1);
    const TX209DataElement* operation = result ? childAt(*result, 0) : nullptr;
    const TX209DataElement* list = result ? childAt(*result, 1) : nullptr;
    // A result without an interrogation list still counts as an answer: the parameter holds info 0
    // and the handle, and function stays at -1. The order of the tests matters, since operation
    // may be null until isUniversal has accepted it.
    if (!isUniversal(result, kX209Sequence) || !isUniversal(operation, kX209Integer) ||
        operation->GetInteger() != kQ952InterrogationDiversion || !isUniversal(list, kX209Set)) {
        parameter = infoAndHandle(0, handle);
        return true;
    }
    TCapiWriteStruct entries;
    size_t offset = 0;
    for (size_t i = 0; i < list->ChildCount(); ++i) {
        DiversionRecord r;
        // An entry that cannot be read is left out, and the offset stays put, so the next good
        // entry follows without a gap.
        if (readIntResult(list->Child(i), r)) {
            offset = writeDiversionRecord(entries, offset, r, true);
        }
    }
    CapiHeldStruct entryStruct;
    if (offset > 0) {
        entryStruct = held(entries);
    }
    TCapiWriteStruct w;
    w.SetWord(0, 0);
    w.SetDWord(2, handle);
    // The entries follow the word and the dword as one nested struct. With no readable entry this
    // is a single 0 byte, and the data is 7 bytes long.
    w.SetStruct(6, entryStruct);
    parameter = held(w);
    function = kSupplCFInterrogateParameters;
    return true;
}

}  // namespace

std::vector<uint8_t> EncodePartyNumber(CapiStructRef facilityPartyNumber) {
    TCapiReadStruct s;
    if (!s.Parse(facilityPartyNumber) || s.DataLength() == 0) {
        // An empty or malformed number becomes an element of context tag 0 with no digits.
        return {0x80, 0x00};
    }
    const std::span<const uint8_t> data = s.Data();
    // Digits begin at byte 3 for every kind, so three data bytes or fewer mean there are none.
    const Bytes digits = data.size() > 3 ? Bytes(data.begin() + 3, data.end()) : Bytes{};
    if (data[0] == 1) {
        const uint8_t typeOfNumber = data.size() > 1 ? (data[1] >> 4) & 7 : 0;
        // The data 01 21 80 31 32 gives A1 07 0A 01 02 12 02 31 32. Only the type of number is
        // taken from bytes 1 and 2; numbering plan, presentation and screening are not sent.
        return element(0xA1, concat({enumerated(typeOfNumber), element(0x12, digits)}));
    }
    return element(0x80, digits);
}

CapiHeldStruct EncodeActivationDiversion(CapiStructRef activate) {
    TCapiReadStruct s;
    ForwardingRequest r;
    TCapiReadStruct forwardedTo;
    // The forwarded-to number directly follows the served-user number, so its offset is known only
    // once that one has been read.
    if (!s.Parse(activate) || !readForwardingRequest(s, r) || !s.GetStruct(r.Next, forwardedTo)) {
        return {};
    }
    // The address goes before the served user on the wire, although the request holds them the
    // other way round.
    return facilityInvoke(r.Handle, kQ952ActivationDiversion,
                          concat({enumerated(r.Procedure), enumerated(r.BasicService),
                                  element(0x30, EncodePartyNumber(forwardedTo.Whole())),
                                  servedUserNumber(r.ServedUser)}));
}

CapiHeldStruct EncodeDeactivationDiversion(CapiStructRef deactivate) {
    return encodeProcedureRequest(deactivate, kQ952DeactivationDiversion);
}

CapiHeldStruct EncodeInterrogationDiversion(CapiStructRef interrogate) {
    return encodeProcedureRequest(interrogate, kQ952InterrogationDiversion);
}

CapiHeldStruct EncodeCallDeflection(CapiStructRef deflection, uint32_t invokeId) {
    TCapiReadStruct s;
    uint16_t presentation = 0;
    TCapiReadStruct deflectedTo;
    if (!s.Parse(deflection) || !s.GetWord(0, presentation) || !s.GetStruct(2, deflectedTo)) {
        return {};
    }
    // The sequence made here is the address; facilityInvoke adds the argument's own sequence
    // around it. The invoke identifier comes from the caller, as this struct has no handle.
    return facilityInvoke(invokeId, kQ952CallDeflection,
                          element(0x30, EncodePartyNumber(deflectedTo.Whole())));
}

bool DecodeDiversionFacility(CapiStructRef facility, int32_t& function, CapiHeldStruct& parameter,
                             TDiversionAnswer& answer, TCapiAOCERecord& charging) {
    function = -1;
    parameter.clear();
    answer = TDiversionAnswer{};
    charging = TCapiAOCERecord{};
    TCapiReadStruct s;
    // The input starts at the profile octet, without the identifier and length octets that
    // facilityInvoke puts in front. The length test has to precede the access to the first byte.
    if (!s.Parse(facility) || s.DataLength() < 1 || (s.Data()[0] & 0x1F) != 0x11) {
        return false;
    }
    TX209DataElement component;
    if (!component.Parse(s.Data().subspan(1)) || component.Class != kX209Context ||
        !component.Constructed) {
        return false;
    }
    bool understood = false;
    // The tags 1 to 4 are the ROSE components Invoke, Return Result, Return Error and Reject.
    switch (component.Tag) {
        case 1:
            understood = decodeInvoke(component, function, parameter, charging);
            break;
        case 2:
            understood = decodeReturnResult(component, function, parameter);
            answer.Answered = understood;
            answer.AnswerKind = TDiversionAnswer::ReturnResult;
            break;
        case 3: {
            const TX209DataElement* invokeId = childAt(component, 0);
            const TX209DataElement* error = childAt(component, 1);
            if (invokeId && isUniversal(error, kX209Integer)) {
                answer.Answered = true;
                answer.AnswerKind = TDiversionAnswer::ReturnError;
                answer.ErrorValue = error->GetInteger();
                parameter =
                    infoAndHandle(static_cast<uint16_t>(kSupplInfoReturnError + answer.ErrorValue),
                                  static_cast<uint32_t>(invokeId->GetInteger()));
                understood = true;
            }
            break;
        }
        case 4: {
            const TX209DataElement* invokeId = childAt(component, 0);
            const TX209DataElement* problem = childAt(component, 1);
            // The context tag, 0 to 3, tells the class of the problem and is kept beside its
            // value.
            if (invokeId && problem && problem->Class == kX209Context && problem->Tag <= 3) {
                answer.Answered = true;
                answer.AnswerKind = TDiversionAnswer::Reject;
                answer.ErrorValue = problem->GetInteger();
                answer.ProblemClass = static_cast<uint8_t>(problem->Tag);
                parameter =
                    infoAndHandle(static_cast<uint16_t>(kSupplInfoReject + answer.ErrorValue),
                                  static_cast<uint32_t>(invokeId->GetInteger()));
                understood = true;
            }
            break;
        }
        default:
            break;
    }
    // A decoder may fail after filling some outputs, so all are reset and the caller never sees a
    // partial result.
    if (!understood) {
        function = -1;
        parameter.clear();
        answer = TDiversionAnswer{};
        charging = TCapiAOCERecord{};
    }
    return understood;
}

}  // namespace korvane
