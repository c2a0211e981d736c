/*
 * Translates CAPI 2.0 messages between a flat record and their little-endian wire bytes. Constant
 * tables give each parameter's kind and record offset and each message's parameter list; a command
 * and subcommand pair selects the message row. Encoding tries a coder generated from those tables
 * at compile time and falls back to a run-time walk over the list, which also finds the error to
 * report. Decoding clears the record, reads the header, then uses a generated decoder for
 * number-only messages or the same kind of walk. Decoded structs and the record's Message are
 * views into the caller's buffer, which must outlive them.
 */
#include "capi/coding/capi_message.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace korvane {

namespace {

using T = CapiParameterType;

// How a parameter is coded: numbers of 1, 2 or 4 bytes, the B3 data pointer, a struct, or a
// compound of the members that follow it in a parameter list.
enum class Kind : uint8_t { End, Byte, Word, DWord, Data, Struct, Compound };

// One row of the parameter table: the name, the kind and where the field lies in the
// record. The coders copy numbers between the record and the wire by offset, so one small
// row serves every parameter.
struct ParameterRow {
    std::string_view name;
    // A default row has kind End, so the rows that stand for no parameter need no further mark.
    Kind kind = Kind::End;
    // Sixteen bits keep a row small; the record has to stay below 64 KB for every offset to fit.
    uint16_t offset = 0;
};

// offsetof is only guaranteed for standard-layout types, and the whole parameter table is built
// from it.
static_assert(std::is_standard_layout_v<TCapiMessageRecord>);
// The record is cleared with memset and its fields are moved with memcpy, which the language
// allows only for trivially copyable types. A member that owns memory, such as a std::string,
// would break both.
static_assert(std::is_trivially_copyable_v<TCapiMessageRecord>);

// Narrows the size_t that offsetof yields to the 16 bits of a row.
constexpr ParameterRow row(std::string_view name, Kind kind, size_t offset) {
    return {name, kind, static_cast<uint16_t>(offset)};
}

// The parameter lists hold indexes into this table, so a row's position must equal the value of
// its kCapi constant: Controller/PLCI/NCCI stands at index 3 after three empty rows. Inserting or
// reordering rows without changing the constants would make the coders read other fields. For a
// compound the offset leads to its one-byte mode, not to its members, which have rows of their
// own.
constexpr std::array<ParameterRow, kCapiParameterCount> kParameters = {{
    {},
    {},
    {},
    row("Controller/PLCI/NCCI", Kind::DWord, offsetof(TCapiMessageRecord, Address)),
    row("AdditionalInfo", Kind::Compound, offsetof(TCapiMessageRecord, AdditionalInfo)),
    row("B1configuration", Kind::Struct, offsetof(TCapiMessageRecord, B1configuration)),
    row("B1protocol", Kind::Word, offsetof(TCapiMessageRecord, B1protocol)),
    row("B2configuration", Kind::Struct, offsetof(TCapiMessageRecord, B2configuration)),
    row("B2protocol", Kind::Word, offsetof(TCapiMessageRecord, B2protocol)),
    row("B3configuration", Kind::Struct, offsetof(TCapiMessageRecord, B3configuration)),
    row("B3protocol", Kind::Word, offsetof(TCapiMessageRecord, B3protocol)),
    row("BC", Kind::Struct, offsetof(TCapiMessageRecord, BC)),
    row("BChannelinformation", Kind::Struct, offsetof(TCapiMessageRecord, BChannelinformation)),
    row("BProtocol", Kind::Compound, offsetof(TCapiMessageRecord, BProtocol)),
    row("CalledPartyNumber", Kind::Struct, offsetof(TCapiMessageRecord, CalledPartyNumber)),
    row("CalledPartySubaddress", Kind::Struct, offsetof(TCapiMessageRecord, CalledPartySubaddress)),
    row("CallingPartyNumber", Kind::Struct, offsetof(TCapiMessageRecord, CallingPartyNumber)),
    row("CallingPartySubaddress", Kind::Struct,
        offsetof(TCapiMessageRecord, CallingPartySubaddress)),
    row("CIPmask", Kind::DWord, offsetof(TCapiMessageRecord, CIPmask)),
    row("CIPmask2", Kind::DWord, offsetof(TCapiMessageRecord, CIPmask2)),
    row("CIPValue", Kind::Word, offsetof(TCapiMessageRecord, CIPValue)),
    row("Class", Kind::DWord, offsetof(TCapiMessageRecord, Class)),
    row("ConnectedNumber", Kind::Struct, offsetof(TCapiMessageRecord, ConnectedNumber)),
    row("ConnectedSubaddress", Kind::Struct, offsetof(TCapiMessageRecord, ConnectedSubaddress)),
    row("Data", Kind::Data, offsetof(TCapiMessageRecord, Data)),
    row("DataHandle", Kind::Word, offsetof(TCapiMessageRecord, DataHandle)),
    row("DataLength", Kind::Word, offsetof(TCapiMessageRecord, DataLength)),
    row("FacilityConfirmationParameter", Kind::Struct,
        offsetof(TCapiMessageRecord, FacilityConfirmationParameter)),
    row("Facilitydataarray", Kind::Struct, offsetof(TCapiMessageRecord, Facilitydataarray)),
    row("FacilityIndicationParameter", Kind::Struct,
        offsetof(TCapiMessageRecord, FacilityIndicationParameter)),
    row("FacilityRequestParameter", Kind::Struct,
        offsetof(TCapiMessageRecord, FacilityRequestParameter)),
    row("FacilityResponseParameters", Kind::Struct,
        offsetof(TCapiMessageRecord, FacilityResponseParameters)),
    row("FacilitySelector", Kind::Word, offsetof(TCapiMessageRecord, FacilitySelector)),
    row("Flags", Kind::Word, offsetof(TCapiMessageRecord, Flags)),
    row("Function", Kind::DWord, offsetof(TCapiMessageRecord, Function)),
    row("HLC", Kind::Struct, offsetof(TCapiMessageRecord, HLC)),
    row("Info", Kind::Word, offsetof(TCapiMessageRecord, Info)),
    row("InfoElement", Kind::Struct, offsetof(TCapiMessageRecord, InfoElement)),
    row("InfoMask", Kind::DWord, offsetof(TCapiMessageRecord, InfoMask)),
    row("InfoNumber", Kind::Word, offsetof(TCapiMessageRecord, InfoNumber)),
    row("Keypadfacility", Kind::Struct, offsetof(TCapiMessageRecord, Keypadfacility)),
    row("LLC", Kind::Struct, offsetof(TCapiMessageRecord, LLC)),
    row("ManuData", Kind::Struct, offsetof(TCapiMessageRecord, ManuData)),
    row("ManuID", Kind::DWord, offsetof(TCapiMessageRecord, ManuID)),
    row("NCPI", Kind::Struct, offsetof(TCapiMessageRecord, NCPI)),
    row("Reason", Kind::Word, offsetof(TCapiMessageRecord, Reason)),
    row("Reason_B3", Kind::Word, offsetof(TCapiMessageRecord, Reason_B3)),
    row("Reject", Kind::Word, offsetof(TCapiMessageRecord, Reject)),
    row("Useruserdata", Kind::Struct, offsetof(TCapiMessageRecord, Useruserdata)),
    row("Globalconfiguration", Kind::Struct, offsetof(TCapiMessageRecord, Globalconfiguration)),
    row("SendingComplete", Kind::Struct, offsetof(TCapiMessageRecord, SendingComplete)),
}};

// Data is reported as a DWord because its place among the parameters is four bytes wide on every
// system; the full 64-bit pointer is not part of the parameter list.
constexpr T typeOf(Kind kind) {
    switch (kind) {
        case Kind::Byte:
            return T::Byte;
        case Kind::Word:
            return T::Word;
        case Kind::DWord:
        case Kind::Data:
            return T::DWord;
        case Kind::Struct:
            return T::Struct;
        case Kind::Compound:
            return T::Compound;
        case Kind::End:
            break;
    }
    return T::End;
}

// Field access by offset. The record is trivially copyable, so its fields are read and
// written through their bytes.
template <typename V>
V load(const TCapiMessageRecord& r, uint16_t offset) {
    // V must have the width of the field at offset. Copying bytes avoids reading the record
    // through a pointer of another type, which the aliasing rules forbid.
    V value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&r) + offset, sizeof value);
    return value;
}

// The number of bytes written is sizeof(V), deduced from the argument, so the argument must have
// exactly the field's type. Passing an int for a byte field would overwrite its three neighbours,
// hence the casts at the callers.
template <typename V>
void store(TCapiMessageRecord& r, uint16_t offset, V value) {
    std::memcpy(reinterpret_cast<uint8_t*>(&r) + offset, &value, sizeof value);
}

// Little-endian wire form of an unsigned number of N bytes.
template <size_t N, typename V>
void toWire(uint8_t* out, V value) {
    // On a little-endian machine the low N bytes come first in memory, so one copy gives the wire
    // order: 0x01020304 with N = 4 becomes 04 03 02 01. V must be at least N bytes wide.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &value, N);
    } else {
        for (size_t i = 0; i < N; ++i) {
            // Shifts by 0, 8, 16 and so on pick the bytes from the lowest up, whatever the order
            // in memory.
            out[i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
}

// Reads sizeof(V) bytes, so the caller must have checked that many are left. The bytes need no
// alignment.
template <typename V>
V fromWire(const uint8_t* in) {
    V value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, in, sizeof value);
    } else {
        for (size_t i = 0; i < sizeof value; ++i) {
            value = static_cast<V>(value | (V{in[i]} << (8 * i)));
        }
    }
    return value;
}

// The compounds with their members, each closed by an end mark.
#define KV_AI                                                                              \
    kCapiAdditionalInfo, kCapiBChannelinformation, kCapiKeypadfacility, kCapiUseruserdata, \
        kCapiFacilitydataarray, kCapiSendingComplete, kCapiEnd
// Each macro expands to the compound's own index, its members and an end mark. A message list with
// a compound therefore holds several end marks, and code that looks for the end of the message has
// to step over the inner ones.
#define KV_BP                                                                                \
    kCapiBProtocol, kCapiB1protocol, kCapiB2protocol, kCapiB3protocol, kCapiB1configuration, \
        kCapiB2configuration, kCapiB3configuration, kCapiGlobalconfiguration, kCapiEnd

constexpr uint8_t kAddressOnly[] = {kCapiAddress, kCapiEnd};
constexpr uint8_t kInfoOnly[] = {kCapiAddress, kCapiInfo, kCapiEnd};
constexpr uint8_t kNcpiOnly[] = {kCapiAddress, kCapiNCPI, kCapiEnd};
// Nine entries: the address at position 0, the compound at 1, its five members at 2 to 6, the
// compound's end mark at 7 and the message's at 8.
constexpr uint8_t kAiOnly[] = {kCapiAddress, KV_AI, kCapiEnd};
constexpr uint8_t kManufacturer[] = {kCapiAddress,  kCapiManuID,   kCapiClass,
                                     kCapiFunction, kCapiManuData, kCapiEnd};
// With the header's 8 bytes the address lies at 8, Data at 12, DataLength at 16, DataHandle at 18
// and Flags at 20, which ends the parameters at 22.
constexpr uint8_t kDataB3[] = {kCapiAddress,    kCapiData,  kCapiDataLength,
                               kCapiDataHandle, kCapiFlags, kCapiEnd};
constexpr uint8_t kConnectReq[] = {kCapiAddress,
                                   kCapiCIPValue,
                                   kCapiCalledPartyNumber,
                                   kCapiCallingPartyNumber,
                                   kCapiCalledPartySubaddress,
                                   kCapiCallingPartySubaddress,
                                   KV_BP,
                                   kCapiBC,
                                   kCapiLLC,
                                   kCapiHLC,
                                   KV_AI,
                                   kCapiEnd};
constexpr uint8_t kListenReq[] = {
    kCapiAddress,  kCapiInfoMask,           kCapiCIPmask,
    kCapiCIPmask2, kCapiCallingPartyNumber, kCapiCallingPartySubaddress,
    kCapiEnd};
constexpr uint8_t kInfoReq[] = {kCapiAddress, kCapiCalledPartyNumber, KV_AI, kCapiEnd};
constexpr uint8_t kFacilityReq[] = {kCapiAddress, kCapiFacilitySelector,
                                    kCapiFacilityRequestParameter, kCapiEnd};
constexpr uint8_t kSelectBProtocolReq[] = {kCapiAddress, KV_BP, kCapiEnd};
constexpr uint8_t kFacilityConf[] = {kCapiAddress, kCapiInfo, kCapiFacilitySelector,
                                     kCapiFacilityConfirmationParameter, kCapiEnd};
constexpr uint8_t kDataB3Conf[] = {kCapiAddress, kCapiDataHandle, kCapiInfo, kCapiEnd};
constexpr uint8_t kConnectInd[] = {kCapiAddress,
                                   kCapiCIPValue,
                                   kCapiCalledPartyNumber,
                                   kCapiCallingPartyNumber,
                                   kCapiCalledPartySubaddress,
                                   kCapiCallingPartySubaddress,
                                   kCapiBC,
                                   kCapiLLC,
                                   kCapiHLC,
                                   KV_AI,
                                   kCapiEnd};
constexpr uint8_t kConnectActiveInd[] = {kCapiAddress, kCapiConnectedNumber,
                                         kCapiConnectedSubaddress, kCapiLLC, kCapiEnd};
constexpr uint8_t kDisconnectInd[] = {kCapiAddress, kCapiReason, kCapiEnd};
constexpr uint8_t kInfoInd[] = {kCapiAddress, kCapiInfoNumber, kCapiInfoElement, kCapiEnd};
constexpr uint8_t kFacilityInd[] = {kCapiAddress, kCapiFacilitySelector,
                                    kCapiFacilityIndicationParameter, kCapiEnd};
constexpr uint8_t kDisconnectB3Ind[] = {kCapiAddress, kCapiReason_B3, kCapiNCPI, kCapiEnd};
constexpr uint8_t kConnectResp[] = {
    kCapiAddress, kCapiReject, KV_BP,   kCapiConnectedNumber, kCapiConnectedSubaddress,
    kCapiLLC,     KV_AI,       kCapiEnd};
constexpr uint8_t kFacilityResp[] = {kCapiAddress, kCapiFacilitySelector,
                                     kCapiFacilityResponseParameters, kCapiEnd};
constexpr uint8_t kConnectB3Resp[] = {kCapiAddress, kCapiReject, kCapiNCPI, kCapiEnd};
constexpr uint8_t kDataB3Resp[] = {kCapiAddress, kCapiDataHandle, kCapiEnd};

#undef KV_AI
#undef KV_BP

// On 64-bit systems the B3 data pointer travels in the Data64 field after the parameters.
constexpr bool kData64 = sizeof(void*) == 8;

// One message of the table. An empty parameter span marks an index that no message uses, and the
// stored command lets makeIndexTable tell a real match from a pair that merely computes the same
// index.
struct MessageRow {
    std::string_view name;
    uint8_t command = 0;
    std::span<const uint8_t> parameters;
    bool hasData = false;  // DATA_B3_REQ and DATA_B3_IND: Data64 follows on 64-bit systems
};

// The position of a row is subcommand number * 18 + command slot, with request, confirmation,
// indication and response numbered 0 to 3. ALERT in slot 1 thus stands at 1 and its confirmation
// at 19. makeIndexTable computes the same rule, so a new message must be set at the index that
// rule gives or it will not be found.
constexpr std::array<MessageRow, kCapiMessageTableSize> makeMessageTable() {
    std::array<MessageRow, kCapiMessageTableSize> t{};
    auto set = [&t](int index, std::string_view name, uint8_t command,
                    std::span<const uint8_t> parameters) {
        bool hasData = false;
        // Derived from the list rather than passed in, so the flag cannot disagree with the
        // parameters. It looks at members of compounds as well, since the list is flat.
        for (uint8_t p : parameters) {
            hasData = hasData || p == kCapiData;
        }
        // The table is built at compile time, where an index outside the array is a compile error.
        // A repeated index is not caught: the later row replaces the earlier one.
        t[static_cast<size_t>(index)] = {name, command, parameters, hasData};
    };
    set(1, "ALERT_REQ", kCommandAlert, kAiOnly);
    set(2, "CONNECT_REQ", kCommandConnect, kConnectReq);
    set(4, "DISCONNECT_REQ", kCommandDisconnect, kAiOnly);
    set(5, "LISTEN_REQ", kCommandListen, kListenReq);
    set(8, "INFO_REQ", kCommandInfo, kInfoReq);
    set(9, "FACILITY_REQ", kCommandFacility, kFacilityReq);
    set(10, "SELECT_B_PROTOCOL_REQ", kCommandSelectBProtocol, kSelectBProtocolReq);
    set(11, "CONNECT_B3_REQ", kCommandConnectB3, kNcpiOnly);
    set(13, "DISCONNECT_B3_REQ", kCommandDisconnectB3, kNcpiOnly);
    set(15, "DATA_B3_REQ", kCommandDataB3, kDataB3);
    set(16, "RESET_B3_REQ", kCommandResetB3, kNcpiOnly);
    set(19, "ALERT_CONF", kCommandAlert, kInfoOnly);
    set(20, "CONNECT_CONF", kCommandConnect, kInfoOnly);
    set(22, "DISCONNECT_CONF", kCommandDisconnect, kInfoOnly);
    set(23, "LISTEN_CONF", kCommandListen, kInfoOnly);
    set(24, "MANUFACTURER_REQ", kCommandManufacturer, kManufacturer);
    set(26, "INFO_CONF", kCommandInfo, kInfoOnly);
    set(27, "FACILITY_CONF", kCommandFacility, kFacilityConf);
    set(28, "SELECT_B_PROTOCOL_CONF", kCommandSelectBProtocol, kInfoOnly);
    set(29, "CONNECT_B3_CONF", kCommandConnectB3, kInfoOnly);
    set(31, "DISCONNECT_B3_CONF", kCommandDisconnectB3, kInfoOnly);
    set(33, "DATA_B3_CONF", kCommandDataB3, kDataB3Conf);
    set(34, "RESET_B3_CONF", kCommandResetB3, kInfoOnly);
    set(38, "CONNECT_IND", kCommandConnect, kConnectInd);
    set(39, "CONNECT_ACTIVE_IND", kCommandConnectActive, kConnectActiveInd);
    set(40, "DISCONNECT_IND", kCommandDisconnect, kDisconnectInd);
    set(42, "MANUFACTURER_CONF", kCommandManufacturer, kManufacturer);
    set(44, "INFO_IND", kCommandInfo, kInfoInd);
    set(45, "FACILITY_IND", kCommandFacility, kFacilityInd);
    set(47, "CONNECT_B3_IND", kCommandConnectB3, kNcpiOnly);
    set(48, "CONNECT_B3_ACTIVE_IND", kCommandConnectB3Active, kNcpiOnly);
    set(49, "DISCONNECT_B3_IND", kCommandDisconnectB3, kDisconnectB3Ind);
    set(51, "DATA_B3_IND", kCommandDataB3, kDataB3);
    set(52, "RESET_B3_IND", kCommandResetB3, kNcpiOnly);
    set(53, "CONNECT_B3_T90_ACTIVE_IND", kCommandConnectB3T90Active, kNcpiOnly);
    set(56, "CONNECT_RESP", kCommandConnect, kConnectResp);
    set(57, "CONNECT_ACTIVE_RESP", kCommandConnectActive, kAddressOnly);
    set(58, "DISCONNECT_RESP", kCommandDisconnect, kAddressOnly);
    set(60, "MANUFACTURER_IND", kCommandManufacturer, kManufacturer);
    set(62, "INFO_RESP", kCommandInfo, kAddressOnly);
    set(63, "FACILITY_RESP", kCommandFacility, kFacilityResp);
    set(65, "CONNECT_B3_RESP", kCommandConnectB3, kConnectB3Resp);
    set(66, "CONNECT_B3_ACTIVE_RESP", kCommandConnectB3Active, kAddressOnly);
    set(67, "DISCONNECT_B3_RESP", kCommandDisconnectB3, kAddressOnly);
    set(69, "DATA_B3_RESP", kCommandDataB3, kDataB3Resp);
    set(70, "RESET_B3_RESP", kCommandResetB3, kAddressOnly);
    set(71, "CONNECT_B3_T90_ACTIVE_RESP", kCommandConnectB3T90Active, kAddressOnly);
    set(78, "MANUFACTURER_RESP", kCommandManufacturer, kManufacturer);
    return t;
}

constexpr std::array<MessageRow, kCapiMessageTableSize> kMessages = makeMessageTable();

// The table index of each (subcommand - 0x80, command) pair, -1 for no message: the index
// rule of the table, with pairs that only land on a row of another command refused.
constexpr std::array<std::array<int8_t, 256>, 4> makeIndexTable() {
    // Zero is a valid int8_t here and not the mark for "no message", which is why the loops below
    // write every cell. The type holds indexes up to 127.
    std::array<std::array<int8_t, 256>, 4> t{};
    for (int sub = 0; sub < 4; ++sub) {
        for (int command = 0; command < 256; ++command) {
            // Commands below 0x80 are their own slot, those with the top bit set use slot 9 plus
            // their low four bits, and SELECT_B_PROTOCOL is given slot 10. DATA_B3_IND, command
            // 0x86 with subcommand number 2, gives 9 + 6 = 15 and 2 * 18 + 15 = 51.
            int c = command;
            if (command & 0x80) {
                c = 9 + (command & 0x0F);
            } else if (command == kCommandSelectBProtocol) {
                c = 10;
            }
            const int index = sub * 18 + c;
            // The bound is tested first because the other two terms index the table. The command
            // comparison refuses collisions: 0x96 also has low bits 6 and lands on the DATA_B3
            // slot, but that row's command is 0x86. Likewise command 19 as a request lands on the
            // row of ALERT_CONF.
            const bool found = index < kCapiMessageTableSize &&
                               !kMessages[static_cast<size_t>(index)].parameters.empty() &&
                               kMessages[static_cast<size_t>(index)].command == command;
            t[static_cast<size_t>(sub)][static_cast<size_t>(command)] =
                static_cast<int8_t>(found ? index : -1);
        }
    }
    return t;
}

constexpr std::array<std::array<int8_t, 256>, 4> kMessageIndex = makeIndexTable();

// Any byte pair may be passed. A subcommand below kCapiReq wraps to a huge unsigned number, so the
// single comparison with 4 rejects values on both sides of the range.
constexpr int messageIndex(uint8_t command, uint8_t subcommand) {
    const unsigned sub = static_cast<unsigned>(subcommand) - kCapiReq;
    return sub < 4 ? kMessageIndex[sub][command] : -1;
}

inline void put16(uint8_t* p, uint16_t v) {
    toWire<2>(p, v);
}
inline uint16_t get16(const uint8_t* p) {
    return fromWire<uint16_t>(p);
}

// A 64-bit pointer does not fit the four-byte Data parameter, so 0 is sent there and the pointer
// goes into Data64. With 32-bit pointers the parameter carries the whole address.
uint32_t data32Of(const TCapiMessageRecord& r) {
    if constexpr (kData64) {
        return 0;
    } else {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.Data));
    }
}

// Declared ahead because skipToEnd and skipMembers call each other for nested compounds.
void skipMembers(const uint8_t*& p);

// Moves p to the end mark of the list it stands in (nested compounds counted).
void skipToEnd(const uint8_t*& p) {
    for (; *p != kCapiEnd; ++p) {
        // skipMembers leaves p on the compound's own end mark and the loop's increment then passes
        // it. Without this step the walk would stop at the inner mark and take it for the end of
        // the outer list.
        if (kParameters[*p].kind == Kind::Compound) {
            skipMembers(p);
        }
    }
}

// Moves p from a compound's index to the end mark of its members.
void skipMembers(const uint8_t*& p) {
    ++p;
    skipToEnd(p);
}

// Null for a pair that names no message; otherwise the row lies in the constant table and stays
// valid for the whole run.
const MessageRow* messageOf(uint8_t command, uint8_t subcommand) {
    const int index = messageIndex(command, subcommand);
    return index < 0 ? nullptr : &kMessages[static_cast<size_t>(index)];
}

// Straight-line coders. A message whose parameters are all numbers has one layout, known
// when the program is built: the DATA_B3 messages of a connected call's data path, the
// confirmations and most responses. Their coders are generated from the message table, one
// load and one store per field at a constant place, with no walk over the table at run time.

constexpr size_t wireWidth(Kind kind) {
    // Structs and compounds give 0 because their size depends on the record, and the end mark
    // gives 0 because it takes no bytes. Functions that sum widths over a list rely on the end
    // mark adding nothing.
    switch (kind) {
        case Kind::Byte:
            return 1;
        case Kind::Word:
            return 2;
        case Kind::DWord:
        case Kind::Data:
            return 4;
        default:
            return 0;
    }
}

// True when each entry is a number or an end mark. One struct is enough to make the places behind
// it depend on run-time lengths.
constexpr bool isFixedLayout(std::span<const uint8_t> parameters) {
    // An unused table row must not count as fixed, or FixedLayout would be built for a list
    // without an end mark.
    if (parameters.empty()) {
        return false;
    }
    for (uint8_t p : parameters) {
        const Kind kind = kParameters[p].kind;
        if (kind == Kind::Struct || kind == Kind::Compound) {
            return false;
        }
    }
    return true;
}

// Where the parameter at position i of a fixed-layout list lies in the message; at the end
// mark, where Data64 lies.
constexpr size_t wireOffsetOf(std::span<const uint8_t> parameters, size_t i) {
    // The parameters start behind the 8-byte header. For DataLength in the DATA_B3 list, i = 3
    // adds the address (4) and Data (4) and gives 16. The result holds only for lists that
    // isFixedLayout accepts, since structs would count as 0.
    size_t at = 8;
    for (size_t k = 0; k < i; ++k) {
        at += wireWidth(kParameters[parameters[k]].kind);
    }
    return at;
}

// The position of a parameter, by name, in a parameter list (the list's size without it).
constexpr size_t listPositionOf(std::span<const uint8_t> parameters, std::string_view name) {
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (kParameters[parameters[i]].name == name) {
            return i;
        }
    }
    return parameters.size();
}

// The header's fields lie at the start of the record in wire order (ApplID, Command,
// Subcommand, Messagenumber), so they go behind the length in one store of eight bytes.
static_assert(offsetof(TCapiMessageRecord, ApplID) == 0 &&
              offsetof(TCapiMessageRecord, Command) == 2 &&
              offsetof(TCapiMessageRecord, Subcommand) == 3 &&
              offsetof(TCapiMessageRecord, Messagenumber) == 4);

// Writes exactly 8 bytes at out. The length must be at most 0xFFFF, because in the combined store
// any higher bit would run into ApplID.
inline void putHeader(uint8_t* out, size_t length, const TCapiMessageRecord& r) {
    if constexpr (std::endian::native == std::endian::little) {
        // Two loads: a copy of six bytes would pass through the stack and stall the store.
        const uint64_t fields = uint64_t{load<uint32_t>(r, 0)} | uint64_t{load<uint16_t>(r, 4)}
                                                                     << 32;
        // The 48 bits of the fields move up by 16 and leave the two lowest bytes for the length,
        // which the little-endian store puts first: length in bytes 0 and 1, ApplID in 2 and 3,
        // Command in 4, Subcommand in 5, Messagenumber in 6 and 7.
        toWire<8>(out, fields << 16 | length);
    } else {
        put16(out, static_cast<uint16_t>(length));
        put16(out + 2, r.ApplID);
        out[4] = r.Command;
        out[5] = r.Subcommand;
        put16(out + 6, r.Messagenumber);
    }
}

// Writes number parameter P of the record at out.
template <uint8_t P>
void putNumber(const TCapiMessageRecord& r, uint8_t* out) {
    // P is a template argument, so the row is a constant and only the branch of its kind is
    // compiled in. Structs, compounds and the end mark match no branch and write nothing.
    constexpr ParameterRow row = kParameters[P];
    if constexpr (row.kind == Kind::Byte) {
        *out = load<uint8_t>(r, row.offset);
    } else if constexpr (row.kind == Kind::Word) {
        toWire<2>(out, load<uint16_t>(r, row.offset));
    } else if constexpr (row.kind == Kind::DWord) {
        toWire<4>(out, load<uint32_t>(r, row.offset));
    } else if constexpr (row.kind == Kind::Data) {
        // Goes through data32Of so that the generated coders and the table walk put the same four
        // bytes here.
        toWire<4>(out, data32Of(r));
    }
}

// At is the field's fixed place from the start of the message, header included.
template <uint8_t P, size_t At>
void putField(const TCapiMessageRecord& r, uint8_t* out) {
    putNumber<P>(r, out + At);
}

// The counterpart of putField. It checks no bounds: the caller has compared the message's size
// with the length of the whole layout.
template <uint8_t P, size_t At>
void getField(TCapiMessageRecord& r, const uint8_t* m) {
    constexpr ParameterRow row = kParameters[P];
    if constexpr (row.kind == Kind::Byte) {
        // m[At] is a uint8_t, so exactly one byte of the record is written.
        store(r, row.offset, m[At]);
    } else if constexpr (row.kind == Kind::Word) {
        store(r, row.offset, fromWire<uint16_t>(m + At));
    } else if constexpr (row.kind == Kind::DWord) {
        store(r, row.offset, fromWire<uint32_t>(m + At));
    } else if constexpr (row.kind == Kind::Data && !kData64) {
        // Compiled only where pointers have 32 bits. On 64-bit systems the parameter is passed
        // over and Decode takes Data from Data64.
        r.Data = reinterpret_cast<const uint8_t*>(uintptr_t{fromWire<uint32_t>(m + At)});
    }
}

// The compile-time layout of one number-only message: field places, total length and the coders
// that use them. It may be instantiated only for rows that isFixedLayout accepts; with an empty
// list kFields would wrap around to a huge number.
template <size_t Index>
struct FixedLayout {
    static constexpr std::span<const uint8_t> kList = kMessages[Index].parameters;
    static constexpr size_t kFields = kList.size() - 1;  // without the end mark
    // Both conditions count: the message must carry Data, and pointers must have 64 bits.
    static constexpr bool kHasData64 = kData64 && kMessages[Index].hasData;
    // Data64 follows the last parameter directly, at 22 for DATA_B3_REQ, which is not a multiple
    // of 8. The wire helpers copy bytes and so need no alignment.
    static constexpr size_t kData64At = wireOffsetOf(kList, kFields);
    // DATA_B3_REQ takes 22 + 8 = 30 bytes with 64-bit pointers and 22 without. DATA_B3_CONF, with
    // address, handle and info, takes 8 + 4 + 2 + 2 = 16 on both.
    static constexpr size_t kLength = kData64At + (kHasData64 ? 8 : 0);

    // The whole message, header included.
    static void Encode(const TCapiMessageRecord& r, uint8_t* out) {
        // No bounds are checked here, so out must have room for kLength bytes, which encodeFixed
        // tests beforehand.
        putHeader(out, kLength, r);
        // The index sequence 0 to kFields - 1 becomes one putField call per parameter, so no loop
        // is left at run time.
        putFields(r, out, std::make_index_sequence<kFields>());
        if constexpr (kHasData64) {
            toWire<8>(out + kData64At, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(r.Data)));
        }
    }

    // The parameters; the caller has cleared the record and decoded the header.
    static void Decode(TCapiMessageRecord& r, const uint8_t* m) {
        getFields(r, m, std::make_index_sequence<kFields>());
        if constexpr (kHasData64) {
            // The record receives the address the message carries; the data behind it is neither
            // read nor copied.
            r.Data = reinterpret_cast<const uint8_t*>(
                static_cast<uintptr_t>(fromWire<uint64_t>(m + kData64At)));
        }
    }

  private:
    // The fold calls putField once for each position of the list, with the position's parameter
    // number and wire offset as constants.
    template <size_t... I>
    static void putFields(const TCapiMessageRecord& r, uint8_t* out, std::index_sequence<I...>) {
        (putField<kList[I], wireOffsetOf(kList, I)>(r, out), ...);
    }
    template <size_t... I>
    static void getFields(TCapiMessageRecord& r, const uint8_t* m, std::index_sequence<I...>) {
        (getField<kList[I], wireOffsetOf(kList, I)>(r, m), ...);
    }
};

// The run-time entry for one message's generated decoder.
struct FixedCoder {
    void (*decode)(TCapiMessageRecord&, const uint8_t*) = nullptr;  // null: not fixed
    // The bytes decode reads, header and Data64 included. CapiMessageToRecord must see at least
    // this many before calling it.
    size_t length = 0;
};

template <size_t Index>
constexpr FixedCoder fixedCoderOf() {
    // The test has to be if constexpr: an ordinary if would still instantiate FixedLayout for
    // messages with structs and for empty rows.
    if constexpr (isFixedLayout(kMessages[Index].parameters)) {
        using Layout = FixedLayout<Index>;
        return {&Layout::Decode, Layout::kLength};
    } else {
        return {};
    }
}

// Expands to one entry per table index in ascending order, so the position in this array is the
// message index.
template <size_t... Index>
constexpr std::array<FixedCoder, kCapiMessageTableSize> makeFixedCoders(
    std::index_sequence<Index...>) {
    return {{fixedCoderOf<Index>()...}};
}

constexpr std::array<FixedCoder, kCapiMessageTableSize> kFixedCoders =
    makeFixedCoders(std::make_index_sequence<kCapiMessageTableSize>());

// The DATA_B3 messages, nearly all the messages of a connected call, are coded inline, without
// even the call through the coder table.
constexpr int kDataB3ReqIndex = messageIndex(kCommandDataB3, kCapiReq);
// These indexes serve as case labels and template arguments, so they must be constants. If a pair
// had no message the index would be -1 and the template instantiation would fail to compile.
constexpr int kDataB3ConfIndex = messageIndex(kCommandDataB3, kCapiConf);
constexpr int kDataB3IndIndex = messageIndex(kCommandDataB3, kCapiInd);
constexpr int kDataB3RespIndex = messageIndex(kCommandDataB3, kCapiResp);

template <int Index>
inline CapiCodingStatus encodeFixed(TCapiMessageRecord& record, std::span<uint8_t> buffer) {
    using Layout = FixedLayout<static_cast<size_t>(Index)>;
    // Tested before the first write, so a buffer that is too small is left untouched, as are
    // Length and Message.
    if (buffer.size() < Layout::kLength) {
        return CapiCodingStatus::BufferTooSmall;
    }
    Layout::Encode(record, buffer.data());
    record.Length = Layout::kLength;
    // Message views the bytes just written in the caller's buffer; it is no copy and ends with
    // that buffer.
    record.Message = buffer.first(Layout::kLength);
    return CapiCodingStatus::Ok;
}

// Coders of the messages that carry structs (the call control: CONNECT_REQ, FACILITY_REQ,
// ALERT_REQ, INFO_REQ, DISCONNECT_REQ, CONNECT_RESP, ...), generated from the message table
// as the straight-line ones are: each parameter's kind and place in the record is known when
// the program is built, and only the structs' lengths are read at run time. A compound is
// written in the same pass as its members, its length byte filled in behind them. They write
// the common message, one that fits the buffer with every compound under 255 bytes; for
// anything else (a struct shorter than its prefix says, a buffer too small, a long compound
// or message) they step aside for the table walk, which writes the long prefix or says what
// went wrong, so that the two never differ.

// The position of the end mark that closes the list starting at position pos.
constexpr size_t listEndOf(std::span<const uint8_t> list, size_t pos) {
    // The recursion returns the position of the inner end mark and the increment below steps past
    // it. In the list of ALERT_REQ, starting at 0, the compound at 1 makes it jump to 7, then 8,
    // which is the message's own end mark and the result.
    while (list[pos] != kCapiEnd) {
        if (kParameters[list[pos]].kind == Kind::Compound) {
            pos = listEndOf(list, pos + 1);
        }
        ++pos;
    }
    return pos;
}

// The bytes of a parameter list with every struct empty and every compound composed: the
// most a message of the list takes before its structs' contents.
constexpr size_t baseSizeOf(std::span<const uint8_t> list) {
    // One pass over the flat list suffices: members of compounds count like outer parameters and
    // end marks add 0. For ALERT_REQ this gives 4 for the address, 1 for the compound and 5 for
    // its members, 10 in all.
    size_t size = 0;
    for (uint8_t p : list) {
        const Kind kind = kParameters[p].kind;
        // A struct or compound needs at least its one length byte.
        size += kind == Kind::Struct || kind == Kind::Compound ? 1 : wireWidth(kind);
    }
    return size;
}

// Unused rows are excluded first, since isFixedLayout is false for them too.
constexpr bool hasStructs(const MessageRow& message) {
    return !message.parameters.empty() && !isFixedLayout(message.parameters);
}

// The state of one message being written: where the next parameter goes, and how many bytes
// of the buffer beyond the message's base size are left for the structs' contents.
struct LayoutWriter {
    const TCapiMessageRecord& r;
    uint8_t* out;
    // Counted from the start of the message, so it begins at 8 and at the end is the message's
    // length.
    size_t pos;
    // Because the base size is set aside for the whole list, only contents of structs have to be
    // checked against this number. Numbers and length bytes are written without a test. A compound
    // left at its default does not hand its members' reserved bytes back, so a tight buffer may go
    // to the table walk although the message fits.
    size_t spare;
};

// A nil struct goes out as the empty struct; false when the struct is shorter than its
// prefix says or its contents do not fit.
[[gnu::always_inline]] inline bool putLayoutStruct(LayoutWriter& w, CapiStructRef s) {
    if (s.empty()) {
        // This byte is already part of the base size, so spare does not change.
        w.out[w.pos++] = 0;
        return true;
    }
    const size_t size = capiStructWireSize(s);
    // The wire size includes the length prefix, and one byte of it is covered by the base size. A
    // struct 03 41 42 43 has wire size 4 and takes 3 from spare. The zero test must come first,
    // because 0 - 1 would wrap.
    if (size == 0 || size - 1 > w.spare) {
        return false;
    }
    w.spare -= size - 1;
    // Copies the wire size, prefix included, and not s.size(), so bytes the reference holds beyond
    // its own prefix are left out.
    std::memcpy(w.out + w.pos, s.data(), size);
    w.pos += size;
    return true;
}

// Declared ahead because lists and compounds call each other.
template <size_t Index, size_t Pos>
[[gnu::always_inline]] inline bool putLayoutList(LayoutWriter& w);

template <size_t Index, size_t Pos>
[[gnu::always_inline]] inline bool putLayoutCompound(LayoutWriter& w) {
    constexpr ParameterRow row = kParameters[kMessages[Index].parameters[Pos]];
    // Keeps the place of the length byte; its value is known only after the members are written.
    const size_t mark = w.pos++;
    // A defaulted compound goes out as a single zero byte, and its members' fields in the record
    // are not looked at.
    if (load<uint8_t>(w.r, row.offset) == kCapiDefault) {
        w.out[mark] = 0;
        return true;
    }
    if (!putLayoutList<Index, Pos + 1>(w)) {
        return false;
    }
    const size_t length = w.pos - mark - 1;
    // A length of 255 or more does not fit this byte, as 0xFF announces the long prefix. The value
    // stored then does not matter: the false result sends the message to the table walk, which
    // writes it again from the start.
    w.out[mark] = static_cast<uint8_t>(length);
    return length < 255;
}

// Writes the parameters of message Index from list position Pos to the end mark that closes
// their list.
template <size_t Index, size_t Pos>
[[gnu::always_inline]] inline bool putLayoutList(LayoutWriter& w) {
    // The list and the parameter at Pos are constants, so the recursion unrolls into straight code
    // for this one message.
    constexpr std::span<const uint8_t> list = kMessages[Index].parameters;
    constexpr uint8_t parameter = list[Pos];
    if constexpr (parameter == kCapiEnd) {
        return true;
    } else {
        constexpr ParameterRow row = kParameters[parameter];
        if constexpr (row.kind == Kind::Compound) {
            if (!putLayoutCompound<Index, Pos>(w)) {
                return false;
            }
            // Goes on behind the compound's end mark. For ALERT_REQ, with the compound at position
            // 1, listEndOf gives 7 and writing continues at 8.
            return putLayoutList<Index, listEndOf(list, Pos + 1) + 1>(w);
        } else {
            if constexpr (row.kind == Kind::Struct) {
                if (!putLayoutStruct(w, load<CapiStructRef>(w.r, row.offset))) {
                    return false;
                }
            } else {
                // No size test is needed here: the number's bytes were set aside in the base size.
                putNumber<parameter>(w.r, w.out + w.pos);
                w.pos += wireWidth(row.kind);
            }
            return putLayoutList<Index, Pos + 1>(w);
        }
    }
}

// The whole message, or false (and a buffer to be written again) for the table walk.
template <size_t Index>
bool encodeLayout(TCapiMessageRecord& record, std::span<uint8_t> buffer) {
    static_assert(!kMessages[Index].hasData, "Data64 is written by the straight-line coders");
    // For ALERT_REQ this is 8 + 10 = 18 bytes.
    constexpr size_t kBase = 8 + baseSizeOf(kMessages[Index].parameters);
    if (buffer.size() < kBase) {
        return false;
    }
    // With a 100-byte buffer for ALERT_REQ, spare starts at 82. The size test above keeps this
    // subtraction from wrapping.
    LayoutWriter w{record, buffer.data(), 8, buffer.size() - kBase};
    // The header's length field has 16 bits, so a longer message is left to the table walk, which
    // reports it. Up to here only the buffer has changed and not the record, so the walk starts
    // from the same input.
    if (!putLayoutList<Index, 0>(w) || w.pos > 0xFFFF) {
        return false;
    }
    // Written last because the length is known only now; writing the parameters started behind
    // these 8 bytes.
    putHeader(buffer.data(), w.pos, record);
    record.Length = static_cast<uint32_t>(w.pos);
    record.Message = buffer.first(w.pos);
    return true;
}

// Gives the straight-line coder the signature of the encoder table. The status may be dropped,
// since on false the table walk runs and returns its own.
template <size_t Index>
bool encodeFixedLayout(TCapiMessageRecord& record, std::span<uint8_t> buffer) {
    return encodeFixed<static_cast<int>(Index)>(record, buffer) == CapiCodingStatus::Ok;
}

// The generated coder of each message, reached in one step from its index: it writes the
// whole message, or returns false and leaves it to the table walk.
using MessageEncoder = bool (*)(TCapiMessageRecord&, std::span<uint8_t>);

// Chooses between the two generated coders at compile time. Unused rows get null, and messageIndex
// does not return their indexes.
template <size_t Index>
constexpr MessageEncoder encoderOf() {
    if constexpr (hasStructs(kMessages[Index])) {
        return &encodeLayout<Index>;
    } else if constexpr (isFixedLayout(kMessages[Index].parameters)) {
        return &encodeFixedLayout<Index>;
    } else {
        return nullptr;
    }
}

template <size_t... Index>
constexpr std::array<MessageEncoder, kCapiMessageTableSize> makeEncoders(
    std::index_sequence<Index...>) {
    return {{encoderOf<Index>()...}};
}

// Indexed like kMessages, so the two arrays must have the same order.
constexpr std::array<MessageEncoder, kCapiMessageTableSize> kEncoders =
    makeEncoders(std::make_index_sequence<kCapiMessageTableSize>());

// Writes the parameters of a list. A write that does not fit the buffer writes nothing and
// marks the result; the caller then discards the whole message.
class Encoder {
  public:
    // capacity must be at least 8. Writing starts behind the header, and the checks compute
    // capacity_ - pos_, which would wrap for a smaller buffer.
    Encoder(const TCapiMessageRecord& r, uint8_t* out, size_t capacity)
        : r_(r), out_(out), capacity_(capacity) {}

    // Includes the 8 header bytes, so after a faultless walk this is the message's length.
    size_t position() const { return pos_; }
    CapiCodingStatus status() const { return status_; }

    // Encodes from p to its end mark and returns the end mark.
    const uint8_t* list(const uint8_t* p) {
        // The walk does not stop at a fault: it carries on to the end mark, and the status tells
        // that the bytes are worthless.
        for (; *p != kCapiEnd; ++p) {
            const ParameterRow& row = kParameters[*p];
            switch (row.kind) {
                case Kind::Byte:
                    number<1>(load<uint8_t>(r_, row.offset));
                    break;
                case Kind::Word:
                    number<2>(load<uint16_t>(r_, row.offset));
                    break;
                case Kind::DWord:
                    number<4>(load<uint32_t>(r_, row.offset));
                    break;
                case Kind::Data:
                    number<4>(data32Of(r_));
                    break;
                case Kind::Struct:
                    putStruct(load<CapiStructRef>(r_, row.offset));
                    break;
                case Kind::Compound:
                    // compound returns the inner end mark, which the loop's increment then passes.
                    // Returning the entry behind it would skip one parameter.
                    p = compound(load<uint8_t>(r_, row.offset), p);
                    break;
                case Kind::End:
                    // The loop stops at kCapiEnd, and the lists name no other index whose row has
                    // kind End. A list that did would run into undefined behaviour here.
                    __builtin_unreachable();
            }
        }
        return p;
    }

    // Called after the list, since Data64 stands behind the last parameter.
    void data64() { number<8>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(r_.Data))); }

  private:
    // The first fault is the one reported.
    void fail(CapiCodingStatus status) {
        if (status_ == CapiCodingStatus::Ok) {
            status_ = status;
        }
    }

    template <size_t N, typename V>
    void number(V value) {
        // Written as a subtraction because pos_ never exceeds capacity_, so it cannot wrap,
        // whereas pos_ + N compared with the capacity could in principle overflow.
        if (capacity_ - pos_ < N) {
            fail(CapiCodingStatus::BufferTooSmall);
            return;
        }
        toWire<N>(out_ + pos_, value);
        pos_ += N;
    }

    void putStruct(CapiStructRef s) {
        if (s.empty()) {
            number<1>(uint8_t{0});
            return;
        }
        // A size of 0 means that the reference holds fewer bytes than its prefix announces. That
        // is reported as a bad struct before the room in the buffer is considered.
        const size_t size = capiStructWireSize(s);
        if (size == 0) {
            fail(CapiCodingStatus::BadStruct);
        } else if (capacity_ - pos_ < size) {
            fail(CapiCodingStatus::BufferTooSmall);
        } else {
            std::memcpy(out_ + pos_, s.data(), size);
            pos_ += size;
        }
    }

    // p stands on the compound; returns the end mark of its members.
    const uint8_t* compound(uint8_t mode, const uint8_t* p) {
        if (mode == kCapiDefault) {
            // Moves p to the compound's end mark, so both paths return the same position to list.
            skipMembers(p);
            number<1>(uint8_t{0});
            return p;
        }
        const size_t mark = pos_;
        // Reserves the short prefix. The length goes in afterwards, and lengths from 255 on need
        // two more bytes.
        number<1>(uint8_t{0});
        p = list(p + 1);
        // After a fault, pos_ may not have moved past mark, and the length computed below would
        // then wrap.
        if (status_ != CapiCodingStatus::Ok) {
            return p;
        }
        const size_t length = pos_ - mark - 1;
        // 254 is the longest length the single byte can state, because 0xFF marks the long form.
        if (length < 255) {
            out_[mark] = static_cast<uint8_t>(length);
        } else if (length > kCapiStructMaxData) {
            fail(CapiCodingStatus::TooLong);
        } else if (capacity_ - pos_ < 2) {
            fail(CapiCodingStatus::BufferTooSmall);
        } else {
            // The members move two bytes on to make room for the long prefix.
            std::memmove(out_ + mark + 3, out_ + mark + 1, length);
            // Done after the move, because the long prefix covers the places where the first two
            // member bytes stood. For 300 bytes of members the prefix is FF 2C 01 and the compound
            // takes 303 bytes.
            out_[mark] = 0xFF;
            put16(out_ + mark + 1, static_cast<uint16_t>(length));
            pos_ += 2;
        }
        return p;
    }

    const TCapiMessageRecord& r_;
    uint8_t* out_;
    size_t capacity_;
    // The first 8 bytes stay free for the header, which encodeByTable writes once the length is
    // known.
    size_t pos_ = 8;
    CapiCodingStatus status_ = CapiCodingStatus::Ok;
};

// Adds up what Encoder would write for the list, without a buffer. p ends on the list's end mark,
// which the recursion for compounds relies on; SIZE_MAX reports a struct shorter than its prefix,
// and p then stands wherever the walk stopped.
size_t measureList(const TCapiMessageRecord& r, const uint8_t*& p) {
    size_t size = 0;
    for (; *p != kCapiEnd; ++p) {
        const ParameterRow& row = kParameters[*p];
        switch (row.kind) {
            case Kind::Byte:
                size += 1;
                break;
            case Kind::Word:
                size += 2;
                break;
            case Kind::DWord:
            case Kind::Data:
                size += 4;
                break;
            case Kind::Struct: {
                const CapiStructRef s = load<CapiStructRef>(r, row.offset);
                // An empty reference still costs the zero byte that Encoder writes for it.
                const size_t wire = s.empty() ? 1 : capiStructWireSize(s);
                if (wire == 0) {
                    return SIZE_MAX;
                }
                size += wire;
                break;
            }
            case Kind::Compound:
                if (load<uint8_t>(r, row.offset) == kCapiDefault) {
                    skipMembers(p);
                    size += 1;
                } else {
                    // Steps from the compound to its first member. The recursive call leaves p on
                    // the compound's end mark for the loop to pass.
                    ++p;
                    const size_t inner = measureList(r, p);
                    // Checked before the addition, which would wrap SIZE_MAX round to a small,
                    // plausible size.
                    if (inner == SIZE_MAX) {
                        return SIZE_MAX;
                    }
                    // Follows the prefix rule of Encoder::compound: 254 bytes of members take 255,
                    // while 255 bytes take 258.
                    size += inner + (inner < 255 ? 1 : 3);
                }
                break;
            case Kind::End:
                break;
        }
    }
    return size;
}

// Walks a parameter list and fills the record from the message. It keeps pos_ <= end <= limit_, so
// the differences used as bounds checks do not wrap; limit must therefore be at least 8, which
// decodeHeader ensures. A field that is not reached keeps the zero it got from clearRecord.
class Decoder {
  public:
    Decoder(TCapiMessageRecord& r, const uint8_t* m, size_t limit) : r_(r), m_(m), limit_(limit) {}

    size_t position() const { return pos_; }

    // Decodes the list up to end. Returns false when a parameter does not fit; inside a
    // compound, members after its exact end are absent, which is no fault.
    bool list(const uint8_t*& p, size_t end, bool inCompound) {
        for (; *p != kCapiEnd; ++p) {
            // Only a compound that stops exactly between two members counts as complete. One that
            // stops inside a member falls through to the size checks and fails.
            if (pos_ == end && inCompound) {
                // p must still reach the compound's end mark, or the outer list would go on with
                // the absent members and read the following parameters into their fields.
                skipToEnd(p);
                return true;
            }
            const ParameterRow& row = kParameters[*p];
            bool fits = true;
            switch (row.kind) {
                case Kind::Byte:
                    fits = number<uint8_t>(row.offset, end);
                    break;
                case Kind::Word:
                    fits = number<uint16_t>(row.offset, end);
                    break;
                case Kind::DWord:
                    fits = number<uint32_t>(row.offset, end);
                    break;
                case Kind::Data:
                    // The four bytes have to be present and are stepped over on 64-bit systems
                    // too, though only 32-bit systems take the pointer from them.
                    fits = end - pos_ >= 4;
                    if (fits) {
                        if constexpr (!kData64) {
                            r_.Data = reinterpret_cast<const uint8_t*>(
                                uintptr_t{fromWire<uint32_t>(m_ + pos_)});
                        }
                        pos_ += 4;
                    }
                    break;
                case Kind::Struct: {
                    // Bounded by end and not by the message, so a struct inside a compound cannot
                    // reach past that compound. The size includes the prefix.
                    const size_t size = capiStructWireSize({m_ + pos_, end - pos_});
                    fits = size != 0;
                    if (fits) {
                        // Stores a view of the message bytes, prefix included; the contents are
                        // not copied.
                        store(r_, row.offset, CapiStructRef{m_ + pos_, size});
                        pos_ += size;
                    }
                    break;
                }
                case Kind::Compound:
                    // On success compound has moved p to the inner end mark and pos_ behind the
                    // compound's bytes.
                    fits = compound(row.offset, p, end);
                    break;
                case Kind::End:
                    break;
            }
            if (!fits) {
                // What was decoded before the fault stays in the record, and the parameters behind
                // it stay empty.
                return false;
            }
        }
        return true;
    }

    void data64() {
        // Fewer than 8 bytes left is no fault: the message then simply has no Data64, and Data
        // stays null from the clearing.
        if (limit_ - pos_ >= 8) {
            r_.Data = reinterpret_cast<const uint8_t*>(
                static_cast<uintptr_t>(fromWire<uint64_t>(m_ + pos_)));
            pos_ += 8;
        }
    }

  private:
    template <typename V>
    bool number(uint16_t offset, size_t end) {
        // The test precedes the read, and a number that does not fit leaves both the field and
        // pos_ unchanged.
        if (end - pos_ < sizeof(V)) {
            return false;
        }
        store(r_, offset, fromWire<V>(m_ + pos_));
        pos_ += sizeof(V);
        return true;
    }

    bool compound(uint16_t offset, const uint8_t*& p, size_t end) {
        // At least the length byte must be there, as it is read next.
        if (pos_ >= end) {
            return false;
        }
        // A zero length byte means the sender left the compound at its default. The members are
        // skipped in the list only, since they have no bytes in the message.
        if (m_[pos_] == 0) {
            store(r_, offset, kCapiDefault);
            ++pos_;
            skipMembers(p);
            return true;
        }
        store(r_, offset, kCapiCompose);
        const size_t size = capiStructWireSize({m_ + pos_, end - pos_});
        if (size == 0) {
            return false;
        }
        // Taken before pos_ moves past the prefix, because size counts the prefix as well.
        const size_t compoundEnd = pos_ + size;
        // The long prefix is 0xFF and two length bytes. For FF 2C 01 the size is 303, the members
        // start 3 bytes on, and the compound ends 303 bytes after its first byte.
        pos_ += m_[pos_] == 0xFF ? 3 : 1;
        ++p;
        if (!list(p, compoundEnd, true)) {
            return false;
        }
        // Members this table does not know are skipped with the compound.
        pos_ = compoundEnd;
        return true;
    }

    TCapiMessageRecord& r_;
    const uint8_t* m_;
    size_t limit_;
    size_t pos_ = 8;
};

// Every field's empty value is all zero bytes, so a record is cleared with one memset.
void clearRecord(TCapiMessageRecord& record) {
    std::memset(static_cast<void*>(&record), 0, sizeof record);
}

// The table walk for any message: the header and the parameters of the message's row. Kept
// out of line so that the straight-line path does not pay for its stack frame.
[[gnu::noinline]] CapiCodingStatus encodeByTable(TCapiMessageRecord& record,
                                                 std::span<uint8_t> buffer,
                                                 const MessageRow& message) {
    // Has to come before the Encoder is built, which takes room for the header for granted.
    if (buffer.size() < 8) {
        return CapiCodingStatus::BufferTooSmall;
    }
    uint8_t* out = buffer.data();
    Encoder encoder(record, out, buffer.size());
    encoder.list(message.parameters.data());
    if (kData64 && message.hasData) {
        encoder.data64();
    }
    CapiCodingStatus status = encoder.status();
    // A message can fit a large buffer and still be too long for the 16-bit length field. An
    // earlier fault keeps priority.
    if (status == CapiCodingStatus::Ok && encoder.position() > 0xFFFF) {
        status = CapiCodingStatus::TooLong;
    }
    if (status != CapiCodingStatus::Ok) {
        // The buffer may hold part of the message by now, but no header has been written and
        // Length and Message keep the empty values the caller set.
        return status;
    }
    const size_t length = encoder.position();
    put16(out, static_cast<uint16_t>(length));
    put16(out + 2, record.ApplID);
    out[4] = record.Command;
    out[5] = record.Subcommand;
    put16(out + 6, record.Messagenumber);
    record.Length = static_cast<uint32_t>(length);
    record.Message = buffer.first(length);
    return CapiCodingStatus::Ok;
}

// Clears the record and decodes the header. The row of the message, or null when the
// message is truncated or unknown (status says which).
const MessageRow* decodeHeader(TCapiMessageRecord& record, std::span<const uint8_t> message,
                               CapiCodingStatus& status) {
    // Comes first so that each early return leaves a record without values from an earlier
    // message.
    clearRecord(record);
    if (message.size() < 8) {
        // Even a fragment is kept in Message, so the caller can still show its bytes.
        record.Message = message;
        status = CapiCodingStatus::Truncated;
        return nullptr;
    }
    const uint8_t* m = message.data();
    const size_t declared = get16(m);
    // The smaller of the two lengths bounds all further reading. With 22 declared and 40 bytes
    // given, the last 18 are ignored; with 40 declared and 22 given, decoding stops at 22 and
    // completeness reports the shortage.
    record.Message = message.first(declared < message.size() ? declared : message.size());
    record.ApplID = get16(m + 2);
    record.Command = m[4];
    record.Subcommand = m[5];
    record.Messagenumber = get16(m + 6);
    // The header fields are already in the record, so a caller can still see which command and
    // subcommand were refused.
    const MessageRow* row = messageOf(record.Command, record.Subcommand);
    if (!row) {
        status = CapiCodingStatus::UnknownMessage;
    } else if (record.Message.size() < 8) {
        // The bytes are there, but the message's own length field states less than a header. An
        // unknown message takes precedence over this.
        status = CapiCodingStatus::Truncated;
        row = nullptr;
    }
    return row;
}

// Truncated when the message's own length field claims more than it has.
CapiCodingStatus completeness(std::span<const uint8_t> message) {
    // Reads the length field without a check, so it may be called only after decodeHeader has
    // found at least 8 bytes.
    return get16(message.data()) <= message.size() ? CapiCodingStatus::Ok
                                                   : CapiCodingStatus::Truncated;
}

// The table walk for any message whose header decodeHeader has decoded (out of line, as
// encodeByTable).
[[gnu::noinline]] CapiCodingStatus decodeByTable(TCapiMessageRecord& record,
                                                 std::span<const uint8_t> message,
                                                 const MessageRow& row) {
    const size_t limit = record.Message.size();
    Decoder decoder(record, message.data(), limit);
    const uint8_t* p = row.parameters.data();
    // At the top level a missing parameter is a fault, unlike inside a compound, hence the false.
    const bool complete = decoder.list(p, limit, false);
    if (complete && kData64 && row.hasData) {
        decoder.data64();
    }
    // The bytes actually decoded, which can be fewer than Message holds when the sender appended
    // something.
    record.Length = static_cast<uint32_t>(decoder.position());
    // Even when all parameters were found, a length field that claims more than the bytes given
    // makes the result Truncated; the record is filled all the same.
    return complete ? completeness(message) : CapiCodingStatus::Truncated;
}

}  // namespace

// An index past the table gives the same answer as its unused rows, an empty name and End, so
// callers need no range check of their own.
CapiParameterInfo CapiParameterTable(size_t index) {
    if (index >= kParameters.size()) {
        return {{}, T::End};
    }
    return {kParameters[index].name, typeOf(kParameters[index].kind)};
}

int CapiCommandIndex(uint8_t command, uint8_t subcommand) {
    return messageIndex(command, subcommand);
}

// A compound yields its mode byte, a struct or an unused index yields 0. For Data the result is 0
// on 64-bit systems, where the pointer has to be read from the record itself.
uint32_t CapiParameterNumber(const TCapiMessageRecord& record, size_t index) {
    if (index >= kParameters.size()) {
        return 0;
    }
    const ParameterRow& row = kParameters[index];
    switch (row.kind) {
        case Kind::Byte:
        case Kind::Compound:
            return load<uint8_t>(record, row.offset);
        case Kind::Word:
            return load<uint16_t>(record, row.offset);
        case Kind::DWord:
            return load<uint32_t>(record, row.offset);
        case Kind::Data:
            return data32Of(record);
        default:
            return 0;
    }
}

// Empty for an index that is out of range or names another kind, which looks the same as an empty
// struct.
CapiStructRef CapiParameterStruct(const TCapiMessageRecord& record, size_t index) {
    if (index >= kParameters.size() || kParameters[index].kind != Kind::Struct) {
        return {};
    }
    return load<CapiStructRef>(record, kParameters[index].offset);
}

// The value is cut to the field's width: 0x12345 set into a Word parameter stores 0x2345. Structs
// and unused indexes are ignored without a report.
void CapiSetParameterNumber(TCapiMessageRecord& record, size_t index, uint64_t value) {
    if (index >= kParameters.size()) {
        return;
    }
    const ParameterRow& row = kParameters[index];
    switch (row.kind) {
        case Kind::Byte:
        case Kind::Compound:
            store(record, row.offset, static_cast<uint8_t>(value));
            break;
        case Kind::Word:
            store(record, row.offset, static_cast<uint16_t>(value));
            break;
        case Kind::DWord:
            store(record, row.offset, static_cast<uint32_t>(value));
            break;
        case Kind::Data:
            // Sets the whole pointer on 64-bit systems as well, although CapiParameterNumber reads
            // Data back as 0 there.
            record.Data = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(value));
            break;
        default:
            break;
    }
}

// Only the reference is stored, so its bytes must stay valid until the record has been encoded.
// Other kinds of index are ignored.
void CapiSetParameterStruct(TCapiMessageRecord& record, size_t index, CapiStructRef value) {
    if (index < kParameters.size() && kParameters[index].kind == Kind::Struct) {
        store(record, kParameters[index].offset, value);
    }
}

// p must stand on a compound's index; afterwards it is on the end mark of the members, not behind
// it.
void CapiSkipCompound(const uint8_t*& p) {
    skipMembers(p);
}

// Empty both for an index outside the table, including the -1 of CapiCommandIndex, and for an
// index no message uses.
std::string_view CapiMessageName(int index) {
    if (index < 0 || index >= kCapiMessageTableSize) {
        return {};
    }
    return kMessages[static_cast<size_t>(index)].name;
}

// The span includes the end marks of compounds as well as the last one, so a walk has to treat
// nested compounds separately, for instance with CapiSkipCompound.
std::span<const uint8_t> CapiMessageParameters(int index) {
    if (index < 0 || index >= kCapiMessageTableSize) {
        return {};
    }
    return kMessages[static_cast<size_t>(index)].parameters;
}

std::string_view CapiCodingStatusText(CapiCodingStatus status) {
    switch (status) {
        case CapiCodingStatus::Ok:
            return "ok";
        case CapiCodingStatus::UnknownMessage:
            return "unknown CAPI message: no message of the CAPI 2.0 table has this command "
                   "and subcommand (check the header bytes 4 and 5)";
        case CapiCodingStatus::Truncated:
            return "truncated CAPI message: a parameter runs past the end of the message "
                   "(the later parameters are left empty)";
        case CapiCodingStatus::BufferTooSmall:
            return "CAPI message does not fit the send buffer (nothing was sent; send smaller "
                   "parameters or use a larger buffer)";
        case CapiCodingStatus::TooLong:
            return "CAPI message or compound parameter longer than 65535 bytes (nothing was "
                   "sent; send smaller parameters)";
        case CapiCodingStatus::BadStruct:
            return "CAPI struct parameter shorter than its own length prefix says (nothing was "
                   "sent; rebuild the parameter)";
    }
    // Reached only by a value outside the enumeration, for example from a cast.
    return "unknown coding status";
}

void CapiFillHeader(TCapiMessageRecord& record, uint16_t applId, uint8_t command,
                    uint8_t subcommand, uint16_t messageNumber, uint32_t address) {
    // Empties the whole record, so this call has to come before any parameter is set.
    clearRecord(record);
    record.ApplID = applId;
    record.Command = command;
    record.Subcommand = subcommand;
    record.Messagenumber = messageNumber;
    record.Address = address;
}

// Lets a caller size a buffer before encoding. 0 stands for an unknown message or a bad struct,
// which no real message can have as its length.
size_t CapiEncodedLength(const TCapiMessageRecord& record) {
    const MessageRow* message = messageOf(record.Command, record.Subcommand);
    if (!message) {
        return 0;
    }
    const uint8_t* p = message->parameters.data();
    const size_t size = measureList(record, p);
    if (size == SIZE_MAX) {
        return 0;
    }
    // CONNECT_B3_REQ with an empty NCPI gives 8 + 4 + 1 = 13. DATA_B3_REQ gives 8 + 14, plus 8 for
    // Data64 where pointers have 64 bits.
    return 8 + size + (kData64 && message->hasData ? 8 : 0);
}

CapiCodingStatus CapiRecordToMessage(TCapiMessageRecord& record, std::span<uint8_t> buffer) {
    // Cleared before anything can fail, so a failed call does not leave the length and bytes of an
    // earlier encoding behind.
    record.Length = 0;
    record.Message = {};
    const int index = messageIndex(record.Command, record.Subcommand);
    switch (index) {
        case -1:
            // Must be caught here, as the index is used below to address the tables.
            return CapiCodingStatus::UnknownMessage;
        case kDataB3ReqIndex:
            return encodeFixed<kDataB3ReqIndex>(record, buffer);
        case kDataB3ConfIndex:
            return encodeFixed<kDataB3ConfIndex>(record, buffer);
        case kDataB3IndIndex:
            return encodeFixed<kDataB3IndIndex>(record, buffer);
        case kDataB3RespIndex:
            return encodeFixed<kDataB3RespIndex>(record, buffer);
        default:
            break;
    }
    const MessageEncoder encode = kEncoders[static_cast<size_t>(index)];
    // False is not yet an error. It covers a long compound, which the walk can still write, as
    // well as real faults, for which the walk finds the status.
    if (encode && encode(record, buffer)) {
        return CapiCodingStatus::Ok;
    }
    return encodeByTable(record, buffer, kMessages[static_cast<size_t>(index)]);
}

// Takes the table walk even where a generated coder exists, with the same preparation of the
// record as CapiRecordToMessage.
CapiCodingStatus CapiRecordToMessageByTable(TCapiMessageRecord& record, std::span<uint8_t> buffer) {
    record.Length = 0;
    record.Message = {};
    const MessageRow* message = messageOf(record.Command, record.Subcommand);
    return message ? encodeByTable(record, buffer, *message) : CapiCodingStatus::UnknownMessage;
}

CapiCodingStatus CapiMessageToRecord(TCapiMessageRecord& record, std::span<const uint8_t> message) {
    CapiCodingStatus status = CapiCodingStatus::Ok;
    const MessageRow* row = decodeHeader(record, message, status);
    if (!row) {
        return status;
    }
    // The row points into kMessages, so the difference is the message index, which spares a second
    // lookup.
    const FixedCoder& fixed = kFixedCoders[static_cast<size_t>(row - kMessages.data())];
    // A shorter message goes to the walk, which decodes the parameters that are there. A 22-byte
    // DATA_B3_IND on a 64-bit system is such a case: it lacks Data64, decodes as Ok and leaves
    // Data null.
    if (fixed.decode && record.Message.size() >= fixed.length) {
        fixed.decode(record, message.data());
        record.Length = static_cast<uint32_t>(fixed.length);
        return completeness(message);
    }
    return decodeByTable(record, message, *row);
}

// Finds the data block of a DATA_B3_IND without filling a record. The returned span covers memory
// at the address the message names, outside the message itself, and is empty when that address is
// null or the message is no complete DATA_B3_IND.
std::span<const uint8_t> CapiDataB3IndData(std::span<const uint8_t> message) {
    using Layout = FixedLayout<static_cast<size_t>(kDataB3IndIndex)>;
    // With the present list Data lies at 12 and DataLength at 16.
    constexpr size_t kDataAt = wireOffsetOf(Layout::kList, listPositionOf(Layout::kList, "Data"));
    constexpr size_t kLengthAt =
        wireOffsetOf(Layout::kList, listPositionOf(Layout::kList, "DataLength"));
    const uint8_t* m = message.data();
    // The size test must stay first, since the others read header bytes. A declared length above
    // the real size is sent to the full decode, which reports it as truncated.
    const bool straight = message.size() >= Layout::kLength && get16(m) >= Layout::kLength &&
                          get16(m) <= message.size() && m[4] == kCommandDataB3 && m[5] == kCapiInd;
    if (!straight) {
        // Short, truncated or another message: the full decode says what it holds.
        TCapiMessageRecord record;
        // A truncated result is refused here even if Data was decoded. Without Data64 on a 64-bit
        // system the decode succeeds but Data is null, and that gives an empty span too.
        if (CapiMessageToRecord(record, message) != CapiCodingStatus::Ok ||
            record.Command != kCommandDataB3 || record.Subcommand != kCapiInd ||
            record.Data == nullptr) {
            return {};
        }
        return {record.Data, record.DataLength};
    }
    uintptr_t address = 0;
    if constexpr (Layout::kHasData64) {
        address = static_cast<uintptr_t>(fromWire<uint64_t>(m + Layout::kData64At));
    } else {
        // Without Data64 the address is the four-byte Data parameter, widened to a pointer.
        address = uintptr_t{fromWire<uint32_t>(m + kDataAt)};
    }
    // A null address with a length above 0 would make a span over no memory.
    if (address == 0) {
        return {};
    }
    return {reinterpret_cast<const uint8_t*>(address), fromWire<uint16_t>(m + kLengthAt)};
}

// Decodes with the walk alone, passing over the generated decoders. The header step is shared with
// CapiMessageToRecord, so both refuse the same messages there.
CapiCodingStatus CapiMessageToRecordByTable(TCapiMessageRecord& record,
                                            std::span<const uint8_t> message) {
    CapiCodingStatus status = CapiCodingStatus::Ok;
    const MessageRow* row = decodeHeader(record, message, status);
    return row ? decodeByTable(record, message, *row) : status;
}

}  // namespace korvane
