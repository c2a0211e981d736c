// TCapiLine: the record of one line. A controller line (type 1) takes the controller-level
// messages of one ISDN controller; a call line (type 2) carries one call at a time: its
// CAPI addresses and state, numbers in decoded and wire form, B protocol and listen values,
// time stamps, reasons, the two voice queues and the send blocks of DATA_B3_REQ.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/data_queue.h"
#include "capi/coding/capi_struct.h"
#include "foundation/date_time.h"
#include "foundation/party_number.h"
#include "platform/base/clock.h"

namespace korvane {

class TComponent;

// A send block: the data of one DATA_B3_REQ must stay valid until its DATA_B3_CONF.
struct TCapiSendBlock {
    bool InUse = false;
    std::uint16_t Size = 0;
    std::uint16_t Index = 0;  // 0-based, used as the DataHandle
    std::uint8_t* Data = nullptr;
    std::uint16_t DataLength = 0;
};

// One request-wait slot of a line: a call operation whose end is reported to the caller.
struct TRequestWaitSlot {
    bool Open = false;
    std::uint32_t Tag = 0;
    bool Busy = false;  // guards against re-entry while the end is reported
};

// User-user information as received: the element's bytes, protocol discriminator first.
struct TCapiUserUserData {
    std::uint16_t Length = 0;  // at most 300
    std::string Data;
};

// Date and time as the network sent it (year with its century).
struct TCapiLineDateTime {
    int Year = 0, Month = 0, DayOfWeek = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    int Milliseconds = 0;
};

enum CapiLineType : std::uint8_t { kLinePlain = 0, kLineController = 1, kLineCall = 2 };

// The states of a line (its `State` byte): 0..7 of basic call control, 8..23 of the
// supplementary services.
enum CapiLineState : std::uint8_t {
    kLineIdle = 0,
    kLineDisconnected = 1,  // passes at once back to idle
    kLineSetup = 2,
    kLineDConnected = 3,
    kLineBConnecting = 4,
    kLineConnected = 5,
    kLineDisconnecting = 6,
    kLineDisconnectingB = 7,
    kLineSuspending = 8,  // suspend confirmed, waiting for the result
    kLineSuspended = 9,   // parked
    kLineResumeRequested = 10,
    kLineResuming = 11,  // resume confirmed, waiting for the result
    kLineResumed = 12,
    kLineHolding = 13,  // hold confirmed, waiting for the result
    kLineHeld = 14,
    kLineRetrieving = 15,  // retrieve confirmed, waiting for the result
    kLineRetrieved = 16,
    kLineTransferring = 17,  // transfer confirmed, waiting for the result
    kLineTransferred = 18,
    kLineDeflecting = 19,
    kLineDeflected = 20,
    kLineConferenceSetup = 21,
    kLineInConference = 22,
    kLineConferenceEnding = 23,
};

class TCapiLine {
  public:
    static constexpr int kMaxBlocks = 7;
    static constexpr int kDefaultBlockSize = 2048;
    static constexpr std::uint32_t kVoiceCipMask = 0x10012;  // speech, 3.1 kHz audio, telephony

    // Tick stamps come from `clock`, which must outlive the line.
    TCapiLine(TComponent* owner, std::uint32_t lineNumber, Clock& clock = steadyClock());
    virtual ~TCapiLine();
    TCapiLine(const TCapiLine&) = delete;
    TCapiLine& operator=(const TCapiLine&) = delete;

    // Copies the call's values (not queues, blocks or held structs) from `source`.
    virtual void Assign(const TCapiLine& source);

    void ClearCallData();
    void Clear();

    // A line with a call request under way counts as busy before its CONNECT_CONF.
    bool IsBusy() const { return State != 0 || ConnectRequested; }
    bool IsIncomingCall() const { return State == 2 && Outgoing == 0; }

    void SetLineType(std::uint8_t type);
    void SetState(std::uint8_t state);
    void SetDataMode(int index, std::uint8_t value);
    void SetOption(int index, std::uint8_t value);
    std::uint8_t GetDataMode(int index) const;
    // Option 0: send ALERT_REQ before the user answers; option 1: keep the call when the
    // network announces DISCONNECT during in-band information.
    std::uint8_t GetOption(int index) const;
    bool SendAlert() const { return GetOption(0) != 0; }
    bool KeepInBand() const { return GetOption(1) != 0; }
    void SetStructParam(int index, CapiStructRef value);
    CapiStructRef GetStructParam(int index) const;
    void SetBProtocol(int index, std::uint16_t value);
    void SetAddress(int index, std::uint32_t value);
    void SetFlag(int index, std::uint8_t value);
    std::uint8_t GetFlag(int index) const;
    std::uint32_t GetReason(int index) const;
    void SetReason(int index, std::uint32_t value);
    void SetCipMask(int index, std::uint32_t value);
    std::uint32_t GetCipMask(int index) const;
    void SetNumberStruct(int index, CapiStructRef value);
    // The wire form of a number or subaddress record; empty (nil) while its digits are empty.
    CapiStructRef GetNumberStruct(int index);

    // Send blocks.
    void AllocateBlocks(int count, int size);
    void FreeBlocks();
    TCapiSendBlock* GetFreeBlock();
    void ReleaseBlock(int dataHandle);
    int CountBlocksInUse() const;
    TCapiSendBlock* GetBlock(int index);
    int BlockCount() const { return blockCount_; }

    void AddReceivedBytes(std::uint16_t dataHandle, std::uint32_t count);
    void SetDataBlock(const std::uint8_t* buffer, std::size_t length);
    const std::vector<std::uint8_t>* GetDataBlock() const;

    // Direction view: own and remote party as seen from this side of the call.
    const TCapiPartyNumber& OwnNumber() const { return Outgoing ? CallingNumber : CalledNumber; }
    const TCapiSubaddress& OwnSubaddress() const {
        return Outgoing ? CallingSubaddress : CalledSubaddress;
    }
    const TCapiPartyNumber& RemoteNumber() const { return Outgoing ? CalledNumber : CallingNumber; }
    const TCapiSubaddress& RemoteSubaddress() const {
        return Outgoing ? CalledSubaddress : CallingSubaddress;
    }

    // --- fields ---
    std::uint32_t LineNumber = 0;
    std::uint32_t PLCI = 0;
    std::uint32_t NCCI = 0;
    std::uint32_t Controller = 0;  // bit 7: external equipment
    std::uint8_t State = 0;
    std::uint8_t SpareState = 0;
    std::uint8_t Flag1 = 0;
    std::uint8_t Outgoing = 0;
    std::uint8_t Flag2 = 0;
    std::uint32_t Reason = 0;
    std::uint32_t ReasonB3 = 0;
    std::uint32_t Cause = 0;
    std::uint32_t FourthReason = 0;
    std::array<std::uint16_t, 2> Words{};
    std::uint16_t B1Protocol = 0;
    std::uint16_t B2Protocol = 0;
    std::uint16_t B3Protocol = 0;
    std::uint32_t CIPMask = 0;
    std::uint32_t AcceptedCIPMask = 0;
    std::uint32_t CIPValue = 0;
    std::uint32_t InfoMask = 0;
    TCapiPartyNumber CalledNumber;
    TCapiSubaddress CalledSubaddress;
    TCapiPartyNumber CallingNumber;
    TCapiSubaddress CallingSubaddress;
    TCapiPartyNumber ConnectedNumber;
    TCapiSubaddress ConnectedSubaddress;
    bool SendBlocked = false;
    std::uint8_t LineType = kLinePlain;
    std::uint8_t SpareByte = 0;
    std::uint32_t ReceivedBytes = 0;
    std::uint32_t SentBytes = 0;
    std::uint32_t ChargeUnits = 0;
    std::uint32_t ChargeCurrency = 0;
    // Local date-times and tick counts of the call.
    TDateTime SpareTime = 0;
    TDateTime SetupTime = 0;
    TDateTime ConnectTime = 0;
    TDateTime EndTime = 0;
    std::uint32_t SetupTick = 0;
    std::uint32_t ConnectTick = 0;
    std::uint32_t EndTick = 0;
    std::uint8_t CallLineMark = 0;
    std::uint8_t SpareMark = 0;
    TDataQueue ReceiveQueue;
    TDataQueue B3DataQueue;
    // Pending request entries of the upper layers (message numbers).
    std::vector<std::uint32_t> RequestList;
    std::array<std::uint8_t, 2> UpperBytes{};
    std::array<std::uint8_t, 360> SupplementaryRecord{};
    // Further call data of the upper layers, cleared with the call.
    std::array<std::uint8_t, 5> UpperGroupA{};
    std::array<std::uint32_t, 5> UpperValuesA{};
    std::array<std::uint8_t, 5> UpperGroupB{};
    std::array<std::uint8_t, 5> UpperGroupC{};
    std::array<std::uint32_t, 4> UpperValuesB{};
    // The call-kind byte: 5 once the line went idle; 2 or 4 mark a call to the exchange or
    // operator, whose connect is not stamped.
    std::uint8_t CallKind = 0;
    std::uint8_t StateOneMark = 0;
    TCapiPartyNumber FurtherNumber;
    TCapiSubaddress FurtherSubaddress;
    std::uint8_t SpareCallByte = 0;
    std::string SpareText;
    std::uint32_t SpareValue = 0;

    // Call data of the call-control layer, cleared with the call.
    bool ConnectRequested = false;       // CONNECT_REQ put, CONNECT_CONF not yet in
    bool HangUpRequested = false;        // cleared by the user before CONNECT_CONF came
    bool HardRejectCall = false;         // accepted only to be hung up once B3 is up
    bool KeepDChannel = false;           // set by later layers
    std::uint16_t ConnectIndNumber = 0;  // message number of the CONNECT_IND, for the answer
    CapiHeldStruct DisconnectInfo;       // the additional info DISCONNECT_REQ carries
    std::string ChannelText;
    std::uint8_t MessageType = 0;  // the last Q.931 message type reported
    TCapiLineDateTime DateTime;
    TCapiUserUserData UserUser;
    std::uint32_t LinkedLine = 0;   // a later layer's data state 22: own number when linked
    std::uint32_t PartnerLine = 0;  // ... and the line it passes written data to

    // Request-wait slots by request kind 0..4; they outlive the call data.
    std::array<TRequestWaitSlot, 5> WaitSlots{};

  private:
    static constexpr int kFirstStructIndex = 6;
    static constexpr int kStructCount = 7;
    static constexpr int kNumberStructCount = 6;

    std::array<std::uint8_t, 4> options_{};  // receive mode, second mode, two options
    std::array<CapiHeldStruct, kStructCount> structs_;
    std::array<CapiHeldStruct, kNumberStructCount> numberStructs_;
    std::unique_ptr<std::vector<std::uint8_t>> dataBlock_;
    int blockCount_ = 0;
    std::array<std::unique_ptr<std::uint8_t[]>, kMaxBlocks> blockMemory_;
    std::array<TCapiSendBlock, kMaxBlocks> blocks_{};
    Clock& clock_;
};

}  // namespace korvane
