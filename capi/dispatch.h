// TCapiDispatch: turns the stream of received CAPI messages into calls of one handler per
// message and line. It owns the line array, finds the line each message belongs to, keeps
// the pending requests with their message numbers and time-outs, and carries the CAPI
// threads' work into the window thread through the hidden "CapiSyncHelper" target.
//
// Hooks this layer adds, in order: HandleSyncCall, GetDispatcher, DispatchIndication,
// DispatchConfirmation, the message handlers (HandleConnectInd .. HandleManufacturerConf),
// DoSyncStateChange, BeforeDispatch, RequestTimeout, SetLineState. Every handler is empty
// here; the call-control layer and those above it fill them in.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "capi/core.h"
#include "capi/line.h"
#include "platform/msg/message_loop.h"

namespace korvane {

// The message that carries a sync record into the window thread.
inline constexpr std::uint32_t kCapiSyncMessage = 0x1400;
// The message by which the receive thread hands the queued messages to the window thread
// (a handle-messages sync call that the receive thread does not wait for).
inline constexpr std::uint32_t kCapiQueuedMessages = 0x1401;
// Posted to the helper when the connection to the CAPI server is found gone.
inline constexpr std::uint32_t kCapiConnectionLostMessage = 0x1402;

// Status codes of this layer (texts: string resources 50100 + code).
inline constexpr std::int32_t kCapiStatusInvalidLine = 10;

class TCapiDispatch;

// `TCapiSyncRecord`: the work a CAPI thread hands to the window thread. (Received B3 data
// needs no kind of its own: it arrives with its DATA_B3_IND, already in the window thread.)
struct TCapiSyncRecord {
    enum Kind : std::uint32_t {
        kHandleMessages = 1,
        kStateChange = 2,
        kTimerTick = 4,
    };
    std::uint32_t Kind = 0;
    TCapiDispatch* Dispatcher = nullptr;
    TCapiLine* Line = nullptr;
    std::uint32_t Value1 = 0;
    std::uint32_t Value2 = 0;
};

// `TPendingRequest`: a request whose confirmation is awaited.
struct TPendingRequest {
    std::uint16_t MessageNumber = 0;
    std::uint32_t Kind = 0;
    std::uint32_t LineNumber = 0;
    std::uint32_t StartTick = 0;
    std::uint32_t TimeOut = 0;  // milliseconds; 0 = none
};

// Raised by GetLine for a number outside the line array.
class ECapiLineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TCapiDispatch : public TCapiCore {
  public:
    static constexpr int kMaxLines = 17;

    // Creates the helper target on the calling thread's message loop (the window thread),
    // which must exist and outlive the dispatcher.
    explicit TCapiDispatch(TComponent* owner = nullptr, Clock& clock = steadyClock());

    using TSyncStateChangeEvent = std::function<void(TCapiLine& line, std::uint8_t state)>;
    TSyncStateChangeEvent OnSyncStateChange;

    // --- hooks of this layer ---
    virtual std::uint32_t HandleSyncCall(TCapiSyncRecord& record);
    virtual TCapiDispatch& GetDispatcher() { return *this; }
    virtual void DispatchIndication(TCapiLine& line, TCapiMessageRecord& record);
    virtual void DispatchConfirmation(TCapiLine& line, TCapiMessageRecord& record);
    virtual void HandleConnectInd(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleConnectActiveInd(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleDisconnectInd(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleInfoInd(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleInfoConf(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleConnectConf(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleDisconnectConf(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleAlertConf(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleConnectB3Ind(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleConnectB3ActiveInd(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleDisconnectB3Ind(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleDataB3Ind(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleResetB3Ind(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleResetB3Conf(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleDataB3Conf(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleConnectB3Conf(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleDisconnectB3Conf(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleConnectB3T90ActiveInd(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleFacilityInd(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleFacilityConf(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleManufacturerInd(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleListenConf(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleSelectBProtocolConf(TCapiLine&, TCapiMessageRecord&) {}
    virtual void HandleManufacturerConf(TCapiLine&, TCapiMessageRecord&) {}
    virtual void DoSyncStateChange(TCapiLine& line, std::uint8_t state);
    // A message for which no line was found; nothing here.
    virtual void BeforeDispatch(TCapiMessageRecord& record);
    // A pending request ran out of time; nothing here.
    virtual void RequestTimeout(std::uint32_t kind, std::uint16_t messageNumber,
                                std::uint32_t lineNumber);
    virtual void SetLineState(std::uint32_t lineNumber, std::uint8_t state);

    // --- overridden core hooks ---
    void TraceMessageOut(std::span<const std::uint8_t> message) override;
    std::uint16_t PutRecord(TCapiMessageRecord& record) override;
    void TimerTick() override;
    void SyncTimerTick() override;
    void HandleMessage(TCapiMessageRecord& record) override;
    bool Register(std::uint32_t maxLogicalConnection, std::uint32_t maxBDataBlocks,
                  std::uint32_t maxBDataLen) override;
    bool Release() override;
    void GetErrorText(std::int32_t code, std::string& text) override;
    bool PostHandleMessages() override;

    // --- lines ---
    // The line of a number; raises ECapiLineError (status 10) for a number outside
    // 1..LineCount. Pair with ReleaseLine.
    TCapiLine& GetLine(std::uint32_t lineNumber);
    void ReleaseLine(std::uint32_t) {}
    bool IsValidLine(std::uint32_t lineNumber) const;
    std::uint8_t GetLineState(std::uint32_t lineNumber) const;
    std::uint32_t LineCount() const { return lineCount_; }
    std::uint32_t FindLineOfType(std::uint8_t type, std::uint32_t n) const;
    std::uint32_t GetCallLine(std::uint32_t n) const { return FindLineOfType(kLineCall, n); }
    std::uint32_t GetControllerLine(std::uint32_t n) const {
        return FindLineOfType(kLineController, n);
    }
    std::uint32_t FindFreeLineOfType(std::uint8_t type) const;
    std::uint32_t CountBusyLinesOfType(std::uint8_t type) const;
    std::uint32_t FindFreeLineForCip(std::uint32_t cip) const;
    std::uint32_t FindLineByAddressAndState(std::uint32_t controller, std::uint8_t state) const;
    static std::uint32_t InternalController(std::uint32_t address) { return address & ~0x80u; }
    static std::uint32_t ExternalController(std::uint32_t address) { return address | 0x80u; }
    void FreeCall(std::uint32_t lineNumber);
    std::uint32_t FindLineForMessage(const TCapiMessageRecord& record);

    // --- pending requests ---
    std::uint16_t NextMessageNumber();
    // The message numbers start again from the first (a fresh registration).
    void ResetMessageNumbers();
    // The number of a new pending request; 0 (traced) when every number is held by one:
    // the caller then sends nothing.
    std::uint16_t AddPendingRequest(std::uint32_t kind, std::uint32_t lineNumber,
                                    std::uint32_t timeOut);
    void RemovePendingRequest(std::uint16_t messageNumber);
    std::uint32_t FindPendingRequest(std::uint16_t messageNumber) const;
    void CheckRequestTimeouts();
    std::size_t PendingRequestCount() const;

    // --- window-thread entry ---
    // Runs the record's work on the window thread and waits for it. Returns at once (0)
    // once a release has begun or when the window thread is gone.
    std::uint32_t SyncCall(TCapiSyncRecord& record);

    void TraceRecord(const TCapiMessageRecord& record, std::uint32_t lineNumber);
    bool ManufacturerTrace() const { return manufacturerTrace_; }
    void SetManufacturerTrace(bool value) { manufacturerTrace_ = value; }

  protected:
    ~TCapiDispatch() override;
    void ShutdownBegun() override;
    void PostConnectionLost() override;
    std::uint32_t CallsInProgress() const override { return CountBusyLinesOfType(kLineCall); }
    platform::MessageLoop* WindowLoop() const override { return windowLoop_; }

    // How a received message finds its line.
    enum class TLineLookup : std::uint8_t {
        None,              // only the controller's line (see ControllerFallback)
        ByPlci,            // the busy line with the message's PLCI
        ByNcci,            // the busy line with the message's NCCI, else by its PLCI
        ByPendingRequest,  // the line whose request has the message's number
        ByPlciOrPendingRequest,
    };
    using THandler = void (TCapiDispatch::*)(TCapiLine&, TCapiMessageRecord&);
    // One row of the dispatch table.
    struct TDispatchEntry {
        std::uint8_t Command;
        std::uint8_t Subcommand;
        TLineLookup Lookup;
        bool ControllerFallback;  // no line found: the controller's line takes it
        THandler Handler;         // nullptr: the message reaches no handler
    };
    // The row of a message; nullptr for a message the dispatcher does not know.
    static const TDispatchEntry* FindDispatchEntry(std::uint8_t command, std::uint8_t subcommand);

  private:
    void dispatchToHandler(TCapiLine& line, TCapiMessageRecord& r);
    std::uint32_t findLineByPlci(std::uint32_t address) const;
    std::uint32_t findLineByNcci(std::uint32_t address) const;
    std::uint32_t firstLineOfController(std::uint32_t address) const;
    std::uint32_t takePendingLine(std::uint16_t messageNumber);

    std::array<std::unique_ptr<TCapiLine>, kMaxLines> lines_;
    std::uint32_t lineCount_ = 0;
    mutable std::recursive_mutex pendingMutex_;
    std::vector<TPendingRequest> pending_;
    std::bitset<0x10000> heldNumbers_;  // the message numbers of pending_
    std::uint32_t messageCounter_ = 0;
    bool manufacturerTrace_ = true;
    std::unique_ptr<platform::MessageTarget> helper_;
    platform::MessageLoop* windowLoop_ = nullptr;  // the loop of the thread that made it
};

}  // namespace korvane
