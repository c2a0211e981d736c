// TCapiEnhanced: the supplementary services on top of basic call control (hold and
// retrieve, parking by suspend and resume, the three-party conference, explicit call
// transfer, toggling, holding the active call to answer a waiting one, message-waiting
// indications), DTMF through the controller's facility or in band, and the per-line
// outgoing queue that the timer drains into DATA_B3 requests.
//
// Hooks this layer adds, in order: GetFacilityAddress, GetAllowedLineStates,
// DoSendQueueEmpty, DoDTMFReceived, DoDTMFSent, HandleDTMFSendConf,
// HandleDTMFStartListenConf, HandleDTMFStopListenConf, HandleSupplServiceInd,
// DoSupplServiceIndError, HandleSupplServiceConf, DoSupplServiceConfError, SelectBProtocol,
// ConnectB3, QueueDTMFDirectSend, SoftwareDTMFListen, ProcessDTMFDirectSend,
// FlushSendQueue, QueueSendData, AddMWIIndication, DoMWIJournalChanged, Suspend, Resume,
// Begin3PTY, SendDTMF, ListenToDTMF.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "capi/basic.h"
#include "capi/coding/facility.h"
#include "capi/dtmf.h"
#include "capi/mwi_journal.h"

namespace korvane {

// Request kinds of this layer beside those basic call control names (the kinds handed to
// GetFacilityAddress and GetAllowedLineStates).
enum CapiEnhancedRequestKind : std::uint32_t {
    fnSendDTMF = 9,
    fnListenDTMF = 14,
    fnBegin3PTY = 15,
    fnExplicitCallTransfer = 17,
    fnMakeln = 18,
    fnAutoHoldAndAnswer = 19,
};

// Status codes of the supplementary services (texts: string resources 50100 + code).
enum CapiEnhancedStatus : std::int32_t {
    kCapiStatusNoController = 20,
    kCapiStatusInvalidSupplState = 30,
    kCapiStatusSupplNotSupported = 31,
};

// The support flags of a controller, one per bit 0..10 of the Supported Services mask.
enum TSupplService : std::uint8_t {
    ssHoldRetrieve = 0,
    ssTerminalPortability = 1,
    ssECT = 2,
    ss3PTY = 3,
    ssCallForwarding = 4,
    ssCallDeflection = 5,
    ssMCID = 6,
    ssCCBS = 7,
    ssMWI = 8,
    ssCCNR = 9,
    ssCONF = 10,
};
inline constexpr int kSupplServiceCount = 11;

// The name of a supplementary-service failure: the ETSI error value of an info 0x36NN, the
// ROSE invoke problem of 0x37NN, else "Unknown: 0x...." with the whole value.
std::string SupplServiceErrorName(std::uint16_t info);

// The supplementary-service entry of one controller, cleared before each query.
struct TSupplServiceEntry {
    std::uint32_t SupportedServices = 0;
    std::uint32_t ListenMask = 0;  // the notification mask the controller confirmed
    std::array<bool, kSupplServiceCount> Flags{};
};

// A set of line states 0..31, one bit each.
using TLineStateSet = std::uint32_t;
constexpr TLineStateSet LineStates(std::initializer_list<int> states) {
    TLineStateSet set = 0;
    for (int s : states) {
        set |= 1u << s;
    }
    return set;
}

// Facility selector 1 (DTMF) functions.
enum TDtmfFunction : std::uint8_t {
    kDtmfStartListen = 1,
    kDtmfStopListen = 2,
    kDtmfSend = 3,
};

class TCapiEnhanced : public TCapiBasic {
  public:
    // The longest digit text one facility request carries.
    static constexpr std::size_t kMaxDtmfDigits = 999;
    // How long a facility request waits for its confirmation before its record is freed.
    static constexpr std::uint32_t kFacilityTimeoutMs = 5000;

    explicit TCapiEnhanced(TComponent* owner = nullptr, Clock& clock = steadyClock());

    // --- hooks of this layer, in slot order ---
    virtual std::uint32_t GetFacilityAddress(std::uint32_t kind, TCapiLine& line);
    virtual TLineStateSet GetAllowedLineStates(std::uint32_t kind, TLineStateSet defaultSet);
    virtual void DoSendQueueEmpty(TCapiLine& line);
    virtual void DoDTMFReceived(std::uint32_t line, const std::string& digits);
    virtual void DoDTMFSent(std::uint32_t line, const std::string& digits, std::uint32_t tag);
    virtual void HandleDTMFSendConf(std::uint32_t line, const std::string& digits,
                                    std::uint32_t tag, std::uint16_t dtmfInfo);
    virtual void HandleDTMFStartListenConf(std::uint32_t line, std::uint16_t dtmfInfo,
                                           std::uint32_t tag);
    virtual void HandleDTMFStopListenConf(std::uint32_t line, std::uint16_t dtmfInfo,
                                          std::uint32_t tag);
    virtual void HandleSupplServiceInd(TCapiLine& line, const TCapiSupplServiceRecord& service,
                                       TCapiMessageRecord& r);
    virtual void DoSupplServiceIndError(TCapiLine& line, std::uint16_t function,
                                        std::uint16_t info);
    virtual void HandleSupplServiceConf(TCapiLine& line, const TCapiFacilityConfRecord& conf,
                                        TCapiMessageRecord& r);
    virtual void DoSupplServiceConfError(TCapiLine& line, std::uint16_t function,
                                         std::uint16_t info);
    virtual bool SelectBProtocol(TCapiLine& line);
    virtual void ConnectB3(std::uint32_t plci);
    virtual void QueueDTMFDirectSend(TCapiLine& line, const std::string& digits, std::uint16_t tone,
                                     std::uint16_t gap, std::uint32_t tag);
    virtual bool SoftwareDTMFListen(TCapiLine& line, bool start);
    virtual bool ProcessDTMFDirectSend(std::uint32_t line);
    virtual bool FlushSendQueue(std::uint32_t line);
    virtual void QueueSendData(std::uint32_t line, const std::uint8_t* data, std::size_t length);
    virtual void AddMWIIndication(TCapiLine& line, const TCapiMWIIndication& indication);
    virtual void DoMWIJournalChanged(int index);
    virtual bool Suspend(std::uint32_t line, const std::string& callIdentity);
    virtual bool Resume(std::uint32_t line, const std::string& callIdentity);
    virtual bool Begin3PTY(std::uint32_t line, std::uint32_t other);
    virtual bool SendDTMF(std::uint32_t line, const std::string& digits, std::uint16_t tone,
                          std::uint16_t gap, std::uint32_t tag);
    virtual bool ListenToDTMF(std::uint32_t line, bool start, std::uint16_t tone,
                              std::uint16_t gap);

    // --- overrides ---
    bool Register(std::uint32_t maxLogicalConnection, std::uint32_t maxBDataBlocks,
                  std::uint32_t maxBDataLen) override;
    bool Release() override;
    void SyncTimerTick() override;
    void RequestTimeout(std::uint32_t kind, std::uint16_t messageNumber,
                        std::uint32_t lineNumber) override;
    void HandleDisconnectB3Ind(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleFacilityInd(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleFacilityConf(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleSelectBProtocolConf(TCapiLine& line, TCapiMessageRecord& r) override;
    std::string GetLineStateText(std::uint32_t line) override;
    std::string GetRequestKindName(std::uint32_t kind) override;
    bool Write(std::uint32_t line, const std::uint8_t* data, std::size_t length,
               std::size_t& written) override;

    // --- operations ---
    bool Hold(std::uint32_t line);
    bool Retrieve(std::uint32_t line);
    bool End3PTY(std::uint32_t line);
    bool ExplicitCallTransfer(std::uint32_t line, std::uint32_t other);
    bool Makeln(std::uint32_t line, std::uint32_t other);
    bool AutoHoldAndAnswerCall(std::uint32_t line, std::uint32_t other);
    void GetFacilityInformation();
    void ListenSupplementaryServices();
    void TraceSupportedServices(std::uint32_t controller);
    bool MWISupported(std::uint32_t controller);
    std::string ForwardingTypeText(std::uint32_t type) const;
    std::string BasicServiceText(std::uint32_t code) const;
    std::string SupplServiceErrorText(std::uint16_t info) const;

    // The supplementary-service entry of a controller 1..10 (an empty one for any other).
    const TSupplServiceEntry& SupplServices(std::uint32_t controller) const;
    bool SupplServiceFlag(std::uint32_t controller, TSupplService service) const;
    TClassifiedMWIJournal& MWIJournal() { return *mwiJournal_; }
    // The DTMF facility requests awaiting their confirmation.
    std::size_t PendingDtmfRequests() const { return dtmfRequests_.size(); }

    bool SupplServicesAtStart = true;

  protected:
    ~TCapiEnhanced() override;

    void MWIJournalChange(TClassifiedMWIJournal* sender, int index);

  private:
    // Passes what a line's B channel delivers on to the line's ForwardTarget.
    class TForwardSink : public TBChannelSink {
      public:
        explicit TForwardSink(TCapiEnhanced& engine) : engine_(engine) {}
        void BChannelReceived(TCapiLine& line, std::span<const std::uint8_t> data) override;

      private:
        TCapiEnhanced& engine_;
    };
    // A DTMF facility request awaiting its confirmation.
    struct TDtmfRequest {
        TDtmfFunction Kind = kDtmfSend;
        std::string Digits;
        std::uint32_t Tag = 0;
    };
    void bindMWIJournal();
    bool isAllowed(TCapiLine& line, std::uint32_t kind, TLineStateSet defaultSet);
    static bool earlyB3Clean(const TCapiLine& line);
    bool controllerHas(const TCapiLine& line, TSupplService service) const;
    bool profileHasSupplServices(std::uint32_t controller) const;
    bool profileHasDtmf(std::uint32_t controller) const;
    // Sends a FACILITY_REQ of selector 3; status 12 when the put fails. The marks that its
    // answer relies on are set and taken back as PutMarked does.
    bool putSupplRequest(std::uint32_t address, const CapiHeldStruct& parameter,
                         std::uint16_t number = 0, const std::function<void()>& mark = {},
                         const std::function<void()>& unmark = {});
    // Two-line operations: which line is active and which held (or waiting).
    void takeRoles(std::uint32_t kind, std::uint32_t first, std::uint32_t second,
                   std::uint32_t& active, std::uint32_t& held);
    // The checks and roles common to the two-line operations; nullptr after a failed check.
    TCapiLine* beginPairOperation(std::uint32_t line, std::uint32_t other, std::uint32_t kind,
                                  const char* context, bool heldMustBeHeld, TSupplService service,
                                  TCapiLine*& held);
    bool holdFor(TCapiLine& active, std::uint32_t& target, std::uint32_t& source,
                 std::uint32_t partner);
    void sendTransfer(TCapiLine& line);
    void finishRequest(TCapiLine& line, std::uint32_t kind, bool failed);
    void hangUpIfValid(std::uint32_t line);
    void setStateIfValid(std::uint32_t line, std::uint8_t state);
    void endConference(TCapiLine& line);
    std::uint32_t takeResumingLine(std::uint32_t controller);
    void handleDtmfConf(TCapiLine& line, TCapiMessageRecord& r);
    bool putDtmfRequest(TCapiLine& line, std::uint32_t kind, TDtmfRequest request,
                        std::uint16_t tone, std::uint16_t gap);
    // Queues up to `count` further bytes of the digit's sound (its tone, then its gap),
    // stopping when the queue does not take a piece whole.
    void queueDigitSound(std::uint32_t line, TDtmfDirectSendInfo& entry, const std::uint8_t* block,
                         std::size_t blockSize, std::size_t toneBytes, std::size_t count);
    void setTimerFast();

    std::unique_ptr<TClassifiedMWIJournal> mwiJournal_;
    std::array<TSupplServiceEntry, kMaxControllers> services_{};
    std::array<std::uint32_t, kMaxControllers> listenMaskSent_{};
    std::map<std::uint16_t, TDtmfRequest> dtmfRequests_;
    std::vector<std::uint32_t> resumeOrder_;       // lines whose resume was confirmed, oldest first
    std::map<std::uint16_t, bool> selectMarkers_;  // SELECT_B_PROTOCOL_REQs that connect B3
    TDtmfTones tones_;
    TForwardSink forwardSink_{*this};
};

}  // namespace korvane
