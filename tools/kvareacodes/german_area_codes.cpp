#include "tools/kvareacodes/german_area_codes.h"

#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <optional>
#include <set>

namespace korvane::tools {
namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberOfflineGeocoder;
using i18n::phonenumbers::PhoneNumberUtil;

// German area codes have two to five digits after the trunk prefix; a national number of a
// fixed line has at most eleven.
constexpr std::size_t kShortestCode = 2;
constexpr std::size_t kLongestCode = 5;
constexpr std::size_t kLongestNational = 11;
// Subscriber digits to try behind a prefix: local numbers do not begin with 0 or 1.
constexpr const char* kSubscriberDigits = "2345678923456789";

class Walker {
  public:
    Walker(const std::string& language, AreaCodeScan& scan)
        : util_(*PhoneNumberUtil::GetInstance()), language_(language.c_str()), scan_(scan) {
        // Where it knows no place, the geocoder names the country.
        icu::UnicodeString country;
        icu::Locale("", "DE").getDisplayCountry(language_, country);
        country.toUTF8String(countryName_);
    }

    void Visit(const std::string& digits) {
        if (digits.size() >= kShortestCode) {
            if (const std::optional<PhoneNumber> number = fixedLineNumber(digits, 0)) {
                const auto length =
                    static_cast<std::size_t>(util_.GetLengthOfGeographicalAreaCode(*number));
                if (length != 0 && length <= digits.size()) {
                    Record(digits.substr(0, length));
                    return;
                }
            }
        }
        if (digits.size() >= kLongestCode) {
            return;
        }
        for (char d = '0'; d <= '9'; ++d) {
            Visit(digits + d);
        }
    }

  private:
    // A valid fixed-line number that begins with the digits; `variant` picks other subscriber
    // digits for a second opinion.
    std::optional<PhoneNumber> fixedLineNumber(const std::string& digits, std::size_t variant) {
        const std::string subscriber = std::string(kSubscriberDigits).substr(variant);
        for (std::size_t total = digits.size() + 3; total <= kLongestNational; ++total) {
            PhoneNumber number;
            number.set_country_code(49);
            const std::string national = digits + subscriber.substr(0, total - digits.size());
            number.set_national_number(std::stoull(national));
            ++scan_.Probes;
            if (!util_.IsValidNumber(number)) {
                continue;
            }
            const PhoneNumberUtil::PhoneNumberType type = util_.GetNumberType(number);
            if (type == PhoneNumberUtil::FIXED_LINE ||
                type == PhoneNumberUtil::FIXED_LINE_OR_MOBILE) {
                return number;
            }
        }
        return std::nullopt;
    }

    // An area code found by the numbering plan, then any longer code inside it that the
    // geocoder names apart (0212 Solingen holds 02129 Haan: Solingen's numbers never begin
    // with 9).
    void Record(const std::string& code) {
        const std::string prefix = "0" + code;
        if (!seen_.insert(prefix).second) {
            return;
        }
        const std::string name = placeOf(code, 0);
        if (name.empty()) {
            scan_.Unnamed.push_back(prefix);
            return;
        }
        const std::string second = placeOf(code, 3);
        if (!second.empty() && second != name) {
            scan_.Ambiguous.push_back(prefix);
        }
        scan_.Codes.push_back({prefix, name});
        if (code.size() >= kLongestCode) {
            return;
        }
        for (char d = '0'; d <= '9'; ++d) {
            const std::string inner = placeOf(code + d, 0);
            if (!inner.empty() && inner != name) {
                Record(code + d);
            }
        }
    }

    // The geocoder's place of a fixed-line number that begins with the digits; empty when
    // there is no such number or the geocoder knows only the country.
    std::string placeOf(const std::string& digits, std::size_t variant) {
        const std::optional<PhoneNumber> number = fixedLineNumber(digits, variant);
        if (!number) {
            return {};
        }
        std::string place = geocoder_.GetDescriptionForValidNumber(*number, language_, "DE");
        return place == countryName_ ? std::string() : place;
    }

    const PhoneNumberUtil& util_;
    PhoneNumberOfflineGeocoder geocoder_;
    icu::Locale language_;
    AreaCodeScan& scan_;
    std::set<std::string> seen_;
    std::string countryName_;
};

}  // namespace

AreaCodeScan ScanGermanAreaCodes(const std::string& under, const std::string& language,
                                 const std::function<void(char digit)>& progress) {
    AreaCodeScan scan;
    Walker walker(language, scan);
    if (!under.empty()) {
        walker.Visit(under);
    } else {
        // 01 holds the mobile and service numbers: no area begins there.
        for (char first = '2'; first <= '9'; ++first) {
            if (progress) {
                progress(first);
            }
            walker.Visit(std::string(1, first));
        }
    }
    // A walk that began inside an area code (--under 2129) found the code around it too.
    const std::string wanted = "0" + under;
    std::erase_if(scan.Codes,
                  [&](const AreaCode& code) { return !code.Prefix.starts_with(wanted); });
    std::sort(scan.Codes.begin(), scan.Codes.end(),
              [](const AreaCode& a, const AreaCode& b) { return a.Prefix < b.Prefix; });
    return scan;
}

}  // namespace korvane::tools
