// CAPI 2.0 messages in decoded form and their conversion to and from the wire form, driven
// by the parameter table and the message table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "capi/coding/capi_struct.h"

namespace korvane {

// Parameter indexes of the parameter table. Rows 0..2 are end marks; 49 and 50 are the two
// optional last members of the compounds that current CAPI 2.0 defines (B protocol and
// additional info), written as the Linux CAPI library writes them.
enum CapiParameterIndex : uint8_t {
    kCapiEnd = 0,
    kCapiAddress = 3,
    kCapiAdditionalInfo,
    kCapiB1configuration,
    kCapiB1protocol,
    kCapiB2configuration,
    kCapiB2protocol,
    kCapiB3configuration,
    kCapiB3protocol,
    kCapiBC,
    kCapiBChannelinformation,
    kCapiBProtocol,
    kCapiCalledPartyNumber,
    kCapiCalledPartySubaddress,
    kCapiCallingPartyNumber,
    kCapiCallingPartySubaddress,
    kCapiCIPmask,
    kCapiCIPmask2,
    kCapiCIPValue,
    kCapiClass,
    kCapiConnectedNumber,
    kCapiConnectedSubaddress,
    kCapiData,
    kCapiDataHandle,
    kCapiDataLength,
    kCapiFacilityConfirmationParameter,
    kCapiFacilitydataarray,
    kCapiFacilityIndicationParameter,
    kCapiFacilityRequestParameter,
    kCapiFacilityResponseParameters,
    kCapiFacilitySelector,
    kCapiFlags,
    kCapiFunction,
    kCapiHLC,
    kCapiInfo,
    kCapiInfoElement,
    kCapiInfoMask,
    kCapiInfoNumber,
    kCapiKeypadfacility,
    kCapiLLC,
    kCapiManuData,
    kCapiManuID,
    kCapiNCPI,
    kCapiReason,
    kCapiReason_B3,
    kCapiReject,
    kCapiUseruserdata,
    kCapiGlobalconfiguration,
    kCapiSendingComplete,
    kCapiParameterCount
};

// The command byte of a CAPI 2.0 message.
enum CapiCommand : uint8_t {
    kCommandAlert = 0x01,
    kCommandConnect = 0x02,
    kCommandConnectActive = 0x03,
    kCommandDisconnect = 0x04,
    kCommandListen = 0x05,
    kCommandInfo = 0x08,
    kCommandSelectBProtocol = 0x41,
    kCommandFacility = 0x80,
    kCommandConnectB3 = 0x82,
    kCommandConnectB3Active = 0x83,
    kCommandDisconnectB3 = 0x84,
    kCommandDataB3 = 0x86,
    kCommandResetB3 = 0x87,
    kCommandConnectB3T90Active = 0x88,
    kCommandManufacturer = 0xFF,
};

// The subcommand byte.
enum CapiSubcommand : uint8_t {
    kCapiReq = 0x80,
    kCapiConf = 0x81,
    kCapiInd = 0x82,
    kCapiResp = 0x83,
};

// A compound parameter (AdditionalInfo, BProtocol) is composed from its members, or sent as
// an empty struct (default).
inline constexpr uint8_t kCapiCompose = 0;
inline constexpr uint8_t kCapiDefault = 1;

// One CAPI message in decoded form: one field per parameter. A struct field refers to a
// struct in wire form that the record does not own (inside the received message, or the
// caller's data for sending). The record is cleared for every decoded message; on a cache-line
// boundary the clear costs about half as much as across lines.
struct alignas(64) TCapiMessageRecord {
    uint16_t ApplID = 0;
    uint8_t Command = 0;
    uint8_t Subcommand = 0;
    uint16_t Messagenumber = 0;
    uint32_t Address = 0;  // "Controller/PLCI/NCCI"
    uint8_t AdditionalInfo = kCapiCompose;
    CapiStructRef B1configuration;
    uint16_t B1protocol = 0;
    CapiStructRef B2configuration;
    uint16_t B2protocol = 0;
    CapiStructRef B3configuration;
    uint16_t B3protocol = 0;
    CapiStructRef BC;
    CapiStructRef BChannelinformation;
    uint8_t BProtocol = kCapiCompose;
    CapiStructRef CalledPartyNumber;
    CapiStructRef CalledPartySubaddress;
    CapiStructRef CallingPartyNumber;
    CapiStructRef CallingPartySubaddress;
    uint32_t CIPmask = 0;
    uint32_t CIPmask2 = 0;
    uint16_t CIPValue = 0;
    uint32_t Class = 0;
    CapiStructRef ConnectedNumber;
    CapiStructRef ConnectedSubaddress;
    // The B3 data of DATA_B3_REQ and DATA_B3_IND. On 64-bit systems the pointer travels in
    // the Data64 field at the end of the message (message length 30), as the Linux CAPI
    // library carries it; the 32-bit Data field is then 0.
    const uint8_t* Data = nullptr;
    uint16_t DataHandle = 0;
    uint16_t DataLength = 0;
    CapiStructRef FacilityConfirmationParameter;
    CapiStructRef Facilitydataarray;
    CapiStructRef FacilityIndicationParameter;
    CapiStructRef FacilityRequestParameter;
    CapiStructRef FacilityResponseParameters;
    uint16_t FacilitySelector = 0;
    uint16_t Flags = 0;
    uint32_t Function = 0;
    CapiStructRef HLC;
    uint16_t Info = 0;
    CapiStructRef InfoElement;
    uint32_t InfoMask = 0;
    uint16_t InfoNumber = 0;
    CapiStructRef Keypadfacility;
    CapiStructRef LLC;
    CapiStructRef ManuData;
    uint32_t ManuID = 0;
    CapiStructRef NCPI;
    uint16_t Reason = 0;
    uint16_t Reason_B3 = 0;
    uint16_t Reject = 0;
    CapiStructRef Useruserdata;
    CapiStructRef Globalconfiguration;
    CapiStructRef SendingComplete;

    // Conversion state: after encoding the message length, after decoding the read position.
    uint32_t Length = 0;
    // The wire-form message: the received message after decoding, the output after encoding.
    std::span<const uint8_t> Message;
    // Cleared before dispatch; a handler that answers an indication sets it.
    uint32_t Answered = 0;
};

// Type codes of the parameter table.
enum class CapiParameterType : uint8_t {
    Byte = 1,
    Word = 2,
    DWord = 3,
    Struct = 4,
    Compound = 5,
    End = 6
};

struct CapiParameterInfo {
    std::string_view name;
    CapiParameterType type;
};

// The row of a parameter index; rows outside the table are end marks.
CapiParameterInfo CapiParameterTable(size_t index);

// Message index: (Subcommand and 3) x 18 + c, c = 9 + (Command and 0x0F) for commands with
// bit 7 set, 10 for 0x41, else Command. -1 for any command and subcommand pair that is not
// a message of the table (so the result is always a valid table row or -1).
int CapiCommandIndex(uint8_t command, uint8_t subcommand);

inline constexpr int kCapiMessageTableSize = 79;

// The name of the message at a table index ("CONNECT_REQ"), empty for an empty entry.
std::string_view CapiMessageName(int index);
// The parameter list of a message (address first), ending with an end mark; compound
// members follow their compound and end with an end mark. Empty for an empty entry.
std::span<const uint8_t> CapiMessageParameters(int index);

// The value of a byte, word, 32-bit or compound parameter of the record (for Data, the
// value of the 32-bit field); 0 for other parameters.
uint32_t CapiParameterNumber(const TCapiMessageRecord& record, size_t index);
// The struct of a struct parameter of the record; empty for other parameters.
CapiStructRef CapiParameterStruct(const TCapiMessageRecord& record, size_t index);
// Set a parameter of the record by index (value cut to the field width; for Data the
// pointer is set from the value). Other kinds of parameter are left alone.
void CapiSetParameterNumber(TCapiMessageRecord& record, size_t index, uint64_t value);
void CapiSetParameterStruct(TCapiMessageRecord& record, size_t index, CapiStructRef value);
// Moves p, standing on a compound in a parameter list, to the end mark of its members.
void CapiSkipCompound(const uint8_t*& p);

enum class CapiCodingStatus : uint8_t {
    Ok,
    UnknownMessage,  // no message of the table has this command and subcommand
    Truncated,       // the message ended (or a struct overran it) before its last parameter
    BufferTooSmall,  // the encoded message does not fit the buffer
    TooLong,         // the encoded message exceeds the 16-bit message length
    BadStruct        // a struct to send is shorter than its own length prefix says
};

// What went wrong, and what to do, in one line.
std::string_view CapiCodingStatusText(CapiCodingStatus status);

// Clears the record and sets the header and the address.
void CapiFillHeader(TCapiMessageRecord& record, uint16_t applId, uint8_t command,
                    uint8_t subcommand, uint16_t messageNumber, uint32_t address);

// Encodes the record into buffer. On success the message length is in the first word of
// the buffer and in record.Length; otherwise record.Length is 0 and nothing valid is in
// the buffer: a message is never cut to fit. Bytes of the buffer after the message may be
// used as scratch.
CapiCodingStatus CapiRecordToMessage(TCapiMessageRecord& record, std::span<uint8_t> buffer);

// The length CapiRecordToMessage would produce (0 for an unknown message or a bad struct).
size_t CapiEncodedLength(const TCapiMessageRecord& record);

// Clears the record and decodes message into it, never reading past message.size() or the
// message's own length field. Fields after a truncation stay empty. Struct fields refer
// into message, which must outlive their use.
CapiCodingStatus CapiMessageToRecord(TCapiMessageRecord& record, std::span<const uint8_t> message);

// The B3 data a DATA_B3_IND refers to (the library's receive buffer), exactly as
// CapiMessageToRecord reads its Data and DataLength, without decoding the rest: empty for a
// message that is no DATA_B3_IND, does not decode, or names no data. The receive path reads
// it while the library still holds the buffer.
std::span<const uint8_t> CapiDataB3IndData(std::span<const uint8_t> message);

// The same conversions by a walk over the parameter table for every message. The two above
// take coders generated for each message's layout (every message when encoding; when
// decoding, those whose parameters are all numbers: DATA_B3 and most confirmations and
// responses) and must give exactly what these give; the tests and the fuzz target hold them
// against each other.
CapiCodingStatus CapiRecordToMessageByTable(TCapiMessageRecord& record, std::span<uint8_t> buffer);
CapiCodingStatus CapiMessageToRecordByTable(TCapiMessageRecord& record,
                                            std::span<const uint8_t> message);

}  // namespace korvane
