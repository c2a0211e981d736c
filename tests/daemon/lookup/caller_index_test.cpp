// The phone book's index of dialable forms against the walk through the book it replaces:
// random books, every form of every entry looked up as each type of number (and in other
// letter case), after numbers are set, changed, deleted, packed, loaded and copied.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "daemon/lookup/isdn_telephony.h"
#include "tests/daemon/lookup/telephony_fixture.h"

namespace korvane {
namespace {

using testing::party;
using testing::setGermanLocation;

// The first live entry in list order whose form for the caller's type equals the caller's
// text: the rule the index must answer exactly as a walk through the book does.
std::int32_t walkFor(const TISDNTelephony& telephony, const TJTelefonbuchTable& book,
                     const TCapiPartyNumber& number) {
    const std::string text = telephony.NumberToText(number);
    for (std::size_t i = 0; i < book.RecordCount(); ++i) {
        const TJTelefonbuchData& entry = book.GetRecord(i);
        if (!entry.HasFlag(kRecordDeleted) &&
            telephony.EntryMatches(text, number.TypeOfNumber, entry) == 0) {
            return entry.Id();
        }
    }
    return kNoRecordId;
}

std::string swapCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return text;
}

// Callers made from an entry's forms: each form as it stands and in other letter case with
// an unknown type, as a subscriber, and without its national or international prefix.
std::vector<TCapiPartyNumber> callersFrom(const TJTelefonbuchData& entry) {
    std::vector<TCapiPartyNumber> callers;
    for (std::size_t copy = 0; copy < TJTelefonbuchData::kDialableCopies; ++copy) {
        const std::string form(entry.DialableNumber(copy));
        callers.push_back(party(0, form));
        callers.push_back(party(0, swapCase(form)));
        callers.push_back(party(kNumberSubscriber, form));
        if (form.starts_with("00")) {
            callers.push_back(party(kNumberInternational, form.substr(2)));
        } else if (form.starts_with("0")) {
            callers.push_back(party(kNumberNational, form.substr(1)));
        }
    }
    return callers;
}

class CallerIndex : public ::testing::Test {
  protected:
    CallerIndex() {
        setGermanLocation(telephony);
        telephony.InstallDialableNumberRule();
    }
    ~CallerIndex() override { SetDialableNumberRule(nullptr); }

    // Numbers in the ways users type them, from few areas and locals, so that equal forms
    // and equal entries are common; some with letters, some empty.
    std::string randomNumber() {
        static const char* const kAreas[] = {"30", "89", "40"};
        static const char* const kLocals[] = {"1234", "12345", "777", "4711", "800Flower"};
        const std::string area = kAreas[random() % 3];
        const std::string local = kLocals[random() % 5];
        switch (random() % 6) {
            case 0:
                return "+49 (" + area + ") " + local;
            case 1:
                return "0" + area + " " + local;
            case 2:
                return "0" + area + "-" + local;
            case 3:
                return local;
            case 4:
                return "+1 (" + area + ") " + swapCase(local);
            default:
                return random() % 4 == 0 ? std::string() : "00" + area + local;
        }
    }

    void fill(TJTelefonbuchTable& book, int count) {
        for (int i = 0; i < count; ++i) {
            auto* entry = static_cast<TJTelefonbuchData*>(book.Append());
            entry->SetName("Entry " + std::to_string(i));
            entry->SetNumber(randomNumber());
        }
    }

    // Every caller made from every entry's forms, and callers no entry has. Many entries
    // share forms: each distinct caller is asked once, as the walk through the whole book
    // for each is what costs.
    void expectIndexAgreesWithWalk(const TJTelefonbuchTable& book, const char* step) {
        std::vector<TCapiPartyNumber> callers = {party(0, "999"), party(kNumberNational, "9"),
                                                 party(kNumberInternational, ""),
                                                 party(kNumberSubscriber, "")};
        std::set<std::pair<std::string, int>> asked;
        for (std::size_t i = 0; i < book.RecordCount(); ++i) {
            for (const TCapiPartyNumber& caller : callersFrom(book.GetRecord(i))) {
                if (asked.emplace(caller.Digits, caller.TypeOfNumber).second) {
                    callers.push_back(caller);
                }
            }
        }
        int found = 0;
        for (const TCapiPartyNumber& caller : callers) {
            const std::int32_t expected = walkFor(telephony, book, caller);
            ASSERT_EQ(telephony.FindEntryId(book, caller), expected)
                << step << ": caller \"" << caller.Digits << "\" type " << int(caller.TypeOfNumber);
            found += expected != kNoRecordId ? 1 : 0;
        }
        EXPECT_GT(found, 0) << step;  // the random book must give the index something to find
    }

    TISDNTelephony telephony;
    std::mt19937 random{20240611};
};

TEST_F(CallerIndex, AgreesWithTheWalkAfterSetLoadDeleteAndPack) {
    TJTelefonbuchTable& book = telephony.PhoneBook();
    fill(book, 300);
    expectIndexAgreesWithWalk(book, "after set");

    for (int i = 0; i < 100; ++i) {  // changed numbers, some back to an earlier one
        auto& entry = book.GetRecord(random() % book.RecordCount());
        entry.SetNumber(randomNumber());
    }
    expectIndexAgreesWithWalk(book, "after changes");

    fill(book, 50);  // joined after the last lookup: the index takes them at the next one
    for (int i = 0; i < 60; ++i) {  // changes to entries on both sides of what it holds
        book.GetRecord(random() % book.RecordCount()).SetNumber(randomNumber());
    }
    expectIndexAgreesWithWalk(book, "after entries joined and changed between lookups");

    for (int i = 0; i < 80; ++i) {
        book.DeleteRecord(&book.GetRecord(random() % book.RecordCount()));
    }
    expectIndexAgreesWithWalk(book, "after delete");
    book.Pack();
    expectIndexAgreesWithWalk(book, "after pack");

    const RecordBytes saved = book.SaveToBytes();
    RecordReader again(saved);
    book.LoadFromStream(again);  // loaded behind the entries already there
    expectIndexAgreesWithWalk(book, "after load behind");
    book.Clear();
    RecordReader fresh(saved);
    book.LoadFromStream(fresh);
    expectIndexAgreesWithWalk(book, "after clear and load");

    TJTelefonbuchTable& copies = telephony.OutlookPhoneBook();
    for (std::size_t i = 0; i < book.RecordCount(); i += 3) {
        copies.Append()->Assign(book.GetRecord(i));
    }
    expectIndexAgreesWithWalk(copies, "after assign");
}

// The forms follow the rules: once the location's rules change, every entry is found by its
// new forms and no longer by its old ones, without a number being set again.
TEST_F(CallerIndex, ARuleChangeGivesTheWholeBookItsNewForms) {
    TJTelefonbuchTable& book = telephony.PhoneBook();
    fill(book, 200);
    book.Append();
    static_cast<TJTelefonbuchData&>(book.GetRecord(book.RecordCount() - 1))
        .SetNumber("+49 (30) 5555");
    const std::int32_t known = book.GetRecord(book.RecordCount() - 1).Id();
    expectIndexAgreesWithWalk(book, "under the first rules");
    EXPECT_EQ(telephony.FindEntryId(book, party(0, "0049305555")), known);

    telephony.SetLocation("1", "212", "011EFG", "1FG", "G");
    expectIndexAgreesWithWalk(book, "after the location's rules changed");
    EXPECT_EQ(telephony.FindEntryId(book, party(0, "0049305555")), kNoRecordId);
    EXPECT_EQ(telephony.FindEntryId(book, party(0, "01149305555")), known);

    SetDialableNumberRule([](const std::string& number) { return number; },
                          [](const std::string& number) {
                              return DialableForms{"I" + number, "n" + number, number};
                          });
    expectIndexAgreesWithWalk(book, "after other rules were installed");
    EXPECT_EQ(telephony.FindEntryId(book, party(0, "I+49 (30) 5555")), known);
}

// A loaded book is indexed by the load itself, in passes of many entries: a book whose first
// entries have one form and the rest three (the room the first pass makes runs out), loaded
// from bytes and then from a file cut in the middle of a record, behind what is there.
TEST_F(CallerIndex, ALoadIndexesTheBookBeforeAnyLookup) {
    TJTelefonbuchTable& book = telephony.PhoneBook();
    for (int i = 0; i < 260; ++i) {
        auto* entry = static_cast<TJTelefonbuchData*>(book.Append());
        entry->SetName("No number " + std::to_string(i));
    }
    fill(book, 150);
    const RecordBytes saved = book.SaveToBytes();
    book.Clear();
    RecordReader reader(saved);
    book.LoadFromStream(reader);
    EXPECT_GT(book.DialableIndexBytes(), 0u) << "the load left the index to the first lookup";
    expectIndexAgreesWithWalk(book, "after a load past the first pass's room");

    const std::string file = ::testing::TempDir() + "caller_index_cut.dat";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(saved.data(), 1, saved.size() * 2 / 3, out);
    std::fclose(out);
    book.LoadFromFile(file);
    std::remove(file.c_str());
    expectIndexAgreesWithWalk(book, "after a cut file loaded behind");
}

// A load makes every entry's forms in one buffer: entries whose forms outgrow its ordinary
// room (rules that repeat the number, numbers of hundreds of digits) among ordinary ones are
// indexed like them, and the ordinary ones after them too.
TEST_F(CallerIndex, FormsLongerThanTheLoadsBufferAreIndexedLikeOthers) {
    telephony.SetLocation("49", "30", "00EFGGG", "0FGG", "GG");
    TJTelefonbuchTable& book = telephony.PhoneBook();
    fill(book, 40);
    for (int i = 0; i < 5; ++i) {
        auto* entry = static_cast<TJTelefonbuchData*>(book.Append());
        entry->SetNumber("+49 (89) " + std::string(100 + 90 * i, static_cast<char>('1' + i)));
    }
    fill(book, 40);
    const RecordBytes saved = book.SaveToBytes();
    book.Clear();
    RecordReader reader(saved);
    book.LoadFromStream(reader);
    expectIndexAgreesWithWalk(book, "long forms among ordinary ones");
    const std::string local(460, '5');
    EXPECT_EQ(telephony.FindEntryId(book, party(kNumberNational, "89" + local + local)),
              book.GetRecord(44).Id());
}

// Three forms that differ from each other and in letter case, so that each copy of an entry
// is indexed on its own and found only for its type of number.
TEST_F(CallerIndex, DistinctFormsAreFoundOnlyForTheirOwnType) {
    SetDialableNumberRule([](const std::string& number) { return number; },
                          [](const std::string& number) {
                              return DialableForms{"I" + number, "n" + number, number};
                          });
    TJTelefonbuchTable& book = telephony.PhoneBook();
    fill(book, 200);
    expectIndexAgreesWithWalk(book, "distinct forms");
    for (int i = 0; i < 60; ++i) {
        book.GetRecord(random() % book.RecordCount()).SetNumber(randomNumber());
        book.DeleteRecord(&book.GetRecord(random() % book.RecordCount()));
    }
    book.Pack();
    expectIndexAgreesWithWalk(book, "distinct forms after changes and pack");
}

}  // namespace
}  // namespace korvane
