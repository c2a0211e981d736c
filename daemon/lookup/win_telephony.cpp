/*
 * Converts telephone numbers between the canonical form "+country (area) local" and the digits to
 * dial, using the dialling rules of a location. In a rule E, F and G stand for the country, the
 * area and the local number; other characters are copied. LoadDiallingSettings fills the location
 * from the settings, the system locale or fixed values, and the translations parse a number,
 * choose a rule, expand it and strip what cannot be dialled. The object's state is read and
 * written under its component lock. A separate mutex guards the process-wide list that tells whose
 * rules the phone-book entries use.
 */
#include "daemon/lookup/win_telephony.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/settings_values.h"
#include "foundation/ez_registry.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/trace.h"

namespace korvane {

namespace {

// The telephony objects alive, latest last. The phone-book entries take their dialable forms
// from the rules of the last one; when it goes, the one before it takes over.
std::mutex ruleOwnersMutex;
// Plain pointers that own nothing. InstallDialableNumberRule enters an object and its destructor
// takes it out, both under ruleOwnersMutex.
std::vector<const TWinTelephony*> ruleOwners;

// Call with ruleOwnersMutex held, so that the installed rule and the last list element agree. The
// functions keep the bare pointer, which is why an owner has to be replaced here before it is
// gone.
void installRulesOf(const TWinTelephony* owner) {
    if (owner == nullptr) {
        SetDialableNumberRule(nullptr);
        return;
    }
    SetDialableNumberRule(
        [owner](const std::string& number) { return owner->GetDialableNumber(number); },
        [owner](const std::string& number) { return owner->DialableForms(number); },
        [owner] {
            // The maker carries its own copy of the rules, so it needs neither the owner nor its
            // lock for each number. It does not see a later SetLocation.
            return DialableFormMaker([rules = owner->DialableFormRules()](
                                         std::string_view number, TDialableFormBuffer& out) {
                rules.Make(number, out);
            });
        });
}

std::size_t commonStartLength(std::string_view a, std::string_view b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) {
        ++n;
    }
    return n;
}

// Removes a dialling prefix from a code by comparing it with the rule that would add it: area
// "030" against "0FG" shares "0" and leaves "30", country "0049" against "00EFG" leaves "49". A
// code already without prefix, such as "49", shares nothing and stays. The match may cover just
// part of the rule's prefix.
std::string withoutCommonStart(std::string_view text, std::string_view rule) {
    return std::string(text.substr(commonStartLength(text, rule)));
}

// An empty prefix matches nothing. Otherwise an unset internal prefix would make every local
// number internal in IsInternal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return !prefix.empty() && text.substr(0, prefix.size()) == prefix;
}

// Takes 'A' to 'Z' only, as the letter is the index into the 26 digits: 'S' is at index 18 and
// gives '7'. dialChar turns small letters into capitals first.
constexpr char keypadDigit(char letter) {
    constexpr std::string_view kDigits = "22233344455566677778889999";
    return kDigits[static_cast<std::size_t>(letter - 'A')];
}

// The character as it is dialled: '0'-'9', '*' and '#' as they stand, letters (with
// keepLetters) as their keypad digits; '\0' for one that is not dialled.
constexpr char dialChar(char c, bool keepLetters) {
    if ((c >= '0' && c <= '9') || c == '*' || c == '#') {
        return c;
    }
    if (keepLetters && c >= 'a' && c <= 'z') {
        return keypadDigit(static_cast<char>(c - 'a' + 'A'));
    }
    if (keepLetters && c >= 'A' && c <= 'Z') {
        return keypadDigit(c);
    }
    return '\0';
}

// dialChar with letters kept, for every byte: a load makes the forms of a whole book.
constexpr std::array<char, 256> kDialledWithLetters = [] {
    std::array<char, 256> dialled{};
    for (std::size_t b = 0; b < dialled.size(); ++b) {
        dialled[b] = dialChar(static_cast<char>(b), true);
    }
    return dialled;
}();

void putDialChar(char c, TDialableFormBuffer& out) {
    // The cast is needed where char is signed: a byte such as 0xFC would otherwise be a negative
    // index.
    if (const char dialled = kDialledWithLetters[static_cast<unsigned char>(c)]; dialled != '\0') {
        out.Put(dialled);
    }
}

void putDialChars(std::string_view text, TDialableFormBuffer& out) {
    out.PutMapped(text, kDialledWithLetters);
}

// The characters at which parseCanonical cuts the local number: "+49 (30) 1234|5" has the local
// number "1234".
bool endsLocalNumber(char c) {
    return c == '\0' || c == '\n' || c == '\r' || c == '(' || c == ')' || c == '^' || c == '|';
}

// Where the first C at From or after it stands in Text; npos when nowhere. A plain loop: the
// texts are a few characters (every entry's number is parsed at each load of the book).
std::size_t findFrom(std::string_view text, char c, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == c) {
            return i;
        }
    }
    return std::string_view::npos;
}

// The parts of a canonical number as views into it (TWinTelephony::ParseCanonical).
bool parseCanonical(std::string_view text, std::string_view& country, std::string_view& area,
                    std::string_view& local) {
    // Cleared first, so that a text that is not canonical leaves all three empty. TranslateNumber
    // and IsInternalNumber count on this when they go on with a plain number.
    country = area = local = {};
    // The "+" may stand anywhere; what comes before it is ignored.
    const std::size_t plus = findFrom(text, '+', 0);
    if (plus == std::string_view::npos) {
        return false;
    }
    // The blank ends the country code and is required: "+49301234" is not canonical and is handled
    // as a plain number.
    const std::size_t blank = findFrom(text, ' ', plus + 1);
    if (blank == std::string_view::npos) {
        return false;
    }
    // In "+49 (30) 1234" the plus is at 0 and the blank at 3, so the country is the two characters
    // from 1. The bracket at 4 closes at 7, the area is "30", and the local number starts at 9.
    country = text.substr(plus + 1, blank - plus - 1);
    std::size_t pos = blank + 1;
    if (pos < text.size() && text[pos] == '(') {
        const std::size_t close = findFrom(text, ')', pos + 1);
        if (close == std::string_view::npos) {
            // An unclosed "(": the area runs to the end and there is no local number.
            area = text.substr(pos + 1);
            return true;
        }
        area = text.substr(pos + 1, close - pos - 1);
        // Steps over the bracket and the blank that follows it in the canonical form. For "+49
        // (30)" that would be 9 in a text of 8 characters, and substr throws for a start past the
        // end, hence the limit.
        pos = std::min(close + 2, text.size());
    }
    std::size_t end = pos;
    while (end < text.size() && !endsLocalNumber(text[end])) {
        ++end;
    }
    local = text.substr(pos, end - pos);
    return true;
}

// The part of a rule before the first of `stops`, with `slot` standing for the number. A
// prefix that has no slot for the number gets it at its end, so that no digits vanish.
std::string expandPrefix(std::string_view rule, std::string_view stops, char slot,
                         std::string_view number) {
    // Without digits there is nothing to prefix, and a bare "0" or "00" must not come back as a
    // number.
    if (number.empty()) {
        return {};
    }
    // With the rule "0FG", the stops "EG" and the slot 'F', the prefix is "0F" and "30" becomes
    // "030". A rule without any of the stops is used whole.
    const std::string_view prefix = rule.substr(0, rule.find_first_of(stops));
    std::string result;
    bool placed = false;
    for (const char c : prefix) {
        if (c == slot) {
            result += number;
            placed = true;
        } else {
            result += c;
        }
    }
    if (!placed) {
        result += number;
    }
    return result;
}

// The text of a locale's LC_TELEPHONE item; empty when the locale has none.
std::string telephoneItem(locale_t locale, nl_item item) {
    // The text belongs to the locale and is copied, because LocationFromSystem frees the locale
    // before it uses the items.
    const char* text = nl_langinfo_l(item, locale);
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

TWinTelephony::TWinTelephony(TComponent* owner) : TComponentEx(owner) {
    // Caller lookup compares numbers in their dialable forms: the rules are in place before
    // any phone-book entry of this object can be filled.
    InstallDialableNumberRule();
}

// Takes the object out of the list while its members still exist, since the installed functions
// call into it. When another object's rules are the installed ones, they stay as they are.
TWinTelephony::~TWinTelephony() {
    Destroying();
    std::lock_guard lock(ruleOwnersMutex);
    const bool wasInstalled = !ruleOwners.empty() && ruleOwners.back() == this;
    std::erase(ruleOwners, this);
    if (wasInstalled) {
        installRulesOf(ruleOwners.empty() ? nullptr : ruleOwners.back());
    }
}

bool TWinTelephony::ParseCanonical(std::string_view text, std::string& country, std::string& area,
                                   std::string& local) const {
    std::string_view countryPart, areaPart, localPart;
    const bool canonical = parseCanonical(text, countryPart, areaPart, localPart);
    country = countryPart;
    area = areaPart;
    local = localPart;
    return canonical;
}

// True also for a number with an empty local part; only the "+" and the blank after it are
// required, and an opened bracket need not be closed.
bool TWinTelephony::IsCanonical(std::string_view text) const {
    std::string_view country, area, local;
    return parseCanonical(text, country, area, local);
}

// Completes a number with the own location. With the own country "49", the rule "0FG" and no
// country given, area "030" and local "1234" give "+49 (30) 1234". Codes may come with their
// dialling prefixes, which are removed by the rules.
std::string TWinTelephony::BuildCanonical(std::string_view country, std::string_view area,
                                          std::string_view local) const {
    const auto lock = Locked();
    const std::string countryPart = withoutCommonStart(country, internationalRule_);
    const std::string areaPart = withoutCommonStart(area, longDistanceRule_);
    const std::string localPart(local);
    // With a country given, a missing area stays missing. The own area code is filled in only when
    // the country is left out as well.
    if (!countryPart.empty()) {
        return areaPart.empty() ? "+" + countryPart + " " + localPart
                                : "+" + countryPart + " (" + areaPart + ") " + localPart;
    }
    const std::string ownArea = areaPart.empty() ? areaCode_ : areaPart;
    return ownArea.empty() ? "+" + countryCode_ + " " + localPart
                           : "+" + countryCode_ + " (" + ownArea + ") " + localPart;
}

void TWinTelephony::SetLocation(std::string_view countryCode, std::string_view areaCode,
                                std::string_view internationalRule,
                                std::string_view longDistanceRule, std::string_view sameAreaRule) {
    ComponentLock lock(*this);
    internationalRule_ = std::string(internationalRule);
    longDistanceRule_ = std::string(longDistanceRule);
    sameAreaRule_ = std::string(sameAreaRule);
    // The rules are stored before the codes, because they tell which prefix to take off: with
    // "00EFG" and "0FG" the codes "0049" and "030" are kept as "49" and "30". The comparisons with
    // parsed numbers need them in this bare form.
    countryCode_ = withoutCommonStart(countryCode, internationalRule_);
    areaCode_ = withoutCommonStart(areaCode, longDistanceRule_);
    locationValid_ = true;
    // The phone-book entries' dialable forms follow the rules' texts.
    DialableRulesChanged();
}

void TWinTelephony::SetExtensionRules(bool behindPbx, std::string_view outsideLinePrefix,
                                      std::int32_t internalLength, std::string_view internalPrefix,
                                      bool removeOutsidePrefix) {
    ComponentLock lock(*this);
    behindPbx_ = behindPbx;
    outsideLinePrefix_ = std::string(outsideLinePrefix);
    // An exclusive limit: with 3, "12" counts as internal and "123" does not.
    internalLength_ = internalLength;
    internalPrefix_ = std::string(internalPrefix);
    removeOutsidePrefix_ = removeOutsidePrefix;
}

// Returns false and leaves the location as it was when the locale cannot be opened or has no
// usable country code, so that the caller can fall back on fixed values.
bool TWinTelephony::LocationFromSystem(const std::string& localeName) {
    DebugWrite("WT:Beg");
    bool result = false;
    DebugWrite("T32:Beg");
    locale_t locale = newlocale(LC_TELEPHONE_MASK, localeName.c_str(), static_cast<locale_t>(0));
    DebugWrite("T32:End");
    if (locale != static_cast<locale_t>(0)) {
        const std::string countryCode = telephoneItem(locale, _NL_TELEPHONE_INT_PREFIX);
        const std::string internationalPrefix = telephoneItem(locale, _NL_TELEPHONE_INT_SELECT);
        const std::string domesticFormat = telephoneItem(locale, _NL_TELEPHONE_TEL_DOM_FMT);
        // The three texts are copies by now, so the locale can go before they are checked.
        freelocale(locale);
        DebugWrite("WT:Lib");
        DebugWrite("WT:CCode:" + countryCode);
        DebugWrite("WT:ACode:");
        DebugWrite("WT:TR1");
        // atoi alone would accept "49x", so all characters are checked first; the test for more
        // than zero then rules out codes such as "0".
        const bool digitsOnly = !countryCode.empty() &&
                                countryCode.find_first_not_of("0123456789") == std::string::npos;
        if (digitsOnly && std::atoi(countryCode.c_str()) > 0) {
            DebugWrite("GTR:Beg");
            // "%A" is the area code with the national prefix "0" in front; "%a" without.
            const std::string longDistanceRule =
                domesticFormat.find("%a") != std::string::npos &&
                        domesticFormat.find("%A") == std::string::npos
                    ? "FG"
                    : kFallbackLongDistanceRule;
            // A prefix "011" gives the rule "011EFG", and a locale without one gets "00EFG".
            const std::string internationalRule =
                (internationalPrefix.empty() ? std::string("00") : internationalPrefix) + "EFG";
            DebugWrite("GTR:End");
            DebugWrite("WT:SSb");
            // The area code is left empty. Any number with an area then differs from the own one
            // and is dialled by the long-distance rule.
            SetLocation(countryCode, "", internationalRule, longDistanceRule,
                        kFallbackSameAreaRule);
            DebugWrite("WT:SSe");
            result = true;
        }
        DebugWrite("WT:TR2");
    }
    DebugWrite("WT:End");
    return result;
}

// Loads the location first and the rest after it. All five location values stored as texts are
// used alone; if one is missing, none of them is used; if all exist but some are no texts, those
// are filled from the system's or the fixed location.
void TWinTelephony::LoadDiallingSettings(TEZRegistry& settings) {
    // The order matters: the texts read below are picked by their index here, 0 for the country
    // code up to 4 for the same-area rule.
    static constexpr const char* kLocationValues[] = {"CountryCode", "CityCode", "IntlRule",
                                                      "LongDistRule", "SameAreaRule"};
    bool stored = true;
    for (const char* name : kLocationValues) {
        stored = stored && settings.ValueExists("Location", name);
    }
    std::optional<std::string> texts[std::size(kLocationValues)];
    bool whole = stored;
    if (stored) {
        for (std::size_t i = 0; i < std::size(kLocationValues); ++i) {
            texts[i] = ReadStoredText(settings, std::string("Location\\") + kLocationValues[i]);
            whole = whole && texts[i].has_value();
        }
    }
    if (!whole) {
        // The system's location, else the fixed one; a stored value of the wrong type (a
        // number where a text belongs) gives way to its part of it, the others stand.
        if (!LocationFromSystem(SystemLocale)) {
            SetLocation(kFallbackCountryCode, "", kFallbackInternationalRule,
                        kFallbackLongDistanceRule, kFallbackSameAreaRule);
        }
    }
    if (stored) {
        // The fallbacks are read from the object, which holds the system's or the fixed location
        // whenever a text is missing. All of them are fetched before SetLocation changes anything.
        SetLocation(texts[0].value_or(CountryCode()), texts[1].value_or(AreaCode()),
                    texts[2].value_or(InternationalRule()), texts[3].value_or(LongDistanceRule()),
                    texts[4].value_or(SameAreaRule()));
    }
    SetTranslateVanity(ReadSettingBool(settings, "Location\\TranslateVanity", true));
    // Must follow the location: a prefix stored in canonical form is rebuilt by BuildCanonical
    // with the codes and rules just set.
    SetDialPrefix(NormalizeNumber(ReadSettingText(settings, "Location\\CallByCallId", ""), true));
    // Without stored values the extension rules are off. Once switched on, they take "0" for an
    // outside line, and numbers of fewer than three characters or starting with "!" as internal.
    SetExtensionRules(ReadSettingBool(settings, "Location\\Nebenstelle", false),
                      ReadSettingText(settings, "Location\\NsAmt", "0"),
                      ReadSettingInt(settings, "Location\\NsExternLength", 3),
                      ReadSettingText(settings, "Location\\NsInternPfx", "!"),
                      ReadSettingBool(settings, "Location\\NsRemoveAmt", true));
}

// Only fills in the parts: "0FG" with area "30" and local "12-34" gives "03012-34". The callers
// strip the "-" afterwards. Capital E, F and G in a rule are placeholders, so they cannot be
// dialled as letters.
std::string TWinTelephony::ExpandRule(std::string_view rule, const TCanonicalParts& parts) const {
    std::string result;
    for (const char c : rule) {
        switch (c) {
            case 'E':
                result += parts.Country;
                break;
            case 'F':
                result += parts.Area;
                break;
            case 'G':
                result += parts.Local;
                break;
            default:
                result += c;
        }
    }
    return result;
}

// Reads the members without locking, so the caller holds the lock. An empty country or area counts
// as the own one, which lets plain numbers through to the test of the local part.
bool TWinTelephony::IsInternal(const TCanonicalParts& parts) const {
    if (!behindPbx_) {
        return false;
    }
    if ((!parts.Country.empty() && parts.Country != countryCode_) ||
        (!parts.Area.empty() && parts.Area != areaCode_)) {
        return false;
    }
    return startsWith(parts.Local, internalPrefix_) ||
           static_cast<std::int64_t>(parts.Local.size()) < internalLength_;
}

// Expects the lock to be held. The same-area rule is a parameter because TranslateNumber passes
// the stored one for canonical numbers and a fixed one for plain numbers.
std::string TWinTelephony::TranslateParts(const TCanonicalParts& parts, std::uint32_t flags,
                                          std::string_view sameAreaRule) const {
    if (flags & kTranslateUnchanged) {
        return parts.Country + parts.Area + parts.Local;
    }
    std::string number;
    // Internal numbers go by no rule and get neither the dial prefix nor the outside-line prefix;
    // only their own marker is taken off.
    if (IsInternal(parts)) {
        number = startsWith(parts.Local, internalPrefix_)
                     ? parts.Local.substr(internalPrefix_.size())
                     : parts.Local;
    } else {
        std::string_view rule = sameAreaRule;
        // The country is compared first, as an area code means something only within its country.
        // From 49/30 with the rules "00EFG" and "0FG", "+44 (20) 1234" gives "0044201234" and "+49
        // (40) 1234" gives "0401234".
        if (!parts.Country.empty() && parts.Country != countryCode_) {
            rule = internationalRule_;
        } else if (!parts.Area.empty() && parts.Area != areaCode_) {
            rule = longDistanceRule_;
        }
        number = ExpandRule(rule, parts);
        // The order of the two steps puts the outside line in front, as it has to be reached
        // before anything else is dialled: outside line "0", dial prefix "55" and number "0401234"
        // give "0550401234".
        if (flags & kTranslateDialPrefix) {
            number = dialPrefix_ + number;
        }
        if ((flags & kTranslateOutsideLine) && behindPbx_) {
            number = outsideLinePrefix_ + number;
        }
    }
    // Cleaning comes last, so it covers the rule's own characters and the prefixes as well as the
    // number.
    return StripNonDialChars(number, (flags & kTranslateLetters) != 0);
}

std::string TWinTelephony::TranslateNumber(std::string_view number, std::uint32_t flags) const {
    // Returned before any parsing, so brackets, blanks and the "+" survive.
    if (flags & kTranslateUnchanged) {
        return std::string(number);
    }
    const auto lock = Locked();
    TCanonicalParts parts;
    if (ParseCanonical(number, parts.Country, parts.Area, parts.Local)) {
        return TranslateParts(parts, flags, sameAreaRule_);
    }
    // A plain number is a local number dialled as it stands: the same-area rule "G" for this
    // translation only, and an internal prefix kept through the cleaning.
    parts.Local = std::string(number);
    // A marker such as "!" is no dial character and would be lost in the cleaning, and IsInternal
    // could not recognise the number any more. "!12-3" becomes "!123" here, and TranslateParts
    // then drops the marker.
    if (startsWith(number, internalPrefix_)) {
        parts.Local = internalPrefix_ + StripNonDialChars(number.substr(internalPrefix_.size()),
                                                          (flags & kTranslateLetters) != 0);
    }
    return TranslateParts(parts, flags, kFallbackSameAreaRule);
}

// Leaves out the dial prefix and the outside line, which are needed for dialling but would disturb
// a comparison of numbers. A plain number is only cleaned and passes no rule.
std::string TWinTelephony::GetDialableNumber(std::string_view number) const {
    if (IsCanonical(number)) {
        return TranslateNumber(number, kTranslateLetters);
    }
    return StripNonDialChars(number, true);
}

// Only the local part of a canonical number is cleaned: "+49 (30) 12-34" becomes "+49 (30) 1234".
// A plain number gets no country or area added: "030/1234" becomes "0301234".
std::string TWinTelephony::NormalizeNumber(std::string_view number, bool keepLetters) const {
    TCanonicalParts parts;
    if (ParseCanonical(number, parts.Country, parts.Area, parts.Local)) {
        return BuildCanonical(parts.Country, parts.Area,
                              StripNonDialChars(parts.Local, keepLetters));
    }
    return StripNonDialChars(number, keepLetters);
}

// Returns a reference to a member, so the caller has to hold the lock for as long as it uses the
// text.
const std::string& TWinTelephony::RuleText(TDialRule rule) const {
    switch (rule) {
        case TDialRule::International:
            return internationalRule_;
        case TDialRule::LongDistance:
            return longDistanceRule_;
        case TDialRule::SameArea:
        default:
            return sameAreaRule_;
    }
}

// The caller picks the rule, and the own location is not compared. "+49 (30) 1234" gives
// "0049301234" by "00EFG", "0301234" by "0FG" and "1234" by "G". Internal numbers are not treated
// apart here.
std::string TWinTelephony::CanonicalToDialable(std::string_view number, TDialRule rule) const {
    const auto lock = Locked();
    TCanonicalParts parts;
    if (!ParseCanonical(number, parts.Country, parts.Area, parts.Local)) {
        return StripNonDialChars(number, true);
    }
    return StripNonDialChars(ExpandRule(RuleText(rule), parts), true);
}

// The forms come in the order of the rules: international, long distance, same area. They are
// copied into strings because the buffer ends with this call.
std::array<std::string, 3> TWinTelephony::DialableForms(std::string_view number) const {
    TDialableFormBuffer made;
    DialableFormRules().Make(number, made);
    return {std::string(made.Form(0)), std::string(made.Form(1)), std::string(made.Form(2))};
}

// The three texts are copied under one lock, so the set cannot mix rules from before and after a
// SetLocation.
TDialableFormRules TWinTelephony::DialableFormRules() const {
    const auto lock = Locked();
    return TDialableFormRules(internationalRule_, longDistanceRule_, sameAreaRule_);
}

TDialableFormRules::TDialableFormRules(std::string internationalRule, std::string longDistanceRule,
                                       std::string sameAreaRule)
    : rules_{std::move(internationalRule), std::move(longDistanceRule), std::move(sameAreaRule)} {
    // Counts how often a part of the number can be inserted, 3 for "00EFG", for the size estimate
    // in Make.
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        numberSlots_[i] =
            static_cast<std::size_t>(std::count_if(rules_[i].begin(), rules_[i].end(), [](char c) {
                return c == 'E' || c == 'F' || c == 'G';
            }));
    }
}

void TDialableFormRules::Make(std::string_view number, TDialableFormBuffer& out) const {
    // Every phone-book entry's forms are made at each load: the number is parsed once for all
    // three, and each form is written as its rule is read.
    std::string_view country, area, local;
    if (!parseCanonical(number, country, area, local)) {
        // Each character gives at most one dialled character, so the length of the number is
        // enough. The rules do not apply to a plain number, and its one form is repeated for the
        // other two.
        out.Start(number.size());
        putDialChars(number, out);
        out.EndForm();
        out.RepeatForm();
        out.RepeatForm();
        return;
    }
    std::size_t bound = 0;
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        // Each inserted part is a piece of the number and so no longer than it. For the 13
        // characters of "+49 (30) 1234" and the rules "00EFG", "0FG" and "G" the bound is 44 + 29
        // + 14 = 87.
        bound += rules_[i].size() + numberSlots_[i] * number.size();
    }
    out.Start(bound);
    for (const std::string& rule : rules_) {
        for (const char c : rule) {
            // The placeholders must mean the same as in ExpandRule, since both read the same rule
            // texts.
            switch (c) {
                case 'E':
                    putDialChars(country, out);
                    break;
                case 'F':
                    putDialChars(area, out);
                    break;
                case 'G':
                    putDialChars(local, out);
                    break;
                default:
                    putDialChar(c, out);
            }
        }
        out.EndForm();
    }
}

void TWinTelephony::InstallDialableNumberRule() {
    std::lock_guard lock(ruleOwnersMutex);
    // Removed before it is added, so the object stands in the list once and a repeated call moves
    // it to the end. A second entry would outlast nothing but confuse the order of succession.
    std::erase(ruleOwners, this);
    ruleOwners.push_back(this);
    installRulesOf(this);
}

bool TWinTelephony::IsInternalNumber(std::string_view number) const {
    const auto lock = Locked();
    TCanonicalParts parts;
    if (!ParseCanonical(number, parts.Country, parts.Area, parts.Local)) {
        // Country and area are empty after the failed parse, so a plain number is judged as one of
        // the own area.
        parts.Local = std::string(number);
    }
    return IsInternal(parts);
}

std::string TWinTelephony::StripNonDialChars(std::string_view number, bool keepLetters) {
    std::string result;
    result.reserve(number.size());
    for (const char c : number) {
        if (const char dialled = dialChar(c, keepLetters); dialled != '\0') {
            result += dialled;
        }
    }
    return result;
}

// With the prefix "0" and the internal length 3, "0301234" becomes "301234". "012" stays whole,
// because its rest "12" would be taken for an extension.
std::string TWinTelephony::RemoveOutsideLinePrefix(std::string_view number) const {
    const auto lock = Locked();
    if (behindPbx_ && removeOutsidePrefix_ && startsWith(number, outsideLinePrefix_)) {
        const std::string rest(number.substr(outsideLinePrefix_.size()));
        // IsInternalNumber takes the component lock again while it is held here, so that lock has
        // to allow the same thread to enter twice.
        if (!IsInternalNumber(rest)) {
            return rest;
        }
    }
    return std::string(number);
}

std::string TWinTelephony::ApplyLongDistancePrefix(std::string_view number) const {
    const auto lock = Locked();
    // Cut at the local number's place, so only the prefix and the area remain: with "0FG", "30"
    // becomes "030".
    return expandPrefix(longDistanceRule_, "EG", 'F', number);
}

std::string TWinTelephony::ApplyInternationalPrefix(std::string_view number) const {
    const auto lock = Locked();
    // Cut at the area's or local number's place: with "00EFG", "49" becomes "0049".
    return expandPrefix(internationalRule_, "FG", 'E', number);
}

// Takes off what the number shares with the start of the rule: "0301234" against "0FG" leaves
// "301234".
std::string TWinTelephony::StripLongDistPrefix(std::string_view number) const {
    const auto lock = Locked();
    return withoutCommonStart(number, longDistanceRule_);
}

// A key that cannot be opened counts as a missing value.
bool TWinTelephony::RegistryIdValueExists(platform::Registry& store, platform::RegRoot root,
                                          std::string_view key, std::string_view name) {
    platform::RegKey opened;
    if (store.openKey(root, key, platform::RegAccess::Read, opened) != platform::kRegSuccess) {
        return false;
    }
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // Queried with an empty buffer, as only the success matters; the type and size are not used.
    return opened.queryValue("ID_" + std::string(name), type, {}, size) == platform::kRegSuccess;
}

// True once SetLocation has run, whatever the source of its values, so also after
// LoadDiallingSettings had to use the fixed location.
bool TWinTelephony::LocationValid() const {
    const auto lock = Locked();
    return locationValid_;
}

// Returns a copy made under the lock, as the text getters below do, so the caller can keep it
// while another thread changes the settings.
std::string TWinTelephony::CountryCode() const {
    const auto lock = Locked();
    return countryCode_;
}

std::string TWinTelephony::AreaCode() const {
    const auto lock = Locked();
    return areaCode_;
}

std::string TWinTelephony::SameAreaRule() const {
    const auto lock = Locked();
    return sameAreaRule_;
}

std::string TWinTelephony::LongDistanceRule() const {
    const auto lock = Locked();
    return longDistanceRule_;
}

std::string TWinTelephony::InternationalRule() const {
    const auto lock = Locked();
    return internationalRule_;
}

bool TWinTelephony::BehindPbx() const {
    const auto lock = Locked();
    return behindPbx_;
}

std::string TWinTelephony::OutsideLinePrefix() const {
    const auto lock = Locked();
    return outsideLinePrefix_;
}

std::int32_t TWinTelephony::InternalLength() const {
    const auto lock = Locked();
    return internalLength_;
}

std::string TWinTelephony::InternalPrefix() const {
    const auto lock = Locked();
    return internalPrefix_;
}

bool TWinTelephony::RemoveOutsidePrefix() const {
    const auto lock = Locked();
    return removeOutsidePrefix_;
}

std::string TWinTelephony::DialPrefix() const {
    const auto lock = Locked();
    return dialPrefix_;
}

// The translations do not read this setting; whether letters are dialled is up to the
// kTranslateLetters flag their caller passes.
bool TWinTelephony::TranslateVanity() const {
    const auto lock = Locked();
    return translateVanity_;
}

// Stored as given. TranslateParts puts it in front after the rule is expanded, so an E, F or G in
// it is no placeholder.
void TWinTelephony::SetDialPrefix(std::string_view prefix) {
    ComponentLock lock(*this);
    dialPrefix_ = std::string(prefix);
}

void TWinTelephony::SetTranslateVanity(bool on) {
    ComponentLock lock(*this);
    translateVanity_ = on;
}

}  // namespace korvane
