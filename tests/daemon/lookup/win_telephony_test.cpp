// TWinTelephony: canonical numbers, translation by the location's rules and the private
// exchange, the dial prefixes, the location from LC_TELEPHONE and from the settings, and the
// phone book's dialable forms.

#include "daemon/lookup/win_telephony.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "foundation/records/phone_book_records.h"
#include "tests/daemon/lookup/telephony_fixture.h"
#include "tests/support/run_command.h"

namespace korvane {
namespace {

using testing::setGermanLocation;

// Parsing needs no location, so one object without any serves all the cases.
TEST(CanonicalNumbers, ParseSplitsCountryAreaAndLocal) {
    struct Case {
        const char* text;
        bool canonical;
        const char* country;
        const char* area;
        const char* local;
    };
    // Text before the "+" is skipped. The local number ends at "(", "|", "^" or a line break, but
    // a space in front of that is kept: "1234567 (Buero)" gives "1234567 " with its blank. A
    // country code with nothing behind it is not canonical, while "+49 (30)" is, with an empty
    // local number.
    const Case cases[] = {
        {"+49 (30) 1234567", true, "49", "30", "1234567"},
        {"+1 5551234", true, "1", "", "5551234"},
        {"12 34", false, "", "", ""},
        {"+49", false, "", "", ""},
        {"Tel. +41 (44) 1234567", true, "41", "44", "1234567"},
        {"+49 (30) 1234567 (Buero)", true, "49", "30", "1234567 "},
        {"+49 (30) 1234567|Zentrale", true, "49", "30", "1234567"},
        {"+49 (30) 12^34", true, "49", "30", "12"},
        {"+49 (30) 12\r\n34", true, "49", "30", "12"},
        {"+49 (30)", true, "49", "30", ""},
        {"+49 (30)x", true, "49", "30", ""},
        // An unclosed "(" is bounded: the area runs to the end.
        {"+49 (30 1234567", true, "49", "30 1234567", ""},
        {"+49 (", true, "49", "", ""},
    };
    TWinTelephony telephony;
    for (const auto& c : cases) {
        // The outputs start as "x" to show that they are overwritten in each case: a number that
        // is not canonical must leave them empty, not untouched.
        std::string country = "x", area = "x", local = "x";
        EXPECT_EQ(telephony.ParseCanonical(c.text, country, area, local), c.canonical) << c.text;
        EXPECT_EQ(country, c.country) << c.text;
        EXPECT_EQ(area, c.area) << c.text;
        EXPECT_EQ(local, c.local) << c.text;
        // IsCanonical has to agree with the result of ParseCanonical for the same text.
        EXPECT_EQ(telephony.IsCanonical(c.text), c.canonical) << c.text;
    }
}

TEST(CanonicalNumbers, BuildLeavesOutTheRulePrefixesAndFillsInTheOwnLocation) {
    TWinTelephony telephony;
    setGermanLocation(telephony);
    // The digits in front of the letters of a rule are taken off the codes: "00" of "00EFG" turns
    // "0049" into "49", and "0" of "0FG" turns "030" into "30".
    EXPECT_EQ(telephony.BuildCanonical("0049", "030", "1234567"), "+49 (30) 1234567");
    // With a country given, an empty area stays empty; the own area 30 would be wrong for a number
    // in country 41.
    EXPECT_EQ(telephony.BuildCanonical("41", "", "1234567"), "+41 1234567");
    EXPECT_EQ(telephony.BuildCanonical("", "89", "1234567"), "+49 (89) 1234567");
    EXPECT_EQ(telephony.BuildCanonical("", "", "1234567"), "+49 (30) 1234567");
    // Without an own area code there is nothing to fill in, and the parentheses are left out too.
    setGermanLocation(telephony, "");
    EXPECT_EQ(telephony.BuildCanonical("", "", "1234567"), "+49 1234567");
}

TEST(DiallingRules, SetLocationKeepsTheCodesWithoutTheirRulePrefixes) {
    TWinTelephony telephony;
    // A new object has no valid location until one is set.
    EXPECT_FALSE(telephony.LocationValid());
    // The codes come with their dialling prefixes and are kept without them, so that a rule does
    // not add the prefix a second time.
    telephony.SetLocation("0049", "030", "00EFG", "0FG", "G");
    EXPECT_TRUE(telephony.LocationValid());
    EXPECT_EQ(telephony.CountryCode(), "49");
    EXPECT_EQ(telephony.AreaCode(), "30");
    EXPECT_EQ(telephony.InternationalRule(), "00EFG");
    EXPECT_EQ(telephony.LongDistanceRule(), "0FG");
    EXPECT_EQ(telephony.SameAreaRule(), "G");
}

// The number's codes are compared with the location's to pick the rule, in which E stands for the
// country code, F for the area code and G for the local number. From 49/89, "+49 (30) 1234567"
// takes "0FG" and gives 0, 30, 1234567; from 41/44 it takes "00EFG" and gives 00, 49, 30, 1234567.
TEST(DiallingRules, CanonicalNumbersFollowTheRuleOfTheirDistance) {
    struct Case {
        const char* country;
        const char* area;
        const char* number;
        const char* dialled;
    };
    const Case cases[] = {
        {"49", "30", "+49 (30) 1234567", "1234567"},
        {"49", "89", "+49 (30) 1234567", "0301234567"},
        {"41", "44", "+49 (30) 1234567", "0049301234567"},
        {"49", "30", "+1 (212) 5551234", "0012125551234"},
        {"49", "30", "+49 1234567", "1234567"},  // no area: the same-area rule
        {"49", "30", "+49 (30) 123-45 67", "1234567"},
        {"49", "30", "+49 (800) CALL", "0800"},  // letters only with flag 4
    };
    for (const auto& c : cases) {
        TWinTelephony telephony;
        telephony.SetLocation(c.country, c.area, "00EFG", "0FG", "G");
        EXPECT_EQ(telephony.TranslateNumber(c.number, 0), c.dialled)
            << c.number << " from " << c.country << "/" << c.area;
    }
}

TEST(DiallingRules, FlagsAddPrefixesKeepLettersOrLeaveTheNumber) {
    TWinTelephony telephony;
    setGermanLocation(telephony);
    telephony.SetDialPrefix("01013");
    // The dial prefix goes in front of the finished number: 01013, then 0891234567.
    EXPECT_EQ(telephony.TranslateNumber("+49 (89) 1234567", kTranslateDialPrefix),
              "010130891234567");
    // The letters are dialled by their keys: C2 A2 L5 L5 M6 E3 give 225563, behind 0 and 800.
    EXPECT_EQ(telephony.TranslateNumber("+49 (800) CALLME", kTranslateLetters), "0800225563");
    EXPECT_EQ(telephony.TranslateNumber("+49 (89) 12 34", kTranslateUnchanged), "+49 (89) 12 34");
    // Flag 1 only behind a private exchange.
    EXPECT_EQ(telephony.TranslateNumber("+49 (89) 1234567", kTranslateOutsideLine), "0891234567");
    // The arguments are: behind an exchange, the outside line prefix, the internal length, the
    // internal prefix, and whether the outside line prefix is removed from received numbers.
    telephony.SetExtensionRules(true, "0", 4, "", false);
    // The outside line has to come first, because the exchange takes it before the public network
    // sees the dial prefix: 0, then 01013, then 0891234567.
    EXPECT_EQ(
        telephony.TranslateNumber("+49 (89) 1234567", kTranslateOutsideLine | kTranslateDialPrefix),
        "0010130891234567");
}

// With no internal prefix set, the length decides: a number short enough for the internal length
// of 4 is internal and gets no outside line.
TEST(DiallingRules, BehindAPrivateExchangeShortNumbersAreInternal) {
    TWinTelephony telephony;
    setGermanLocation(telephony);
    telephony.SetExtensionRules(true, "0", 4, "", false);
    struct Case {
        const char* number;
        bool internal;
        const char* withOutsideLine;
    };
    // A canonical number is internal only if country and area are the own ones, and then its local
    // part is measured. "+49 (89) 123" is just as short but lies in another area, so it is dialled
    // as 0, 0, 89, 123.
    const Case cases[] = {
        {"123", true, "123"},
        {"1234567", false, "01234567"},
        {"+49 (30) 123", true, "123"},
        {"+49 (89) 123", false, "0089123"},
        {"+41 (30) 123", false, "0004130123"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(telephony.IsInternalNumber(c.number), c.internal) << c.number;
        EXPECT_EQ(telephony.TranslateNumber(c.number, kTranslateOutsideLine), c.withOutsideLine)
            << c.number;
    }
    EXPECT_EQ(telephony.TranslateNumber("123", 0), "123");

    // The same values with the exchange switched off: no number is internal then, however short.
    telephony.SetExtensionRules(false, "0", 4, "", false);
    EXPECT_FALSE(telephony.IsInternalNumber("123"));
}

TEST(DiallingRules, AnInternalPrefixMarksInternalNumbersAndIsNotDialled) {
    TWinTelephony telephony;
    setGermanLocation(telephony);
    telephony.SetExtensionRules(true, "0", 3, "!", false);
    // With an internal prefix set, the prefix marks the number: seven digits are internal here
    // although the internal length is 3.
    EXPECT_TRUE(telephony.IsInternalNumber("!5551234"));
    // The "!" is taken off along with the separators, and no outside line is added. The same
    // digits without the mark are external and get the "0".
    EXPECT_EQ(telephony.TranslateNumber("!55-51 234", kTranslateOutsideLine), "5551234");
    EXPECT_EQ(telephony.TranslateNumber("5551234", kTranslateOutsideLine), "05551234");
}

// The same-area rule here contains the area code, which must not be put in front of a plain
// number. Reading the rule back afterwards shows that translating a plain number does not alter
// the stored rule.
TEST(DiallingRules, PlainNumbersAreDialledAsTheyStandWithoutChangingTheSameAreaRule) {
    TWinTelephony telephony;
    telephony.SetLocation("33", "1", "00EFG", "FG", "FG");
    EXPECT_EQ(telephony.TranslateNumber("(030) 12 34-5", 0), "03012345");
    EXPECT_EQ(telephony.SameAreaRule(), "FG");
    // A canonical number of the own area still uses the location's own rule.
    EXPECT_EQ(telephony.TranslateNumber("+33 (1) 23456789", 0), "123456789");
}

// The method is static and needs no location. Digits, "*" and "#" are kept and separators dropped;
// letters are either turned into their keys or dropped.
TEST(DiallingRules, StripNonDialCharsKeepsDialCharactersAndConvertsLetters) {
    struct Case {
        const char* number;
        bool keepLetters;
        const char* stripped;
    };
    // The alphabet case covers the two keys with four letters: PQRS on 7 and WXYZ on 9. Umlauts in
    // the one-byte encoding have no key and are dropped even when letters are converted.
    const Case cases[] = {
        {"0800-CALLME", true, "0800225563"},
        {"0800-CALLME", false, "0800"},
        {"abcdefghijklmnopqrstuvwxyz", true, "22233344455566677778889999"},
        {"*31# (0)30/12-34", false, "*31#0301234"},
        {"\xC4\xD6\xDC 1", true, "1"},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TWinTelephony::StripNonDialChars(c.number, c.keepLetters), c.stripped)
            << c.number;
    }
}

TEST(DiallingRules, DialableAndNormalisedNumbers) {
    TWinTelephony telephony;
    setGermanLocation(telephony);
    EXPECT_EQ(telephony.GetDialableNumber("+49 (89) 1234567"), "0891234567");
    EXPECT_EQ(telephony.GetDialableNumber("+49 (30) 1234-567"), "1234567");
    // GetDialableNumber converts letters without being asked to: FLOWER gives 356937, behind 089
    // and 1.
    EXPECT_EQ(telephony.GetDialableNumber("(089) 1-FLOWER"), "0891356937");
    // A canonical number stays canonical and only its local part loses the separators. The second
    // argument says whether letters are converted or dropped.
    EXPECT_EQ(telephony.NormalizeNumber("+49 (89) 12-34 567", false), "+49 (89) 1234567");
    // Rule prefixes inside a canonical number are removed as well: 0049 becomes 49, 089 becomes
    // 89, and "1 CALL" becomes 1 and 2255.
    EXPECT_EQ(telephony.NormalizeNumber("+0049 (089) 1 CALL", true), "+49 (89) 12255");
    EXPECT_EQ(telephony.NormalizeNumber("010-13", true), "01013");
    EXPECT_EQ(telephony.NormalizeNumber("0800 CALL", false), "0800");
}

TEST(DiallingRules, DialPrefixesOfTheRules) {
    TWinTelephony telephony;
    setGermanLocation(telephony);
    EXPECT_EQ(telephony.ApplyLongDistancePrefix("301234567"), "0301234567");
    EXPECT_EQ(telephony.ApplyInternationalPrefix("49301234567"), "0049301234567");
    // An empty number stays empty; a bare "0" or "00" would look like something to dial.
    EXPECT_EQ(telephony.ApplyLongDistancePrefix(""), "");
    EXPECT_EQ(telephony.ApplyInternationalPrefix(""), "");
    EXPECT_EQ(telephony.StripLongDistPrefix("030"), "30");
    // A number that does not start with the prefix is returned as it is.
    EXPECT_EQ(telephony.StripLongDistPrefix("89"), "89");
    // The result is the number with its long-distance prefix, not a form with "+".
    EXPECT_EQ(telephony.NationalToCanonical("30"), "030");
    // Rules of other countries: no trunk prefix, a longer international prefix.
    telephony.SetLocation("39", "06", "00EFG", "FG", "FG");
    // Nothing stands in front of the F in "FG", so there is no prefix to add, and the 0 that
    // belongs to the number is kept.
    EXPECT_EQ(telephony.ApplyLongDistancePrefix("0612345678"), "0612345678");
    telephony.SetLocation("61", "2", "0011EFG", "0FG", "G");
    EXPECT_EQ(telephony.ApplyInternationalPrefix("49301234567"), "001149301234567");
    // A rule without a place for the number keeps the number behind the prefix.
    telephony.SetLocation("49", "30", "00", "0", "G");
    EXPECT_EQ(telephony.ApplyLongDistancePrefix("301234567"), "0301234567");
    EXPECT_EQ(telephony.ApplyInternationalPrefix("49301234567"), "0049301234567");
}

// An exchange may put its outside line digit in front of the numbers it reports. It is removed
// only behind an exchange, with the last argument set, and if the rest is an external number.
TEST(DiallingRules, OutsideLinePrefixIsRemovedFromReceivedExternalNumbers) {
    TWinTelephony telephony;
    setGermanLocation(telephony);
    telephony.SetExtensionRules(true, "0", 4, "", true);
    // The 0 is taken off, and the nine digits left are too long for an internal number.
    EXPECT_EQ(telephony.RemoveOutsideLinePrefix("0301234567"), "301234567");
    EXPECT_EQ(telephony.RemoveOutsideLinePrefix("0123"), "0123");  // the rest is internal
    // The number does not begin with the outside line prefix "0", so nothing is removed.
    EXPECT_EQ(telephony.RemoveOutsideLinePrefix("9301234567"), "9301234567");
    telephony.SetExtensionRules(true, "0", 4, "", false);
    EXPECT_EQ(telephony.RemoveOutsideLinePrefix("0301234567"), "0301234567");
    telephony.SetExtensionRules(false, "0", 4, "", true);
    EXPECT_EQ(telephony.RemoveOutsideLinePrefix("0301234567"), "0301234567");
}

// The caller names the rule here, and the distance does not matter: the own area is 89, yet
// SameArea gives only the local part of a number in area 30.
TEST(DiallingRules, EachFixedRuleGivesOneFormOfTheNumber) {
    TWinTelephony telephony;
    setGermanLocation(telephony, "89");
    EXPECT_EQ(telephony.CanonicalToDialable("+49 (30) 1234567", TDialRule::International),
              "0049301234567");
    EXPECT_EQ(telephony.CanonicalToDialable("+49 (30) 1234567", TDialRule::LongDistance),
              "0301234567");
    EXPECT_EQ(telephony.CanonicalToDialable("+49 (30) 1234567", TDialRule::SameArea), "1234567");
    // A plain number has no codes to put into a rule, so it is only stripped to its digits, even
    // under the international rule.
    EXPECT_EQ(telephony.CanonicalToDialable("030/1234-567", TDialRule::International),
              "0301234567");
    // The order of the array is fixed: international, long distance, same area.
    EXPECT_EQ(telephony.DialableForms("+49 (30) 1234567"),
              (std::array<std::string, 3>{"0049301234567", "0301234567", "1234567"}));
}

// The three forms a phone-book entry is indexed under are made in one pass over the number:
// each must be what its rule alone gives, also for forms far longer than the room the pass
// keeps for ordinary numbers (rules that repeat the number, a number near its 500 characters).
TEST(DiallingRules, DialableFormsAreEachRulesFormAtAnyLength) {
    // With "+49 (30) " in front this makes 499 characters, just below the 500 named above.
    const std::string longLocal(490, '7');
    // The third set repeats the number and puts other characters between the repeats: "00EFGGGG"
    // with the long local number gives 2 + 2 + 2 + 4 * 490 = 1966 digits. The last set has empty
    // rules.
    const struct {
        const char* international;
        const char* longDistance;
        const char* sameArea;
    } locations[] = {{"00EFG", "0FG", "G"},
                     {"011EFG", "1FG", "G"},
                     {"00EFGGGG", "0FGGG-FG", "G*G#G"},
                     {"", "", ""}};
    // Besides ordinary numbers there are incomplete ones, an empty one, plain ones with letters,
    // and long ones in which the local part, the area or a plain number takes up the length.
    const std::string numbers[] = {"+49 (30) 1234567",
                                   "030/1234-567",
                                   "+1 (212) 555-Flower",
                                   "+49 (30",
                                   "+49 ",
                                   "+44 (20) 7946 0958 (office)",
                                   "",
                                   "0800 FLOWERS",
                                   "+49 (30) " + longLocal,
                                   "+49 (" + longLocal + ") 1",
                                   "0" + longLocal + "x"};
    for (const auto& location : locations) {
        TWinTelephony telephony;
        telephony.SetLocation("49", "30", location.international, location.longDistance,
                              location.sameArea);
        for (const std::string& number : numbers) {
            // The single-rule calls serve as the reference, so the test needs no written-out
            // results for the long forms.
            const std::array<std::string, 3> expected = {
                telephony.CanonicalToDialable(number, TDialRule::International),
                telephony.CanonicalToDialable(number, TDialRule::LongDistance),
                telephony.CanonicalToDialable(number, TDialRule::SameArea)};
            // Only the first 40 characters of the number are printed, with its full length, to
            // keep a failure readable.
            EXPECT_EQ(telephony.DialableForms(number), expected)
                << "number \"" << number.substr(0, 40) << "\" (" << number.size()
                << " characters), rules " << location.international << " " << location.longDistance
                << " " << location.sameArea;
        }
    }
}

TEST(DialableNumberRule, PhoneBookEntriesTakeTheirFormsFromTheInstalledRules) {
    // The entry is declared outside the block so that it outlives the telephony object and can be
    // given a number once the rules are gone.
    TJTelefonbuchData entry;
    {
        TWinTelephony telephony;
        setGermanLocation(telephony);
        telephony.InstallDialableNumberRule();
        entry.SetNumber("+49 (30) 1234567");
        // The indexes follow the order of DialableForms: 0 international, 1 long distance, 2 same
        // area.
        EXPECT_EQ(entry.DialableNumber(0), "0049301234567");
        EXPECT_EQ(entry.DialableNumber(1), "0301234567");
        EXPECT_EQ(entry.DialableNumber(2), "1234567");
        // The free function uses the installed rules too, and picks the one for the distance: area
        // 89 is not the own one, hence 0, 89, 1.
        EXPECT_EQ(GetDialableNumber("+49 (89) 1"), "0891");
    }
    // The rules went with the object: numbers are kept as they stand again.
    entry.SetNumber("+49 (30) 7654321");
    // With no rules installed, the form is the number itself, with its "+", blanks and
    // parentheses.
    EXPECT_EQ(entry.DialableNumber(1), "+49 (30) 7654321");
}

// There is one installed rule for the whole process, and the latest install counts. An object that
// goes may take away only its own rule, not the one that has replaced it.
TEST(DialableNumberRule, AnEarlierObjectGoingLeavesTheLaterRulesInPlace) {
    // Held by pointer so that it can be destroyed while the second object is still alive.
    auto first = std::make_unique<TWinTelephony>();
    TWinTelephony second;
    setGermanLocation(second);
    first->InstallDialableNumberRule();
    second.InstallDialableNumberRule();
    first.reset();
    EXPECT_EQ(GetDialableNumber("+49 (89) 1"), "0891");
    // The rule is global, so it is cleared here to keep it from reaching other tests in the same
    // process.
    SetDialableNumberRule(nullptr);
}

// A locale compiled from the system's locale sources into a temp folder.
class TelephoneLocale : public ::testing::Test {
  protected:
    // Builds the German locale itself, so the test does not depend on which locales the machine
    // has installed. Where it cannot be built the test is skipped, as that says nothing about the
    // code under test.
    void SetUp() override {
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + folder.file("de_DE.UTF-8") + "' >/dev/null 2>&1";
        // Both the exit status and the output are checked, so that a command that reports success
        // without writing the locale also leads to the skip.
        if (testing::runCommand(command).status != 0 ||
            !std::filesystem::exists(folder.file("de_DE.UTF-8"))) {
            GTEST_SKIP() << "localedef or the de_DE locale source is missing (Debian package "
                            "locales); cannot build a locale to read LC_TELEPHONE from";
        }
        const char* old = std::getenv("LOCPATH");
        // The value is copied, because the setenv below may invalidate the pointer from getenv.
        // The optional keeps an unset variable apart from an empty one.
        oldLocPath = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("LOCPATH", folder.path().c_str(), 1);
    }
    void TearDown() override {
        if (oldLocPath) {
            ::setenv("LOCPATH", oldLocPath->c_str(), 1);
        } else {
            ::unsetenv("LOCPATH");
        }
    }

    // glibc's newlocale keeps the search list it builds from LOCPATH (a few bytes a call);
    // the leak checker is not to report the C library's own allocation.
    bool locationFromSystem(TWinTelephony& telephony, const std::string& locale) {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
        // The result is held in a variable so that the leak checker is switched on again before
        // the return; each disable needs its enable.
        const bool result = telephony.LocationFromSystem(locale);
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
        return result;
    }

    testing::TempFolder folder;
    std::optional<std::string> oldLocPath;
};

TEST_F(TelephoneLocale, CountryCodeAndInternationalPrefixComeFromLcTelephone) {
    TWinTelephony telephony;
    // ASSERT, since without a location the checks below would only repeat the same failure.
    ASSERT_TRUE(locationFromSystem(telephony, "de_DE.UTF-8"));
    EXPECT_TRUE(telephony.LocationValid());
    EXPECT_EQ(telephony.CountryCode(), "49");
    // LC_TELEPHONE describes a whole country and has no area code, so this stays empty and the
    // location is valid all the same.
    EXPECT_EQ(telephony.AreaCode(), "");
    EXPECT_EQ(telephony.InternationalRule(), "00EFG");
    EXPECT_EQ(telephony.LongDistanceRule(), "0FG");
    EXPECT_EQ(telephony.SameAreaRule(), "G");
}

// "C" is present on every system but names no country, and the second name cannot be loaded.
// Neither needs a compiled locale, so this is a plain test outside the fixture.
TEST(SystemLocation, ALocaleWithoutCountryCodeLeavesTheLocationUnset) {
    TWinTelephony telephony;
    EXPECT_FALSE(telephony.LocationFromSystem("C"));
    EXPECT_FALSE(telephony.LocationFromSystem("no_SUCH.locale"));
    EXPECT_FALSE(telephony.LocationValid());
}

TEST(DiallingSettings, AllFiveLocationValuesOrTheFallback) {
    testing::SettingsStore store;
    TWinTelephony telephony;
    // Pinned to a locale without a country code; otherwise the locale of the test machine could
    // supply the location instead of the fallback.
    telephony.SystemLocale = "C";
    telephony.LoadDiallingSettings(store.settings);
    // With nothing stored and nothing from the system, the fallback is Germany without an area
    // code.
    EXPECT_EQ(telephony.CountryCode(), "49");
    EXPECT_EQ(telephony.AreaCode(), "");
    EXPECT_EQ(telephony.InternationalRule(), "00EFG");
    EXPECT_EQ(telephony.LongDistanceRule(), "0FG");
    EXPECT_EQ(telephony.SameAreaRule(), "G");

    store.settings.WriteValue("Location\\CountryCode", "41");
    store.settings.WriteValue("Location\\CityCode", "044");
    store.settings.WriteValue("Location\\SameAreaRule", "G");
    store.settings.WriteValue("Location\\LongDistRule", "0FG");
    telephony.LoadDiallingSettings(store.settings);  // four of five: the fallback
    // The stored 41 must not show: a partly filled location is passed over as a whole, not mixed
    // with the fallback.
    EXPECT_EQ(telephony.CountryCode(), "49");

    store.settings.WriteValue("Location\\IntlRule", "00EFG");
    telephony.LoadDiallingSettings(store.settings);
    EXPECT_EQ(telephony.CountryCode(), "41");
    // Stored as "044" and kept as "44": the "0" of the long-distance rule is taken off here as
    // well.
    EXPECT_EQ(telephony.AreaCode(), "44");
}

TEST(DiallingSettings, ExtensionRulesVanityAndCallByCallPrefix) {
    testing::SettingsStore store;
    TWinTelephony telephony;
    telephony.SystemLocale = "C";
    // The first load finds an empty store and shows the default of each value.
    telephony.LoadDiallingSettings(store.settings);
    EXPECT_FALSE(telephony.BehindPbx());
    EXPECT_EQ(telephony.OutsideLinePrefix(), "0");
    EXPECT_EQ(telephony.InternalLength(), 3);
    EXPECT_EQ(telephony.InternalPrefix(), "!");
    EXPECT_TRUE(telephony.RemoveOutsidePrefix());
    EXPECT_TRUE(telephony.TranslateVanity());
    EXPECT_EQ(telephony.DialPrefix(), "");

    // Each value written from here on differs from its default, so a value that is not read shows
    // up below.
    store.settings.WriteValue("Location\\Nebenstelle", true);
    store.settings.WriteValue("Location\\NsAmt", "9");
    store.settings.WriteValue("Location\\NsExternLength", 5);
    store.settings.WriteValue("Location\\NsInternPfx", "#");
    store.settings.WriteValue("Location\\NsRemoveAmt", false);
    store.settings.WriteValue("Location\\TranslateVanity", false);
    store.settings.WriteValue("Location\\CallByCallId", "010-CALL");
    telephony.LoadDiallingSettings(store.settings);
    EXPECT_TRUE(telephony.BehindPbx());
    EXPECT_EQ(telephony.OutsideLinePrefix(), "9");
    EXPECT_EQ(telephony.InternalLength(), 5);
    EXPECT_EQ(telephony.InternalPrefix(), "#");
    EXPECT_FALSE(telephony.RemoveOutsidePrefix());
    EXPECT_FALSE(telephony.TranslateVanity());
    // The prefix is reduced to what can be dialled: 010, then CALL as 2255. Its letters are
    // converted even though TranslateVanity has just been stored as false.
    EXPECT_EQ(telephony.DialPrefix(), "0102255");
}

// The value name is made from "ID_" and the given id, so "Line1" finds "ID_Line1". The value is
// written relative to the settings key but looked up in the registry store itself, which needs the
// full key path.
TEST(DiallingSettings, RegistryIdValueExists) {
    testing::SettingsStore store;
    store.settings.WriteValue("Devices\\ID_Line1", 1);
    const std::string key = std::string(testing::kSettingsKey) + "\\Devices";
    EXPECT_TRUE(TWinTelephony::RegistryIdValueExists(*store.store, platform::RegRoot::CurrentUser,
                                                     key, "Line1"));
    EXPECT_FALSE(TWinTelephony::RegistryIdValueExists(*store.store, platform::RegRoot::CurrentUser,
                                                      key, "Line2"));
    // A key that does not exist gives false, just like a missing value, and not an error.
    EXPECT_FALSE(TWinTelephony::RegistryIdValueExists(*store.store, platform::RegRoot::CurrentUser,
                                                      key + "\\Missing", "Line1"));
}

}  // namespace
}  // namespace korvane
