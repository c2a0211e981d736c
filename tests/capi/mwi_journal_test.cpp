/*
 * Checks a journal of message-waiting indications. Add either opens an entry or updates the one
 * with the same numbers, and returns its index. Two helpers build the indications, so a test
 * varies just the first number, the status and the count. Changes are reported through OnChange,
 * which the second test collects in order.
 */
#include "capi/mwi_journal.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane {
namespace {

TCapiPartyNumber digits(std::string text) {
    TCapiPartyNumber n;
    n.TypeOfNumber = 2;
    n.NumberingPlan = 1;
    n.Digits = std::move(text);
    return n;
}

// The second and third numbers are fixed, so indications built here differ in identity only
// through the first. The reference flag simply follows the status flag.
TCapiMWIIndication indication(std::string first, bool statusPresent, uint16_t status,
                              bool countPresent, uint32_t count) {
    TCapiMWIIndication m;
    m.FirstNumber = digits(std::move(first));
    m.SecondNumber = digits("0301111");
    m.ThirdNumber = digits("0302222");
    m.StatusPresent = statusPresent;
    m.ReferencePresent = statusPresent;
    m.Status = status;
    m.CountPresent = countPresent;
    m.NumberOfMessages = count;
    return m;
}

TEST(MWIJournal, StateFollowsStatusAndCount) {
    struct Case {
        bool statusPresent;
        uint16_t status;
        bool countPresent;
        uint32_t count;
        uint8_t state;
        uint32_t messages;
    };
    const Case cases[] = {
        {true, 0, true, 3, 2, 3},    // added, with a count
        {true, 0, false, 0, 1, 0},   // added, no count
        {true, 1, true, 3, 0, 3},    // removed, even with a count
        {true, 7, false, 0, 0, 0},   // unknown status
        {false, 0, true, 5, 2, 5},   // no status, a count
        {false, 0, false, 9, 0, 0},  // neither
    };
    for (const Case& c : cases) {
        // A new journal for each case keeps an entry of an earlier case, which has the same
        // numbers, from being updated instead.
        TClassifiedMWIJournal journal;
        const int index =
            journal.Add(indication("123", c.statusPresent, c.status, c.countPresent, c.count));
        const TMWIJournalRecord& e = journal.Get(index);
        EXPECT_EQ(e.State, c.state) << c.statusPresent << c.status << c.countPresent;
        EXPECT_EQ(e.MessageCount, c.messages) << c.statusPresent << c.status << c.countPresent;
        EXPECT_TRUE(e.Changed);
    }
}

TEST(MWIJournal, SameNumbersShareOneEntry) {
    TClassifiedMWIJournal journal;
    std::vector<int> changes;
    journal.OnChange = [&](TClassifiedMWIJournal* sender, int index) {
        EXPECT_EQ(sender, &journal);
        changes.push_back(index);
    };
    TCapiMWIIndication first = indication("123", true, 0, true, 2);
    first.TimePresent = true;
    first.Time = 45000.5;
    EXPECT_EQ(journal.Add(first), 0);
    EXPECT_EQ(journal.Add(indication("1234", true, 0, true, 1)), 1);
    // The same numbers as entry 0: the count becomes 7, not 2 + 7, and the missing time leaves the
    // stored one untouched.
    EXPECT_EQ(journal.Add(indication("123", true, 0, true, 7)), 0);
    ASSERT_EQ(journal.Count(), 2);
    EXPECT_EQ(journal.Get(0).MessageCount, 7u);
    EXPECT_EQ(journal.Get(0).Time, 45000.5) << "kept from the indication that carried one";
    // A different presentation byte makes a different number.
    TCapiMWIIndication restricted = indication("123", true, 0, true, 1);
    restricted.FirstNumber.Presentation = 1;
    EXPECT_EQ(journal.Add(restricted), 2);
    journal.Clear();
    EXPECT_EQ(journal.Count(), 0);
    // One call for each Add, the update giving index 0 again, and then -1 for Clear, which
    // concerns no single entry.
    EXPECT_EQ(changes, (std::vector<int>{0, 1, 0, 2, -1}));
    EXPECT_THROW(journal.Get(0), std::out_of_range);
}

}  // namespace
}  // namespace korvane
