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
    AllocateBlocks(kMaxBlocks, kDefaultBlockSize);
    Clear();
}

TCapiLine::~TCapiLine() {
    Clear();
    FreeBlocks();
}

void TCapiLine::Assign(const TCapiLine& s) {
    LineNumber = s.LineNumber;
    PLCI = s.PLCI;
    NCCI = s.NCCI;
    Controller = s.Controller;
    SpareState = s.SpareState;
    Flag1 = s.Flag1;
    SetFlag(0, s.Outgoing);
    Flag2 = s.Flag2;
    Reason = s.Reason;
    ReasonB3 = s.ReasonB3;
    Cause = s.Cause;
    FourthReason = s.FourthReason;
    ChargeUnits = s.ChargeUnits;
    ChargeCurrency = s.ChargeCurrency;
    SpareTime = s.SpareTime;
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
    UpperBytes[1] = s.UpperBytes[1];
    LineType = s.LineType;
    CIPMask = s.CIPMask;
    AcceptedCIPMask = s.AcceptedCIPMask;
    CIPValue = s.CIPValue;
    InfoMask = s.InfoMask;
    B1Protocol = s.B1Protocol;
    B2Protocol = s.B2Protocol;
    B3Protocol = s.B3Protocol;
    SpareByte = s.SpareByte;
}

void TCapiLine::ClearCallData() {
    PLCI = NCCI = Controller = 0;
    State = SpareState = 0;
    Flag1 = Outgoing = Flag2 = 0;
    Reason = ReasonB3 = Cause = FourthReason = 0;
    Words = {};
    ReceivedBytes = SentBytes = 0;
    SendBlocked = false;
    CallLineMark = 1;
    SpareMark = 0;
    UpperGroupA = {};
    UpperValuesA = {};
    UpperGroupB = {};
    UpperGroupC = {};
    UpperValuesB = {};
    dataBlock_.reset();
    SupplementaryRecord = {};
    RequestList.clear();
    ChargeUnits = ChargeCurrency = 0;
    SpareTime = SetupTime = ConnectTime = EndTime = 0;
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
    for (int i = 0; i < blockCount_; ++i) {
        blocks_[static_cast<std::size_t>(i)].InUse = false;
    }
    ReceiveQueue.Clear();
    B3DataQueue.Clear();
    CallKind = 0;
    StateOneMark = 0;
    FurtherNumber = {};
    FurtherSubaddress = {};
    SpareCallByte = 0;
    SpareText.clear();
    SpareValue = 0;
    ConnectRequested = false;
    HangUpRequested = false;
    HardRejectCall = false;
    KeepDChannel = false;
    ConnectIndNumber = 0;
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
    options_ = {};
    UpperBytes = {};
    LineType = kLinePlain;
    CIPMask = AcceptedCIPMask = CIPValue = InfoMask = 0;
    B1Protocol = B2Protocol = B3Protocol = 0;
    SpareByte = 0;
}

void TCapiLine::SetLineType(std::uint8_t type) {
    if (IsBusy()) {
        return;
    }
    Clear();
    if (type == kLineController) {
        CallLineMark = 0;
        AcceptedCIPMask = 0;  // a controller line takes no calls
        InfoMask = 255;
    } else if (type == kLineCall) {
        B1Protocol = 1;  // bit-transparent voice
        B2Protocol = 1;
        B3Protocol = 0;
        CIPMask = kVoiceCipMask;
        AcceptedCIPMask = kVoiceCipMask;
        CIPValue = 1;  // speech
        CallLineMark = 1;
        InfoMask = 255;
    }
    LineType = type;
}

void TCapiLine::SetState(std::uint8_t state) {
    State = state;
    const std::uint32_t now = tickCountOf(clock_.nowMs());
    switch (state) {
        case kLineDisconnected:
            EndTime = NowDateTime();
            EndTick = now;
            CallKind = 5;
            break;
        case kLineSetup:
        case kLineResuming:
            SpareValue = 0;
            if (SetupTick == 0) {  // the first set-up counts
                SetupTime = NowDateTime();
                SetupTick = now;
            }
            break;
        case kLineBConnecting:
            UpperBytes[1] = 0;
            break;
        case kLineConnected:
            if (CallKind != 2 && CallKind != 4) {
                ConnectTime = NowDateTime();
                ConnectTick = now;
            }
            B3DataQueue.SetCapacity(kB3QueueCapacity);
            B3DataQueue.SetMaxUnreadData(kB3QueueCapacity);
            break;
        default:
            break;
    }
    if (state != kLineDisconnected) {
        StateOneMark = 0;
    }
}

void TCapiLine::SetDataMode(int index, std::uint8_t value) {
    if (index == 0) {
        options_[0] = value;
        // Mode 1 keeps what the B channel delivers; any other mode drops it.
        const int capacity = value == 1 ? kReceiveQueueCapacity : 0;
        ReceiveQueue.SetCapacity(capacity);
        ReceiveQueue.SetMaxUnreadData(capacity);
    } else if (index == 1) {
        options_[1] = value;
    }
}

void TCapiLine::SetOption(int index, std::uint8_t value) {
    if (index == 0 || index == 1) {
        options_[static_cast<std::size_t>(index) + 2] = value;
    }
}

std::uint8_t TCapiLine::GetDataMode(int index) const {
    return (index == 0 || index == 1) ? options_[static_cast<std::size_t>(index)] : 0;
}

std::uint8_t TCapiLine::GetOption(int index) const {
    return (index == 0 || index == 1) ? options_[static_cast<std::size_t>(index) + 2] : 0;
}

void TCapiLine::SetStructParam(int index, CapiStructRef value) {
    if (index >= kFirstStructIndex && index < kFirstStructIndex + kStructCount) {
        CopyCapiStruct(structs_[static_cast<std::size_t>(index - kFirstStructIndex)], value);
    }
}

CapiStructRef TCapiLine::GetStructParam(int index) const {
    if (index >= kFirstStructIndex && index < kFirstStructIndex + kStructCount) {
        return structs_[static_cast<std::size_t>(index - kFirstStructIndex)];
    }
    return {};
}

void TCapiLine::SetBProtocol(int index, std::uint16_t value) {
    switch (index) {
        case 1:
            B1Protocol = value;
            break;
        case 2:
            B2Protocol = value;
            break;
        case 3:
            B3Protocol = value;
            break;
        default:
            break;
    }
}

void TCapiLine::SetAddress(int index, std::uint32_t value) {
    switch (index) {
        case 0:
            Controller = value;
            break;
        case 1:
            PLCI = value;
            break;
        case 2:
            NCCI = value;
            break;
        case 3:
            if (value >= 1 && value <= 28) {
                CIPValue = value;
            }
            break;
        default:
            break;
    }
}

void TCapiLine::SetFlag(int index, std::uint8_t value) {
    switch (index) {
        case 0:
            Outgoing = value;  // the direction view follows from it
            break;
        case 1:
            Flag1 = value;
            break;
        case 2:
            Flag2 = value;
            break;
        default:
            break;
    }
}

std::uint8_t TCapiLine::GetFlag(int index) const {
    switch (index) {
        case 0:
            return Outgoing;
        case 1:
            return Flag1;
        case 2:
            return Flag2;
        default:
            return 0;
    }
}

std::uint32_t TCapiLine::GetReason(int index) const {
    switch (index) {
        case 0:
        case 2:
            return Cause != 0 ? Cause : Reason;
        case 1:
            return ReasonB3;
        case 3:
            return FourthReason;
        default:
            return 0;
    }
}

void TCapiLine::SetReason(int index, std::uint32_t value) {
    switch (index) {
        case 0:
            if (Reason == 0) {  // the first reason received is the one that counts
                Reason = value;
            }
            break;
        case 1:
            ReasonB3 = value;
            break;
        case 2:
            Cause = value;
            break;
        case 3:
            FourthReason = value;
            break;
        default:
            break;
    }
}

void TCapiLine::SetCipMask(int index, std::uint32_t value) {
    switch (index) {
        case 0:
            CIPMask = value;
            break;
        case 1:
            AcceptedCIPMask = value;
            break;
        case 2:
            InfoMask = value;
            break;
        default:
            break;
    }
}

std::uint32_t TCapiLine::GetCipMask(int index) const {
    switch (index) {
        case 0:
            return CIPMask;
        case 1:
            return AcceptedCIPMask;
        case 2:
            return InfoMask;
        default:
            return 0;
    }
}

void TCapiLine::SetNumberStruct(int index, CapiStructRef value) {
    if (index < 0 || index >= kNumberStructCount) {
        return;
    }
    CopyCapiStruct(numberStructs_[static_cast<std::size_t>(index)], value);
    switch (index) {
        case 0:
            DecodeCalledPartyNumber(value, CalledNumber);
            break;
        case 1:
            DecodeCalledSubaddress(value, CalledSubaddress);
            break;
        case 2:
            DecodeCallingPartyNumber(value, CallingNumber);
            break;
        case 3:
            DecodeCallingSubaddress(value, CallingSubaddress);
            break;
        case 4:
            DecodeConnectedNumber(value, ConnectedNumber);
            break;
        case 5:
            DecodeConnectedSubaddress(value, ConnectedSubaddress);
            break;
        default:
            break;
    }
}

CapiStructRef TCapiLine::GetNumberStruct(int index) {
    if (index < 0 || index >= kNumberStructCount) {
        return {};
    }
    CapiHeldStruct& held = numberStructs_[static_cast<std::size_t>(index)];
    switch (index) {
        case 0:
            if (CalledNumber.Digits.empty())
                return {};
            EncodeCalledPartyNumber(held, CalledNumber);
            break;
        case 1:
            if (CalledSubaddress.Subaddress.empty())
                return {};
            EncodeCalledSubaddress(held, CalledSubaddress);
            break;
        case 2:
            if (CallingNumber.Digits.empty())
                return {};
            EncodeCallingPartyNumber(held, CallingNumber);
            break;
        case 3:
            if (CallingSubaddress.Subaddress.empty())
                return {};
            EncodeCallingSubaddress(held, CallingSubaddress);
            break;
        case 4:
            // The connected number is coded like a calling number, with its presentation.
            if (ConnectedNumber.Digits.empty())
                return {};
            EncodeCallingPartyNumber(held, ConnectedNumber);
            break;
        case 5:
            if (ConnectedSubaddress.Subaddress.empty())
                return {};
            EncodeCalledSubaddress(held, ConnectedSubaddress);
            break;
        default:
            return {};
    }
    return held;
}

void TCapiLine::AllocateBlocks(int count, int size) {
    if (State != kLineIdle && State != kLineDisconnected) {
        return;
    }
    FreeBlocks();
    blockCount_ = std::clamp(count, 0, kMaxBlocks);
    size = std::clamp(size, 0, 0xFFFF);
    for (int i = 0; i < blockCount_; ++i) {
        auto& block = blocks_[static_cast<std::size_t>(i)];
        if (block.InUse) {
            continue;
        }
        auto& memory = blockMemory_[static_cast<std::size_t>(i)];
        memory = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size));
        block.Size = static_cast<std::uint16_t>(size);
        block.Index = static_cast<std::uint16_t>(i);
        block.Data = memory.get();
        block.DataLength = 0;
    }
}

void TCapiLine::FreeBlocks() {
    for (std::size_t i = 0; i < kMaxBlocks; ++i) {
        if (blockMemory_[i] && !blocks_[i].InUse) {
            blockMemory_[i].reset();
            blocks_[i] = TCapiSendBlock{};
        }
    }
}

TCapiSendBlock* TCapiLine::GetFreeBlock() {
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

void TCapiLine::AddReceivedBytes(std::uint16_t, std::uint32_t count) {
    ReceivedBytes += count;
}

void TCapiLine::SetDataBlock(const std::uint8_t* buffer, std::size_t length) {
    dataBlock_.reset();
    if (buffer != nullptr && length >= 1) {
        dataBlock_ = std::make_unique<std::vector<std::uint8_t>>(buffer, buffer + length);
    }
}

const std::vector<std::uint8_t>* TCapiLine::GetDataBlock() const {
    return dataBlock_.get();
}

}  // namespace korvane
