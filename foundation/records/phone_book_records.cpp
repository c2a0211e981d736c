#include "foundation/records/phone_book_records.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

#include "foundation/records/record_fields.h"
#include "foundation/text.h"
#include "platform/base/never_destroyed.h"

namespace korvane {
namespace {

// A number and its dialable forms in fixed room: trivially destructible, so that a
// thread_local of it registers nothing at a thread's end.
class LastDialableForms {
  public:
    bool Holds(std::uint64_t generation, std::string_view number) const {
        return kept_ && generation_ == generation && Text(number_, numberLength_) == number;
    }
    // False when the number or a form does not fit; nothing is kept then.
    bool Keep(std::uint64_t generation, std::string_view number, const DialableForms& forms) {
        kept_ = false;
        if (number.size() > kRoom || std::any_of(forms.begin(), forms.end(),
                                                 [](const auto& f) { return f.size() > kRoom; })) {
            return false;
        }
        numberLength_ = Copy(number, number_);
        for (std::size_t i = 0; i < forms.size(); ++i) {
            formLengths_[i] = Copy(forms[i], forms_[i]);
        }
        generation_ = generation;
        kept_ = true;
        return true;
    }
    std::string_view Form(std::size_t copy) const { return Text(forms_[copy], formLengths_[copy]); }

  private:
    static constexpr std::size_t kRoom = 64;
    static constexpr std::size_t kCopies = std::tuple_size_v<DialableForms>;
    static std::string_view Text(const char (&room)[kRoom], std::uint8_t length) {
        return {room, length};
    }
    static std::uint8_t Copy(std::string_view text, char (&room)[kRoom]) {
        std::copy(text.begin(), text.end(), room);
        return static_cast<std::uint8_t>(text.size());
    }

    bool kept_ = false;
    std::uint64_t generation_ = 0;
    std::uint8_t numberLength_ = 0;
    std::uint8_t formLengths_[kCopies] = {};
    char number_[kRoom] = {};
    char forms_[kCopies][kRoom] = {};
};

constexpr char kMarker = '~';

// The rules are swapped whole, so that a reader holds a consistent pair without copying the
// functions (a load asks for them once an entry).
struct DialableRules {
    DialableNumberRule rule;
    DialableFormsRule forms;
    DialableFormMakerRule maker;
};

struct DialableRuleHolder {
    std::mutex mutex;
    std::shared_ptr<const DialableRules> rules;
    std::atomic<std::uint64_t> generation{1};
};

// Never destroyed: a number looked up while the process ends still finds the rules.
DialableRuleHolder& dialableRule() {
    static NeverDestroyed<DialableRuleHolder> holder;
    return holder.get();
}

std::shared_ptr<const DialableRules> currentRules() {
    auto& holder = dialableRule();
    std::lock_guard lock(holder.mutex);
    return holder.rules;
}

}  // namespace

void SetDialableNumberRule(DialableNumberRule rule, DialableFormsRule forms,
                           DialableFormMakerRule maker) {
    std::shared_ptr<const DialableRules> rules;
    if (rule || forms || maker) {
        rules = std::make_shared<const DialableRules>(
            DialableRules{std::move(rule), std::move(forms), std::move(maker)});
    }
    auto& holder = dialableRule();
    std::lock_guard lock(holder.mutex);
    holder.rules = std::move(rules);
    holder.generation.fetch_add(1);
}

void DialableRulesChanged() {
    dialableRule().generation.fetch_add(1);
}

std::uint64_t DialableRulesGeneration() {
    return dialableRule().generation.load();
}

std::string GetDialableNumber(const std::string& number) {
    const auto rules = currentRules();
    return rules && rules->rule ? rules->rule(number) : number;
}

DialableForms GetDialableForms(const std::string& number) {
    const auto rules = currentRules();
    if (rules && rules->forms) {
        return rules->forms(number);
    }
    DialableForms same;
    same.fill(rules && rules->rule ? rules->rule(number) : number);
    return same;
}

DialableFormMaker GetDialableFormMaker() {
    auto rules = currentRules();
    if (rules && rules->maker) {
        return rules->maker();
    }
    return [rules = std::move(rules)](std::string_view number, TDialableFormBuffer& out) {
        if (rules && rules->forms) {
            const DialableForms forms = rules->forms(std::string(number));
            out.Start(forms[0].size() + forms[1].size() + forms[2].size());
            for (const std::string& form : forms) {
                out.Put(form);
                out.EndForm();
            }
            return;
        }
        if (rules && rules->rule) {
            out.SetAllForms(rules->rule(std::string(number)));
        } else {
            out.SetAllForms(number);
        }
    };
}

std::string TJTelefonbuchData::DialableNumber(std::size_t copy) const {
    if (copy >= kDialableCopies) {
        throw std::out_of_range("dialable form " + std::to_string(copy) +
                                " of a phone-book entry (there are three)");
    }
    if (!numberGiven_) {
        return std::string(Number());
    }
    // The copies of one number are mostly asked for one after another (a caller compared
    // with each form of an entry): the last number's forms are kept for them, in room of the
    // thread's own that needs no destructor. A thread_local with one would be registered with
    // glibc at its first use on a thread, which ends the process when memory is short then, and
    // would be gone under lookups that exit() leaves running. A longer number is not kept.
    const std::uint64_t generation = DialableRulesGeneration();
    const std::string_view number = Number();
    thread_local LastDialableForms last{};
    if (!last.Holds(generation, number)) {
        const DialableForms forms = DialableNumbers();
        if (!last.Keep(generation, number, forms)) {
            return forms[copy];
        }
    }
    return std::string(last.Form(copy));
}

DialableForms TJTelefonbuchData::DialableNumbers() const {
    if (!numberGiven_) {
        return {std::string(Number()), std::string(Number()), std::string(Number())};
    }
    return GetDialableForms(std::string(Number()));
}

void TJTelefonbuchData::MakeDialableNumbers(const DialableFormMaker& maker,
                                            TDialableFormBuffer& out) const {
    if (numberGiven_) {
        maker(Number(), out);
    } else {
        out.SetAllForms(Number());
    }
}

void TJTelefonbuchData::ReplaceTexts(Texts& texts, TRecordArena* arena) {
    const bool numberChanged = texts[kNumberText] != Number();
    auto* book = Id() != 0 && numberChanged ? dynamic_cast<TJTelefonbuchTable*>(Table()) : nullptr;
    if (book == nullptr) {
        numberGiven_ = numberGiven_ || numberChanged;
        // The same number, or in no book's list yet (being loaded or made): indexed with
        // its forms when it joins.
        texts_.Assign(texts, arena);
        return;
    }
    const DialableForms old = DialableNumbers();
    texts_.Assign(texts, arena);
    numberGiven_ = true;
    book->DialableFormsChanged(*this, old);
}

void TJTelefonbuchData::SetNumber(std::string_view text) {
    if (text == Number()) {
        return;
    }
    Texts texts = texts_.All();
    texts[kNumberText] = text;
    ReplaceTexts(texts);
}

std::uint8_t TJTelefonbuchData::PackedOptions() const {
    return static_cast<std::uint8_t>(((option3_ & 3) << 6) | ((option2_ & 3) << 4) |
                                     (option1_ & 15));
}

void TJTelefonbuchData::UnpackOptions(std::uint8_t packed) {
    option1_ = packed & 15;
    option2_ = (packed >> 4) & 3;
    option3_ = 0;
    if (option1_ != 0) {
        option1_ = std::clamp<std::uint8_t>(option1_, 1, 10);
        option3_ = std::min<std::uint8_t>(static_cast<std::uint8_t>(packed >> 6), 2);
    }
}

void TJTelefonbuchData::LoadFromStream(RecordReader& stream, bool extended) {
    // The texts are viewed in the stream and copied once, into the entry's new block.
    Texts texts = texts_.All();
    texts[kNameText] = stream.ReadText(kMaxText);
    texts[kNumberText] = stream.ReadText(kMaxText);
    UnpackOptions(stream.ReadU8());
    if (extended) {
        const std::string_view marker = stream.ReadText(kMaxText);
        markerFlag_ = !marker.empty() && marker.front() == kMarker;
        texts[kExtraText] = markerFlag_ ? marker.substr(1) : std::string_view();
        texts[kNoteText] = stream.ReadText(kMaxText);
        for (std::size_t i = 0; i < kReservedTexts; ++i) {
            stream.SkipString(kMaxText);
        }
    }
    ReplaceTexts(texts, stream.Arena());
}

void TJTelefonbuchData::SaveToStream(RecordWriter& stream, bool extended) const {
    if (!HasFlag(kRecordTransient)) {
        SaveFields(stream, extended);
    }
}

void TJTelefonbuchData::SaveFields(RecordWriter& stream, bool extended) const {
    WriteString(stream, Name(), kMaxText);
    WriteString(stream, Number(), kMaxText);
    stream.WriteU8(PackedOptions());
    if (!extended) {
        return;
    }
    if (markerFlag_) {
        // The marker and the extra text are one text of at most kMaxText characters.
        stream.WriteU8(static_cast<std::uint8_t>(kMarker));
        WriteString(stream, ExtraText(), kMaxText - 1);
    } else {
        WriteString(stream, {}, kMaxText);
    }
    WriteString(stream, Note(), kMaxText);
    for (std::size_t i = 0; i < kReservedTexts; ++i) {
        WriteString(stream, {}, kMaxText);
    }
}

std::int32_t TJTelefonbuchData::MatchPrefix(std::string_view text) const {
    const std::string_view name = Name();
    const std::size_t n = std::min(text.size(), name.size());
    if (!cp1252SameText(text.substr(0, n), name.substr(0, n))) {
        return 0;
    }
    return text.size() == name.size() ? 2 : 1;
}

std::int32_t TJTelefonbuchData::MatchText(std::string_view text) const {
    // Name, number and note lie one after the other in the block: one search runs over all
    // three, and a place found counts when the text lies within one of them.
    static_assert(kNumberText == kNameText + 1 && kNoteText == kNumberText + 1);
    const std::string_view run = texts_.Run(kNameText, kNoteText);
    const std::size_t nameEnd = Name().size();
    const std::size_t numberEnd = nameEnd + Number().size();
    for (std::size_t at = cp1252FindText(run, text); at != std::string_view::npos;
         at = cp1252FindText(run, text, at + 1)) {
        const std::size_t fieldEnd = at < nameEnd     ? nameEnd
                                     : at < numberEnd ? numberEnd
                                                      : run.size();
        if (at + text.size() <= fieldEnd) {
            return 3;
        }
    }
    return 0;
}

void TJTelefonbuchData::DescribeFields(RecordFieldList& out) const {
    AddField(out, "Name", std::string(Name()));
    AddField(out, "Number", std::string(Number()));
    AddNumberField(out, "Option1", option1_);
    AddNumberField(out, "Option2", option2_);
    AddNumberField(out, "Option3", option3_);
    AddNumberField(out, "MarkerFlag", markerFlag_ ? 1 : 0);
    AddField(out, "ExtraText", std::string(ExtraText()));
    AddField(out, "Note", std::string(Note()));
}

std::optional<std::string> TJTelefonbuchTable::NotOfThisList(const TJRecord& rec,
                                                             bool withHeader) const {
    if (withHeader) {
        return std::nullopt;
    }
    const auto& entry = static_cast<const TJTelefonbuchData&>(rec);
    if (entry.Name().empty() && entry.Number().empty()) {
        return "an entry of the short layout without the \"JFM2\" header, with neither a name "
               "nor a number";
    }
    return FirstMisfit(
        {PlainTextMisfit("name of an entry without the \"JFM2\" header", entry.Name()),
         PlainTextMisfit("number of an entry without the \"JFM2\" header", entry.Number())});
}

std::int32_t TJTelefonbuchTable::CompareRecords(const TJRecord& rec1, const TJRecord& rec2,
                                                std::int32_t column) const {
    const auto& a = static_cast<const TJTelefonbuchData&>(rec1);
    const auto& b = static_cast<const TJTelefonbuchData&>(rec2);
    switch (column) {
        case 0:
            return CompareTexts(a.Name(), b.Name());
        case 1:
            return CompareTexts(a.Number(), b.Number());
        case 2:
            return CompareTexts(a.Note(), b.Note());
        case 3:
            return CompareValues(a.Option1(), b.Option1());
        default:
            return TJTable::CompareRecords(rec1, rec2, column);
    }
}

std::optional<std::string_view> TJTelefonbuchTable::TextSortKey(const TJRecord& rec,
                                                                std::int32_t column) const {
    const auto& entry = static_cast<const TJTelefonbuchData&>(rec);
    switch (column) {
        case 0:
            return entry.Name();
        case 1:
            return entry.Number();
        case 2:
            return entry.Note();
        default:
            return std::nullopt;
    }
}

void TJTelefonbuchTable::AppendForms(std::int32_t id, const KeyHashes& keyHashes,
                                     std::vector<TDialableIndex::Form>& forms) {
    // Forms of one key (mostly all three: they end in the same subscriber number) share one
    // slot that names all their copies.
    constexpr std::size_t kCopies = TJTelefonbuchData::kDialableCopies;
    for (std::size_t copy = 0; copy < kCopies; ++copy) {
        std::uint8_t copies = 0;
        bool seen = false;
        for (std::size_t other = 0; other < kCopies; ++other) {
            if (keyHashes[other] == keyHashes[copy]) {
                seen = seen || other < copy;
                copies |= static_cast<std::uint8_t>(1u << other);
            }
        }
        if (!seen) {
            forms.push_back(TDialableIndex::Prepare(id, keyHashes[copy], copies));
        }
    }
}

void TJTelefonbuchTable::CatchUpIndex() const {
    // A few hundred entries' forms are gathered and added together (their slots are asked
    // for from memory at once); the first of them tell how many forms an entry has, and the
    // index makes room for the rest at that rate in one step.
    constexpr std::size_t kBatchEntries = 256;
    constexpr std::size_t kRecordAhead = 16;
    constexpr std::size_t kTextsAhead = 8;
    const std::uint64_t generation = DialableRulesGeneration();
    if (generation != indexedGeneration_) {
        // The rules give other forms now: the index is made afresh under them.
        dialableIndex_.Clear();
        indexedCount_ = 0;
        lastIndexedId_ = 0;
        indexedGeneration_ = generation;
    }
    const std::size_t count = RecordCount();
    if (indexedCount_ == count) {
        return;
    }
    // The rules are asked for once: every entry's forms are made by them into one buffer.
    const DialableFormMaker maker = GetDialableFormMaker();
    TDialableFormBuffer made;
    KeyHashes keyHashes{};
    std::vector<TDialableIndex::Form> forms;
    forms.reserve(std::min(count - indexedCount_, kBatchEntries) *
                  TJTelefonbuchData::kDialableCopies);
    bool sized = false;
    for (std::size_t first = indexedCount_; first < count; first += kBatchEntries) {
        const std::size_t end = std::min(count, first + kBatchEntries);
        forms.clear();
        for (std::size_t i = first; i < end; ++i) {
            if (i + kRecordAhead < count) {
                __builtin_prefetch(&GetRecord(i + kRecordAhead));
            }
            if (i + kTextsAhead < count) {
                GetRecord(i + kTextsAhead).PrefetchTexts();
            }
            const TJTelefonbuchData& entry = GetRecord(i);
            entry.MakeDialableNumbers(maker, made);
            for (std::size_t copy = 0; copy < keyHashes.size(); ++copy) {
                keyHashes[copy] = made.KeyHash(copy);
            }
            AppendForms(entry.Id(), keyHashes, forms);
        }
        if (!sized) {
            dialableIndex_.Reserve(forms.size() * (count - first) / (end - first));
            sized = true;
        }
        dialableIndex_.AddAll(forms);
    }
    indexedCount_ = count;
    lastIndexedId_ = GetRecord(count - 1).Id();
}

void TJTelefonbuchTable::RecordJoined(TJRecord& /*rec*/) {
    if (!Loading()) {
        CatchUpIndex();
    }
}

void TJTelefonbuchTable::RecordsLoaded() {
    CatchUpIndex();
}

void TJTelefonbuchTable::RecordsLeft() {
    RebuildDialableIndex();
}

void TJTelefonbuchTable::RebuildDialableIndex() {
    dialableIndex_.Clear();
    indexedCount_ = 0;
    lastIndexedId_ = 0;
    CatchUpIndex();
}

void TJTelefonbuchTable::DialableFormsChanged(const TJTelefonbuchData& entry,
                                              const DialableForms& old) {
    if (entry.Id() > lastIndexedId_ || indexedGeneration_ != DialableRulesGeneration() ||
        FindById(entry.Id()) != &entry) {
        // Not indexed yet (or not in the list), or the index is made afresh at the next
        // lookup: the forms go in when it is.
        return;
    }
    for (const std::string& form : old) {
        dialableIndex_.Remove(entry.Id(), form);
    }
    const DialableForms now = entry.DialableNumbers();
    KeyHashes keyHashes{};
    for (std::size_t copy = 0; copy < keyHashes.size(); ++copy) {
        keyHashes[copy] = TDialableIndex::KeyHash(now[copy]);
    }
    std::vector<TDialableIndex::Form> forms;
    AppendForms(entry.Id(), keyHashes, forms);
    dialableIndex_.AddAll(forms);
}

std::int32_t TJTelefonbuchTable::FindDialable(std::string_view text, std::uint8_t copies) const {
    CatchUpIndex();
    // Ids rise along the list, so the smallest id of the matching entries is the first.
    std::int32_t first = kNoRecordId;
    dialableIndex_.ForEachCandidate(text, [&](std::int32_t id, std::uint8_t held) {
        // Candidates after the first match cost nothing (many entries may share a number).
        if (id >= first || (held & copies) == 0) {
            return;
        }
        const auto* entry = static_cast<const TJTelefonbuchData*>(FindById(id));
        if (entry == nullptr || entry->HasFlag(kRecordDeleted)) {
            return;
        }
        // The forms are not kept: the candidate's are made again to compare.
        const DialableForms forms = entry->DialableNumbers();
        for (std::size_t copy = 0; copy < TJTelefonbuchData::kDialableCopies; ++copy) {
            if ((held & copies & (1u << copy)) != 0 && cp1252CompareText(text, forms[copy]) == 0) {
                first = id;
                return;
            }
        }
    });
    return first;
}

}  // namespace korvane
