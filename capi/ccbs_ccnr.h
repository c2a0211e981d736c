// TCapiCCBSCCNR: completion of calls to busy subscriber (CCBS) and on no reply (CCNR) as
// CAPI supplementary services: the network's offers after a failed call become journal
// records, which the user activates and deactivates; when the called party becomes free the
// network's recall is put on an idle line as an incoming call, and answering or rejecting
// that line accepts or refuses the recall.
//
// Hooks this layer adds, in order: DoCCBSCCNRJournalChanged, ActivateCCBSCCNR,
// DeactivateCCBSCCNR.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "capi/ccbs_journal.h"
#include "capi/enhanced.h"

namespace korvane {

class TCapiCCBSCCNR : public TCapiEnhanced {
  public:
    explicit TCapiCCBSCCNR(TComponent* owner = nullptr, Clock& clock = steadyClock());

    // --- hooks of this layer, in slot order ---
    virtual void DoCCBSCCNRJournalChanged(int index);
    // The record offered with that call linkage id, in state 2, is requested.
    virtual bool ActivateCCBSCCNR(std::uint32_t line, std::uint32_t callLinkageId);
    // The active record with that CCBS reference is deactivated.
    virtual bool DeactivateCCBSCCNR(std::uint32_t line, std::uint32_t reference);

    // --- overrides ---
    bool Release() override;
    bool AnswerCall(std::uint32_t line, std::uint16_t reject, std::uint32_t tag) override;
    // A line that goes back to idle carries no recall any more.
    void SetLineState(std::uint32_t line, std::uint8_t state) override;
    // A CCBS call whose confirmation never came: its recall line is forgotten.
    void RequestTimeout(std::uint32_t kind, std::uint16_t messageNumber,
                        std::uint32_t lineNumber) override;
    void HandleSupplServiceInd(TCapiLine& line, const TCapiSupplServiceRecord& service,
                               TCapiMessageRecord& r) override;
    void HandleSupplServiceConf(TCapiLine& line, const TCapiFacilityConfRecord& conf,
                                TCapiMessageRecord& r) override;

    // --- operations ---
    bool DoCCBSCCNRRequest(std::uint32_t line, std::uint32_t recordId);
    bool DoCCBSCCNRDeactivationRequest(std::uint32_t line, std::uint32_t recordId);
    bool CCBS_AcceptCall(std::uint32_t line);
    bool CCBS_RejectCall(std::uint32_t line);

    TCCBSCCNRJournal& Journal() { return *journal_; }
    bool TraceIndications = true;

    // Whether the incoming call on a line is a recall, and the CCBS reference it carries.
    bool RecallFlag(std::uint32_t line) const;
    std::uint16_t RecallReference(std::uint32_t line) const;

  protected:
    ~TCapiCCBSCCNR() override = default;

    void CCBSCCNRJournalChange(TCCBSCCNRJournal& sender, int index);

  private:
    struct TRecall {
        bool Flag = false;
        std::uint16_t Reference = 0;
    };
    // The checks of the requests; nullptr after a failed one (status set).
    TCapiLine* beginRequest(std::uint32_t line, const char* context);
    // The checks of a request for a record, then the record by its id; nullptr after a
    // failed check or when no record has that id (status 30).
    TCCBSCCNRRecord* beginRecordRequest(std::uint32_t line, std::uint32_t recordId,
                                        const char* context, TCapiLine*& lineRecord);
    TCapiLine* beginRecallAnswer(std::uint32_t line, const char* context);
    // Builds a FACILITY_REQ of selector 3 without sending it and puts it, waiting for its
    // confirmation; false when none came or it refused the request.
    bool putAndWait(TCapiLine& line, const CapiHeldStruct& parameter);
    // Puts the recall of the record with the indication's reference on an idle line; the line
    // or 0.
    std::uint32_t placeRecall(const TCapiSupplServiceRecord& service, bool& accepted);
    // The network's status: whether the recall would be placed and accepted. The line it was
    // asked of stays idle and unmarked.
    bool askRecall(const TCapiSupplServiceRecord& service);
    void traceIndication(const std::string& text);

    std::unique_ptr<TCCBSCCNRJournal> journal_;
    std::array<TRecall, kMaxLines + 1> recalls_{};
    // The recall line of each CCBS call request awaiting its confirmation, by message number.
    std::map<std::uint16_t, std::uint32_t> recallCalls_;
    // Message numbers of requests whose confirmation refused them, until their put returns.
    std::set<std::uint16_t> refusedRequests_;
};

}  // namespace korvane
