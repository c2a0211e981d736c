#include "capi/coding/capi_message.h"

#include <array>
#include <cstring>

namespace korvane {

namespace {

using R = TCapiMessageRecord;
using T = CapiParameterType;

// One row of the parameter table: its name, type and record field. Exactly one field
// pointer is set, except for the end marks and for Data (a pointer, see pointerWidth).
struct ParameterRow {
    std::string_view name;
    T type = T::End;
    uint8_t R::*byteField = nullptr;
    uint16_t R::*wordField = nullptr;
    uint32_t R::*dwordField = nullptr;
    CapiStructRef R::*structField = nullptr;
};

constexpr ParameterRow end() {
    return {};
}
constexpr ParameterRow byteRow(std::string_view n, uint8_t R::*f, T t = T::Byte) {
    return {n, t, f, nullptr, nullptr, nullptr};
}
constexpr ParameterRow wordRow(std::string_view n, uint16_t R::*f) {
    return {n, T::Word, nullptr, f, nullptr, nullptr};
}
constexpr ParameterRow dwordRow(std::string_view n, uint32_t R::*f) {
    return {n, T::DWord, nullptr, nullptr, f, nullptr};
}
constexpr ParameterRow structRow(std::string_view n, CapiStructRef R::*f) {
    return {n, T::Struct, nullptr, nullptr, nullptr, f};
}
constexpr ParameterRow compoundRow(std::string_view n, uint8_t R::*f) {
    return byteRow(n, f, T::Compound);
}

constexpr std::array<ParameterRow, kCapiParameterCount> kParameters = {
    end(),
    end(),
    end(),
    dwordRow("Controller/PLCI/NCCI", &R::Address),
    compoundRow("AdditionalInfo", &R::AdditionalInfo),
    structRow("B1configuration", &R::B1configuration),
    wordRow("B1protocol", &R::B1protocol),
    structRow("B2configuration", &R::B2configuration),
    wordRow("B2protocol", &R::B2protocol),
    structRow("B3configuration", &R::B3configuration),
    wordRow("B3protocol", &R::B3protocol),
    structRow("BC", &R::BC),
    structRow("BChannelinformation", &R::BChannelinformation),
    compoundRow("BProtocol", &R::BProtocol),
    structRow("CalledPartyNumber", &R::CalledPartyNumber),
    structRow("CalledPartySubaddress", &R::CalledPartySubaddress),
    structRow("CallingPartyNumber", &R::CallingPartyNumber),
    structRow("CallingPartySubaddress", &R::CallingPartySubaddress),
    dwordRow("CIPmask", &R::CIPmask),
    dwordRow("CIPmask2", &R::CIPmask2),
    wordRow("CIPValue", &R::CIPValue),
    dwordRow("Class", &R::Class),
    structRow("ConnectedNumber", &R::ConnectedNumber),
    structRow("ConnectedSubaddress", &R::ConnectedSubaddress),
    ParameterRow{"Data", T::DWord},
    wordRow("DataHandle", &R::DataHandle),
    wordRow("DataLength", &R::DataLength),
    structRow("FacilityConfirmationParameter", &R::FacilityConfirmationParameter),
    structRow("Facilitydataarray", &R::Facilitydataarray),
    structRow("FacilityIndicationParameter", &R::FacilityIndicationParameter),
    structRow("FacilityRequestParameter", &R::FacilityRequestParameter),
    structRow("FacilityResponseParameters", &R::FacilityResponseParameters),
    wordRow("FacilitySelector", &R::FacilitySelector),
    wordRow("Flags", &R::Flags),
    dwordRow("Function", &R::Function),
    structRow("HLC", &R::HLC),
    wordRow("Info", &R::Info),
    structRow("InfoElement", &R::InfoElement),
    dwordRow("InfoMask", &R::InfoMask),
    wordRow("InfoNumber", &R::InfoNumber),
    structRow("Keypadfacility", &R::Keypadfacility),
    structRow("LLC", &R::LLC),
    structRow("ManuData", &R::ManuData),
    dwordRow("ManuID", &R::ManuID),
    structRow("NCPI", &R::NCPI),
    wordRow("Reason", &R::Reason),
    wordRow("Reason_B3", &R::Reason_B3),
    wordRow("Reject", &R::Reject),
    structRow("Useruserdata", &R::Useruserdata),
    structRow("Globalconfiguration", &R::Globalconfiguration),
    structRow("SendingComplete", &R::SendingComplete),
};

// The compounds with their members, each closed by an end mark.
#define KV_AI                                                                              \
    kCapiAdditionalInfo, kCapiBChannelinformation, kCapiKeypadfacility, kCapiUseruserdata, \
        kCapiFacilitydataarray, kCapiSendingComplete, kCapiEnd
#define KV_BP                                                                                \
    kCapiBProtocol, kCapiB1protocol, kCapiB2protocol, kCapiB3protocol, kCapiB1configuration, \
        kCapiB2configuration, kCapiB3configuration, kCapiGlobalconfiguration, kCapiEnd

constexpr uint8_t kAddressOnly[] = {kCapiAddress, kCapiEnd};
constexpr uint8_t kInfoOnly[] = {kCapiAddress, kCapiInfo, kCapiEnd};
constexpr uint8_t kNcpiOnly[] = {kCapiAddress, kCapiNCPI, kCapiEnd};
constexpr uint8_t kAiOnly[] = {kCapiAddress, KV_AI, kCapiEnd};
constexpr uint8_t kManufacturer[] = {kCapiAddress,  kCapiManuID,   kCapiClass,
                                     kCapiFunction, kCapiManuData, kCapiEnd};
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

struct MessageRow {
    std::string_view name;
    uint8_t command = 0;
    std::span<const uint8_t> parameters;
};

constexpr std::array<MessageRow, kCapiMessageTableSize> makeMessageTable() {
    std::array<MessageRow, kCapiMessageTableSize> t{};
    auto set = [&t](int index, std::string_view name, uint8_t command,
                    std::span<const uint8_t> parameters) {
        t[static_cast<size_t>(index)] = {name, command, parameters};
    };
    set(1, "ALERT_REQ", 0x01, kAiOnly);
    set(2, "CONNECT_REQ", 0x02, kConnectReq);
    set(4, "DISCONNECT_REQ", 0x04, kAiOnly);
    set(5, "LISTEN_REQ", 0x05, kListenReq);
    set(8, "INFO_REQ", 0x08, kInfoReq);
    set(9, "FACILITY_REQ", 0x80, kFacilityReq);
    set(10, "SELECT_B_PROTOCOL_REQ", 0x41, kSelectBProtocolReq);
    set(11, "CONNECT_B3_REQ", 0x82, kNcpiOnly);
    set(13, "DISCONNECT_B3_REQ", 0x84, kNcpiOnly);
    set(15, "DATA_B3_REQ", 0x86, kDataB3);
    set(16, "RESET_B3_REQ", 0x87, kNcpiOnly);
    set(19, "ALERT_CONF", 0x01, kInfoOnly);
    set(20, "CONNECT_CONF", 0x02, kInfoOnly);
    set(22, "DISCONNECT_CONF", 0x04, kInfoOnly);
    set(23, "LISTEN_CONF", 0x05, kInfoOnly);
    set(24, "MANUFACTURER_REQ", 0xFF, kManufacturer);
    set(26, "INFO_CONF", 0x08, kInfoOnly);
    set(27, "FACILITY_CONF", 0x80, kFacilityConf);
    set(28, "SELECT_B_PROTOCOL_CONF", 0x41, kInfoOnly);
    set(29, "CONNECT_B3_CONF", 0x82, kInfoOnly);
    set(31, "DISCONNECT_B3_CONF", 0x84, kInfoOnly);
    set(33, "DATA_B3_CONF", 0x86, kDataB3Conf);
    set(34, "RESET_B3_CONF", 0x87, kInfoOnly);
    set(38, "CONNECT_IND", 0x02, kConnectInd);
    set(39, "CONNECT_ACTIVE_IND", 0x03, kConnectActiveInd);
    set(40, "DISCONNECT_IND", 0x04, kDisconnectInd);
    set(42, "MANUFACTURER_CONF", 0xFF, kManufacturer);
    set(44, "INFO_IND", 0x08, kInfoInd);
    set(45, "FACILITY_IND", 0x80, kFacilityInd);
    set(47, "CONNECT_B3_IND", 0x82, kNcpiOnly);
    set(48, "CONNECT_B3_ACTIVE_IND", 0x83, kNcpiOnly);
    set(49, "DISCONNECT_B3_IND", 0x84, kDisconnectB3Ind);
    set(51, "DATA_B3_IND", 0x86, kDataB3);
    set(52, "RESET_B3_IND", 0x87, kNcpiOnly);
    set(53, "CONNECT_B3_T90_ACTIVE_IND", 0x88, kNcpiOnly);
    set(56, "CONNECT_RESP", 0x02, kConnectResp);
    set(57, "CONNECT_ACTIVE_RESP", 0x03, kAddressOnly);
    set(58, "DISCONNECT_RESP", 0x04, kAddressOnly);
    set(60, "MANUFACTURER_IND", 0xFF, kManufacturer);
    set(62, "INFO_RESP", 0x08, kAddressOnly);
    set(63, "FACILITY_RESP", 0x80, kFacilityResp);
    set(65, "CONNECT_B3_RESP", 0x82, kConnectB3Resp);
    set(66, "CONNECT_B3_ACTIVE_RESP", 0x83, kAddressOnly);
    set(67, "DISCONNECT_B3_RESP", 0x84, kAddressOnly);
    set(69, "DATA_B3_RESP", 0x86, kDataB3Resp);
    set(70, "RESET_B3_RESP", 0x87, kAddressOnly);
    set(71, "CONNECT_B3_T90_ACTIVE_RESP", 0x88, kAddressOnly);
    set(78, "MANUFACTURER_RESP", 0xFF, kManufacturer);
    return t;
}

constexpr std::array<MessageRow, kCapiMessageTableSize> kMessages = makeMessageTable();

// On 64-bit systems the B3 data pointer travels in the Data64 field after the parameters.
constexpr bool kData64 = sizeof(void*) == 8;

inline void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get32(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint32_t data32Of(const TCapiMessageRecord& r) {
    if constexpr (kData64) {
        return 0;
    } else {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.Data));
    }
}

void skipMembers(const uint8_t*& p);

// Moves p to the end mark of the list it stands in (nested compounds counted).
void skipToEnd(const uint8_t*& p) {
    for (; *p != kCapiEnd; ++p) {
        if (kParameters[*p].type == T::Compound) {
            skipMembers(p);
        }
    }
}

// Moves p from a compound's index to the end mark of its members.
void skipMembers(const uint8_t*& p) {
    ++p;
    skipToEnd(p);
}

bool listHasData(std::span<const uint8_t> list) {
    for (uint8_t index : list) {
        if (index == kCapiData) {
            return true;
        }
    }
    return false;
}

const MessageRow* messageOf(uint8_t command, uint8_t subcommand) {
    const int index = CapiCommandIndex(command, subcommand);
    return index < 0 ? nullptr : &kMessages[static_cast<size_t>(index)];
}

class Encoder {
  public:
    Encoder(const TCapiMessageRecord& r, uint8_t* out, size_t capacity)
        : r_(r), out_(out), capacity_(capacity) {}

    size_t position() const { return pos_; }

    CapiCodingStatus list(const uint8_t*& p) {
        for (; *p != kCapiEnd; ++p) {
            const ParameterRow& row = kParameters[*p];
            CapiCodingStatus status = CapiCodingStatus::Ok;
            switch (row.type) {
                case T::Byte:
                    status = putByte(r_.*row.byteField);
                    break;
                case T::Word:
                    status = room(2);
                    if (status == CapiCodingStatus::Ok) {
                        put16(out_ + pos_, r_.*row.wordField);
                        pos_ += 2;
                    }
                    break;
                case T::DWord:
                    status = room(4);
                    if (status == CapiCodingStatus::Ok) {
                        put32(out_ + pos_, row.dwordField ? r_.*row.dwordField : data32Of(r_));
                        pos_ += 4;
                    }
                    break;
                case T::Struct:
                    status = putStruct(r_.*row.structField);
                    break;
                case T::Compound:
                    status = compound(r_.*row.byteField, p);
                    break;
                case T::End:
                    break;
            }
            if (status != CapiCodingStatus::Ok) {
                return status;
            }
        }
        return CapiCodingStatus::Ok;
    }

    CapiCodingStatus data64() {
        CapiCodingStatus status = room(8);
        if (status == CapiCodingStatus::Ok) {
            const uint64_t value = reinterpret_cast<uintptr_t>(r_.Data);
            put32(out_ + pos_, static_cast<uint32_t>(value));
            put32(out_ + pos_ + 4, static_cast<uint32_t>(value >> 32));
            pos_ += 8;
        }
        return status;
    }

  private:
    CapiCodingStatus room(size_t n) const {
        return n <= capacity_ - pos_ ? CapiCodingStatus::Ok : CapiCodingStatus::BufferTooSmall;
    }

    CapiCodingStatus putByte(uint8_t value) {
        CapiCodingStatus status = room(1);
        if (status == CapiCodingStatus::Ok) {
            out_[pos_++] = value;
        }
        return status;
    }

    CapiCodingStatus putStruct(CapiStructRef s) {
        if (s.empty()) {
            return putByte(0);
        }
        const size_t size = capiStructWireSize(s);
        if (size == 0) {
            return CapiCodingStatus::BadStruct;
        }
        CapiCodingStatus status = room(size);
        if (status == CapiCodingStatus::Ok) {
            std::memcpy(out_ + pos_, s.data(), size);
            pos_ += size;
        }
        return status;
    }

    CapiCodingStatus compound(uint8_t mode, const uint8_t*& p) {
        if (mode == kCapiDefault) {
            skipMembers(p);
            return putByte(0);
        }
        const size_t mark = pos_;
        CapiCodingStatus status = putByte(0);
        ++p;
        if (status == CapiCodingStatus::Ok) {
            status = list(p);
        }
        if (status != CapiCodingStatus::Ok) {
            return status;
        }
        const size_t length = pos_ - mark - 1;
        if (length < 255) {
            out_[mark] = static_cast<uint8_t>(length);
            return CapiCodingStatus::Ok;
        }
        if (length > kCapiStructMaxData) {
            return CapiCodingStatus::TooLong;
        }
        status = room(2);
        if (status == CapiCodingStatus::Ok) {
            std::memmove(out_ + mark + 3, out_ + mark + 1, length);
            out_[mark] = 0xFF;
            put16(out_ + mark + 1, static_cast<uint16_t>(length));
            pos_ += 2;
        }
        return status;
    }

    const TCapiMessageRecord& r_;
    uint8_t* out_;
    size_t capacity_;
    size_t pos_ = 8;
};

size_t measureList(const TCapiMessageRecord& r, const uint8_t*& p) {
    size_t size = 0;
    for (; *p != kCapiEnd; ++p) {
        const ParameterRow& row = kParameters[*p];
        switch (row.type) {
            case T::Byte:
                size += 1;
                break;
            case T::Word:
                size += 2;
                break;
            case T::DWord:
                size += 4;
                break;
            case T::Struct: {
                const CapiStructRef s = r.*row.structField;
                const size_t wire = s.empty() ? 1 : capiStructWireSize(s);
                if (wire == 0) {
                    return SIZE_MAX;
                }
                size += wire;
                break;
            }
            case T::Compound:
                if (r.*row.byteField == kCapiDefault) {
                    skipMembers(p);
                    size += 1;
                } else {
                    ++p;
                    const size_t inner = measureList(r, p);
                    if (inner == SIZE_MAX) {
                        return SIZE_MAX;
                    }
                    size += inner + (inner < 255 ? 1 : 3);
                }
                break;
            case T::End:
                break;
        }
    }
    return size;
}

class Decoder {
  public:
    Decoder(TCapiMessageRecord& r, const uint8_t* m, size_t limit) : r_(r), m_(m), limit_(limit) {}

    size_t position() const { return pos_; }

    // Decodes the list up to end. Returns false when a parameter does not fit; inside a
    // compound, members after its exact end are absent, which is no fault.
    bool list(const uint8_t*& p, size_t end, bool inCompound) {
        for (; *p != kCapiEnd; ++p) {
            if (pos_ == end && inCompound) {
                skipToEnd(p);
                return true;
            }
            const ParameterRow& row = kParameters[*p];
            bool fits = true;
            switch (row.type) {
                case T::Byte:
                    fits = end - pos_ >= 1;
                    if (fits) {
                        r_.*row.byteField = m_[pos_++];
                    }
                    break;
                case T::Word:
                    fits = end - pos_ >= 2;
                    if (fits) {
                        r_.*row.wordField = get16(m_ + pos_);
                        pos_ += 2;
                    }
                    break;
                case T::DWord:
                    fits = end - pos_ >= 4;
                    if (fits) {
                        const uint32_t value = get32(m_ + pos_);
                        if (row.dwordField) {
                            r_.*row.dwordField = value;
                        } else if constexpr (!kData64) {
                            r_.Data = reinterpret_cast<const uint8_t*>(uintptr_t{value});
                        }
                        pos_ += 4;
                    }
                    break;
                case T::Struct: {
                    const size_t size = capiStructWireSize({m_ + pos_, end - pos_});
                    fits = size != 0;
                    if (fits) {
                        r_.*row.structField = {m_ + pos_, size};
                        pos_ += size;
                    }
                    break;
                }
                case T::Compound:
                    fits = compound(r_.*row.byteField, p, end);
                    break;
                case T::End:
                    break;
            }
            if (!fits) {
                return false;
            }
        }
        return true;
    }

    void data64() {
        if (limit_ - pos_ >= 8) {
            const uint64_t value = get32(m_ + pos_) | (uint64_t{get32(m_ + pos_ + 4)} << 32);
            r_.Data = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(value));
            pos_ += 8;
        }
    }

  private:
    bool compound(uint8_t& mode, const uint8_t*& p, size_t end) {
        if (pos_ >= end) {
            return false;
        }
        if (m_[pos_] == 0) {
            mode = kCapiDefault;
            ++pos_;
            skipMembers(p);
            return true;
        }
        mode = kCapiCompose;
        const size_t size = capiStructWireSize({m_ + pos_, end - pos_});
        if (size == 0) {
            return false;
        }
        const size_t compoundEnd = pos_ + size;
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

}  // namespace

CapiParameterInfo CapiParameterTable(size_t index) {
    if (index >= kParameters.size()) {
        return {{}, T::End};
    }
    return {kParameters[index].name, kParameters[index].type};
}

int CapiCommandIndex(uint8_t command, uint8_t subcommand) {
    if (subcommand < kCapiReq || subcommand > kCapiResp) {
        return -1;
    }
    int c = command;
    if (command & 0x80) {
        c = 9 + (command & 0x0F);
    } else if (command == 0x41) {
        c = 10;
    }
    const int index = (subcommand & 3) * 18 + c;
    if (index >= kCapiMessageTableSize) {
        return -1;
    }
    const MessageRow& row = kMessages[static_cast<size_t>(index)];
    return row.parameters.empty() || row.command != command ? -1 : index;
}

uint32_t CapiParameterNumber(const TCapiMessageRecord& record, size_t index) {
    if (index >= kParameters.size()) {
        return 0;
    }
    const ParameterRow& row = kParameters[index];
    if (row.byteField) {
        return record.*row.byteField;
    }
    if (row.wordField) {
        return record.*row.wordField;
    }
    if (row.dwordField) {
        return record.*row.dwordField;
    }
    return index == kCapiData ? data32Of(record) : 0;
}

CapiStructRef CapiParameterStruct(const TCapiMessageRecord& record, size_t index) {
    if (index >= kParameters.size() || !kParameters[index].structField) {
        return {};
    }
    return record.*kParameters[index].structField;
}

void CapiSetParameterNumber(TCapiMessageRecord& record, size_t index, uint64_t value) {
    if (index >= kParameters.size()) {
        return;
    }
    const ParameterRow& row = kParameters[index];
    if (row.byteField) {
        record.*row.byteField = static_cast<uint8_t>(value);
    } else if (row.wordField) {
        record.*row.wordField = static_cast<uint16_t>(value);
    } else if (row.dwordField) {
        record.*row.dwordField = static_cast<uint32_t>(value);
    } else if (index == kCapiData) {
        record.Data = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(value));
    }
}

void CapiSetParameterStruct(TCapiMessageRecord& record, size_t index, CapiStructRef value) {
    if (index < kParameters.size() && kParameters[index].structField) {
        record.*kParameters[index].structField = value;
    }
}

void CapiSkipCompound(const uint8_t*& p) {
    skipMembers(p);
}

std::string_view CapiMessageName(int index) {
    if (index < 0 || index >= kCapiMessageTableSize) {
        return {};
    }
    return kMessages[static_cast<size_t>(index)].name;
}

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
    return "unknown coding status";
}

void CapiFillHeader(TCapiMessageRecord& record, uint16_t applId, uint8_t command,
                    uint8_t subcommand, uint16_t messageNumber, uint32_t address) {
    record = TCapiMessageRecord{};
    record.ApplID = applId;
    record.Command = command;
    record.Subcommand = subcommand;
    record.Messagenumber = messageNumber;
    record.Address = address;
}

CapiCodingStatus CapiRecordToMessage(TCapiMessageRecord& record, std::span<uint8_t> buffer) {
    record.Length = 0;
    record.Message = {};
    const MessageRow* message = messageOf(record.Command, record.Subcommand);
    if (!message) {
        return CapiCodingStatus::UnknownMessage;
    }
    if (buffer.size() < 8) {
        return CapiCodingStatus::BufferTooSmall;
    }
    Encoder encoder(record, buffer.data(), buffer.size());
    const uint8_t* p = message->parameters.data();
    CapiCodingStatus status = encoder.list(p);
    if (status == CapiCodingStatus::Ok && kData64 && listHasData(message->parameters)) {
        status = encoder.data64();
    }
    if (status == CapiCodingStatus::Ok && encoder.position() > 0xFFFF) {
        status = CapiCodingStatus::TooLong;
    }
    if (status != CapiCodingStatus::Ok) {
        return status;
    }
    const size_t length = encoder.position();
    uint8_t* out = buffer.data();
    put16(out, static_cast<uint16_t>(length));
    put16(out + 2, record.ApplID);
    out[4] = record.Command;
    out[5] = record.Subcommand;
    put16(out + 6, record.Messagenumber);
    record.Length = static_cast<uint32_t>(length);
    record.Message = buffer.first(length);
    return CapiCodingStatus::Ok;
}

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
    return 8 + size + (kData64 && listHasData(message->parameters) ? 8 : 0);
}

CapiCodingStatus CapiMessageToRecord(TCapiMessageRecord& record, std::span<const uint8_t> message) {
    record = TCapiMessageRecord{};
    if (message.size() < 8) {
        record.Message = message;
        return CapiCodingStatus::Truncated;
    }
    const uint8_t* m = message.data();
    const size_t declared = get16(m);
    const size_t limit = declared < message.size() ? declared : message.size();
    record.Message = message.first(limit);
    record.ApplID = get16(m + 2);
    record.Command = m[4];
    record.Subcommand = m[5];
    record.Messagenumber = get16(m + 6);
    const MessageRow* row = messageOf(record.Command, record.Subcommand);
    if (!row) {
        return CapiCodingStatus::UnknownMessage;
    }
    if (limit < 8) {
        return CapiCodingStatus::Truncated;
    }
    Decoder decoder(record, m, limit);
    const uint8_t* p = row->parameters.data();
    const bool complete = decoder.list(p, limit, false);
    if (complete && kData64 && listHasData(row->parameters)) {
        decoder.data64();
    }
    record.Length = static_cast<uint32_t>(decoder.position());
    return complete && declared <= message.size() ? CapiCodingStatus::Ok
                                                  : CapiCodingStatus::Truncated;
}

}  // namespace korvane
