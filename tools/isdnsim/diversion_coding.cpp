/*
 * Translates call diversion between two wire forms, CAPI structs and ROSE components in BER inside
 * a Facility element, and the common DiversionRequest and ForwardingEntry. Both parsers fill the
 * same request, so code that keeps the forwardings need not care which way it came; the answer
 * must be built by the encoder of the same form, which copies the handle or invoke id back.
 * Encoders work from the inside out, because a length can be written once the contents are known.
 * The last part reads a charge from script words and encodes it as an advice of charge. No state
 * is kept between calls.
 */
#include "tools/isdnsim/diversion_coding.h"

#include <cctype>

#include "tools/isdnsim/frame.h"

namespace isdnsim {
namespace {

// Written as the first octet before each component built here; the parser compares just its low
// five bits.
constexpr std::uint8_t kProfileRemoteOperations = 0x91;
constexpr std::uint8_t kInvoke = 0xA1;
constexpr std::uint8_t kReturnResult = 0xA2;
constexpr std::uint8_t kReturnError = 0xA3;
constexpr std::uint8_t kReject = 0xA4;
constexpr std::uint8_t kInteger = 0x02;
constexpr std::uint8_t kNull = 0x05;
constexpr std::uint8_t kEnumerated = 0x0A;
constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kSet = 0x31;

// Q.952 and ETS 300 182 operation values.
constexpr long kOpActivationDiversion = 7;
constexpr long kOpDeactivationDiversion = 8;
constexpr long kOpActivationStatusNotification = 9;
constexpr long kOpDeactivationStatusNotification = 10;
constexpr long kOpInterrogationDiversion = 11;
constexpr long kOpCallDeflection = 13;
constexpr long kOpAoceCurrency = 35;
constexpr long kOpAoceChargingUnit = 36;

// ---- BER ---------------------------------------------------------------------------------

struct BerNode {
    std::uint8_t tag = 0;
    std::string contents;
    std::vector<BerNode> children;  // constructed elements

    // In BER this bit says that the contents are elements themselves; parseBer fills children in
    // that case alone.
    bool constructed() const { return (tag & 0x20) != 0; }
    // Gives null past the end, so optional elements can be looked up without a size check first.
    const BerNode* at(std::size_t index) const {
        return index < children.size() ? &children[index] : nullptr;
    }
    // Two's complement, sign-extended; longer values than 64 bits keep their low octets.
    long integer() const {
        // Starts with all ones when the first octet has its top bit set, so FF reads as -1, while
        // 00 80 reads as 128. Empty contents read as 0.
        std::uint64_t value = contents.empty() || (contents[0] & 0x80) == 0 ? 0 : ~0ull;
        for (const char c : contents) {
            // The cast keeps an octet above 7F from being sign-extended, which would overwrite the
            // octets before it with ones.
            value = (value << 8) | static_cast<unsigned char>(c);
        }
        return static_cast<long>(value);
    }
};

// One element at `pos` (single-octet tags, definite lengths up to four octets); nesting is
// bounded so that a hostile element cannot exhaust the stack.
std::optional<BerNode> parseBer(const std::string& bytes, std::size_t& pos, int depth = 0) {
    // An element has at least a tag and a length octet. A failed parse may leave pos moved on, so
    // a caller has to give up then, as the callers here do.
    if (depth > 16 || pos + 2 > bytes.size()) {
        return std::nullopt;
    }
    BerNode node;
    node.tag = static_cast<std::uint8_t>(bytes[pos++]);
    // Low five bits that are all ones announce a tag of several octets, which is not supported.
    if ((node.tag & 0x1F) == 0x1F) {
        return std::nullopt;
    }
    std::size_t length = static_cast<unsigned char>(bytes[pos++]);
    // In the long form the low seven bits count the length octets that follow: 82 01 2C means two
    // octets and a length of 1 * 256 + 44 = 300. A count of 0 would be the indefinite form and is
    // refused.
    if (length & 0x80) {
        const std::size_t octets = length & 0x7F;
        if (octets == 0 || octets > 4 || pos + octets > bytes.size()) {
            return std::nullopt;
        }
        length = 0;
        for (std::size_t i = 0; i < octets; ++i) {
            length = length * 256 + static_cast<unsigned char>(bytes[pos++]);
        }
    }
    // Compares with what is left instead of adding to pos, so that a large length cannot wrap the
    // sum.
    if (length > bytes.size() - pos) {
        return std::nullopt;
    }
    node.contents = bytes.substr(pos, length);
    pos += length;
    if (node.constructed()) {
        // The children have to fill the contents exactly. One that is cut short or reaches past
        // the end makes the whole element invalid, and it is not kept in part.
        std::size_t inner = 0;
        while (inner < node.contents.size()) {
            auto child = parseBer(node.contents, inner, depth + 1);
            if (!child) {
                return std::nullopt;
            }
            node.children.push_back(std::move(*child));
        }
    }
    return node;
}

// Uses the shortest length form: 127 octets give 7F, 200 give 81 C8 and 300 give 82 01 2C. Two
// length octets reach up to 65535, so contents must not be longer.
std::string ber(std::uint8_t tag, const std::string& contents) {
    std::string out(1, static_cast<char>(tag));
    const std::size_t n = contents.size();
    if (n < 0x80) {
        out += static_cast<char>(n);
    } else if (n < 0x100) {
        out += '\x81';
        out += static_cast<char>(n);
    } else {
        out += '\x82';
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n & 0xFF);
    }
    return out + contents;
}

// Two's complement in the fewest octets.
std::string berInteger(std::uint8_t tag, long value) {
    std::string octets;
    // Runs at least once, so 0 gets one octet. It goes on until the rest is pure sign and the top
    // bit of the first octet agrees with it: 128 gives 80, which would read as negative, so
    // another round puts 00 in front. For -1 the single octet FF is enough.
    do {
        octets.insert(octets.begin(), static_cast<char>(value & 0xFF));
        // The shift keeps the sign, so a negative value ends at -1 and not at 0.
        value >>= 8;
    } while (!((value == 0 && (octets[0] & 0x80) == 0) || (value == -1 && (octets[0] & 0x80))));
    return ber(tag, octets);
}

// ---- party numbers -----------------------------------------------------------------------

// The digits of a PartyNumber (any of its kinds); empty for NULL (allNumbers).
std::string partyDigits(const BerNode& number) {
    switch (number.tag) {
        case 0x80:  // unknownPartyNumber
        case 0x83:  // dataPartyNumber
        case 0x84:  // telexPartyNumber
        case 0x88:  // nationalStandardPartyNumber
            return number.contents;
        case 0xA1:  // publicPartyNumber
        case 0xA5:  // privatePartyNumber
            // Found by its tag and not by its place, because the type of number stands in front of
            // the digits.
            for (const BerNode& child : number.children) {
                if (child.tag == 0x12) {
                    return child.contents;
                }
            }
            return {};
        default:
            return {};
    }
}

// Needed beside partyDigits, whose empty result does not tell a NULL or foreign element from a
// number without digits. The two must list the same tags.
bool isPartyNumber(const BerNode& node) {
    switch (node.tag) {
        case 0x80:
        case 0x83:
        case 0x84:
        case 0x88:
        case 0xA1:
        case 0xA5:
            return true;
        default:
            return false;
    }
}

// A public number of unknown type, or NULL (allNumbers) for an empty served user.
std::string partyNumber(const std::string& digits) {
    // For "12" this gives A1 07 0A 01 00 12 02 31 32: the type of number 0, then the digits.
    return ber(0xA1, berInteger(kEnumerated, 0) + ber(0x12, digits));
}
std::string servedUserNr(const std::string& digits) {
    return digits.empty() ? ber(kNull, {}) : partyNumber(digits);
}

// ---- CAPI structs ------------------------------------------------------------------------

std::string word(unsigned v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string dword(std::uint32_t v) {
    return word(v & 0xFFFF) + word(v >> 16);
}
std::string asStruct(const std::string& contents) {
    // 254 is the longest length in one octet, since FF announces a length word: 300 octets are
    // written as FF 2C 01 and the contents.
    if (contents.size() < 255) {
        return static_cast<char>(contents.size()) + contents;
    }
    return "\xFF" + word(static_cast<unsigned>(contents.size())) + contents;
}

// Reads fields one after another. A read that fails returns false and leaves the position where it
// was. The reader keeps a reference, so the string must outlive it.
class StructReader {
  public:
    explicit StructReader(const std::string& s) : s_(s) {}
    bool word(unsigned& v) {
        if (pos_ + 2 > s_.size()) {
            return false;
        }
        v = readLe16(bytes() + pos_);
        pos_ += 2;
        return true;
    }
    bool dword(std::uint32_t& v) {
        if (pos_ + 4 > s_.size()) {
            return false;
        }
        v = readLe32(bytes() + pos_);
        pos_ += 4;
        return true;
    }
    // A struct's contents; an absent trailing struct reads as empty.
    bool structure(std::string& contents) {
        contents.clear();
        if (pos_ >= s_.size()) {
            return true;
        }
        std::size_t length = static_cast<unsigned char>(s_[pos_]);
        std::size_t prefix = 1;
        if (length == 0xFF) {
            // The escape octet and its length word take three octets before the contents.
            if (pos_ + 3 > s_.size()) {
                return false;
            }
            length = readLe16(bytes() + pos_ + 1);
            prefix = 3;
        }
        if (pos_ + prefix + length > s_.size()) {
            return false;
        }
        contents = s_.substr(pos_ + prefix, length);
        pos_ += prefix + length;
        return true;
    }

  private:
    const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(s_.data()); }
    const std::string& s_;
    std::size_t pos_ = 0;
};

// Facility party number struct: kind, type and plan, presentation, then the digits.
std::string facilityNumberDigits(const std::string& contents) {
    // Three octets or fewer hold no digits, so such a struct counts as no number, just as an empty
    // one does.
    return contents.size() > 3 ? contents.substr(3) : std::string();
}
// The reverse of facilityNumberDigits: "12" becomes 05 01 00 00 31 32, and no digits become a
// single zero octet.
std::string facilityNumberStruct(const std::string& digits) {
    return asStruct(digits.empty() ? std::string() : std::string("\x01\x00\x00", 3) + digits);
}
// Called party number struct: type and plan, then the digits.
std::string calledNumberStruct(const std::string& digits) {
    return asStruct(std::string("\x80", 1) + digits);
}

}  // namespace

const char* procedureName(unsigned procedure) {
    switch (procedure) {
        case kProcedureUnconditional:
            return "unconditional";
        case kProcedureBusy:
            return "busy";
        case kProcedureNoReply:
            return "no reply";
        default:
            return "unknown procedure";
    }
}

// The layout depends on the function. Deflection has a presentation word and a number, the
// interrogation of numbers has a handle alone, and the rest share handle, procedure, service and
// served user, to which activation adds the target. On failure error holds the reason and the
// result is empty.
std::optional<DiversionRequest> parseCapiDiversionRequest(std::uint16_t function,
                                                          const std::string& parameter,
                                                          std::string& error) {
    DiversionRequest request;
    request.function = function;
    StructReader r(parameter);
    std::string served;
    std::string to;
    if (function == kSsCallDeflection) {
        unsigned presentation = 0;
        // The presentation is read to bring the reader to the number; its value is not kept in the
        // request.
        if (!r.word(presentation) || !r.structure(to)) {
            error = "call deflection parameter cut short";
            return std::nullopt;
        }
        request.forwardedTo = facilityNumberDigits(to);
        return request;
    }
    if (function == kSsCfInterrogateNumbers) {
        if (!r.dword(request.handle)) {
            error = "call forwarding interrogation of numbers without its handle";
            return std::nullopt;
        }
        return request;
    }
    // The reads run from left to right and stop at the first that fails, so their order here is
    // the order of the fields. For requests other than activation the target stays empty.
    if (!r.dword(request.handle) || !r.word(request.procedure) || !r.word(request.basicService) ||
        !r.structure(served) || (function == kSsCfActivate && !r.structure(to))) {
        error = "call forwarding parameter cut short";
        return std::nullopt;
    }
    request.servedUser = facilityNumberDigits(served);
    request.forwardedTo = facilityNumberDigits(to);
    return request;
}

std::optional<DiversionRequest> parseFacilityDiversionRequest(const std::string& element,
                                                              std::string& error) {
    std::string body = element;
    // The element may come with or without its header. The first octet tells them apart, because a
    // profile octet ends in 0x11 in its low five bits and 0x1C does not.
    if (!body.empty() && static_cast<std::uint8_t>(body[0]) == 0x1C) {
        // The length octet must match the rest exactly: an element of 12 octets has to say 10.
        if (body.size() < 2 || static_cast<unsigned char>(body[1]) != body.size() - 2) {
            error = "Facility element length does not match";
            return std::nullopt;
        }
        body = body.substr(2);
    }
    // The mask drops the upper three bits, so 0x91 and 0x11 both pass.
    if (body.empty() || (static_cast<std::uint8_t>(body[0]) & 0x1F) != 0x11) {
        error = "Facility element without the remote-operations protocol profile";
        return std::nullopt;
    }
    // Parsing starts behind the profile octet and takes one component; octets after it are not
    // looked at.
    std::size_t pos = 1;
    const auto component = parseBer(body, pos);
    // At least two children are required, which is what allows the direct use of the first two
    // below.
    if (!component || component->tag != kInvoke || component->children.size() < 2) {
        error = "Facility element holds no ROSE Invoke";
        return std::nullopt;
    }
    const BerNode& id = component->children[0];
    std::size_t next = 1;
    // A linked id moves the rest by one: the operation is then child 2 and the argument child 3,
    // instead of 1 and 2.
    if (component->children[1].tag == 0x80) {
        ++next;  // linked id
    }
    const BerNode* operation = component->at(next);
    const BerNode* argument = component->at(next + 1);
    if (id.tag != kInteger || operation == nullptr || operation->tag != kInteger) {
        error = "ROSE Invoke without invoke id or operation value";
        return std::nullopt;
    }
    DiversionRequest request;
    // The invoke id takes the place of the CAPI handle, and facilityResult writes it back so that
    // the requester can match the answer.
    request.handle = static_cast<std::uint32_t>(id.integer());
    const long op = operation->integer();
    if (argument == nullptr || argument->tag != kSequence) {
        error = "operation " + std::to_string(op) + " without its argument";
        return std::nullopt;
    }
    const auto& args = argument->children;
    if (op == kOpCallDeflection) {
        // The number lies two levels down: the argument holds an address sequence, and the number
        // is the first element in it.
        const BerNode* address = argument->at(0);
        const BerNode* number = address != nullptr ? address->at(0) : nullptr;
        if (address == nullptr || address->tag != kSequence || number == nullptr ||
            !isPartyNumber(*number)) {
            error = "callDeflection without its deflection address";
            return std::nullopt;
        }
        request.function = kSsCallDeflection;
        request.forwardedTo = partyDigits(*number);
        return request;
    }
    const bool activation = op == kOpActivationDiversion;
    if (!activation && op != kOpDeactivationDiversion && op != kOpInterrogationDiversion) {
        error = "operation " + std::to_string(op) + " is no diversion request";
        return std::nullopt;
    }
    request.function = activation                       ? kSsCfActivate
                       : op == kOpDeactivationDiversion ? kSsCfDeactivate
                                                        : kSsCfInterrogate;
    // Index of the served user. In an activation the forwarded-to address stands at index 2 and
    // pushes it to 3. The size check against it also makes sure that args[2] exists for an
    // activation.
    const std::size_t served = activation ? 3 : 2;
    if (args.size() < served || args[0].tag != kEnumerated || args[1].tag != kEnumerated) {
        error = "diversion operation " + std::to_string(op) + " without procedure and service";
        return std::nullopt;
    }
    request.procedure = static_cast<unsigned>(args[0].integer());
    request.basicService = static_cast<unsigned>(args[1].integer());
    if (activation) {
        const BerNode* number = args[2].at(0);
        if (args[2].tag != kSequence || number == nullptr || !isPartyNumber(*number)) {
            error = "activationDiversion without its forwarded-to address";
            return std::nullopt;
        }
        request.forwardedTo = partyDigits(*number);
    }
    // A served user that is missing or NULL leaves the field empty, which stands for all numbers.
    if (served < args.size() && isPartyNumber(args[served])) {
        request.servedUser = partyDigits(args[served]);
    }
    return request;
}

// The result of an activation, deactivation or deflection is the invoke id alone; an interrogation
// also carries the list.
std::string facilityResult(const DiversionRequest& request,
                           const std::vector<ForwardingEntry>& list) {
    std::string component = berInteger(kInteger, request.handle);
    if (request.function == kSsCfInterrogate) {
        std::string results;
        for (const ForwardingEntry& e : list) {
            // IntResult: servedUserNr, basicService, procedure, forwardedToAddress.
            results += ber(kSequence, servedUserNr(e.servedUser) +
                                          berInteger(kEnumerated, e.basicService) +
                                          berInteger(kEnumerated, e.procedure) +
                                          ber(kSequence, partyNumber(e.forwardedTo)));
        }
        // A result with contents needs the operation value in front of it, both in one sequence.
        // An empty list still gives this sequence with an empty set, so the requester can tell
        // that nothing is forwarded.
        component +=
            ber(kSequence, berInteger(kInteger, kOpInterrogationDiversion) + ber(kSet, results));
    }
    return static_cast<char>(kProfileRemoteOperations) + ber(kReturnResult, component);
}

std::string facilityError(std::uint32_t invokeId, unsigned errorValue) {
    return static_cast<char>(kProfileRemoteOperations) +
           ber(kReturnError, berInteger(kInteger, invokeId) + berInteger(kInteger, errorValue));
}

std::string facilityReject(std::uint32_t invokeId, unsigned problem) {
    // In ROSE the context tag 1 marks an invoke problem, the kind that answers a request that was
    // not accepted.
    return static_cast<char>(kProfileRemoteOperations) +
           ber(kReject, berInteger(kInteger, invokeId) + berInteger(0x81, problem));
}

// Goes out as an Invoke of its own and not as an answer, so the caller supplies a fresh invoke id
// and not the one of a request. The forwarded-to address is left out when a forwarding ends.
std::string facilityStatusNotification(bool activated, const ForwardingEntry& entry,
                                       std::uint32_t invokeId) {
    std::string argument =
        berInteger(kEnumerated, entry.procedure) + berInteger(kEnumerated, entry.basicService);
    if (activated) {
        argument += ber(kSequence, partyNumber(entry.forwardedTo));
    }
    argument += servedUserNr(entry.servedUser);
    const long op = activated ? kOpActivationStatusNotification : kOpDeactivationStatusNotification;
    return static_cast<char>(kProfileRemoteOperations) +
           ber(kInvoke, berInteger(kInteger, invokeId) + berInteger(kInteger, op) +
                            ber(kSequence, argument));
}

std::string capiDiversionResult(const DiversionRequest& request, std::uint16_t info,
                                const std::vector<ForwardingEntry>& list) {
    // Info and handle come first for all functions; the two interrogations add their list, and the
    // others end here.
    std::string contents = word(info) + dword(request.handle);
    if (request.function == kSsCfInterrogate) {
        std::string entries;
        for (const ForwardingEntry& e : list) {
            // Entries follow each other without a count, because each field has a fixed size or
            // its own length. The empty struct at the end must stay, or the next entry would be
            // read one octet too early.
            entries += word(e.procedure) + word(e.basicService) +
                       facilityNumberStruct(e.servedUser) + calledNumberStruct(e.forwardedTo) +
                       asStruct({});
        }
        contents += asStruct(entries);
    } else if (request.function == kSsCfInterrogateNumbers) {
        std::string numbers;
        for (const ForwardingEntry& e : list) {
            // An entry for all numbers adds an empty struct, a single zero octet.
            numbers += facilityNumberStruct(e.servedUser);
        }
        contents += asStruct(numbers);
    }
    return word(request.function) + asStruct(contents);
}

// Carries neither info nor handle, since it answers no request. The target and the empty struct
// after it are sent for an activation alone.
std::string capiStatusNotification(bool activated, const ForwardingEntry& entry) {
    std::string contents =
        word(entry.procedure) + word(entry.basicService) + facilityNumberStruct(entry.servedUser);
    if (activated) {
        contents += calledNumberStruct(entry.forwardedTo) + asStruct({});
    }
    return word(activated ? kSsCfActivateNotification : kSsCfDeactivateNotification) +
           asStruct(contents);
}

std::string callIsDivertingElement() {
    return std::string(1, '\xFB');  // extension bit, description 0x7B
}

// Accepts three forms: "free", a whole number of units such as "12", and an amount with a currency
// such as "1.50 EUR". The number of words decides between units and currency.
std::optional<ChargeAtEnd> parseChargeAtEnd(const std::vector<std::string>& words,
                                            std::string& error) {
    ChargeAtEnd charge;
    if (words.size() == 1 && words[0] == "free") {
        charge.kind = ChargeAtEnd::Kind::Free;
        return charge;
    }
    const std::string& amount = words.empty() ? std::string() : words[0];
    const auto point = amount.find('.');
    // Without a point this takes the whole word, since the position is then npos.
    const std::string whole = amount.substr(0, point);
    const std::string decimals = point == std::string::npos ? "" : amount.substr(point + 1);
    const auto allDigits = [](const std::string& s) {
        // An empty string passes, which is meant for the decimals: "5 EUR" has none. The whole
        // part is checked for being empty on its own.
        for (const char c : s) {
            // std::isdigit is undefined for negative values, which a plain char may have.
            if (!std::isdigit(static_cast<unsigned char>(c))) {
                return false;
            }
        }
        return true;
    };
    // At most eight digits are let through, so the joined number is at most 99999999, which fits
    // 32 bits and lets std::stoul succeed. A single word with a point is refused, as units are
    // whole.
    if (words.empty() || words.size() > 2 || whole.empty() || !allDigits(whole) ||
        !allDigits(decimals) || decimals.size() > 3 || whole.size() + decimals.size() > 8 ||
        (words.size() == 1 && point != std::string::npos)) {
        error = "expected UNITS, AMOUNT CURRENCY (\"1.50 EUR\") or free";
        return std::nullopt;
    }
    const std::uint32_t value = static_cast<std::uint32_t>(std::stoul(whole + decimals));
    if (words.size() == 1) {
        charge.kind = ChargeAtEnd::Kind::Units;
        charge.units = value;
        return charge;
    }
    // The limit holds for the digits without the point: with three decimals the largest amount is
    // 16777.215. Units are not bound by it.
    if (words[1].empty() || words[1].size() > 10 || value > 16777215) {
        error = "a currency has 1 to 10 characters and an amount at most 16777215 steps";
        return std::nullopt;
    }
    charge.kind = ChargeAtEnd::Kind::Currency;
    charge.currency = words[1];
    charge.amount = value;
    // The scale follows from the number of decimals: 3 means whole units of the currency and 0
    // thousandths. "1.50" becomes the amount 150 with multiplier 1, that is 150 hundredths, and
    // "2" becomes 2 with multiplier 3.
    charge.multiplier = 3 - static_cast<unsigned>(decimals.size());
    return charge;
}

std::string aoceElement(const ChargeAtEnd& charge, std::uint32_t invokeId) {
    // Built once for both kinds that carry a charge; a free call has no billing id.
    const std::string billing = berInteger(0x82, charge.billingId);
    std::string info;
    long op = kOpAoceChargingUnit;
    switch (charge.kind) {
        // Five units give A1 05 30 03 02 01 05: the tagged list, one sequence in it and the
        // integer 5.
        case ChargeAtEnd::Kind::Units:
            // specificChargingUnits: recordedUnitsList [1] of RecordedUnits, then the billing id.
            info = ber(kSequence,
                       ber(0xA1, ber(kSequence, berInteger(kInteger, charge.units))) + billing);
            break;
        case ChargeAtEnd::Kind::Currency:
            // specificCurrency: recordedCurrency [1] (rCurrency [1], rAmount [2]), billing id.
            op = kOpAoceCurrency;
            // The multiplier says what one step of the amount is worth, so the two must come from
            // the same ChargeAtEnd.
            info =
                ber(kSequence, ber(0xA1, ber(0x81, charge.currency) +
                                             ber(0xA2, berInteger(0x81, charge.amount) +
                                                           berInteger(0x82, charge.multiplier))) +
                                   billing);
            break;
        // Both go out under the charging-unit operation that op starts with, so a charge that was
        // not set is sent as free of charge.
        case ChargeAtEnd::Kind::Free:
        case ChargeAtEnd::Kind::None:
            info = ber(0x81, {});  // freeOfCharge
            break;
    }
    return static_cast<char>(kProfileRemoteOperations) +
           ber(kInvoke,
               berInteger(kInteger, invokeId) + berInteger(kInteger, op) + ber(kSequence, info));
}

}  // namespace isdnsim
