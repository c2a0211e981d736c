// TWinTelephony: the dialling rules. It holds the user's location (country code, area code
// and the three dialling rules of the country) and the private-branch-exchange settings,
// and converts between the canonical number form "+49 (30) 1234567" and the digits that are
// actually dialled.
//
// Dialling rules use the rule letters 'E' (country code), 'F' (area code) and 'G' (local
// number); every other character is dialled as it stands: "00EFG" dials 0049301234567.
//
// The location comes from the settings (LoadDiallingSettings) or from the C library's
// LC_TELEPHONE (LocationFromSystem), which knows the country code and the international
// prefix but no area code. Every operation takes the component's lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/component.h"
#include "foundation/records/dialable_form_buffer.h"
#include "platform/registry/registry.h"

namespace korvane {

class TEZRegistry;

// Translation flags (a bit set).
inline constexpr std::uint32_t kTranslateOutsideLine = 1;  // outside-line prefix behind a PBX
inline constexpr std::uint32_t kTranslateDialPrefix = 2;   // DialPrefix in front
inline constexpr std::uint32_t kTranslateLetters = 4;      // letters become keypad digits
inline constexpr std::uint32_t kTranslateUnchanged = 8;    // the number as it stands

// The location used when neither the settings nor the system name one.
inline constexpr const char* kFallbackCountryCode = "49";
inline constexpr const char* kFallbackInternationalRule = "00EFG";
inline constexpr const char* kFallbackLongDistanceRule = "0FG";
inline constexpr const char* kFallbackSameAreaRule = "G";

// The three rules of a location.
enum class TDialRule : std::uint8_t { SameArea, LongDistance, International };

// The parts of a canonical number.
struct TCanonicalParts {
    std::string Country;
    std::string Area;
    std::string Local;
    bool operator==(const TCanonicalParts&) const = default;
};

// The location's three rules as they stood when taken: they make the dialable forms of many
// phone-book entries (a whole book at its load) without the telephony object's lock.
class TDialableFormRules {
  public:
    TDialableFormRules(std::string internationalRule, std::string longDistanceRule,
                       std::string sameAreaRule);
    // The number's international, national and subscriber forms: a canonical number
    // expanded by each rule, another one its dial characters; letters become keypad digits.
    void Make(std::string_view number, TDialableFormBuffer& out) const;

  private:
    std::array<std::string, 3> rules_;
    std::array<std::size_t, 3> numberSlots_{};  // the 'E', 'F' and 'G' in each rule
};

class TWinTelephony : public TComponentEx {
  public:
    explicit TWinTelephony(TComponent* owner = nullptr);
    ~TWinTelephony() override;

    // Canonical numbers: "+" country, a blank, an optional "(" area ")" and one character
    // after it, then the local number up to the first NUL, LF, CR, "(", ")", "^" or "|".
    // Not canonical (no "+", or no blank after the country): false with the parts cleared.
    bool ParseCanonical(std::string_view text, std::string& country, std::string& area,
                        std::string& local) const;
    bool IsCanonical(std::string_view text) const;
    // "+49 (30) 1234567" from the parts, the country and area given less their common start
    // with the international and long-distance rules; without a country the own location.
    std::string BuildCanonical(std::string_view country, std::string_view area,
                               std::string_view local) const;

    // Stores the rules and the codes (each less its common start with its rule).
    void SetLocation(std::string_view countryCode, std::string_view areaCode,
                     std::string_view internationalRule, std::string_view longDistanceRule,
                     std::string_view sameAreaRule);
    void SetExtensionRules(bool behindPbx, std::string_view outsideLinePrefix,
                           std::int32_t internalLength, std::string_view internalPrefix,
                           bool removeOutsidePrefix);

    // The location of the C library's LC_TELEPHONE for `localeName` ("" = the user's
    // environment): country code and international prefix; the long-distance rule follows
    // from the domestic format. False, with the location unchanged, when the locale cannot
    // be loaded or names no country code.
    bool LocationFromSystem(const std::string& localeName = "");

    // The locale whose LC_TELEPHONE LoadDiallingSettings falls back on ("" = the user's
    // environment).
    std::string SystemLocale;

    // Reads the location and the extension rules from the settings store: the five
    // Location values when all exist, else the system's location, else the fallback; then
    // Nebenstelle, NsAmt, NsExternLength, NsInternPfx, NsRemoveAmt, CallByCallId (the dial
    // prefix, normalised) and TranslateVanity. `settings` has the settings key as its Key.
    virtual void LoadDiallingSettings(TEZRegistry& settings);

    // The number as dialled, by the flags above. Canonical numbers are translated by the
    // location's rules; other numbers are local numbers dialled as they stand.
    std::string TranslateNumber(std::string_view number, std::uint32_t flags) const;
    // Canonical numbers through the rules, others stripped to dial characters (letters
    // converted).
    std::string GetDialableNumber(std::string_view number) const;
    // Canonical numbers rebuilt with a cleaned local part; others stripped.
    std::string NormalizeNumber(std::string_view number, bool keepLetters) const;
    // A canonical number expanded by one rule whatever the location (the international,
    // national or local form); others stripped to dial characters (letters converted).
    std::string CanonicalToDialable(std::string_view number, TDialRule rule) const;
    // A number of the private exchange (behind a PBX, own location, InternalPrefix or
    // shorter than InternalLength).
    bool IsInternalNumber(std::string_view number) const;
    // Keeps '0'-'9', '*', '#' and, with keepLetters, letters as their keypad digits.
    static std::string StripNonDialChars(std::string_view number, bool keepLetters);
    // A number received behind a PBX without the outside-line prefix, unless the rest is
    // internal; otherwise the number unchanged.
    std::string RemoveOutsideLinePrefix(std::string_view number) const;
    // The long-distance rule's prefix with 'F' standing for the number (0FG: "0" + number);
    // the international rule's prefix with 'E' standing for the number (00EFG: "00" +
    // number). An empty number gives an empty text.
    std::string ApplyLongDistancePrefix(std::string_view number) const;
    std::string ApplyInternationalPrefix(std::string_view number) const;
    // The number less its common start with the long-distance rule ("030" -> "30").
    std::string StripLongDistPrefix(std::string_view number) const;
    // The area code with the long-distance prefix in front, as the options show it.
    std::string NationalToCanonical(std::string_view areaCode) const {
        return ApplyLongDistancePrefix(areaCode);
    }
    // The three forms a phone-book entry keeps for the caller lookup: the international,
    // national and local forms (callers presented with number types 1, 2 and 4).
    std::array<std::string, 3> DialableForms(std::string_view number) const;
    // The rules DialableForms applies, as they stand now.
    TDialableFormRules DialableFormRules() const;
    // Makes this object the dialling rules of the phone-book entries (their dialable forms,
    // set whenever an entry's number is set). The constructor does so; the latest object
    // alive that did gives the rules, and when it goes, the one before it does again.
    void InstallDialableNumberRule();

    // Whether the value "ID_" + name exists under `key` of `root`.
    static bool RegistryIdValueExists(platform::Registry& store, platform::RegRoot root,
                                      std::string_view key, std::string_view name);

    bool LocationValid() const;
    std::string CountryCode() const;
    std::string AreaCode() const;
    std::string SameAreaRule() const;
    std::string LongDistanceRule() const;
    std::string InternationalRule() const;
    bool BehindPbx() const;
    std::string OutsideLinePrefix() const;
    std::int32_t InternalLength() const;
    std::string InternalPrefix() const;
    bool RemoveOutsidePrefix() const;
    std::string DialPrefix() const;
    void SetDialPrefix(std::string_view prefix);
    // Letters in numbers are dialled as keypad digits (setting TranslateVanity).
    bool TranslateVanity() const;
    void SetTranslateVanity(bool on);

  protected:
    // Holds the component's lock for a scope, also in const operations.
    ComponentLock Locked() const { return ComponentLock(const_cast<TWinTelephony&>(*this)); }

  private:
    std::string TranslateParts(const TCanonicalParts& parts, std::uint32_t flags,
                               std::string_view sameAreaRule) const;
    bool IsInternal(const TCanonicalParts& parts) const;
    std::string ExpandRule(std::string_view rule, const TCanonicalParts& parts) const;
    const std::string& RuleText(TDialRule rule) const;

    bool locationValid_ = false;
    std::string countryCode_;
    std::string areaCode_;
    std::string sameAreaRule_;
    std::string longDistanceRule_;
    std::string internationalRule_;
    bool behindPbx_ = false;
    std::string outsideLinePrefix_ = "0";
    std::int32_t internalLength_ = 4;
    std::string internalPrefix_;
    bool removeOutsidePrefix_ = false;
    std::string dialPrefix_;
    bool translateVanity_ = true;
};

}  // namespace korvane
