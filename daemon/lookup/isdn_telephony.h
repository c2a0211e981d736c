// TISDNTelephony: the dialling rules with the telephone's number lists. It names callers
// and own numbers, decides whether an incoming call is accepted, and finds the
// call-deflection rule or voice-box profile that applies to a call.
//
// The eight tables, in order: own numbers "KVTelDbMSN", phone book "KVTelDbPhonebook",
// Outlook phone book "KVOutlookDbPhonebook", default phone book "KVTelDbDefaultPhonebook",
// reject list "KVTelDbRejectNumber", accepted own numbers "KVTelDbAcceptMsn", recent calls
// "KVTelDbRecentCalls", recent call-forwarding numbers "KVTelDbRecentAWS".
//
// Searches walk a table in id order, front to back, and the first hit wins; they never
// touch the table's selection. "Not found" is kNoRecordId. Every operation takes the
// component's lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/lookup/outlook_contacts.h"
#include "daemon/lookup/win_telephony.h"
#include "foundation/currency.h"
#include "foundation/date_time.h"
#include "foundation/party_number.h"
#include "foundation/records/call_deflection_records.h"
#include "foundation/records/msn_records.h"
#include "foundation/records/number_records.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/records/record_stream.h"
#include "foundation/records/voice_box_records.h"

namespace korvane {

// Types of number of a party-number record.
inline constexpr std::uint8_t kNumberInternational = 1;
inline constexpr std::uint8_t kNumberNational = 2;
inline constexpr std::uint8_t kNumberSubscriber = 4;

// Presentation of a party number.
inline constexpr std::uint8_t kPresentationAllowed = 0;
inline constexpr std::uint8_t kPresentationRestricted = 1;
inline constexpr std::uint8_t kPresentationNotAvailable = 2;

// Accept modes (Numbers\AcceptType).
inline constexpr std::uint8_t kAcceptNone = 0;
inline constexpr std::uint8_t kAcceptAll = 1;
inline constexpr std::uint8_t kAcceptListedMsns = 2;

class TISDNTelephony : public TWinTelephony {
  public:
    explicit TISDNTelephony(TComponent* owner = nullptr);
    ~TISDNTelephony() override;

    // The location and extension rules, then the telephony values: LeadingZeroLen,
    // Numbers\AcceptType (0..2), Numbers\CLIR, Numbers\OwnMsn, Charge, Currency,
    // SuspendResumeCode, TspUseDialingRules, the Outlook values (Use, SyncOnStartup,
    // SyncToDisk, Folder) and the five lists stored as values (Numbers\DbOwnMsn, DbReject,
    // DbAccept, DbRecentCalls, DbRecentAWS; each cleared first). A list that the machine
    // could not read (memory ran out) stays empty and is named in UnreadLists.
    void LoadDiallingSettings(TEZRegistry& settings) override;

    // The lists of the settings that the last load could not read, with why: their values
    // must not be saved over until a load reads them.
    struct TUnreadList {
        const TJTable* Table = nullptr;
        std::string ValueName;
        ETableUnreadable Error;
    };
    const std::vector<TUnreadList>& UnreadLists() const { return unreadLists_; }
    bool ListUnread(const TJTable& table) const;

    TJMSNTable& MsnTable() const { return *msnTable_; }
    TJTelefonbuchTable& PhoneBook() const { return *phoneBook_; }
    TJTelefonbuchTable& OutlookPhoneBook() const { return *outlookPhoneBook_; }
    TJTelefonbuchTable& DefaultPhoneBook() const { return *defaultPhoneBook_; }
    TJNumberTable& RejectList() const { return *rejectList_; }
    TJNumberTable& AcceptMsnList() const { return *acceptMsnList_; }
    TJNumberTable& RecentCalls() const { return *recentCalls_; }
    TJNumberTable& RecentAws() const { return *recentAws_; }

    // The number as shown and compared: with LeadingZeroLen -1 international numbers behind
    // the international prefix and national ones behind the long-distance prefix; with 0
    // the digits; with N > 0 "0" in front of digits of N or more characters.
    std::string NumberToText(const TCapiPartyNumber& number) const;
    // 0 when `text`, in the form of the record's type of number, equals the record's text
    // (ignoring case); for an unknown type the international, national and local forms are
    // tried in turn.
    std::int32_t NumberMatches(const TCapiPartyNumber& number, std::string_view text) const;
    // 0 when `text` equals the entry's dialable form for `type` (1, 2, 4: first, second,
    // third; any other type: each in turn), ignoring case.
    std::int32_t EntryMatches(std::string_view text, std::uint8_t type,
                              const TJTelefonbuchData& entry) const;

    std::int32_t FindMsnId(const TCapiPartyNumber& number) const;
    bool FindMsnName(const TCapiPartyNumber& number, std::string& name) const;
    bool FindMsnNameByText(std::string_view text, std::string& name) const;
    std::int32_t FindEntryId(const TJTelefonbuchTable& table, const TCapiPartyNumber& number) const;
    bool FindNameInTable(const TJTelefonbuchTable& table, const TCapiPartyNumber& number,
                         std::string& name) const;
    bool FindInPhoneBook(const TCapiPartyNumber& number, std::string& name) const;
    bool FindInDefaultPhoneBook(const TCapiPartyNumber& number, std::string& name) const;
    // Only while Outlook use is on.
    bool FindInOutlookBook(const TCapiPartyNumber& number, std::string& name) const;
    std::int32_t FindRejected(const TCapiPartyNumber& calling) const;
    // Canonical entries are compared as they stand, others after the dialling rules.
    std::int32_t FindAcceptedMsn(const TCapiPartyNumber& called) const;

    // By the accept mode (none, all, listed own numbers), and never for a rejected caller.
    bool AcceptsCall(const TCapiPartyNumber& called, const TCapiPartyNumber& calling) const;
    // Kind 0 (restricted): "* Anonym *" ("* Anonymous *" in English); kinds 1 and 2:
    // "* XXX *".
    std::string GetAnonymousText(std::int32_t kind) const;
    // Names a party: an incoming call without digits by its anonymous text; else from the
    // phone book, the Outlook book, (not Quick) the further directories, the default phone
    // book. Extra is cleared.
    bool FindNameForNumber(const TCapiPartyNumber& number, bool incoming, bool quick,
                           std::string& extra, std::string& name) const;

    // The first active rule (profile) that applies to a call now: own number, caller
    // condition, basic service, time window and weekday. Voice-box profiles are tried
    // active ones first, by name.
    std::int32_t FindDeflectionRule(const TJCallDeflectionTable& table,
                                    const TCapiPartyNumber& called, std::uint8_t basicService,
                                    const TCapiPartyNumber& calling) const;
    std::int32_t FindVoiceBoxProfile(const TJVoiceBoxTable& table, const TCapiPartyNumber& called,
                                     std::uint8_t basicService,
                                     const TCapiPartyNumber& calling) const;

    // Reads the contacts into the Outlook phone book (Outlook use on). The book is replaced
    // only after a complete read; then, with sync to disk on and a file name given, it is
    // saved there. A failed connect or read changes neither book nor file.
    bool SyncOutlookContacts(const std::string& fileName);
    void SetOutlookOptions(bool use, bool flag, bool syncToDisk, bool syncOnStartup);
    // Opens the contact source for the reader; by default the vCard folder of the setting
    // Numbers\Outlook\Folder.
    void SetContactSourceFactory(TOutlookContactReader::SourceFactory factory);

    // Settings.
    bool OutlookUse() const;
    // The further Outlook switch kept beside the three (SetOutlookOptions' `flag`).
    bool OutlookFlag() const;
    bool OutlookSyncOnStartup() const;
    bool OutlookSyncToDisk() const;
    std::string OutlookFolder() const;  // Windows-1252
    void SetOutlookFolder(std::string folder);
    std::uint8_t AcceptMode() const;
    void SetAcceptMode(std::uint8_t mode);  // values above 2 are not taken
    std::int32_t LeadingZeroLen() const;
    void SetLeadingZeroLen(std::int32_t length);
    bool Clir() const;
    void SetClir(bool on);
    bool SubscriberNumber() const;
    void SetSubscriberNumber(bool on);
    TCurrency Charge() const;
    void SetCharge(TCurrency charge);
    std::string Currency() const;
    void SetCurrency(std::string currency);
    std::string OwnMsn() const;
    void SetOwnMsn(std::string msn);
    std::string SuspendResumeCode() const;
    void SetSuspendResumeCode(std::string code);
    bool TspUseDialingRules() const;
    void SetTspUseDialingRules(bool on);

    // The current time and language, replaceable for tests.
    std::function<TDateTime()> Clock = NowDateTime;
    std::function<std::string()> CurrentLanguage;

  protected:
    // Further directories a caller is looked up in when the quick pass found nothing;
    // none in this system.
    virtual bool FindInFurtherDirectory(int /*which*/, const TCapiPartyNumber& /*number*/,
                                        std::string& /*name*/) const {
        return false;
    }

  private:
    struct RuleConditions;
    bool RuleApplies(const RuleConditions& rule, const TCapiPartyNumber& called,
                     std::uint8_t basicService, const TCapiPartyNumber& calling) const;
    std::unique_ptr<TContactSource> OpenDefaultContactSource() const;

    TJMSNTable* msnTable_;
    TJTelefonbuchTable* phoneBook_;
    TJTelefonbuchTable* outlookPhoneBook_;
    TJTelefonbuchTable* defaultPhoneBook_;
    TJNumberTable* rejectList_;
    TJNumberTable* acceptMsnList_;
    TJNumberTable* recentCalls_;
    TJNumberTable* recentAws_;
    std::vector<TUnreadList> unreadLists_;

    bool outlookUse_ = true;
    bool outlookFlag_ = false;
    bool outlookSyncOnStartup_ = false;
    bool outlookSyncToDisk_ = true;
    std::string outlookFolder_;
    std::uint8_t acceptMode_ = kAcceptAll;
    bool clir_ = false;
    bool subscriberNumber_ = false;
    TCurrency charge_{600};
    std::string currency_ = "\x80";
    std::string ownMsn_;
    std::int32_t leadingZeroLen_ = -1;
    std::string suspendResumeCode_ = "0";
    bool tspUseDialingRules_ = true;
    TOutlookContactReader contactReader_;
};

}  // namespace korvane
