// The index of dialable forms against a plain list of what was added and removed: every
// text must visit exactly the slots whose key's hash is its own, after single adds, batches that
// overfill the table, removals, and a table of odd size whose probes wrap at its end.

#include "foundation/records/dialable_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace korvane {
namespace {

struct Added {
    std::string form;
    std::int32_t id;
    std::uint8_t copies;
    std::uint32_t hash = TDialableIndex::KeyHash(form);
};

using Visit = std::pair<std::int32_t, int>;

std::vector<Visit> visited(const TDialableIndex& index, const std::string& text) {
    std::vector<Visit> visits;
    index.ForEachCandidate(
        text, [&](std::int32_t id, std::uint8_t copies) { visits.emplace_back(id, copies); });
    std::sort(visits.begin(), visits.end());
    return visits;
}

std::vector<Visit> expected(const std::vector<Added>& live, const std::string& text) {
    std::vector<Visit> visits;
    const std::uint32_t hash = TDialableIndex::KeyHash(text);
    for (const Added& added : live) {
        if (added.hash == hash) {
            visits.emplace_back(added.id, added.copies);
        }
    }
    std::sort(visits.begin(), visits.end());
    return visits;
}

TEST(DialableIndex, VisitsExactlyWhatWasAddedAndNotRemoved) {
    std::mt19937 random(4711);
    // Few distinct forms, so that equal hashes and long probe runs are common; letters in
    // both cases fold to one hash; long forms that end alike share their key; the empty form
    // (entries without a number) comes often enough that its hash takes a list.
    const auto randomForm = [&] {
        static const char* const kForms[] = {"030", "0301", "ABC", "abc",        "Äb",
                                             "äB",  "",     "9",   "0049301234", "0301234"};
        if (random() % 8 == 0) {
            return std::string();
        }
        return std::string(kForms[random() % 10]) + std::to_string(random() % 40);
    };
    TDialableIndex index;
    std::vector<Added> live;
    std::int32_t nextId = 1;
    for (int round = 0; round < 40; ++round) {
        switch (round % 4) {
            case 0:  // one at a time
                for (int i = 0; i < 30; ++i) {
                    live.push_back({randomForm(), nextId++, static_cast<std::uint8_t>(1 + i % 7)});
                    index.Add(live.back().id, live.back().form, live.back().copies);
                }
                break;
            case 1: {  // a batch bigger than the room the table has
                std::vector<TDialableIndex::Form> batch;
                for (int i = 0; i < 150; ++i) {
                    live.push_back({randomForm(), nextId++, 7});
                    batch.push_back(TDialableIndex::Prepare(live.back().id, live.back().form, 7));
                }
                index.AddAll(batch);
                break;
            }
            case 2:  // room made ahead, then filled
                index.Reserve(60);
                for (int i = 0; i < 60; ++i) {
                    live.push_back({randomForm(), nextId++, 1});
                    index.Add(live.back().id, live.back().form, 1);
                }
                break;
            default:  // removals
                for (int i = 0; i < 80 && !live.empty(); ++i) {
                    const std::size_t at = random() % live.size();
                    index.Remove(live[at].id, live[at].form);
                    live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
                }
                break;
        }
        for (const std::string text : {"030", "abc7", "ÄB3", "nothing", "", "9"}) {
            ASSERT_EQ(visited(index, text), expected(live, text))
                << "round " << round << ", text \"" << text << "\"";
        }
        // Every form that is live, each once: many entries share one.
        std::set<std::string> forms;
        for (const Added& added : live) {
            forms.insert(added.form);
        }
        for (const std::string& form : forms) {
            ASSERT_EQ(visited(index, form), expected(live, form))
                << "round " << round << ", form \"" << form << "\"";
        }
    }
    index.Clear();
    EXPECT_TRUE(visited(index, "030").empty());
    EXPECT_EQ(index.MemoryBytes(), 0u);
}

}  // namespace
}  // namespace korvane
