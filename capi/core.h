// TCapiCore, the lowest layer of the CAPI engine: binds the CAPI 2.0 library, registers one
// application, owns the receive queue, the waiters, the watch of the application's
// descriptor and the two CAPI threads, reads the controllers' profiles, and builds every
// request and response.
//
// Hooks this layer adds, in order: DebugTrace, TraceMessageOut, SendDefaultResponse,
// PutRecord, GetRecord, FormatRecordTrace, TimerTick, SyncTimerTick, HandleMessage,
// Register, Release, GetErrorText; and the request and response builders (EncodeRecord ..
// IsInfoOk), each virtual so that an upper layer can take one over.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "capi/capi_binding.h"
#include "capi/coding/capi_message.h"
#include "foundation/component.h"
#include "foundation/date_time.h"
#include "platform/base/clock.h"

namespace korvane {

class TCapiWaitForSignalThread;
class TCapiTimer;
class TCapiTimerThread;
class TCapiLoopTimer;
class TAsyncWaitData;

namespace platform {
class DescriptorWatch;
class MessageLoop;
}  // namespace platform

// Status codes of the core (texts: string resources 50100 + code).
enum CapiCoreStatus : std::int32_t {
    kCapiStatusOk = 0,
    kCapiStatusLoadFailed = 1,
    kCapiStatusEntryMissing = 2,
    kCapiStatusInvalidParameter = 3,
    kCapiStatusNotInstalled = 4,
    kCapiStatusRegisterFailed = 5,
    kCapiStatusReleaseFailed = 6,
    // The library's lock stayed taken: registering or releasing would wait for it for good.
    kCapiStatusLockStuck = 7,
};

inline constexpr int kCapiMaxControllers = 10;

// CAPI info: illegal command or subcommand, or a message that cannot be built.
inline constexpr std::uint16_t kCapiIllegalMessage = 0x1102;

// One controller's CAPI profile (the 64-byte profile from its byte 2 on), with the global
// option bits 0..7 unpacked.
struct CapiControllerProfile {
    std::uint16_t BChannels = 0;
    std::uint32_t GlobalOptions = 0;
    std::uint32_t B1Protocols = 0;
    std::uint32_t B2Protocols = 0;
    std::uint32_t B3Protocols = 0;
    std::array<std::uint8_t, 24> Reserved{};
    std::array<std::uint8_t, 20> ManufacturerSpecific{};
    std::array<std::uint8_t, 8> GlobalOptionBits{};  // 0/1 for bits 0..7
};

// `CapiProfileData`: what the installed CAPI offers.
struct CapiProfileData {
    std::array<CapiControllerProfile, kCapiMaxControllers> Controllers{};
    std::uint32_t ControllerCount = 0;       // at most 10
    std::string Manufacturer;                // up to 64 characters
    std::array<std::uint32_t, 4> Version{};  // CAPI major, minor, manufacturer major, minor
    std::string SerialNumber;                // up to 8 characters
};

// The members of the AdditionalInfo compound; an absent member is sent as an empty struct.
struct CapiAdditionalInfo {
    CapiStructRef BChannelinformation;
    CapiStructRef Keypadfacility;
    CapiStructRef Useruserdata;
    CapiStructRef Facilitydataarray;
};

// The members of the B protocol compound.
struct CapiBProtocol {
    std::uint16_t B1protocol = 0;
    std::uint16_t B2protocol = 0;
    std::uint16_t B3protocol = 0;
    CapiStructRef B1configuration;
    CapiStructRef B2configuration;
    CapiStructRef B3configuration;
};

// The parameters of CONNECT_REQ after the controller address.
struct CapiConnectParams {
    std::uint16_t CIPValue = 0;
    CapiStructRef CalledPartyNumber;
    CapiStructRef CallingPartyNumber;
    CapiStructRef CalledPartySubaddress;
    CapiStructRef CallingPartySubaddress;
    CapiBProtocol BProtocol;
    CapiStructRef BC;
    CapiStructRef LLC;
    CapiStructRef HLC;
    CapiAdditionalInfo AdditionalInfo;
};

// The parameters of CONNECT_RESP after the PLCI.
struct CapiConnectResponseParams {
    std::uint16_t Reject = 0;
    CapiBProtocol BProtocol;
    CapiStructRef ConnectedNumber;
    CapiStructRef ConnectedSubaddress;
    CapiStructRef LLC;
    CapiAdditionalInfo AdditionalInfo;
};

// The engine's one rule for CAPI info values, reasons and causes that are no error: values
// below 0x100, "queue empty" and the causes of a normal clearing (with and without their
// extension bit). What it passes is kept silent where a reason would be shown.
bool InfoIsNoError(std::uint32_t info);

// Marks the most-derived class that releases the application before the layers go
// (TCapiInstance, capi/capi_instance.h).
class TCapiInstanceMark {
  protected:
    ~TCapiInstanceMark() = default;
};

class TCapiCore : public TComponentEx {
  public:
    // Time-outs and the timer thread's waits go through `clock`, which must outlive the core.
    explicit TCapiCore(TComponent* owner = nullptr, Clock& clock = steadyClock());

    Clock& clock() const { return clock_; }

    // --- hooks of this layer ---
    // Low-level step trace of the receive path; empty here.
    virtual void DebugTrace(const std::string& text);
    // Trace text of the receive and send paths is built only when it has a taker: an
    // OnTrace handler here; a layer that takes DoTrace itself says so by overriding this.
    virtual bool TraceWanted() const;
    // The same for the step trace: false here, where DebugTrace takes nothing.
    virtual bool DebugTraceWanted() const { return false; }
    // Traces a raw outgoing or incoming MANUFACTURER message.
    virtual void TraceMessageOut(std::span<const std::uint8_t> message) = 0;
    // Answers an indication that no handler answered.
    virtual void SendDefaultResponse(const TCapiMessageRecord& record);
    // Encodes the record and puts it, while the send gate is set; returns the CAPI info.
    virtual std::uint16_t PutRecord(TCapiMessageRecord& record);
    // CAPI_GET_MESSAGE and decode; `storage` receives the copy the record refers to.
    virtual std::uint16_t GetRecord(TCapiMessageRecord& record, std::vector<std::uint8_t>& storage);
    // The trace text of one record.
    virtual std::string FormatRecordTrace(const TCapiMessageRecord& record,
                                          const std::string& separator);
    // Timer tick on the timer thread; empty here.
    virtual void TimerTick();
    // Timer work on the window thread; empty here.
    virtual void SyncTimerTick();
    // Handles one received message on the window thread.
    virtual void HandleMessage(TCapiMessageRecord& record) = 0;
    virtual bool Register(std::uint32_t maxLogicalConnection, std::uint32_t maxBDataBlocks,
                          std::uint32_t maxBDataLen);
    virtual bool Release();
    // The text of a status code; codes above 6 add nothing here.
    virtual void GetErrorText(std::int32_t code, std::string& text);

    // --- message-numbered builders ---
    virtual bool EncodeRecord(TCapiMessageRecord& record, std::span<std::uint8_t> buffer);
    virtual CapiCodingStatus DecodeMessage(TCapiMessageRecord& record,
                                           std::span<const std::uint8_t> message);
    virtual void FillHeader(TCapiMessageRecord& record, std::uint16_t applId, std::uint8_t command,
                            std::uint8_t subcommand, std::uint16_t messageNumber,
                            std::uint32_t address);
    virtual CapiCodingStatus DecodeManufacturerMessage(TCapiMessageRecord& record,
                                                       std::span<const std::uint8_t> message);
    // Splits a MANUFACTURER message into its 16-byte head and its data; 0x1102 when it is
    // shorter than the head.
    virtual std::uint16_t DecodeManufacturerHeader(std::span<const std::uint8_t> message,
                                                   std::span<const std::uint8_t>& data);
    virtual std::uint16_t AlertReq(TCapiMessageRecord& r, std::uint32_t plci, std::uint16_t number,
                                   const CapiAdditionalInfo& info);
    virtual std::uint16_t ConnectReq(TCapiMessageRecord& r, std::uint32_t controller,
                                     std::uint16_t number, const CapiConnectParams& params);
    virtual std::uint16_t ConnectB3Req(TCapiMessageRecord& r, std::uint32_t plci,
                                       std::uint16_t number, CapiStructRef ncpi);
    virtual std::uint16_t DataB3Req(TCapiMessageRecord& r, std::uint32_t ncci, std::uint16_t number,
                                    const std::uint8_t* data, std::uint16_t dataLength,
                                    std::uint16_t dataHandle, std::uint16_t flags);
    virtual std::uint16_t DisconnectB3Req(TCapiMessageRecord& r, std::uint32_t ncci,
                                          std::uint16_t number, CapiStructRef ncpi);
    virtual std::uint16_t DisconnectReq(TCapiMessageRecord& r, std::uint32_t plci,
                                        std::uint16_t number, const CapiAdditionalInfo& info);
    virtual std::uint16_t FacilityReq(TCapiMessageRecord& r, std::uint32_t address,
                                      std::uint16_t number, std::uint16_t selector,
                                      CapiStructRef requestParameter);
    virtual std::uint16_t InfoReq(TCapiMessageRecord& r, std::uint32_t address,
                                  std::uint16_t number, CapiStructRef calledPartyNumber,
                                  const CapiAdditionalInfo& info);
    virtual std::uint16_t ListenReq(TCapiMessageRecord& r, std::uint32_t controller,
                                    std::uint16_t number, std::uint32_t infoMask,
                                    std::uint32_t cipMask, std::uint32_t cipMask2,
                                    CapiStructRef callingPartyNumber,
                                    CapiStructRef callingPartySubaddress);
    virtual std::uint16_t ManufacturerReq(TCapiMessageRecord& r, std::uint32_t controller,
                                          std::uint16_t number, std::uint32_t manuId,
                                          std::uint32_t manuClass, std::uint32_t function,
                                          CapiStructRef manuData);
    virtual std::uint16_t ResetB3Req(TCapiMessageRecord& r, std::uint32_t ncci,
                                     std::uint16_t number, CapiStructRef ncpi);
    virtual std::uint16_t SelectBProtocolReq(TCapiMessageRecord& r, std::uint32_t plci,
                                             std::uint16_t number, const CapiBProtocol& protocol);
    virtual std::uint16_t ConnectResp(TCapiMessageRecord& r, std::uint32_t plci,
                                      std::uint16_t number,
                                      const CapiConnectResponseParams& params);
    virtual std::uint16_t ConnectActiveResp(TCapiMessageRecord& r, std::uint32_t plci,
                                            std::uint16_t number);
    virtual std::uint16_t ConnectB3ActiveResp(TCapiMessageRecord& r, std::uint32_t ncci,
                                              std::uint16_t number);
    virtual std::uint16_t ConnectB3Resp(TCapiMessageRecord& r, std::uint32_t ncci,
                                        std::uint16_t number, std::uint16_t reject,
                                        CapiStructRef ncpi);
    virtual std::uint16_t ConnectB3T90ActiveResp(TCapiMessageRecord& r, std::uint32_t ncci,
                                                 std::uint16_t number);
    virtual std::uint16_t DataB3Resp(TCapiMessageRecord& r, std::uint32_t ncci,
                                     std::uint16_t number, std::uint16_t dataHandle);
    virtual std::uint16_t DisconnectB3Resp(TCapiMessageRecord& r, std::uint32_t ncci,
                                           std::uint16_t number);
    virtual std::uint16_t DisconnectResp(TCapiMessageRecord& r, std::uint32_t plci,
                                         std::uint16_t number);
    virtual std::uint16_t FacilityResp(TCapiMessageRecord& r, std::uint32_t address,
                                       std::uint16_t number, std::uint16_t selector,
                                       CapiStructRef responseParameters);
    virtual std::uint16_t InfoResp(TCapiMessageRecord& r, std::uint32_t address,
                                   std::uint16_t number);
    virtual std::uint16_t ManufacturerResp(TCapiMessageRecord& r, std::uint32_t controller,
                                           std::uint16_t number, std::uint32_t manuId,
                                           std::uint32_t manuClass, std::uint32_t function,
                                           CapiStructRef manuData);
    // A MANUFACTURER response built directly from a raw parameter block.
    virtual std::uint16_t PutRawResponse(std::uint16_t applId, std::uint16_t number,
                                         std::uint32_t address, std::uint32_t manuId,
                                         std::span<const std::uint8_t> data);
    virtual std::uint16_t ResetB3Resp(TCapiMessageRecord& r, std::uint32_t ncci,
                                      std::uint16_t number);
    // Stores the info as the last info; true for the values that are no error.
    virtual bool IsInfoOk(std::uint32_t info);

    // The same as PutRawResponse for a request (subcommand 0x80).
    std::uint16_t PutRawRequest(std::uint16_t applId, std::uint16_t number, std::uint32_t address,
                                std::uint32_t manuId, std::span<const std::uint8_t> data);

    // --- library and registration ---
    bool LoadCapiDll();
    bool ReleaseSubsystem();
    bool Loaded() const { return loaded_; }
    bool Complete() const { return complete_; }
    bool Registered() const { return registered_.load(); }
    std::uint16_t ApplID() const { return applId_.load(); }
    std::uint32_t MaxLogicalConnection() const { return maxLogicalConnection_; }
    std::uint32_t MaxBDataBlocks() const { return maxBDataBlocks_; }
    std::uint32_t MaxBDataLen() const { return maxBDataLen_; }
    std::uint32_t MessageBufferSize() const { return messageBufferSize_; }
    std::uint32_t LastInfo() const { return lastInfo_.load(); }
    std::uint16_t DefaultReject() const { return defaultReject_; }
    void SetDefaultReject(std::uint16_t reject) { defaultReject_ = reject; }
    // The send gate: PutRecord sends only while it is set.
    void SetRegistered(bool value) { sendGate_.store(value); }
    bool SendGate() const { return sendGate_.load(); }
    const CapiBinding& Binding() const { return binding_; }

    // Build-only mode: PutRecord encodes into LastBuiltMessage() and sends nothing. This is
    // how a caller learns what a request would look like without putting it.
    void SetBuildOnly(bool value) { buildOnly_ = value; }
    bool BuildOnly() const { return buildOnly_; }
    const std::vector<std::uint8_t>& LastBuiltMessage() const { return lastBuilt_; }

    // Thin wrappers over the binding; an entry that is not bound returns 0 / false.
    std::uint16_t PutMessage(std::span<const std::uint8_t> message);
    bool CapiInstalled();
    std::uint16_t WaitForSignal(int timeoutMs);
    bool GetManufacturer(std::string& text);
    bool GetVersion(std::array<std::uint32_t, 4>& version);
    bool GetSerialNumber(std::string& text);
    std::uint16_t GetProfile(std::array<std::uint8_t, 64>& buffer, std::uint32_t controller);

    // --- texts and profile report ---
    std::string GetInfoText(std::uint16_t info) const;
    std::string GetCommandName(std::uint8_t command) const;
    std::string GetSubcommandName(std::uint8_t subcommand) const;
    std::uint16_t GetControllerCount() const;
    const CapiProfileData& ProfileData() const { return profile_; }
    void GetProfileReport();
    void GetVersionText(std::string& text) const;
    bool DecodeManufacturerVersion(int& major, int& minor, int& build) const;
    static void BitListText(std::uint32_t mask, int firstBit, std::string& text, int lastBit);
    std::string GetDllFileName() const;
    TDateTime GetDllFileTime() const;

    // --- receive path (the CAPI threads call these) ---
    // Fetches one message into the queue; returns the library's info (0: one was queued).
    // Run by the receive thread, which passes its own stop: a stop ends the wait for the
    // window thread to work a backlog off.
    std::uint16_t AsyncHandle_CAPI_Message(std::stop_token stop = {});
    // Traces that the library failed to wait or to hand out a message; the receive thread
    // calls it once for each run of failures.
    void ReceiveFailed(std::uint16_t info);
    // Handles the queued messages in arrival order. Run again from inside a handler (a
    // request that waits for its confirmation), it goes on with the rest of the current
    // batch before the messages that came after it.
    void HandleQueuedMessages();
    // Run by the receive thread when it has queued a message and no earlier hand-over is
    // still waiting to be worked off: the dispatcher hands the queue to the window thread
    // without waiting for it; here it is worked off on the calling thread. False when it
    // could not be handed over (the next message tries again).
    virtual bool PostHandleMessages();
    std::shared_ptr<TAsyncWaitData> AddWaiter(std::uint16_t messageNumber);
    bool WaitForWaiter(TAsyncWaitData& waiter);
    void RemoveWaiter(const std::shared_ptr<TAsyncWaitData>& waiter);
    void CheckWaitingMessageNumber(std::uint16_t messageNumber);
    // How long a remote CAPI that the library's configuration names has to take a connection
    // before the library is let to connect to it (the library would wait for minutes).
    static constexpr std::chrono::milliseconds kRemoteCapiWait{3000};
    // How long WaitForWaiter waits for a confirmation.
    static constexpr int kWaiterTimeoutMs = 4000;
    // More queued messages than this make the receiving thread wait for the window thread.
    static constexpr std::size_t kQueueBacklog = 5;
    std::size_t QueuedMessageCount() const;

    // Where the library gives the application's descriptor (capi20_fileno) and the
    // application is registered on the window thread, that thread's message loop watches the
    // descriptor: the messages are fetched there, every waiting one in one batch, and handled
    // at once, with no thread between the library and the window thread. Otherwise, and
    // from the first fetch that fails, the wait-for-signal thread fetches them.
    // $KORVANE_CAPI_RECEIVE_THREAD=1 keeps the thread (to compare the two).
    bool ReceivesOnWindowThread() const { return receiveWatch_ != nullptr; }
    // At most this many messages are fetched in one batch; the rest follow in the next.
    static constexpr int kReceiveBatch = 64;
    // While a call's data flows (the application writes DATA_B3_REQs) and no other request
    // is recent, the window thread's waits leave the descriptor out: every turn of the loop
    // fetches what waits, and a turn comes at the latest one block time after the last
    // fetch, so a DATA_B3_IND or DATA_B3_CONF rides on the wake-up the block pace makes
    // anyway instead of waking the thread itself. Any other request (or response) puts the
    // descriptor back into the waits at once and keeps it there for kSignallingActiveMs.
    static constexpr Millis kDataBlockMs = 20;  // 160 bytes of A-law on a B channel
    // The data counts as flowing this long after a DATA_B3_REQ: the longest gap between two
    // writes of a paced sender (the queued data goes out at the fast tick, 50 ms; a sound
    // card writes every block) and one block more.
    static constexpr Millis kDataFlowingMs = 70;
    // The answers to a request come as a confirmation and often indications after it (a
    // hold's FACILITY_IND, the B3 connection after a retrieve), from the far end of the
    // line: hundreds of milliseconds on a real network. Until this long after the last
    // request or response other than data, messages wake the window thread as they arrive.
    static constexpr Millis kSignallingActiveMs = 2000;
    // True while the window thread's waits leave the descriptor out (the data flows).
    bool ReceivesEachTurn() const;

    // The tick of the CAPI layers: a timer of the window thread's message loop where the
    // application is registered on that thread, else the timer thread. Null while not
    // registered.
    TCapiTimer* TimerThread() const;

    // --- the connection to the CAPI server (capi/connection_loss.cpp) ---
    // The library talks to its CAPI through the application's descriptor; a remote CAPI
    // (the simulator, a CAPI host) that goes away closes it. Any thread that finds the
    // library failing asks here whether that is why; the first such notice releases the
    // application on the window thread without another word to the server (the calls still
    // up end as a clearing would end them) and then fires OnConnectionLost with what
    // happened, in English, and the number of calls that the loss ended. A later Register
    // starts afresh.
    std::function<void(const std::string& why, std::uint32_t callsEnded)> OnConnectionLost;
    // True when the library failed and the application's descriptor shows the server gone;
    // the loss is then handed to the window thread (once).
    bool CheckConnectionLost();
    // Whether the connection was lost since the last registration.
    bool ConnectionLost() const { return connectionLost_.load(); }
    // The library's locks that were given back since the last call (a program that ended
    // had left them taken), for a text that says so.
    std::vector<std::string> TakeGivenBackLocks() { return binding_.TakeGivenBackLocks(); }

  protected:
    // Made and destroyed only as a TCapiInstance (capi/capi_instance.h), which releases the
    // application before any layer's destructor runs.
    ~TCapiCore() override;

    // Set when a release has begun: a CAPI thread's entry into the window thread returns
    // at once from then on, so a release never waits for a thread that waits for it.
    std::stop_token ShutdownToken() const { return shutdown_.get_token(); }
    bool ShuttingDown() const { return shutdown_.stop_requested(); }
    // Called by Release once the application is gone and before the threads are joined;
    // the dispatcher wakes the window thread's pending work here.
    virtual void ShutdownBegun() {}
    // Hands a lost connection to the window thread, which then runs HandleConnectionLost;
    // here, without a window thread, it runs at once.
    virtual void PostConnectionLost() { HandleConnectionLost(); }
    // Releases the application whose connection is gone and fires OnConnectionLost.
    void HandleConnectionLost();
    // The calls up now (the dispatcher counts its busy call lines); none here.
    virtual std::uint32_t CallsInProgress() const { return 0; }
    // The window thread's message loop, where the application's descriptor is watched;
    // none here (the receive thread fetches and hands over).
    virtual platform::MessageLoop* WindowLoop() const { return nullptr; }
    CapiProfileData& MutableProfileData() { return profile_; }
    // True when the message being handled is the DATA_B3_IND of this NCCI and data handle
    // and the library has taken its receive buffer back (the call's DISCONNECT_IND was
    // fetched after it): the buffer must not be answered.
    bool IsRecycledReceiveBuffer(std::uint32_t ncci, std::uint16_t dataHandle) const;

  private:
    // A received message as the queue keeps it: its bytes (exactly as long as its own
    // length says) and, for DATA_B3_IND, the B3 data, copied while the library still held
    // the buffer. The sequence number orders it against the DISCONNECT_INDs.
    struct TQueuedMessage {
        std::vector<std::uint8_t> Message;
        std::vector<std::uint8_t> Data;
        std::uint64_t Sequence = 0;
    };
    // The DATA_B3_IND being handled, as far as answering it is concerned.
    struct THandledData {
        bool Recycled = false;
        std::uint32_t NCCI = 0;
        std::uint16_t DataHandle = 0;
    };
    // Fetches one message into the queue (a confirmation releases its waiter at once).
    struct TFetch {
        std::uint16_t Info = 0;  // the library's info; 0: one message was queued
        bool HandOver = false;   // no hand-over to the window thread is on its way yet
        bool Backlog = false;    // more are queued than the window thread keeps up with
    };
    TFetch fetchMessage();
    // The descriptor path (capi/receive_on_loop.cpp).
    bool startReceiveOnLoop();
    void stopReceiveOnLoop();
    void receiveWaiting();
    // Fetches what the descriptor shows, up to a batch; the first look waits up to
    // `timeoutMs`, and is left out where the descriptor is `readable` for certain.
    std::uint16_t fetchWaiting(int timeoutMs, bool readable = false);
    bool waitOnWindowThread(TAsyncWaitData& waiter);
    void fallBackToReceiveThread();
    // After a message went to the library: a DATA_B3_REQ lets the waits leave the descriptor
    // out while no signalling is recent; any other request or response brings it back.
    enum class TSentKind { Data, DataResponse, Signalling };
    static TSentKind sentKind(std::uint8_t command, std::uint8_t subcommand);
    void noteSent(TSentKind kind);
    void handleQueuedMessage(TQueuedMessage& queued);
    // With the queue lock held: the buffers of a handled message, kept for the next fetch
    // (a call's data arrives as a steady stream of small messages), or a fresh message.
    TQueuedMessage takeSpareLocked();
    void keepSpareLocked(TQueuedMessage&& handled);
    static constexpr std::size_t kSpareMessages = 8;
    static constexpr std::size_t kSpareBytes = 4096;
    void stepTrace(const char* text);
    bool receiveBufferRecycled(const TQueuedMessage& queued, std::uint32_t ncci) const;
    std::uint16_t putMessageLocked(std::span<const std::uint8_t> message);
    void StartThreads();
    void StopThreads();
    // Whether the application's descriptor shows its peer gone (closed, reset or failed).
    bool applicationPeerGone() const;
    void ClearProfileData();
    std::uint16_t PutRaw(std::uint16_t applId, std::uint8_t subcommand, std::uint16_t number,
                         std::uint32_t address, std::uint32_t manuId,
                         std::span<const std::uint8_t> data);

    Clock& clock_;
    CapiBinding binding_;
    // The Linux CAPI library is not thread-safe: putting a response (which may free the
    // buffers of a B3 connection) while the receive thread fetches a message corrupts its
    // buffer lists. Every put and get holds this lock.
    std::mutex libraryMutex_;
    bool listenClosing_ = false;
    bool loaded_ = false;
    bool complete_ = false;
    std::atomic<bool> registered_{false};
    std::atomic<std::uint16_t> applId_{0};
    std::uint32_t maxLogicalConnection_ = 0;
    std::uint32_t maxBDataBlocks_ = 0;
    std::uint32_t maxBDataLen_ = 0;
    std::uint32_t messageBufferSize_ = 0;
    std::atomic<bool> sendGate_{true};
    // The application's descriptor while registered (-1: none, or the library has none).
    std::atomic<int> applicationFd_{-1};
    std::atomic<bool> connectionLost_{false};
    std::atomic<std::uint32_t> lastInfo_{0};
    std::uint16_t defaultReject_ = 1;
    bool buildOnly_ = false;
    std::vector<std::uint8_t> lastBuilt_;
    std::array<std::uint8_t, 2048> sendBuffer_{};
    CapiProfileData profile_;

    // The receive queue: raw copies, oldest first, and the count of messages taken for
    // handling but not yet handled (the backlog counts both).
    mutable std::mutex queueMutex_;
    std::condition_variable queueDrained_;
    std::deque<TQueuedMessage> queue_;
    std::size_t inHandling_ = 0;
    // A hand-over to the window thread is on its way and will take whatever is queued
    // when it runs: the receive thread hands over again only once it has.
    bool deliveryPending_ = false;
    std::uint64_t lastSequence_ = 0;
    // By PLCI: the sequence number of the DISCONNECT_IND whose fetch made the library take
    // back the receive buffers of the PLCI's B3 connections; dropped once it is handled.
    std::map<std::uint32_t, std::uint64_t> recycledPlcis_;
    // Handled messages whose buffers the next fetches reuse.
    std::vector<TQueuedMessage> spare_;
    // Window thread only: the batch taken from the queue and not yet handled, and the
    // DATA_B3_IND being handled.
    std::deque<TQueuedMessage> batch_;
    THandledData handledData_;

    std::mutex waiterMutex_;
    std::vector<std::shared_ptr<TAsyncWaitData>> waiters_;

    std::stop_source shutdown_;
    std::shared_ptr<TCapiWaitForSignalThread> waitThread_;
    // Window thread only: the watch of the application's descriptor, and the descriptor.
    std::unique_ptr<platform::DescriptorWatch> receiveWatch_;
    int receiveFd_ = -1;
    // Guards receiveWatch_ against a request put on another thread, which brings the
    // descriptor back into the waits (the window thread changes it under this lock and
    // reads it without).
    std::mutex receiveWatchMutex_;
    // The clock's time until which signalling counts as recent.
    std::atomic<Millis> signallingUntil_{0};
    std::shared_ptr<TCapiTimerThread> timerThread_;
    std::unique_ptr<TCapiLoopTimer> loopTimer_;
};

}  // namespace korvane
