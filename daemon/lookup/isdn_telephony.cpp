/*
 * Decides whom a party number belongs to and whether a call is accepted, deflected or taken by a
 * voice-box profile. Nearly all of this rests on one comparison: NumberToText turns the ISDN
 * number into dialable text, which is held against a stored number dialled by the rule for the
 * same number type. LoadDiallingSettings fills the options and five of the lists, and
 * SyncOutlookContacts replaces the Outlook book. Settings and tables share one lock; methods that
 * hold it call others that take it again, so it has to be re-entrant.
 */
#include "daemon/lookup/isdn_telephony.h"

#include <algorithm>

#include "daemon/lookup/vcard_contact_source.h"
#include "daemon/settings_values.h"
#include "foundation/comma_items.h"
#include "foundation/ez_registry.h"
#include "foundation/localize.h"
#include "foundation/text.h"

namespace korvane {

namespace {

constexpr std::size_t kMaxNumberTextLength = 26;

// The table belongs to the owner as a component; the pointer handed back is for use only and must
// not be deleted.
template <class Table>
Table* createTable(TComponent& owner, const char* name) {
    Table& table = owner.CreateOwned<Table>();
    table.SetTableName(name);
    return &table;
}

// Calls `visit` for every live record of a table in id order (the list order) until it
// returns true; gives that record's id, else kNoRecordId.
template <class Record, class Visit>
std::int32_t findFirst(const TJTable& table, Visit visit) {
    // Deleted records still sit in the table and are passed over here. The cast is unchecked, so
    // Record has to be the type the table really holds.
    for (std::size_t i = 0; i < table.RecordCount(); ++i) {
        const TJRecord& record = table.GetRecord(i);
        if ((record.Flags() & kRecordDeleted) == 0 && visit(static_cast<const Record&>(record))) {
            return record.Id();
        }
    }
    return kNoRecordId;
}

// Gives 0 when the texts are equal, like a comparison and unlike a truth value; NumberMatches and
// EntryMatches pass this on, so their callers test for == 0.
std::int32_t sameText(std::string_view a, std::string_view b) {
    return cp1252CompareText(a, b);
}

// Milliseconds since midnight of a date-time; only the time of day counts.
std::int64_t msOfDay(TDateTime value) {
    const DateTimeParts parts = DecodeDateTime(value);
    // 08:30:00.000 gives (8 * 60 + 30) * 60 * 1000 = 30600000.
    return ((parts.Hour * 60LL + parts.Minute) * 60 + parts.Second) * 1000 + parts.Millisecond;
}

// The start belongs to the window and the end does not. From 22:00 to 06:00, 23:00 and 05:59 are
// inside and 06:00 is outside. Equal start and end make an empty window, not a whole day.
bool insideWindow(std::int64_t now, std::int64_t from, std::int64_t to) {
    if (from <= to) {
        return from <= now && now < to;
    }
    // A window across midnight: from its start to midnight and from midnight to its end.
    return now >= from || now < to;
}

}  // namespace

// What the rule test reads of a call-deflection rule or a voice-box profile.
struct TISDNTelephony::RuleConditions {
    std::uint8_t Active = 0;
    std::vector<std::string> Msns;
    // Lets an empty Msns list stand for every called number. Voice-box profiles set it; deflection
    // rules leave it off.
    bool AnyMsnWhenEmpty = false;
    std::uint8_t CallerFilter = kCallerEvery;
    // Read only when CallerFilter is kCallerMatchingNumber.
    std::string CallerNumber;
    // 0 fits every service; another value has to equal the call's service.
    std::uint8_t BasicService = 0;
    TJTimeWindow Time;
};

// The tables are made as components of this object, which therefore has to exist as a component
// first; the base constructor sees to that. The reader's factory reads the Outlook folder when it
// is called, so a folder set later still counts.
TISDNTelephony::TISDNTelephony(TComponent* owner)
    : TWinTelephony(owner),
      msnTable_(createTable<TJMSNTable>(*this, "KVTelDbMSN")),
      phoneBook_(createTable<TJTelefonbuchTable>(*this, "KVTelDbPhonebook")),
      outlookPhoneBook_(createTable<TJTelefonbuchTable>(*this, "KVOutlookDbPhonebook")),
      defaultPhoneBook_(createTable<TJTelefonbuchTable>(*this, "KVTelDbDefaultPhonebook")),
      rejectList_(createTable<TJNumberTable>(*this, "KVTelDbRejectNumber")),
      acceptMsnList_(createTable<TJNumberTable>(*this, "KVTelDbAcceptMsn")),
      recentCalls_(createTable<TJNumberTable>(*this, "KVTelDbRecentCalls")),
      recentAws_(createTable<TJNumberTable>(*this, "KVTelDbRecentAWS")),
      contactReader_([this] { return OpenDefaultContactSource(); }) {}

TISDNTelephony::~TISDNTelephony() {
    Destroying();
    // The reader's factory reaches back into this object, so the connection is ended before the
    // owned components are destroyed.
    contactReader_.OutlookDisconnect();
    DestroyComponents();
}

void TISDNTelephony::LoadDiallingSettings(TEZRegistry& settings) {
    TWinTelephony::LoadDiallingSettings(settings);
    const auto lock = Locked();
    // The default -1 makes NumberToText go by the number's type; other values make it go by the
    // number of digits.
    leadingZeroLen_ = ReadSettingInt(settings, "Location\\LeadingZeroLen", -1);
    acceptMode_ = static_cast<std::uint8_t>(ReadSettingIntInRange(
        settings, "Numbers\\AcceptType", kAcceptNone, kAcceptListedMsns, kAcceptAll));
    clir_ = ReadSettingBool(settings, "Numbers\\CLIR", false);
    ownMsn_ = ReadSettingText(settings, "Numbers\\OwnMsn", "");
    charge_ = ReadSettingCurrency(settings, "Location\\Charge", TCurrency{600});
    // "\x80" is the euro sign in Windows-1252.
    currency_ = ReadSettingText(settings, "Location\\Currency", "\x80");
    suspendResumeCode_ = ReadSettingText(settings, "SuspendResumeCode", "0");
    tspUseDialingRules_ = ReadSettingBool(settings, "TspUseDialingRules", true);
    // The second option is not read from the settings here, so its present value is handed back
    // unchanged.
    SetOutlookOptions(ReadSettingBool(settings, "Numbers\\Outlook\\Use", true), outlookFlag_,
                      ReadSettingBool(settings, "Numbers\\Outlook\\SyncToDisk", true),
                      ReadSettingBool(settings, "Numbers\\Outlook\\SyncOnStartup", false));
    outlookFolder_ = ReadSettingText(settings, "Numbers\\Outlook\\Folder", "");
    const std::pair<TJTable*, const char*> lists[] = {{msnTable_, "Numbers\\DbOwnMsn"},
                                                      {rejectList_, "Numbers\\DbReject"},
                                                      {acceptMsnList_, "Numbers\\DbAccept"},
                                                      {recentCalls_, "Numbers\\DbRecentCalls"},
                                                      {recentAws_, "Numbers\\DbRecentAWS"}};
    // The record of failures describes the latest load only.
    unreadLists_.clear();
    for (const auto& [table, value] : lists) {
        // Emptied before loading, so that no entry from earlier settings survives beside the new
        // ones.
        table->Clear();
        try {
            table->LoadFromRegistry(settings, value);
        } catch (const ETableUnreadable& error) {
            // One unreadable list does not stop the others from loading. It is noted with its
            // value name and error, so that ListUnread can tell it from a list that is merely
            // empty.
            unreadLists_.push_back({table, value, error});
        }
    }
}

// Tables are compared by address, so only this object's own lists can be recognised, not copies of
// them.
bool TISDNTelephony::ListUnread(const TJTable& table) const {
    return std::any_of(unreadLists_.begin(), unreadLists_.end(),
                       [&](const TUnreadList& unread) { return unread.Table == &table; });
}

std::string TISDNTelephony::NumberToText(const TCapiPartyNumber& number) const {
    const auto lock = Locked();
    const std::string& digits = number.Digits;
    // With -1 the type of number decides which prefix is put in front; a number of another type is
    // returned as it came.
    if (leadingZeroLen_ == -1) {
        switch (number.TypeOfNumber) {
            case kNumberInternational:
                return ApplyInternationalPrefix(digits);
            case kNumberNational:
                return ApplyLongDistancePrefix(digits);
            default:
                return digits;
        }
    }
    // With a length of 7, "1234567" becomes "01234567" while "123456" stays as it is. The text is
    // cut to 26 characters including the added zero. A length of 0 adds nothing.
    if (leadingZeroLen_ > 0 && static_cast<std::int64_t>(digits.size()) >= leadingZeroLen_) {
        return ("0" + digits).substr(0, kMaxNumberTextLength);
    }
    return digits;
}

// Gives 0 for a match. The number's type picks the dial rule for the stored text, so both sides
// carry the same prefixes: with 0 as long-distance prefix and LeadingZeroLen -1, the national
// number 301234567 becomes "0301234567" and is compared with the long-distance form of the text.
std::int32_t TISDNTelephony::NumberMatches(const TCapiPartyNumber& number,
                                           std::string_view text) const {
    const auto lock = Locked();
    const std::string own = NumberToText(number);
    switch (number.TypeOfNumber) {
        case kNumberInternational:
            return sameText(own, CanonicalToDialable(text, TDialRule::International));
        case kNumberNational:
            return sameText(own, CanonicalToDialable(text, TDialRule::LongDistance));
        case kNumberSubscriber:
            return sameText(own, CanonicalToDialable(text, TDialRule::SameArea));
        default:
            break;
    }
    // A number of another type does not say which form it is in, so all three are tried. The loop
    // has to stop at the first match, or a later rule would overwrite the 0.
    std::int32_t result = 1;
    for (const TDialRule rule :
         {TDialRule::International, TDialRule::LongDistance, TDialRule::SameArea}) {
        result = sameText(own, CanonicalToDialable(text, rule));
        if (result == 0) {
            break;
        }
    }
    return result;
}

// The same rule as NumberMatches, but against the dialable forms kept in the entry: 0
// international, 1 long distance, 2 same area. Both have to follow the same order of types. `text`
// must already be in dialable form, as NumberToText gives it.
std::int32_t TISDNTelephony::EntryMatches(std::string_view text, std::uint8_t type,
                                          const TJTelefonbuchData& entry) const {
    switch (type) {
        case kNumberInternational:
            return sameText(text, entry.DialableNumber(0));
        case kNumberNational:
            return sameText(text, entry.DialableNumber(1));
        case kNumberSubscriber:
            return sameText(text, entry.DialableNumber(2));
        default:
            break;
    }
    // Starting at 1 means "no match" until a copy compares equal, which also ends the loop.
    std::int32_t result = 1;
    for (std::size_t copy = 0; copy < TJTelefonbuchData::kDialableCopies && result != 0; ++copy) {
        result = sameText(text, entry.DialableNumber(copy));
    }
    return result;
}

std::int32_t TISDNTelephony::FindMsnId(const TCapiPartyNumber& number) const {
    const auto lock = Locked();
    // When several entries match, the first in list order is taken.
    return findFirst<TJMSNData>(
        *msnTable_, [&](const TJMSNData& msn) { return NumberMatches(number, msn.Msn()) == 0; });
}

// `name` is written only when an entry is found; otherwise the caller's text stays.
bool TISDNTelephony::FindMsnName(const TCapiPartyNumber& number, std::string& name) const {
    const auto lock = Locked();
    const std::int32_t id = FindMsnId(number);
    const auto* msn = static_cast<const TJMSNData*>(msnTable_->FindById(id));
    if (id == kNoRecordId || msn == nullptr) {
        return false;
    }
    name = msn->Name();
    return true;
}

bool TISDNTelephony::FindMsnNameByText(std::string_view text, std::string& name) const {
    TCapiPartyNumber number;
    // Text beyond kMaxPartyDigits characters is dropped, so a longer one is searched by its
    // leading part.
    number.Digits = std::string(text.substr(0, kMaxPartyDigits));
    return FindMsnName(number, name);
}

std::int32_t TISDNTelephony::FindEntryId(const TJTelefonbuchTable& table,
                                         const TCapiPartyNumber& number) const {
    const auto lock = Locked();
    // EntryMatches' rule, answered by the book's index of dialable forms.
    std::uint8_t copies = 0b111;
    // Bit n of the mask admits dialable form n: a national number searches form 1 alone (0b010),
    // and another type leaves all three bits on. This has to stay in step with the numbering in
    // EntryMatches.
    switch (number.TypeOfNumber) {
        case kNumberInternational:
            copies = 0b001;
            break;
        case kNumberNational:
            copies = 0b010;
            break;
        case kNumberSubscriber:
            copies = 0b100;
            break;
        default:
            break;
    }
    return table.FindDialable(NumberToText(number), copies);
}

bool TISDNTelephony::FindNameInTable(const TJTelefonbuchTable& table,
                                     const TCapiPartyNumber& number, std::string& name) const {
    // Held from the search until the name is copied, so that the entry cannot be removed in
    // between by a method that takes the same lock.
    const auto lock = Locked();
    const std::int32_t id = FindEntryId(table, number);
    const auto* entry = static_cast<const TJTelefonbuchData*>(table.FindById(id));
    if (id == kNoRecordId || entry == nullptr) {
        return false;
    }
    name = entry->Name();
    return true;
}

bool TISDNTelephony::FindInPhoneBook(const TCapiPartyNumber& number, std::string& name) const {
    return FindNameInTable(*phoneBook_, number, name);
}

bool TISDNTelephony::FindInDefaultPhoneBook(const TCapiPartyNumber& number,
                                            std::string& name) const {
    return FindNameInTable(*defaultPhoneBook_, number, name);
}

bool TISDNTelephony::FindInOutlookBook(const TCapiPartyNumber& number, std::string& name) const {
    const auto lock = Locked();
    // With Outlook switched off the book keeps its entries but is not searched.
    return outlookUse_ && FindNameInTable(*outlookPhoneBook_, number, name);
}

std::int32_t TISDNTelephony::FindRejected(const TCapiPartyNumber& calling) const {
    const auto lock = Locked();
    return findFirst<TJNumberData>(*rejectList_, [&](const TJNumberData& entry) {
        return NumberMatches(calling, entry.Number()) == 0;
    });
}

std::int32_t TISDNTelephony::FindAcceptedMsn(const TCapiPartyNumber& called) const {
    const auto lock = Locked();
    return findFirst<TJNumberData>(*acceptMsnList_, [&](const TJNumberData& entry) {
        const std::string& text = entry.Number();
        // A canonical entry goes in as it stands, because NumberMatches dials it by the number's
        // type. Other text is first translated the way it would be dialled.
        return NumberMatches(called, IsCanonical(text) ? text : TranslateNumber(text, 0)) == 0;
    });
}

// The reject list has the last word: a caller on it is refused even when the mode accepts all
// calls. It is searched only once the mode has let the call through. A mode not handled here
// refuses every call.
bool TISDNTelephony::AcceptsCall(const TCapiPartyNumber& called,
                                 const TCapiPartyNumber& calling) const {
    const auto lock = Locked();
    bool accept = false;
    switch (acceptMode_) {
        case kAcceptAll:
            accept = true;
            break;
        case kAcceptListedMsns:
            accept = FindAcceptedMsn(called) != kNoRecordId;
            break;
        default:
            accept = false;
    }
    return accept && FindRejected(calling) == kNoRecordId;
}

std::string TISDNTelephony::GetAnonymousText(std::int32_t kind) const {
    std::string language;
    // The hook goes before the global localisation. With neither, the language stays empty and the
    // German text is used.
    if (CurrentLanguage) {
        language = CurrentLanguage();
    } else if (const TLocalize* localize = GlobalLocalize()) {
        language = localize->GetLanguage();
    }
    // Only kind 0 depends on the language; the other kinds share one text.
    if (kind == 0) {
        return language == "English" ? "* Anonymous *" : "* Anonym *";
    }
    return "* XXX *";
}

// The sources are asked in a fixed order and the first hit ends the search: own phone book,
// Outlook book, further directories 1 and 2, default phone book. `quick` leaves out the further
// directories. `extra` comes back empty in every case.
bool TISDNTelephony::FindNameForNumber(const TCapiPartyNumber& number, bool incoming, bool quick,
                                       std::string& extra, std::string& name) const {
    const auto lock = Locked();
    extra.clear();
    name.clear();
    // An incoming call without digits counts as found, with the anonymous text as its name. An
    // outgoing number without digits takes the normal search.
    if (incoming && number.Digits.empty()) {
        const std::int32_t kind = number.Presentation == kPresentationRestricted     ? 0
                                  : number.Presentation == kPresentationNotAvailable ? 1
                                                                                     : 2;
        name = GetAnonymousText(kind);
        return true;
    }
    bool found = FindInPhoneBook(number, name) || FindInOutlookBook(number, name);
    if (!found && !quick) {
        found = FindInFurtherDirectory(1, number, name) || FindInFurtherDirectory(2, number, name);
    }
    if (!found) {
        // Asked last, so that an entry in one of the other sources overrides the default book.
        found = FindInDefaultPhoneBook(number, name);
    }
    return found;
}

// All conditions have to hold together: active, called number, caller, service, time and weekday.
// The first that fails ends the test.
bool TISDNTelephony::RuleApplies(const RuleConditions& rule, const TCapiPartyNumber& called,
                                 std::uint8_t basicService, const TCapiPartyNumber& calling) const {
    if (rule.Active == 0) {
        return false;
    }
    // One matching number is enough. An empty list matches nothing unless AnyMsnWhenEmpty is set.
    const bool msnMatches =
        (rule.AnyMsnWhenEmpty && rule.Msns.empty()) ||
        std::any_of(rule.Msns.begin(), rule.Msns.end(),
                    [&](const std::string& msn) { return NumberMatches(called, msn) == 0; });
    if (!msnMatches) {
        return false;
    }
    switch (rule.CallerFilter) {
        case kCallerEvery:
            break;
        case kCallerWithoutNumber:
            // This filter looks at the digits and the next at the presentation. A restricted
            // number that still carries digits passes the next one but not this one.
            if (!calling.Digits.empty()) {
                return false;
            }
            break;
        case kCallerNumberSuppressed:
            if (calling.Presentation != kPresentationRestricted) {
                return false;
            }
            break;
        case kCallerMatchingNumber:
            if (NumberMatches(calling, rule.CallerNumber) != 0) {
                return false;
            }
            break;
        // A filter value not handled above switches the rule off instead of letting every caller
        // through.
        default:
            return false;
    }
    if (rule.BasicService != 0 && rule.BasicService != basicService) {
        return false;
    }
    // The clock is read once, so that time of day and weekday come from the same moment even
    // around midnight.
    const TDateTime now = Clock ? Clock() : NowDateTime();
    const bool inside =
        insideWindow(msOfDay(now), msOfDay(rule.Time.TimeFrom), msOfDay(rule.Time.TimeTo));
    // In any other time mode the window is ignored and only the weekday below counts.
    if ((rule.Time.TimeMode == kTimeBetween && !inside) ||
        (rule.Time.TimeMode == kTimeExceptBetween && inside)) {
        return false;
    }
    // The weekday is that of the call, not of the window's start: for a window from 22:00 to
    // 06:00, a call at 02:00 on Tuesday needs Tuesday to be set.
    const int weekday = DecodeDateTime(now).DayOfWeek;
    return rule.Time.WeekDays[static_cast<std::size_t>(weekday)] != 0;
}

std::int32_t TISDNTelephony::FindDeflectionRule(const TJCallDeflectionTable& table,
                                                const TCapiPartyNumber& called,
                                                std::uint8_t basicService,
                                                const TCapiPartyNumber& calling) const {
    const auto lock = Locked();
    // The first rule in list order that applies wins, so the order of the list is the priority of
    // the rules.
    return findFirst<TJCallDeflectionData>(table, [&](const TJCallDeflectionData& rule) {
        RuleConditions conditions;
        conditions.Active = rule.Active;
        // The list holds exactly one item even when the rule's number is empty, so an empty number
        // is compared like any other and does not stand for all.
        conditions.Msns = {rule.Msn};
        conditions.CallerFilter = rule.CallerFilter;
        conditions.CallerNumber = rule.CallerNumber;
        conditions.BasicService = rule.BasicService;
        // Copies just the time-window part that rule and profile have in common.
        conditions.Time = static_cast<const TJTimeWindow&>(rule);
        return RuleApplies(conditions, called, basicService, calling);
    });
}

std::int32_t TISDNTelephony::FindVoiceBoxProfile(const TJVoiceBoxTable& table,
                                                 const TCapiPartyNumber& called,
                                                 std::uint8_t basicService,
                                                 const TCapiPartyNumber& calling) const {
    const auto lock = Locked();
    // Active profiles first, by name (the table's columns 0 and 1); the table's own
    // selection is left alone.
    std::vector<const TJVoiceBoxData*> profiles;
    // The collected pointers lead into the table itself, so the table must not change until the
    // search is done.
    for (std::size_t i = 0; i < table.RecordCount(); ++i) {
        const auto& profile = static_cast<const TJVoiceBoxData&>(table.GetRecord(i));
        if ((profile.Flags() & kRecordDeleted) == 0) {
            profiles.push_back(&profile);
        }
    }
    // The second column decides only between equals in the first. Profiles equal in both keep
    // their list order, because the sort is stable.
    std::stable_sort(profiles.begin(), profiles.end(), [&](const auto* a, const auto* b) {
        std::int32_t order = table.CompareRecords(*a, *b, 0);
        if (order == 0) {
            order = table.CompareRecords(*a, *b, 1);
        }
        return order < 0;
    });
    for (const TJVoiceBoxData* profile : profiles) {
        RuleConditions conditions;
        conditions.Active = profile->Active;
        // A profile can name several numbers, separated by commas; none at all means every called
        // number.
        conditions.Msns = commaSeparatedItems(profile->Msns);
        conditions.AnyMsnWhenEmpty = true;
        conditions.CallerFilter = profile->CallerFilter;
        conditions.CallerNumber = profile->CallerNumber;
        // ConditionByte takes the place that BasicService has in a deflection rule, so here too 0
        // fits every service.
        conditions.BasicService = profile->ConditionByte;
        conditions.Time = static_cast<const TJTimeWindow&>(*profile);
        // Inactive profiles are refused by this test, so the result is the first active profile in
        // sorted order whose conditions hold.
        if (RuleApplies(conditions, called, basicService, calling)) {
            return profile->Id();
        }
    }
    return kNoRecordId;
}

// Gives false when Outlook is switched off or the contacts could not be read completely; the book
// then keeps its earlier entries.
bool TISDNTelephony::SyncOutlookContacts(const std::string& fileName) {
    const auto lock = Locked();
    if (!outlookUse_) {
        return false;
    }
    // The contacts are read aside; the book changes only when the read ran through.
    TJTelefonbuchTable contacts;
    const bool complete =
        contactReader_.OutlookConnect() && contactReader_.OutlookReadContacts(contacts);
    // Runs after success and failure alike, including a failed connect.
    contactReader_.OutlookDisconnect();
    if (!complete) {
        return false;
    }
    {
        // The inner block ends the bracket before the book is written to disk.
        TJUpdateBracket bracket(*outlookPhoneBook_);
        outlookPhoneBook_->Clear();
        for (std::size_t i = 0; i < contacts.RecordCount(); ++i) {
            TJRecord* copy = outlookPhoneBook_->Append();
            // A contact for which no record can be appended is left out and the copying goes on.
            if (copy != nullptr) {
                copy->Assign(contacts.GetRecord(i));
            }
        }
    }
    // The book in memory is already replaced at this point; an empty file name skips only the
    // saving.
    if (outlookSyncToDisk_ && !fileName.empty()) {
        outlookPhoneBook_->SaveToFile(fileName);
    }
    return true;
}

// All four change under one lock, so a reader holding it never sees a mixture of old and new
// options.
void TISDNTelephony::SetOutlookOptions(bool use, bool flag, bool syncToDisk, bool syncOnStartup) {
    const auto lock = Locked();
    outlookUse_ = use;
    outlookFlag_ = flag;
    outlookSyncToDisk_ = syncToDisk;
    outlookSyncOnStartup_ = syncOnStartup;
}

void TISDNTelephony::SetContactSourceFactory(TOutlookContactReader::SourceFactory factory) {
    const auto lock = Locked();
    contactReader_.SetSourceFactory(std::move(factory));
}

std::unique_ptr<TContactSource> TISDNTelephony::OpenDefaultContactSource() const {
    const auto lock = Locked();
    // The folder is kept as Windows-1252 text, while the path is built from UTF-8; without the
    // conversion a name with umlauts would give different bytes.
    return std::make_unique<TVCardContactSource>(
        std::filesystem::path(cp1252ToUtf8(outlookFolder_)));
}

bool TISDNTelephony::OutlookUse() const {
    const auto lock = Locked();
    return outlookUse_;
}
bool TISDNTelephony::OutlookFlag() const {
    const auto lock = Locked();
    return outlookFlag_;
}
bool TISDNTelephony::OutlookSyncOnStartup() const {
    const auto lock = Locked();
    return outlookSyncOnStartup_;
}
bool TISDNTelephony::OutlookSyncToDisk() const {
    const auto lock = Locked();
    return outlookSyncToDisk_;
}
// Returns a copy, so the caller can use the text after the lock is released.
std::string TISDNTelephony::OutlookFolder() const {
    const auto lock = Locked();
    return outlookFolder_;
}
void TISDNTelephony::SetOutlookFolder(std::string folder) {
    const auto lock = Locked();
    outlookFolder_ = std::move(folder);
}
std::uint8_t TISDNTelephony::AcceptMode() const {
    const auto lock = Locked();
    return acceptMode_;
}
void TISDNTelephony::SetAcceptMode(std::uint8_t mode) {
    const auto lock = Locked();
    // A mode above kAcceptListedMsns is ignored and the earlier one stays in force.
    if (mode <= kAcceptListedMsns) {
        acceptMode_ = mode;
    }
}
std::int32_t TISDNTelephony::LeadingZeroLen() const {
    const auto lock = Locked();
    return leadingZeroLen_;
}
// -1 goes by the type of number, 0 adds no zero, and a positive value is the least number of
// digits that gets one.
void TISDNTelephony::SetLeadingZeroLen(std::int32_t length) {
    const auto lock = Locked();
    leadingZeroLen_ = length;
}
bool TISDNTelephony::Clir() const {
    const auto lock = Locked();
    return clir_;
}
void TISDNTelephony::SetClir(bool on) {
    const auto lock = Locked();
    clir_ = on;
}
bool TISDNTelephony::SubscriberNumber() const {
    const auto lock = Locked();
    return subscriberNumber_;
}
// LoadDiallingSettings does not assign this flag, so a reload leaves it as it was set here.
void TISDNTelephony::SetSubscriberNumber(bool on) {
    const auto lock = Locked();
    subscriberNumber_ = on;
}
TCurrency TISDNTelephony::Charge() const {
    const auto lock = Locked();
    return charge_;
}
std::string TISDNTelephony::Currency() const {
    const auto lock = Locked();
    return currency_;
}
void TISDNTelephony::SetCharge(TCurrency charge) {
    const auto lock = Locked();
    charge_ = charge;
}
void TISDNTelephony::SetCurrency(std::string currency) {
    const auto lock = Locked();
    currency_ = std::move(currency);
}
std::string TISDNTelephony::OwnMsn() const {
    const auto lock = Locked();
    return ownMsn_;
}
void TISDNTelephony::SetOwnMsn(std::string msn) {
    const auto lock = Locked();
    ownMsn_ = std::move(msn);
}
std::string TISDNTelephony::SuspendResumeCode() const {
    const auto lock = Locked();
    return suspendResumeCode_;
}
bool TISDNTelephony::TspUseDialingRules() const {
    const auto lock = Locked();
    return tspUseDialingRules_;
}
// Changes the value in memory only; the next LoadDiallingSettings replaces it with the stored one.
void TISDNTelephony::SetSuspendResumeCode(std::string code) {
    const auto lock = Locked();
    suspendResumeCode_ = std::move(code);
}
void TISDNTelephony::SetTspUseDialingRules(bool on) {
    const auto lock = Locked();
    tspUseDialingRules_ = on;
}

}  // namespace korvane
