// TCapiLine: the record of one line. A controller line (type 1) takes the controller-level
// messages of one ISDN controller; a call line (type 2) carries one call at a time: its
// CAPI addresses and state, numbers in decoded and wire form, B protocol and listen values,
// time stamps, reasons, the two voice queues and the send blocks of DATA_B3_REQ.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/data_queue.h"
#include "capi/b_channel_sink.h"
#include "capi/coding/capi_struct.h"
#include "capi/coding/facility.h"
#include "foundation/date_time.h"
#include "foundation/party_number.h"
#include "platform/base/clock.h"

namespace korvane {

class TComponent;

// `TDtmfDirectSendInfo`: one digit waiting to be sent in band.
struct TDtmfDirectSendInfo {
    char Digit = 0;
    std::uint16_t ToneDuration = 0;  // milliseconds
    std::uint16_t GapDuration = 0;   // milliseconds of silence after the tone
    std::uint32_t Tag = 0;           // handed back when the digit has been queued
    // Bytes of tone and gap already queued: a digit longer than the whole send queue goes
    // out in pieces.
    std::size_t QueuedBytes = 0;
};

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

// The wire-form numbers and subaddresses a line keeps (`SetNumberStruct`).
enum TCapiNumberKind : std::uint8_t {
    kCalledNumber = 0,
    kCalledSubaddress = 1,
    kCallingNumber = 2,
    kCallingSubaddress = 3,
    kConnectedNumber = 4,
    kConnectedSubaddress = 5,
};

// The structs a line keeps for its requests (`SetStructParam`).
enum TCapiStructParam : std::uint8_t {
    kB1Configuration = 6,
    kB2Configuration = 7,
    kB3Configuration = 8,
    kBearerCapability = 9,         // BC
    kLowLayerCompatibility = 10,   // LLC
    kHighLayerCompatibility = 11,  // HLC
    kFurtherStruct = 12,
};

// The reasons a line keeps (`GetReason`, `SetReason`).
enum TCapiReasonKind : std::uint8_t {
    kReasonDisconnect = 0,  // Reason of DISCONNECT_IND; reads the network's cause when known
    kReasonB3 = 1,          // Reason_B3 of DISCONNECT_B3_IND
    kReasonCause = 2,       // the network's cause from an INFO_IND
    kReasonFurther = 3,     // a further reason of the upper layers
};

// The call-kind byte of a line means two things in two stages of a call: during set-up
// the early-B3 phase of in-band information (0..4; phases 2 and 4 mean that the exchange,
// not the called party, is on the B channel, so reaching state 5 stamps no connect time),
// and once the line went back to idle the mark 5.
enum CapiEarlyB3Phase : std::uint8_t {
    kEarlyB3None = 0,
    kEarlyB3Requested = 1,
    kEarlyB3Active = 2,
    kEarlyB3Connected = 3,
    kEarlyB3Disconnect = 4,
};
inline constexpr std::uint8_t kCallKindEnded = 5;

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
    bool IsBusy() const { return State != kLineIdle || ConnectRequested; }
    bool IsIncomingCall() const { return State == kLineSetup && Outgoing == 0; }

    void SetLineType(std::uint8_t type);
    void SetState(std::uint8_t state);

    // Receive mode 1 keeps what the B channel delivers in the receive queue; any other
    // mode drops it. The second mode byte is kept for the upper layers.
    void SetReceiveMode(std::uint8_t mode);
    std::uint8_t ReceiveMode() const { return receiveMode_; }
    void SetSecondMode(std::uint8_t mode) { secondMode_ = mode; }
    std::uint8_t SecondMode() const { return secondMode_; }
    // Send ALERT_REQ before the user answers.
    void SetSendAlert(bool on) { sendAlert_ = on; }
    bool SendAlert() const { return sendAlert_; }
    // Keep the call when the network announces DISCONNECT during in-band information.
    void SetKeepInBand(bool on) { keepInBand_ = on; }
    bool KeepInBand() const { return keepInBand_; }

    // This side connects B3 next, or clears the call once B3 is down.
    void SetB3Initiative(bool on) { b3Initiative_ = on; }
    bool B3Initiative() const { return b3Initiative_; }
    // The user (or a layer) hangs the call up.
    void SetHangUpFlag(bool on) { hangUpFlag_ = on; }
    bool HangUpFlag() const { return hangUpFlag_; }

    // The early-B3 phase and the call-kind mark: one byte (see CapiEarlyB3Phase).
    CapiEarlyB3Phase EarlyB3Phase() const { return static_cast<CapiEarlyB3Phase>(callKind_); }
    void SetEarlyB3Phase(CapiEarlyB3Phase phase) { callKind_ = phase; }
    std::uint8_t CallKind() const { return callKind_; }
    // True while the exchange, not the called party, is on the B channel.
    bool InBandFromExchange() const {
        return callKind_ == kEarlyB3Active || callKind_ == kEarlyB3Disconnect;
    }

    void SetStructParam(TCapiStructParam param, CapiStructRef value);
    CapiStructRef GetStructParam(TCapiStructParam param) const;
    // The CIP value of the call; taken only when it is 1..28.
    void SetCIPValue(std::uint32_t value);
    std::uint32_t GetReason(TCapiReasonKind kind) const;
    // The first disconnect reason received is the one that counts.
    void SetReason(TCapiReasonKind kind, std::uint32_t value);
    // Keeps the struct and decodes it into its record.
    void SetNumberStruct(TCapiNumberKind kind, CapiStructRef value);
    // The wire form of a number or subaddress record; empty (nil) while its digits are empty.
    CapiStructRef GetNumberStruct(TCapiNumberKind kind);

    // 1 on call lines (again after each call), 0 on controller lines.
    std::uint8_t CallLineMark() const { return callLineMark_; }
    // The record the supplementary-service layers keep.
    std::array<std::uint8_t, 360>& SupplementaryRecord() { return supplementaryRecord_; }

    // Send blocks.
    void AllocateBlocks(int count, int size);
    void FreeBlocks();
    TCapiSendBlock* GetFreeBlock();
    void ReleaseBlock(int dataHandle);
    int CountBlocksInUse() const;
    TCapiSendBlock* GetBlock(int index);
    int BlockCount() const { return blockCount_; }

    // The sinks that take what the B channel delivers; they stay across calls.
    void AddBChannelSink(TBChannelSink& sink);
    void RemoveBChannelSink(TBChannelSink& sink);
    // Hands one received block to every sink (a sink may remove itself meanwhile).
    void FeedBChannelSinks(std::span<const std::uint8_t> data);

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
    std::uint8_t State = kLineIdle;
    std::uint8_t Outgoing = 0;  // 1 for a call this side placed
    std::uint32_t Reason = 0;
    std::uint32_t ReasonB3 = 0;
    std::uint32_t Cause = 0;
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
    std::uint32_t ReceivedBytes = 0;
    std::uint32_t SentBytes = 0;
    std::uint32_t ChargeUnits = 0;
    std::uint32_t ChargeCurrency = 0;
    // The network's charge at the end of the call (AOC-E), when it sent one.
    std::optional<TCapiAOCERecord> EndOfCallCharge;
    // Local date-times and tick counts of the call.
    TDateTime SetupTime = 0;
    TDateTime ConnectTime = 0;
    TDateTime EndTime = 0;
    std::uint32_t SetupTick = 0;
    std::uint32_t ConnectTick = 0;
    std::uint32_t EndTick = 0;
    TDataQueue ReceiveQueue;
    TDataQueue B3DataQueue;
    // Pending request entries of the upper layers (message numbers).
    std::vector<std::uint32_t> RequestList;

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

    // Call data of the supplementary services, cleared with the call.
    std::uint32_t TransferPartner = 0;  // the held line an explicit call transfer joins
    bool TransferPending = false;       // the transfer goes once this line's B3 is down
    std::uint32_t ConferenceHeld = 0;   // the conference pair, the same on both lines
    std::uint32_t ConferenceActive = 0;
    std::uint32_t ToggleTarget = 0;  // toggle: the held line to retrieve once this one is held
    std::uint32_t ToggleSource = 0;
    std::uint32_t AutoAnswerTarget = 0;  // hold and answer: the waiting call to accept
    std::uint32_t AutoAnswerSource = 0;
    std::vector<TDtmfDirectSendInfo> DTMFSendList;  // in-band digits still to send, oldest first
    // The outgoing B3 data of the line (the answering machine's and the daemon's audio).
    TDataQueue& SendQueue() { return B3DataQueue; }
    // 1 while DTMF listening through the controller's facility is confirmed (option byte 0).
    std::uint8_t ListenOption() const { return upperBytes_[0]; }
    void SetListenOption(std::uint8_t value) { upperBytes_[0] = value; }

    // Settings of the line's owner; they stay across calls.
    bool InbandDTMFSend = false;    // send DTMF in band even where the controller has the facility
    bool InbandDTMFListen = false;  // listen in band even where the controller has the facility
    bool ForwardData = false;       // received B3 data goes to the line ForwardTarget
    std::uint32_t ForwardTarget = 0;

    // Request-wait slots by request kind 0..22 (call control 1..5, a file being sent 21, a
    // recording 22); they outlive the call data.
    std::array<TRequestWaitSlot, 23> WaitSlots{};

  private:
    static constexpr int kStructCount = kFurtherStruct - kB1Configuration + 1;
    static constexpr int kNumberStructCount = kConnectedSubaddress + 1;

    std::uint8_t b3Initiative_ = 0;
    std::uint8_t hangUpFlag_ = 0;
    std::uint8_t receiveMode_ = 0;
    std::uint8_t secondMode_ = 0;
    bool sendAlert_ = false;
    bool keepInBand_ = false;
    std::uint8_t callKind_ = 0;
    std::uint8_t callLineMark_ = 0;
    // Values the line keeps for the upper layers: copied by Assign and cleared with the call
    // (or with the line), read by none of the layers that exist so far.
    std::uint8_t spareState_ = 0;
    std::uint32_t furtherReason_ = 0;
    std::array<std::uint16_t, 2> callWords_{};
    std::uint8_t spareByte_ = 0;
    TDateTime spareTime_ = 0;
    std::uint8_t spareMark_ = 0;
    std::array<std::uint8_t, 2> upperBytes_{};  // the second cleared when the state becomes 4
    std::array<std::uint8_t, 360> supplementaryRecord_{};
    std::array<std::uint8_t, 5> furtherBytesA_{};
    std::array<std::uint32_t, 5> furtherValuesA_{};
    std::array<std::uint8_t, 5> furtherBytesB_{};
    std::array<std::uint8_t, 5> furtherBytesC_{};
    std::array<std::uint32_t, 4> furtherValuesB_{};
    std::uint8_t stateOneMark_ = 0;  // cleared on every state change except to 1
    TCapiPartyNumber furtherNumber_;
    TCapiSubaddress furtherSubaddress_;
    std::uint8_t spareCallByte_ = 0;
    std::string spareText_;
    std::uint32_t spareValue_ = 0;  // also cleared when the state becomes 2 or 11

    std::array<CapiHeldStruct, kStructCount> structs_;
    std::array<CapiHeldStruct, kNumberStructCount> numberStructs_;
    std::vector<TBChannelSink*> sinks_;
    std::unique_ptr<std::vector<std::uint8_t>> dataBlock_;
    int blockCount_ = 0;
    std::array<std::unique_ptr<std::uint8_t[]>, kMaxBlocks> blockMemory_;
    std::array<TCapiSendBlock, kMaxBlocks> blocks_{};
    Clock& clock_;
};

}  // namespace korvane
