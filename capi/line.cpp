/*
 * Keeps a line's call record consistent while other layers write to it. SetState stores a new
 * state without checking the transition, and adds time stamps and queue limits. Party numbers
 * exist twice, as decoded records and as wire structs: setting a struct decodes it, and reading
 * one encodes the record anew. GetFreeBlock offers a send block, the caller marks it in use, and
 * ReleaseBlock takes it back on confirmation. ClearCallData resets what belongs to a call; Clear
 * also resets line settings, which is why SetLineType starts with it.
 */
#include "capi/line.h"

#include <algorithm>

#include "capi/coding/capi_number.h"

namespace korvane {

namespace {
constexpr int kB3QueueCapacity = 40000;
constexpr int kReceiveQueueCapacity = 2048;
}  // namespace

TCapiLine::TCapiLine(TComponent*, std::uint32_t lineNumber, Clock& clock)
    : LineNumber(lineNumber), clock_(clock) {
    // The queues hold nothing until a call needs them.
    ReceiveQueue.SetCapacity(0);
    ReceiveQueue.SetMaxUnreadData(0);
    B3DataQueue.SetCapacity(0);
    B3DataQueue.SetMaxUnreadData(0);
    // The state guard in AllocateBlocks lets this through because State is initialised to idle in
    // the class.
    AllocateBlocks(kMaxBlocks, kDefaultBlockSize);
    Clear();
}

TCapiLine::~TCapiLine() {
    // Clear must come first: it drops the InUse flags, and FreeBlocks skips any block that still
    // has one.
    Clear();
    FreeBlocks();
}

// State, the byte counters and the line's own settings such as forwarding stay those of the
// target. The wire numbers need no copy, since GetNumberStruct rebuilds them from the decoded
// records; the structs of SetStructParam are not carried over.
void TCapiLine::Assign(const TCapiLine& s) {
    LineNumber = s.LineNumber;
    PLCI = s.PLCI;
    NCCI = s.NCCI;
    Controller = s.Controller;
    spareState_ = s.spareState_;
    b3Initiative_ = s.b3Initiative_;
    Outgoing = s.Outgoing;
    hangUpFlag_ = s.hangUpFlag_;
    Reason = s.Reason;
    ReasonB3 = s.ReasonB3;
    Cause = s.Cause;
    furtherReason_ = s.furtherReason_;
    ChargeUnits = s.ChargeUnits;
    ChargeCurrency = s.ChargeCurrency;
    EndOfCallCharge = s.EndOfCallCharge;
    spareTime_ = s.spareTime_;
    SetupTime = s.SetupTime;
    ConnectTime = s.ConnectTime;
    EndTime = s.EndTime;
    SetupTick = s.SetupTick;
    ConnectTick = s.ConnectTick;
    EndTick = s.EndTick;
    CalledNumber = s.CalledNumber;
    CalledSubaddress = s.CalledSubaddress;
    CallingNumber = s.CallingNumber;
    CallingSubaddress = s.CallingSubaddress;
    ConnectedNumber = s.ConnectedNumber;
    ConnectedSubaddress = s.ConnectedSubaddress;
    // Only the second byte is taken; the first is the target's own DTMF listen option.
    upperBytes_[1] = s.upperBytes_[1];
    LineType = s.LineType;
    CIPMask = s.CIPMask;
    AcceptedCIPMask = s.AcceptedCIPMask;
    CIPValue = s.CIPValue;
    InfoMask = s.InfoMask;
    B1Protocol = s.B1Protocol;
    B2Protocol = s.B2Protocol;
    B3Protocol = s.B3Protocol;
    spareByte_ = s.spareByte_;
}

// Resets the call but leaves the line usable for the next one: line type, protocols, CIP and info
// masks, receive mode, sinks, wait slots and block memory all survive. A new per-call field has to
// be reset here, or its value leaks into the next call.
void TCapiLine::ClearCallData() {
    PLCI = NCCI = Controller = 0;
    State = kLineIdle;
    spareState_ = 0;
    b3Initiative_ = Outgoing = hangUpFlag_ = 0;
    Reason = ReasonB3 = Cause = furtherReason_ = 0;
    callWords_ = {};
    ReceivedBytes = SentBytes = 0;
    SendBlocked = false;
    callLineMark_ = 1;
    spareMark_ = 0;
    furtherBytesA_ = {};
    furtherValuesA_ = {};
    furtherBytesB_ = {};
    furtherBytesC_ = {};
    furtherValuesB_ = {};
    dataBlock_.reset();
    supplementaryRecord_ = {};
    RequestList.clear();
    ChargeUnits = ChargeCurrency = 0;
    EndOfCallCharge.reset();
    spareTime_ = SetupTime = ConnectTime = EndTime = 0;
    SetupTick = ConnectTick = EndTick = 0;
    CalledNumber = {};
    CalledSubaddress = {};
    CallingNumber = {};
    CallingSubaddress = {};
    ConnectedNumber = {};
    ConnectedSubaddress = {};
    for (auto& held : structs_) {
        FreeCapiStruct(held);
    }
    for (auto& held : numberStructs_) {
        FreeCapiStruct(held);
    }
    // Only the flag is dropped, so the memory is reused by the next call. These blocks do not
    // count towards SentBytes, and a late confirmation is ignored by ReleaseBlock as long as the
    // block has not been taken again.
    for (int i = 0; i < blockCount_; ++i) {
        blocks_[static_cast<std::size_t>(i)].InUse = false;
    }
    ReceiveQueue.Clear();
    B3DataQueue.Clear();
    callKind_ = 0;
    stateOneMark_ = 0;
    furtherNumber_ = {};
    furtherSubaddress_ = {};
    spareCallByte_ = 0;
    spareText_.clear();
    spareValue_ = 0;
    ConnectRequested = false;
    HangUpRequested = false;
    HardRejectCall = false;
    KeepDChannel = false;
    ConnectIndNumber = 0;
    TransferPartner = 0;
    TransferPending = false;
    ConferenceHeld = ConferenceActive = 0;
    ToggleTarget = ToggleSource = 0;
    AutoAnswerTarget = AutoAnswerSource = 0;
    DTMFSendList.clear();
    FreeCapiStruct(DisconnectInfo);
    ChannelText.clear();
    MessageType = 0;
    DateTime = {};
    UserUser = {};
    LinkedLine = 0;
    PartnerLine = 0;
}

void TCapiLine::Clear() {
    ClearCallData();
    receiveMode_ = secondMode_ = 0;
    sendAlert_ = keepInBand_ = false;
    upperBytes_ = {};
    LineType = kLinePlain;
    CIPMask = AcceptedCIPMask = CIPValue = InfoMask = 0;
    B1Protocol = B2Protocol = B3Protocol = 0;
    spareByte_ = 0;
}

// A busy line keeps its type and values, and the caller gets no sign of the refusal. A type other
// than controller or call is still stored, with the protocols and masks left at zero.
void TCapiLine::SetLineType(std::uint8_t type) {
    if (IsBusy()) {
        return;
    }
    Clear();
    if (type == kLineController) {
        // Has to follow Clear, which sets the mark to 1 through ClearCallData.
        callLineMark_ = 0;
        AcceptedCIPMask = 0;  // a controller line takes no calls
        InfoMask = 255;
    } else if (type == kLineCall) {
        B1Protocol = 1;  // bit-transparent voice
        B2Protocol = 1;
        B3Protocol = 0;
        CIPMask = kVoiceCipMask;
        AcceptedCIPMask = kVoiceCipMask;
        CIPValue = 1;  // speech
        callLineMark_ = 1;
        InfoMask = 255;
    }
    // Stored last because Clear puts the type back to plain.
    LineType = type;
}

void TCapiLine::SetState(std::uint8_t state) {
    State = state;
    const std::uint32_t now = tickCountOf(clock_.nowMs());
    switch (state) {
        case kLineDisconnected:
            EndTime = NowDateTime();
            EndTick = now;
            callKind_ = kCallKindEnded;
            break;
        case kLineSetup:
        case kLineResuming:
            spareValue_ = 0;
            // A tick of 0 stands for "not stamped yet". A call set up at tick 5000 that enters the
            // resuming state at 9000 keeps 5000; ClearCallData makes the stamp free again.
            if (SetupTick == 0) {  // the first set-up counts
                SetupTime = NowDateTime();
                SetupTick = now;
            }
            break;
        case kLineBConnecting:
            upperBytes_[1] = 0;
            break;
        case kLineConnected:
            // The first connection counts: a call back from hold, a conference or a
            // toggle keeps the time it has been connected.
            if (!InBandFromExchange() && ConnectTick == 0) {
                // With early-B3 phase 2 or 4 the stamp is left out and ConnectTick stays 0, so a
                // later SetState to connected, once the phase has changed, still records the real
                // connection.
                ConnectTime = NowDateTime();
                ConnectTick = now;
            }
            // Raises the limits from the constructor's 0, also when the exchange is on the B
            // channel and no connect time was stamped.
            B3DataQueue.SetCapacity(kB3QueueCapacity);
            B3DataQueue.SetMaxUnreadData(kB3QueueCapacity);
            break;
        default:
            break;
    }
    if (state != kLineDisconnected) {
        stateOneMark_ = 0;
    }
}

void TCapiLine::SetReceiveMode(std::uint8_t mode) {
    receiveMode_ = mode;
    // Mode 1 keeps what the B channel delivers; any other mode drops it.
    const int capacity = mode == 1 ? kReceiveQueueCapacity : 0;
    ReceiveQueue.SetCapacity(capacity);
    ReceiveQueue.SetMaxUnreadData(capacity);
}

// The enum values start at 6, so they are shifted to array indexes: kBearerCapability, 9, goes to
// slot 3. Values outside 6..12 are ignored here and read back as an empty reference.
void TCapiLine::SetStructParam(TCapiStructParam param, CapiStructRef value) {
    if (param >= kB1Configuration && param <= kFurtherStruct) {
        CopyCapiStruct(structs_[static_cast<std::size_t>(param - kB1Configuration)], value);
    }
}

CapiStructRef TCapiLine::GetStructParam(TCapiStructParam param) const {
    if (param >= kB1Configuration && param <= kFurtherStruct) {
        return structs_[static_cast<std::size_t>(param - kB1Configuration)];
    }
    return {};
}

void TCapiLine::SetCIPValue(std::uint32_t value) {
    // A value out of range leaves the earlier one in place instead of clearing it: after 1, a call
    // with 29 still leaves 1.
    if (value >= 1 && value <= 28) {
        CIPValue = value;
    }
}

std::uint32_t TCapiLine::GetReason(TCapiReasonKind kind) const {
    switch (kind) {
        case kReasonDisconnect:
        case kReasonCause:
            // Both kinds read alike: with Reason 0x3301 and Cause 0x3490 either gives 0x3490, and
            // with Cause 0 either gives 0x3301. Code that needs the plain disconnect reason must
            // read the Reason field.
            return Cause != 0 ? Cause : Reason;
        case kReasonB3:
            return ReasonB3;
        case kReasonFurther:
            return furtherReason_;
    }
    return 0;
}

void TCapiLine::SetReason(TCapiReasonKind kind, std::uint32_t value) {
    switch (kind) {
        case kReasonDisconnect:
            // Only this kind is sticky; the other three take the latest value. Storing 0 does not
            // use up the slot, and ClearCallData opens it for the next call.
            if (Reason == 0) {  // the first reason received is the one that counts
                Reason = value;
            }
            break;
        case kReasonB3:
            ReasonB3 = value;
            break;
        case kReasonCause:
            Cause = value;
            break;
        case kReasonFurther:
            furtherReason_ = value;
            break;
    }
}

void TCapiLine::SetNumberStruct(TCapiNumberKind kind, CapiStructRef value) {
    // The kind indexes a six-entry array, so a value cast from outside the enum must stop here.
    if (kind >= kNumberStructCount) {
        return;
    }
    CopyCapiStruct(numberStructs_[kind], value);
    switch (kind) {
        case kCalledNumber:
            DecodeCalledPartyNumber(value, CalledNumber);
            break;
        case kCalledSubaddress:
            DecodeCalledSubaddress(value, CalledSubaddress);
            break;
        case kCallingNumber:
            DecodeCallingPartyNumber(value, CallingNumber);
            break;
        case kCallingSubaddress:
            DecodeCallingSubaddress(value, CallingSubaddress);
            break;
        case kConnectedNumber:
            DecodeConnectedNumber(value, ConnectedNumber);
            break;
        case kConnectedSubaddress:
            DecodeConnectedSubaddress(value, ConnectedSubaddress);
            break;
    }
}

// Encodes from the decoded record on each call, so direct changes to the public number fields take
// effect. The struct kept by SetNumberStruct is the target of that encoding, which is why the
// method is not const.
CapiStructRef TCapiLine::GetNumberStruct(TCapiNumberKind kind) {
    if (kind >= kNumberStructCount) {
        return {};
    }
    CapiHeldStruct& held = numberStructs_[kind];
    switch (kind) {
        case kCalledNumber:
            if (CalledNumber.Digits.empty())
                return {};
            EncodeCalledPartyNumber(held, CalledNumber);
            break;
        case kCalledSubaddress:
            if (CalledSubaddress.Subaddress.empty())
                return {};
            EncodeCalledSubaddress(held, CalledSubaddress);
            break;
        case kCallingNumber:
            // A withheld number goes out without digits too: the element's presentation
            // indicator is what keeps the network from presenting the line's default number.
            if (CallingNumber.Digits.empty() && CallingNumber.Presentation == 0)
                return {};
            EncodeCallingPartyNumber(held, CallingNumber);
            break;
        case kCallingSubaddress:
            if (CallingSubaddress.Subaddress.empty())
                return {};
            EncodeCallingSubaddress(held, CallingSubaddress);
            break;
        case kConnectedNumber:
            // The connected number is coded like a calling number, with its presentation.
            if (ConnectedNumber.Digits.empty())
                return {};
            EncodeCallingPartyNumber(held, ConnectedNumber);
            break;
        case kConnectedSubaddress:
            if (ConnectedSubaddress.Subaddress.empty())
                return {};
            // The connected subaddress has its own decoder but goes out through the called-party
            // encoder.
            EncodeCalledSubaddress(held, ConnectedSubaddress);
            break;
    }
    return held;
}

void TCapiLine::AllocateBlocks(int count, int size) {
    // Blocks are not exchanged during a call, when a request may still refer to their data.
    if (State != kLineIdle && State != kLineDisconnected) {
        return;
    }
    FreeBlocks();
    blockCount_ = std::clamp(count, 0, kMaxBlocks);
    // The limit comes from the 16-bit Size field: a request for 10 blocks of 70000 bytes gives 7
    // blocks of 65535.
    size = std::clamp(size, 0, 0xFFFF);
    for (int i = 0; i < blockCount_; ++i) {
        auto& block = blocks_[static_cast<std::size_t>(i)];
        // A block that FreeBlocks left alone keeps its old memory and size.
        if (block.InUse) {
            continue;
        }
        auto& memory = blockMemory_[static_cast<std::size_t>(i)];
        memory = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size));
        block.Size = static_cast<std::uint16_t>(size);
        block.Index = static_cast<std::uint16_t>(i);
        // A plain pointer; blockMemory_ owns the bytes, so it is valid only until FreeBlocks
        // releases them.
        block.Data = memory.get();
        block.DataLength = 0;
    }
}

void TCapiLine::FreeBlocks() {
    // Walks all slots, not just blockCount_, and leaves that count unchanged. Slots below the
    // count can therefore have a null Data afterwards, which GetFreeBlock checks for.
    for (std::size_t i = 0; i < kMaxBlocks; ++i) {
        if (blockMemory_[i] && !blocks_[i].InUse) {
            blockMemory_[i].reset();
            blocks_[i] = TCapiSendBlock{};
        }
    }
}

// Does not reserve the block: until the caller sets InUse, the next call returns the same one.
TCapiSendBlock* TCapiLine::GetFreeBlock() {
    // Once SendBlocked is set, sending resumes only after the backlog has shrunk. With 7 blocks in
    // use the result is null until releases bring the count down to 2; that call clears the flag
    // and returns a block.
    if (SendBlocked && CountBlocksInUse() < 3) {
        SendBlocked = false;
    }
    if (SendBlocked) {
        return nullptr;
    }
    for (int i = 0; i < blockCount_; ++i) {
        auto& block = blocks_[static_cast<std::size_t>(i)];
        if (!block.InUse && block.Data != nullptr) {
            return &block;
        }
    }
    return nullptr;
}

void TCapiLine::ReleaseBlock(int dataHandle) {
    if (dataHandle < 0 || dataHandle >= blockCount_) {
        return;
    }
    auto& block = blocks_[static_cast<std::size_t>(dataHandle)];
    if (!block.InUse) {
        return;  // a repeated confirmation, or one for a block never sent
    }
    // Bytes count as sent on confirmation, and must be added before DataLength is zeroed: a block
    // of 160 takes SentBytes from 1000 to 1160.
    SentBytes += block.DataLength;
    block.InUse = false;
    block.DataLength = 0;
}

int TCapiLine::CountBlocksInUse() const {
    int count = 0;
    for (const auto& block : blocks_) {
        count += block.InUse ? 1 : 0;
    }
    return count;
}

TCapiSendBlock* TCapiLine::GetBlock(int index) {
    if (index < 0 || index >= blockCount_) {
        return nullptr;
    }
    return &blocks_[static_cast<std::size_t>(index)];
}

void TCapiLine::AddBChannelSink(TBChannelSink& sink) {
    // A sink added twice still gets each block once. The line does not own sinks, so one must be
    // removed before it is destroyed.
    if (std::find(sinks_.begin(), sinks_.end(), &sink) == sinks_.end()) {
        sinks_.push_back(&sink);
    }
}

void TCapiLine::RemoveBChannelSink(TBChannelSink& sink) {
    std::erase(sinks_, &sink);
}

void TCapiLine::FeedBChannelSinks(std::span<const std::uint8_t> data) {
    // Iterates over a copy because a callback may change sinks_, which would invalidate the
    // iterators. The lookup before each call skips a sink that an earlier one removed; a sink
    // added meanwhile gets its first data with the next block.
    const std::vector<TBChannelSink*> sinks = sinks_;
    for (TBChannelSink* sink : sinks) {
        if (std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end()) {
            sink->BChannelReceived(*this, data);
        }
    }
}

void TCapiLine::AddReceivedBytes(std::uint16_t, std::uint32_t count) {
    ReceivedBytes += count;
}

void TCapiLine::SetDataBlock(const std::uint8_t* buffer, std::size_t length) {
    // The old block goes first, so buffer must not point into it. A null buffer or zero length
    // leaves no block, and GetDataBlock then returns null.
    dataBlock_.reset();
    if (buffer != nullptr && length >= 1) {
        dataBlock_ = std::make_unique<std::vector<std::uint8_t>>(buffer, buffer + length);
    }
}

// The pointer holds only until the next SetDataBlock or ClearCallData.
const std::vector<std::uint8_t>* TCapiLine::GetDataBlock() const {
    return dataBlock_.get();
}

}  // namespace korvane
