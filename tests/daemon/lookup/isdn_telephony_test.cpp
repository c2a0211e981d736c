// TISDNTelephony: number texts and matching, the caller lookup in its order, the accept
// matrix, anonymous texts, the rule test of deflection rules and voice-box profiles, and the
// telephony settings.

#include "daemon/lookup/isdn_telephony.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/ez_registry.h"
#include "tests/daemon/lookup/telephony_fixture.h"

namespace korvane {
namespace {

using testing::party;
using testing::setGermanLocation;

// Append puts the record into the table first and the fields are set through the returned pointer,
// so the number reaches a record the table already holds. The downcast holds because a phone-book
// table appends records of this type.
void addEntry(TJTelefonbuchTable& table, const std::string& name, const std::string& number) {
    auto* entry = static_cast<TJTelefonbuchData*>(table.Append());
    entry->SetName(name);
    entry->SetNumber(number);
}

void addNumber(TJNumberTable& table, const std::string& number) {
    static_cast<TJNumberData*>(table.Append())->SetNumber(number);
}

// A telephony object in Berlin whose rules the phone-book entries use.
class Telephony : public ::testing::Test {
  protected:
    // The location is set before the rule is installed, so the rule has a country and area code to
    // work with once entries get their numbers. The language callback captures this and reads the
    // member on each call, so a test can switch the language after construction.
    Telephony() {
        setGermanLocation(telephony);
        telephony.InstallDialableNumberRule();
        telephony.CurrentLanguage = [this] { return language; };
    }

    std::string nameFor(const TCapiPartyNumber& number, bool quick = true) {
        std::string extra = "x", name;
        const bool found = telephony.FindNameForNumber(number, true, quick, extra, name);
        EXPECT_EQ(extra, "");
        return found ? name : "<none>";
    }

    TISDNTelephony telephony;
    std::string language = "Default";
};

TEST_F(Telephony, NumberToTextByTypeAndLeadingZeroSetting) {
    struct Case {
        std::int32_t leadingZeroLen;
        std::uint8_t type;
        const char* digits;
        const char* text;
    };
    // With the setting -1 the type decides the prefix: 00 for international, 0 for national,
    // nothing for subscriber and unknown numbers. With 0 a national number gets no zero. With 5 an
    // unknown number gets one from five digits on, so "1234" stays and "12345" becomes "012345".
    // The empty number stays empty although its type is national, and the last row turns 25 digits
    // into 26 without cutting any off.
    const Case cases[] = {
        {-1, kNumberInternational, "49301234567", "0049301234567"},
        {-1, kNumberNational, "301234567", "0301234567"},
        {-1, kNumberSubscriber, "1234567", "1234567"},
        {-1, 0, "0301234567", "0301234567"},
        {-1, kNumberNational, "", ""},
        {0, kNumberNational, "301234567", "301234567"},
        {5, 0, "1234", "1234"},
        {5, 0, "12345", "012345"},
        {5, 0, "1234567890123456789012345", "01234567890123456789012345"},
    };
    for (const auto& c : cases) {
        telephony.SetLeadingZeroLen(c.leadingZeroLen);
        EXPECT_EQ(telephony.NumberToText(party(c.type, c.digits)), c.text)
            << c.digits << " type " << int(c.type) << " setting " << c.leadingZeroLen;
    }
}

// The record's number type selects which form of the text is compared. A national 301234567
// becomes 0301234567 and meets the national form of +49 (30) 1234567, while a subscriber 1234567
// meets the local form, in which the area code plays no part. An unknown type may meet more than
// one form.
TEST_F(Telephony, NumberMatchesComparesTheFormOfTheRecordsType) {
    struct Case {
        std::uint8_t type;
        const char* digits;
        const char* text;
        bool equal;
    };
    // Brackets, blanks and hyphens in the text do not count, so "123-45 67" equals 1234567. A
    // plain text is not extended by the own area code: national 301234567 does not equal
    // "1234567", although the location is Berlin.
    const Case cases[] = {
        {kNumberInternational, "49301234567", "+49 (30) 1234567", true},
        {kNumberNational, "301234567", "+49 (30) 1234567", true},
        {kNumberSubscriber, "1234567", "+49 (30) 1234567", true},
        {kNumberSubscriber, "1234567", "+49 (89) 1234567", true},  // the local form
        {kNumberNational, "891234567", "+49 (30) 1234567", false},
        {0, "0301234567", "+49 (30) 1234567", true},  // unknown: national form
        {0, "1234567", "+49 (30) 1234567", true},     // unknown: local form
        {0, "0049301234567", "+49 (30) 1234567", true},
        {kNumberSubscriber, "1234567", "123-45 67", true},
        {kNumberNational, "301234567", "030 1234567", true},
        {kNumberNational, "301234567", "1234567", false},
    };
    for (const auto& c : cases) {
        // NumberMatches returns 0 for a match, as a three-way comparison does, so a caller that
        // used the result as a boolean would get the answer reversed.
        EXPECT_EQ(telephony.NumberMatches(party(c.type, c.digits), c.text) == 0, c.equal)
            << c.digits << " / " << c.text;
    }
}

TEST_F(Telephony, PhoneBookEntriesAreFoundByEachFormOfTheCallersNumber) {
    // The canonical entry can be met in its international, national and local form. The plain one
    // below has just the form it was written in, which is why the two kinds behave differently in
    // the checks that follow.
    addEntry(telephony.PhoneBook(), "Berlin", "+49 (30) 1234567");
    addEntry(telephony.PhoneBook(), "Plain", "089 7654321");
    EXPECT_EQ(nameFor(party(kNumberInternational, "49301234567")), "Berlin");
    EXPECT_EQ(nameFor(party(kNumberNational, "301234567")), "Berlin");
    EXPECT_EQ(nameFor(party(kNumberSubscriber, "1234567")), "Berlin");
    EXPECT_EQ(nameFor(party(0, "0301234567")), "Berlin");
    // A plain entry keeps one form: its national caller is found although its international
    // form differs from the caller's international number.
    EXPECT_EQ(nameFor(party(kNumberNational, "897654321")), "Plain");
    // The caller reads 0049897654321 and the plain entry 0897654321. Without a country code in the
    // entry there is nothing to derive the longer form from.
    EXPECT_EQ(nameFor(party(kNumberInternational, "49897654321")), "<none>");
    // This caller becomes 0891234567. It shares its last seven digits with the Berlin entry, but
    // the comparison covers the whole national number, so 089 against 030 decides.
    EXPECT_EQ(nameFor(party(kNumberNational, "891234567")), "<none>");
}

// A program that only creates the telephony object and fills its phone book.
TEST(TelephonyRules, ALookupNeedsNoRulesInstalledByTheCaller) {
    // The fixture is left out on purpose here, since its constructor calls
    // InstallDialableNumberRule and this lookup has to work without that call.
    TISDNTelephony telephony;
    setGermanLocation(telephony);
    addEntry(telephony.PhoneBook(), "Berlin", "+49 (30) 1234567");
    std::string name;
    EXPECT_TRUE(telephony.FindInPhoneBook(party(kNumberNational, "301234567"), name));
    EXPECT_EQ(name, "Berlin");

    // A second object that comes and goes (a tool's, a dialog's) leaves the rules in place.
    std::make_unique<TWinTelephony>().reset();
    // This entry is added after the other object has been destroyed. Finding it by its local form
    // shows that numbers set from now on still get their derived forms, beyond what was stored for
    // the first entry.
    addEntry(telephony.PhoneBook(), "Munich", "+49 (89) 7654321");
    EXPECT_TRUE(telephony.FindInPhoneBook(party(kNumberSubscriber, "7654321"), name));
    EXPECT_EQ(name, "Munich");
}

TEST_F(Telephony, TheFirstLiveEntryInIdOrderWins) {
    // Both entries have the same number, so nothing but their order can decide between them.
    addEntry(telephony.PhoneBook(), "First", "+49 (30) 1234567");
    addEntry(telephony.PhoneBook(), "Second", "+49 (30) 1234567");
    EXPECT_EQ(nameFor(party(kNumberSubscriber, "1234567")), "First");
    // Record 0 is "First". Once it is deleted the lookup has to pass over it and go on to the next
    // match instead of ending there or returning the deleted name.
    telephony.PhoneBook().DeleteRecord(&telephony.PhoneBook().GetRecord(0));
    EXPECT_EQ(nameFor(party(kNumberSubscriber, "1234567")), "Second");
    // Both numbers end in 7, yet a single 7 finds neither: a matching tail is not enough. A miss
    // is reported as kNoRecordId, not as the id of a neighbouring record.
    EXPECT_EQ(telephony.FindEntryId(telephony.PhoneBook(), party(kNumberSubscriber, "7")),
              kNoRecordId);
}

TEST_F(Telephony, CallersAreNamedFromPhoneBookOutlookFurtherDirectoriesThenDefaultBook) {
    // The further directories are reached through a virtual method, which this subclass overrides
    // to find a name for each number it is asked about. That makes it visible in the result
    // whether the lookup got as far as the directories.
    class WithDirectory : public TISDNTelephony {
      protected:
        bool FindInFurtherDirectory(int which, const TCapiPartyNumber&,
                                    std::string& name) const override {
            // The index goes into the name, so the expected "Directory 1" also tells that the
            // lookup starts at 1 and stops at the first directory that succeeds.
            name = "Directory " + std::to_string(which);
            return true;
        }
    } lookup;
    // This object is separate from the fixture's telephony and needs its own location before
    // entries are added.
    setGermanLocation(lookup);
    const TCapiPartyNumber caller = party(kNumberNational, "301234567");
    // The sources are filled from the lowest rank upwards. Each later step adds one that must win
    // over those already holding the same number; filled the other way round, the first result
    // would hide the rest.
    addEntry(lookup.DefaultPhoneBook(), "Default", "+49 (30) 1234567");
    std::string extra, name;
    ASSERT_TRUE(lookup.FindNameForNumber(caller, true, true, extra, name));
    EXPECT_EQ(name, "Default");  // the quick pass skips the further directories
    ASSERT_TRUE(lookup.FindNameForNumber(caller, true, false, extra, name));
    EXPECT_EQ(name, "Directory 1");
    // The lookup is again a full one with the directory still answering, so the changed name shows
    // that the Outlook book is asked before the directories.
    addEntry(lookup.OutlookPhoneBook(), "Outlook", "+49 (30) 1234567");
    ASSERT_TRUE(lookup.FindNameForNumber(caller, true, false, extra, name));
    EXPECT_EQ(name, "Outlook");
    // The first option turns the use of Outlook off. Its entry is still in the book but must no
    // longer be consulted, and because the next lookup is quick the result falls through to the
    // default book.
    lookup.SetOutlookOptions(false, false, true, false);
    ASSERT_TRUE(lookup.FindNameForNumber(caller, true, true, extra, name));
    EXPECT_EQ(name, "Default");
    addEntry(lookup.PhoneBook(), "Book", "+49 (30) 1234567");
    ASSERT_TRUE(lookup.FindNameForNumber(caller, true, true, extra, name));
    EXPECT_EQ(name, "Book");
}

TEST_F(Telephony, AnonymousTextsByPresentationAndLanguage) {
    struct Case {
        std::uint8_t presentation;
        const char* language;
        const char* text;
    };
    // None of these callers has digits, so the presentation picks the text. Just the restricted
    // one has a translated text, and "Default" gives the same German text as "Deutsch". The other
    // two presentations give the same text in both languages tried.
    const Case cases[] = {
        {kPresentationRestricted, "English", "* Anonymous *"},
        {kPresentationRestricted, "Default", "* Anonym *"},
        {kPresentationRestricted, "Deutsch", "* Anonym *"},
        {kPresentationNotAvailable, "English", "* XXX *"},
        {kPresentationNotAvailable, "Default", "* XXX *"},
        {kPresentationAllowed, "English", "* XXX *"},
        {kPresentationAllowed, "Default", "* XXX *"},
    };
    for (const auto& c : cases) {
        // The telephony object sees this change through the CurrentLanguage callback set in the
        // fixture; nothing has to be reloaded.
        language = c.language;
        EXPECT_EQ(nameFor(party(0, "", c.presentation)), c.text)
            << int(c.presentation) << " " << c.language;
    }
    // An outgoing call without digits is no anonymous caller.
    std::string extra, name;
    // The second argument is false for an outgoing call. The same empty number that yields a text
    // for an incoming call then gives no name at all.
    EXPECT_FALSE(telephony.FindNameForNumber(party(0, ""), false, true, extra, name));
}

TEST_F(Telephony, OwnNumbersAreNamedFromTheMsnTable) {
    auto* msn = static_cast<TJMSNData*>(telephony.MsnTable().Append());
    // Names are single-byte strings in which FC stands for the letter ü. The lookup has to hand
    // back the same bytes without converting them.
    msn->SetName(
        "B\xFC"
        "ro");
    msn->SetMsn("+49 (30) 1234567");
    std::string name;
    EXPECT_TRUE(telephony.FindMsnName(party(kNumberSubscriber, "1234567"), name));
    EXPECT_EQ(name,
              "B\xFC"
              "ro");
    // The text lookup has no number type to go by. The national form 0301234567 still finds the
    // entry stored as +49 (30) 1234567.
    EXPECT_TRUE(telephony.FindMsnNameByText("0301234567", name));
    EXPECT_FALSE(telephony.FindMsnNameByText("7654321", name));
    EXPECT_EQ(telephony.FindMsnId(party(kNumberSubscriber, "1234567")), msn->Id());
}

// Accept mode x reject list x accept list, with canonical and plain list entries.
TEST_F(Telephony, AcceptMatrix) {
    const TCapiPartyNumber called = party(kNumberSubscriber, "1234567");
    const TCapiPartyNumber caller = party(kNumberNational, "897654321");
    // The caller reads 0897654321 in national form. The second and third lists contain it,
    // canonical and plain; the fourth has the same area code but another number. A null pointer
    // leaves the list empty.
    const char* const rejectLists[] = {nullptr, "+49 (89) 7654321", "089 7654321",
                                       "+49 (89) 1111111"};
    const char* const acceptLists[] = {nullptr, "+49 (30) 1234567", "1234567", "7777777"};
    // Each of the 3 x 4 x 4 = 48 combinations gets a new telephony object, so no list entry or
    // mode carries over from the one before.
    for (std::uint8_t mode = 0; mode <= 2; ++mode) {
        for (const char* reject : rejectLists) {
            for (const char* accept : acceptLists) {
                TISDNTelephony lookup;
                setGermanLocation(lookup);
                lookup.SetAcceptMode(mode);
                if (reject != nullptr) {
                    // This entry matches no caller of the test and stands first, so a rejection
                    // depends on the search going past an entry that does not match.
                    addNumber(lookup.RejectList(), "0301111111");
                    addNumber(lookup.RejectList(), reject);
                }
                if (accept != nullptr) {
                    addNumber(lookup.AcceptMsnList(), accept);
                }
                const bool rejected =
                    reject != nullptr && std::string(reject) != "+49 (89) 1111111";
                const bool listed = accept != nullptr && std::string(accept) != "7777777";
                // A match in the reject list wins in each mode. Otherwise the mode decides:
                // accept-all ignores the accept list, and the listed mode needs the called number
                // in it. With no reject list, accept list "1234567" and the listed mode the call
                // is taken; with an empty accept list the same mode takes none.
                const bool expected =
                    !rejected && (mode == kAcceptAll || (mode == kAcceptListedMsns && listed));
                EXPECT_EQ(lookup.AcceptsCall(called, caller), expected)
                    << "mode " << int(mode) << ", reject " << (reject ? reject : "-") << ", accept "
                    << (accept ? accept : "-");
            }
        }
    }
}

TEST_F(Telephony, AcceptModeTakesOnlyZeroToTwo) {
    // A valid mode is set first so that the ignored 7 can be told apart from a reset: the setter
    // keeps the previous mode. Loading an out-of-range value from the settings behaves differently
    // and yields the default.
    telephony.SetAcceptMode(kAcceptNone);
    telephony.SetAcceptMode(7);
    EXPECT_EQ(telephony.AcceptMode(), kAcceptNone);
}

// The rule test: a Monday at noon unless a case says otherwise.
class Rules : public Telephony {
  protected:
    Rules() { at(12, 0); }

    // The clock returns a captured value, so time stands still until the next call of this method
    // and a test never depends on the real time or weekday.
    void at(int hour, int minute, int day = 15) {  // 15 January 2024 is a Monday
        const TDateTime now = EncodeDateTime(2024, 1, day, hour, minute);
        telephony.Clock = [now] { return now; };
    }

    // The two dates are unrelated, and the end even lies years before the start. A rule test that
    // compared whole date-times would find such a window reversed. All weekdays are on, so the
    // time alone decides unless a test changes the days.
    static TJTimeWindow window(std::uint8_t mode, int fromHour, int toHour) {
        TJTimeWindow time;
        time.TimeMode = mode;
        time.TimeFrom = EncodeDateTime(2000, 5, 5, fromHour, 0);  // only the time counts
        time.TimeTo = EncodeDateTime(1999, 1, 1, toHour, 0);
        time.WeekDays.fill(1);
        return time;
    }

    // Appends a rule that applies to the fixture's own number and returns the record itself, so a
    // test can spoil one condition in place. The caller filter and the service keep their initial
    // values, which let the default call of applies through.
    TJCallDeflectionData& addRule(TJTimeWindow time = window(kTimeWholeDay, 0, 0)) {
        auto& rule = *static_cast<TJCallDeflectionData*>(rules.Append());
        rule.Active = 255;
        rule.Msn = "+49 (30) 1234567";
        // The cast to the base part copies just the time window. Active and Msn, set above, are
        // left as they are.
        static_cast<TJTimeWindow&>(rule) = time;
        return rule;
    }

    // Reduces the search to yes or no, which is meaningful while the table holds a single rule.
    // Tests about the order of rules compare the returned id instead.
    bool applies(const TCapiPartyNumber& caller = party(kNumberNational, "897654321"),
                 std::uint8_t service = 1) {
        return telephony.FindDeflectionRule(rules, called, service, caller) != kNoRecordId;
    }

    TJCallDeflectionTable rules;
    TCapiPartyNumber called = party(kNumberSubscriber, "1234567");
};

TEST_F(Rules, ActiveIsAnUnsignedByteAndTheOwnNumberMustMatch) {
    // Read as a signed byte, 255 would be -1 and a test for values above zero would treat the rule
    // as switched off.
    TJCallDeflectionData& rule = addRule();
    EXPECT_TRUE(applies());  // 255 is active
    rule.Active = 0;
    EXPECT_FALSE(applies());
    // The rule is switched on again, so the last check fails on the own number alone.
    rule.Active = 1;
    rule.Msn = "+49 (30) 7777777";
    EXPECT_FALSE(applies());
}

TEST_F(Rules, CallerConditions) {
    TJCallDeflectionData& rule = addRule();
    struct Case {
        std::uint8_t filter;
        TCapiPartyNumber caller;
        bool applies;
    };
    // A suppressed number needs the restricted presentation; a number that is merely not available
    // does not count, although it has no digits either. A filter value outside the known ones,
    // here 9, lets no caller through, so a damaged rule deflects nothing.
    const Case cases[] = {
        {kCallerEvery, party(kNumberNational, "897654321"), true},
        {kCallerWithoutNumber, party(0, ""), true},
        {kCallerWithoutNumber, party(kNumberNational, "897654321"), false},
        {kCallerNumberSuppressed, party(0, "", kPresentationRestricted), true},
        {kCallerNumberSuppressed, party(0, "", kPresentationNotAvailable), false},
        {kCallerMatchingNumber, party(kNumberNational, "897654321"), true},
        {kCallerMatchingNumber, party(kNumberNational, "891111111"), false},
        {9, party(kNumberNational, "897654321"), false},
    };
    // The number stays set for all cases but is compared just under the matching filter. Without
    // that separation the callers without digits could not satisfy their rules.
    rule.CallerNumber = "+49 (89) 7654321";
    for (const auto& c : cases) {
        rule.CallerFilter = c.filter;
        EXPECT_EQ(applies(c.caller), c.applies) << int(c.filter) << " " << c.caller.Digits;
    }
}

TEST_F(Rules, BasicService) {
    TJCallDeflectionData& rule = addRule();
    // Service 0 in a rule stands for every service, so a call with service 4 passes. With 1 in the
    // rule the call has to carry exactly 1.
    rule.BasicService = 0;
    EXPECT_TRUE(applies(party(0, "1"), 4));
    rule.BasicService = 1;
    EXPECT_TRUE(applies(party(0, "1"), 1));
    EXPECT_FALSE(applies(party(0, "1"), 4));
}

TEST_F(Rules, TimeWindowsIncludingOnesAcrossMidnight) {
    struct Case {
        std::uint8_t mode;
        int from, to;
        int hour, minute;
        bool applies;
    };
    // A window includes its start and excludes its end. When the end is earlier than the start it
    // runs across midnight: 22 to 6 contains 23:00, being after 22, and 3:00, being before 6, but
    // not 12:00. The "except" mode is the exact reverse, and the whole-day mode ignores both
    // times, so 3:00 passes with 8 to 18.
    const Case cases[] = {
        {kTimeWholeDay, 8, 18, 3, 0, true},
        {kTimeBetween, 8, 18, 12, 0, true},
        {kTimeBetween, 8, 18, 8, 0, true},
        {kTimeBetween, 8, 18, 18, 0, false},  // the end is outside
        {kTimeBetween, 8, 18, 19, 30, false},
        {kTimeExceptBetween, 8, 18, 19, 30, true},
        {kTimeExceptBetween, 8, 18, 12, 0, false},
        {kTimeBetween, 22, 6, 23, 0, true},
        {kTimeBetween, 22, 6, 3, 0, true},
        {kTimeBetween, 22, 6, 12, 0, false},
        {kTimeExceptBetween, 22, 6, 23, 0, false},
        {kTimeExceptBetween, 22, 6, 12, 0, true},
    };
    for (const auto& c : cases) {
        // Without clearing, a rule from an earlier row, such as the whole-day one, would go on
        // applying and hide the result of the current row.
        rules.Clear();
        addRule(window(c.mode, c.from, c.to));
        at(c.hour, c.minute);
        EXPECT_EQ(applies(), c.applies) << "mode " << int(c.mode) << " " << c.from << "-" << c.to
                                        << " at " << c.hour << ":" << c.minute;
    }
}

TEST_F(Rules, Weekdays) {
    // The window covers the whole day, so the weekday is the one condition that can fail. The days
    // are set before addRule because it copies the window into the record.
    TJTimeWindow time = window(kTimeWholeDay, 0, 0);
    time.WeekDays.fill(0);
    time.WeekDays[1] = 1;  // Monday (Sunday first)
    addRule(time);
    at(12, 0, 15);  // Monday
    EXPECT_TRUE(applies());
    at(12, 0, 16);  // Tuesday
    EXPECT_FALSE(applies());
    at(12, 0, 14);  // Sunday
    EXPECT_FALSE(applies());
}

TEST_F(Rules, TheFirstApplyingRuleInIdOrder) {
    // The rule with the lowest id would match but is inactive, so it has to be skipped. The third
    // rule applies as well and shows that the search ends at the first that does.
    addRule().Active = 0;
    const std::int32_t second = addRule().Id();
    addRule();
    EXPECT_EQ(telephony.FindDeflectionRule(rules, called, 1, party(0, "1")), second);
}

TEST_F(Rules, VoiceBoxProfilesOwnNumberListsAndOrder) {
    TJVoiceBoxTable profiles;
    // Appends a profile open all day and returns its id. Active and the list of own numbers are
    // what the checks below vary, together with the name, which decides the order.
    const auto add = [&](const char* name, std::uint8_t active, const char* msns) {
        auto& profile = *static_cast<TJVoiceBoxData*>(profiles.Append());
        profile.Name = name;
        profile.Active = active;
        profile.Msns = msns;
        static_cast<TJTimeWindow&>(profile) = window(kTimeWholeDay, 0, 0);
        return profile.Id();
    };
    const TCapiPartyNumber caller = party(0, "1");
    // An empty number list fits each called number, so Active = 0 is what keeps this profile out.
    add("Inactive", 0, "");
    // The own number is the second item of the list, so the text has to be split at the comma and
    // the blank after it must not disturb the comparison.
    const std::int32_t zulu = add("Zulu", 255, "7777777, +49 (30) 1234567");
    EXPECT_EQ(telephony.FindVoiceBoxProfile(profiles, called, 1, caller), zulu);
    // Alpha is appended after Zulu and has the higher position in the table, yet it is found
    // first: profiles are tried by name, unlike deflection rules, which go by id.
    const std::int32_t alpha = add("Alpha", 255, "");  // an empty list: every own number
    EXPECT_EQ(telephony.FindVoiceBoxProfile(profiles, called, 1, caller), alpha);
    // Beta and Zulu both list 7777777 explicitly. Alpha still wins, because a more specific list
    // gives no priority over the order of names.
    add("Beta", 255, "7777777");
    EXPECT_EQ(
        telephony.FindVoiceBoxProfile(profiles, party(kNumberSubscriber, "7777777"), 1, caller),
        alpha);

    // Time mode 2 from 08:00 to 18:00 answers at 19:30, not at noon.
    TJVoiceBoxTable evening;
    auto& profile = *static_cast<TJVoiceBoxData*>(evening.Append());
    profile.Active = 255;
    static_cast<TJTimeWindow&>(profile) = window(kTimeExceptBetween, 8, 18);
    at(19, 30);
    EXPECT_EQ(telephony.FindVoiceBoxProfile(evening, called, 1, caller), profile.Id());
    at(12, 0);
    EXPECT_EQ(telephony.FindVoiceBoxProfile(evening, called, 1, caller), kNoRecordId);
}

TEST(TelephonySettings, DefaultsRangesAndStoredLists) {
    testing::SettingsStore store;
    TISDNTelephony telephony;
    // The locale is fixed before loading, so the defaults expected below do not vary with the
    // machine the test runs on.
    telephony.SystemLocale = "C";
    telephony.LoadDiallingSettings(store.settings);
    EXPECT_EQ(telephony.AcceptMode(), kAcceptAll);
    EXPECT_EQ(telephony.LeadingZeroLen(), -1);
    EXPECT_FALSE(telephony.Clir());
    EXPECT_EQ(telephony.Charge(), TCurrency{600});
    EXPECT_EQ(telephony.Currency(), "\x80");
    EXPECT_EQ(telephony.SuspendResumeCode(), "0");
    EXPECT_TRUE(telephony.TspUseDialingRules());
    EXPECT_TRUE(telephony.OutlookUse());
    EXPECT_FALSE(telephony.OutlookSyncOnStartup());
    EXPECT_TRUE(telephony.OutlookSyncToDisk());
    EXPECT_EQ(telephony.OutlookFolder(), "");

    // The list is written by a table of its own and read back by LoadDiallingSettings, so both
    // sides have to agree on the key and on the stored form of a record.
    TJNumberTable rejects;
    addNumber(rejects, "+49 (89) 7654321");
    rejects.SaveToRegistry(store.settings, "Numbers\\DbReject");
    store.settings.WriteValue("Numbers\\AcceptType", 7);  // out of range: the default
    store.settings.WriteValue("Numbers\\OwnMsn", "1234567");
    // Zero is a valid setting of its own and must not be taken for "not set", which would give -1.
    store.settings.WriteValue("Location\\LeadingZeroLen", 0);
    store.settings.WriteValue("Numbers\\Outlook\\Use", false);
    store.settings.WriteValue("Numbers\\Outlook\\Folder", "/home/u/Kontakte");
    // Accept-none is set so that the later accept-all can come just from loading: an unusable
    // stored value replaces the current mode instead of leaving it.
    telephony.SetAcceptMode(kAcceptNone);
    telephony.LoadDiallingSettings(store.settings);
    telephony.LoadDiallingSettings(store.settings);  // the lists are cleared before loading
    EXPECT_EQ(telephony.AcceptMode(), kAcceptAll);
    EXPECT_EQ(telephony.OwnMsn(), "1234567");
    EXPECT_EQ(telephony.LeadingZeroLen(), 0);
    EXPECT_FALSE(telephony.OutlookUse());
    EXPECT_EQ(telephony.OutlookFolder(), "/home/u/Kontakte");
    ASSERT_EQ(telephony.RejectList().RecordCount(), 1u);
    EXPECT_EQ(static_cast<TJNumberData&>(telephony.RejectList().GetRecord(0)).Number(),
              "+49 (89) 7654321");

    // A stored value within the range is taken over, so the fallback above applies to bad values
    // and not to the setting as a whole.
    store.settings.WriteValue("Numbers\\AcceptType", 2);
    telephony.LoadDiallingSettings(store.settings);
    EXPECT_EQ(telephony.AcceptMode(), kAcceptListedMsns);
}

TEST(TelephonyTables, EightNamedTables) {
    // Several accessors return the same table type, for instance the three phone books, so the
    // compiler would not notice if two were exchanged. The names tell them apart.
    TISDNTelephony telephony;
    EXPECT_EQ(telephony.MsnTable().TableName(), "KVTelDbMSN");
    EXPECT_EQ(telephony.PhoneBook().TableName(), "KVTelDbPhonebook");
    EXPECT_EQ(telephony.OutlookPhoneBook().TableName(), "KVOutlookDbPhonebook");
    EXPECT_EQ(telephony.DefaultPhoneBook().TableName(), "KVTelDbDefaultPhonebook");
    EXPECT_EQ(telephony.RejectList().TableName(), "KVTelDbRejectNumber");
    EXPECT_EQ(telephony.AcceptMsnList().TableName(), "KVTelDbAcceptMsn");
    EXPECT_EQ(telephony.RecentCalls().TableName(), "KVTelDbRecentCalls");
    EXPECT_EQ(telephony.RecentAws().TableName(), "KVTelDbRecentAWS");
}

}  // namespace
}  // namespace korvane
