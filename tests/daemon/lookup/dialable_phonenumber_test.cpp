// The dialable form of canonical numbers checked against libphonenumber: for about thirty
// German and foreign numbers and five locations, the translation by the location's rules
// equals the digits of libphonenumber's out-of-country format from that country (its
// national format for numbers of the same country), and the local number within the own
// area. libphonenumber also splits each number into country, area and local part.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daemon/lookup/isdn_telephony.h"
#include "tests/daemon/lookup/telephony_fixture.h"

#if defined(KORVANE_HAVE_PHONENUMBER)
#include <phonenumbers/phonenumberutil.h>
#endif

namespace korvane {
namespace {

#if defined(KORVANE_HAVE_PHONENUMBER)

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

// Valid numbers (libphonenumber says so) in international notation.
const char* const kNumbers[] = {
    "+49 30 1234567",  "+49 89 12345678",  "+49 40 41234567",  "+49 221 1234567", "+49 69 12345678",
    "+49 33203 12345", "+49 7531 123456",  "+49 151 12345678", "+49 171 2345678", "+49 800 3302424",
    "+49 911 1234567", "+49 351 1234567",  "+1 212 2345678",   "+1 650 2530000",  "+44 20 71234567",
    "+44 161 4960000", "+33 1 23456789",   "+33 6 12345678",   "+39 06 12345678", "+41 44 6681800",
    "+41 31 3221111",  "+43 1 53456789",   "+31 20 1234567",   "+34 912 345 678", "+48 22 1234567",
    "+46 8 123456",    "+45 32 123456",    "+81 3 12345678",   "+81 6 12345678",  "+61 2 12345678",
    "+61 3 12345678",  "+420 212 345 678", "+353 1 2345678",
};

struct Location {
    const char* region;
    const char* country;
    const char* area;
    const char* internationalRule;
};

// The rules as the telephony settings of each country give them.
const Location kLocations[] = {
    {"DE", "49", "30", "00EFG"}, {"CH", "41", "31", "00EFG"},  {"GB", "44", "20", "00EFG"},
    {"JP", "81", "3", "010EFG"}, {"AU", "61", "2", "0011EFG"},
};

std::string digitsOf(const std::string& text) {
    return TWinTelephony::StripNonDialChars(text, false);
}

struct Parsed {
    std::string country;
    std::string area;
    std::string local;
};

Parsed split(const PhoneNumberUtil& util, const PhoneNumber& number) {
    std::string nsn;
    util.GetNationalSignificantNumber(number, &nsn);
    const auto areaLength =
        static_cast<std::size_t>(util.GetLengthOfNationalDestinationCode(number));
    return {std::to_string(number.country_code()), nsn.substr(0, areaLength),
            nsn.substr(areaLength)};
}

TEST(DialableNumbersAgainstLibphonenumber, TranslationMatchesTheFormatFromEachLocation) {
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    int checked = 0;
    for (const Location& location : kLocations) {
        TISDNTelephony telephony;
        telephony.SetLocation(location.country, location.area, location.internationalRule, "0FG",
                              "G");
        for (const char* text : kNumbers) {
            PhoneNumber number;
            ASSERT_EQ(util.Parse(text, "ZZ", &number), PhoneNumberUtil::NO_PARSING_ERROR) << text;
            ASSERT_TRUE(util.IsValidNumber(number)) << text;
            const Parsed parts = split(util, number);
            const std::string canonical = "+" + parts.country +
                                          (parts.area.empty() ? "" : " (" + parts.area + ")") +
                                          " " + parts.local;

            std::string expected;
            if (parts.country == location.country && parts.area == location.area) {
                expected = parts.local;
            } else {
                std::string formatted;
                util.FormatOutOfCountryCallingNumber(number, location.region, &formatted);
                expected = digitsOf(formatted);
            }
            EXPECT_EQ(telephony.TranslateNumber(canonical, 0), expected)
                << canonical << " from " << location.region;

            // A caller presented as an international number is shown as the location dials it.
            if (parts.country != location.country) {
                const TCapiPartyNumber caller =
                    testing::party(kNumberInternational, parts.country + parts.area + parts.local);
                EXPECT_EQ(telephony.NumberToText(caller), expected)
                    << canonical << " from " << location.region;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, static_cast<int>(std::size(kLocations) * std::size(kNumbers)));
}

#else

TEST(DialableNumbersAgainstLibphonenumber, TranslationMatchesTheFormatFromEachLocation) {
    GTEST_SKIP() << "libphonenumber is not installed (Debian package libphonenumber-dev, "
                    "scripts/deps/numbers.txt)";
}

#endif

}  // namespace
}  // namespace korvane
