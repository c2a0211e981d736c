// TCapiCF: call forwarding (activate, deactivate, interrogate) and call deflection, queued
// as tasks that the CAPI timer sends one at a time as Q.952 operations in INFO_REQ Facility
// elements; the answers, whether they come as Facility elements or as FACILITY_IND of the
// CAPI functions, are matched to their task by handle; the notifications of the network and
// the advice of charge at the end of a call (AOC-E) are handed to hooks.
//
// Hooks this layer adds, in order: DoCFActivateResult, DoCFDeactivateResult,
// DoCFInterrogateParamsResult, DoCFActivateNotification, DoCFDeActivateNotification,
// DoCallDeflectionResult, DoAOCE, CFActivate, CFDeactivate, CFInterrogateParams,
// CallDeflection.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "capi/call_forward_tasks.h"
#include "capi/coding/facility.h"
#include "capi/uus.h"

namespace korvane {

// Status codes of the forwarding requests.
enum CapiCFStatus : std::int32_t {
    kCFStatusNotControllerLine = 20,
    kCFStatusNoController = 23,
};

// "no extended result provided", "ReturnResult", "ReturnError: <error>",
// "ReturnReject: <problem>", "ReturnTimeout".
std::string ResultText(const TSupplExtendedResult& result);

class TCapiCF : public TCapiUUS {
  public:
    explicit TCapiCF(TComponent* owner = nullptr, Clock& clock = steadyClock());

    // --- hooks of this layer, in slot order ---
    virtual void DoCFActivateResult(std::uint32_t line, const TCapiSupplServiceRecord& result);
    virtual void DoCFDeactivateResult(std::uint32_t line, const TCapiSupplServiceRecord& result);
    virtual void DoCFInterrogateParamsResult(std::uint32_t line,
                                             const TCapiSupplServiceRecord& result);
    virtual void DoCFActivateNotification(std::uint32_t line,
                                          const TCapiSupplServiceRecord& notification);
    virtual void DoCFDeActivateNotification(std::uint32_t line,
                                            const TCapiSupplServiceRecord& notification);
    virtual void DoCallDeflectionResult(std::uint32_t line, const TCapiSupplServiceRecord& result);
    virtual void DoAOCE(TCapiLine& line, const TCapiAOCERecord& charge);
    virtual bool CFActivate(std::uint32_t line, std::uint32_t& handle, std::uint32_t cookie,
                            const TCapiPartyNumber& servedUser, const TCapiPartyNumber& forwardedTo,
                            const TCapiSubaddress& forwardedToSubaddress,
                            std::uint16_t basicService, std::uint16_t procedure);
    virtual bool CFDeactivate(std::uint32_t line, std::uint32_t& handle, std::uint32_t cookie,
                              const TCapiPartyNumber& servedUser, std::uint16_t basicService,
                              std::uint16_t procedure);
    virtual bool CFInterrogateParams(std::uint32_t line, std::uint32_t& handle,
                                     std::uint32_t cookie, const TCapiPartyNumber& servedUser,
                                     std::uint16_t basicService, std::uint16_t procedure);
    virtual bool CallDeflection(std::uint32_t line, std::uint32_t& handle, std::uint32_t cookie,
                                const TCapiSubaddress& deflectedToSubaddress,
                                const TCapiPartyNumber& deflectedTo,
                                std::uint8_t presentationAllowed);

    // --- overrides ---
    bool Register(std::uint32_t maxLogicalConnection, std::uint32_t maxBDataBlocks,
                  std::uint32_t maxBDataLen) override;
    bool Release() override;
    void SyncTimerTick() override;
    void DoFacilityElement(TCapiLine& line, TCapiMessageRecord& record,
                           CapiStructRef element) override;
    void HandleSupplServiceInd(TCapiLine& line, const TCapiSupplServiceRecord& service,
                               TCapiMessageRecord& r) override;

    void ProcessTaskQueue();
    bool SendTask(TCallForwardTask& task);

    std::uint16_t TaskTimeout = 10000;
    std::uint16_t MaxOutstanding = 1;
    TCallForwardTaskList Tasks;

    // The deflection the line asked for, kept until its answer.
    struct TDeflection {
        bool Pending = false;
        TCapiPartyNumber Number;
        TCapiSubaddress Subaddress;
        bool PresentationAllowed = false;
    };
    const TDeflection& Deflection(std::uint32_t line) const;

  protected:
    ~TCapiCF() override = default;

  private:
    // The checks of the forwarding requests; nullptr after a failed one (status set).
    TCapiLine* beginForwarding(std::uint32_t line, const char* context);
    // Appends a task; false (status 3) when its element could not be built.
    bool queueTask(TCapiLine& line, std::uint32_t function, std::uint32_t address,
                   std::uint32_t handle, CapiHeldStruct parameter, CapiHeldStruct element,
                   std::uint32_t cookie);
    // Deactivation and interrogation.
    bool forwardingRequest(std::uint32_t line, std::uint32_t& handle, std::uint32_t cookie,
                           const TCapiPartyNumber& servedUser, std::uint16_t basicService,
                           std::uint16_t procedure, std::uint32_t function);
    void wakeTimer();
    void callResultHook(std::uint32_t line, const TCapiSupplServiceRecord& result);
    void traceResult(const std::string& title, const TCapiSupplServiceRecord& result);

    std::array<TDeflection, kMaxLines + 1> deflections_{};
};

}  // namespace korvane
