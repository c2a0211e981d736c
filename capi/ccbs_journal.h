// The journal of CCBS/CCNR offers and requests: one record per offer the network made after
// a busy or unanswered call, followed through activation, the network's recall and
// deactivation or erasure.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/party_number.h"

namespace korvane {

// RecallMode, Reference and CallLinkageId before the network names them (and after it
// erased them).
inline constexpr std::uint32_t kCCBSUnknown = 0xFFFFFF;

enum TCCBSCCNRState : std::uint8_t {
    ccsIdle = 0,
    ccsError = 1,
    ccsRequestPossible = 2,
    ccsRequested = 3,
    ccsRequestFailed = 4,
    ccsActive = 5,
    ccsRequestDeactivating = 6,
    ccsRequestDeactivated = 7,
    ccsRequestErased = 8,
};

enum TCCBSCCNRRecallState : std::uint8_t {
    cccallIdle = 0,
    cccallRemoteUserFree = 1,
    cccallRejected = 2,
    cccallCallInit = 3,
    cccallInitFailed = 4,
};

// What the record keeps of the call for which the service was offered.
struct TCCBSCCNRCall {
    std::uint32_t LineNumber = 0;
    std::uint32_t CIPValue = 0;
    TCapiPartyNumber CalledNumber;
    TCapiSubaddress CalledSubaddress;
    TCapiPartyNumber CallingNumber;
};

class TCCBSCCNRJournal;

struct TCCBSCCNRRecord {
    TCCBSCCNRJournal* Journal = nullptr;
    std::uint16_t Id = 0;
    std::uint8_t Kind = 0;  // 0 CCBS, 1 CCNR
    std::uint8_t State = ccsIdle;
    std::uint8_t RecallState = cccallIdle;
    std::uint32_t Line = 0;
    TCCBSCCNRCall Call;
    std::uint32_t RecallMode = kCCBSUnknown;
    std::uint32_t Reference = kCCBSUnknown;
    std::uint32_t CallLinkageId = kCCBSUnknown;
    TCapiPartyNumber CalledNumber;
    TCapiSubaddress CalledSubaddress;
    TDateTime Created = 0;
    // When the callback was asked for (the record went to ccsRequested, or to ccsActive when
    // the network's answer came first); 0 before.
    TDateTime Requested = 0;

    // The line carrying the recall while one is put on a line, else 0.
    std::uint32_t RecallLine() const { return RecallState == cccallRemoteUserFree ? Line : 0; }
};

class TCCBSCCNRJournal {
  public:
    // setLineState puts a line of the owner into a state (recall lines).
    explicit TCCBSCCNRJournal(
        std::function<void(std::uint32_t line, std::uint8_t state)> setLineState);

    // (journal, index of the changed record; -1 when the list was cleared or a record removed)
    std::function<void(TCCBSCCNRJournal&, int)> OnChange;

    void Clear();
    // States 0, 1, 4, 7 and 8 remove the record (7 and 8 first end a recall on its line);
    // the record must not be used after such a call.
    void SetState(TCCBSCCNRRecord& record, std::uint8_t state);
    // State 1 with a line puts that line into state 2 (an incoming call).
    void SetRecallState(TCCBSCCNRRecord& record, std::uint8_t state);
    std::uint16_t NextId();
    TCCBSCCNRRecord& AddRecord();
    TCCBSCCNRRecord* GetRecord(int index);
    int Count() const { return static_cast<int>(records_.size()); }
    int IndexOf(const TCCBSCCNRRecord& record) const;

    // The first record whose value matches in its low 16 bits; a value the network has not
    // named (kCCBSUnknown) matches nothing.
    TCCBSCCNRRecord* FindByLinkage(std::uint32_t callLinkageId);
    TCCBSCCNRRecord* FindById(std::uint32_t id);
    TCCBSCCNRRecord* FindByReference(std::uint32_t reference);

    static std::string_view StateName(std::uint8_t state);
    static std::string_view RecallStateName(std::uint8_t state);

  private:
    void changed(int index);
    void remove(TCCBSCCNRRecord& record);
    TCCBSCCNRRecord* find(std::uint32_t value, std::uint32_t TCCBSCCNRRecord::*field);

    std::function<void(std::uint32_t, std::uint8_t)> setLineState_;
    std::vector<std::unique_ptr<TCCBSCCNRRecord>> records_;
    std::uint32_t idCounter_ = 0;
};

}  // namespace korvane
