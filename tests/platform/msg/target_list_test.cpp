/*
 * Checks a list of target handles that keeps the order of adding and sheds dead targets as it is
 * used. Real targets on a loop record what reaches them, and the counts returned by the broadcasts
 * are compared with that record and with the handles left in the list.
 */
#include "platform/msg/target_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/msg/message_loop.h"

namespace korvane::platform {
namespace {

constexpr std::uint32_t kNews = kWmUser + 7;

TEST(TargetList, ListsEachTargetOnceInOrder) {
    TargetList list;
    EXPECT_TRUE(list.add(5));
    EXPECT_TRUE(list.add(3));
    EXPECT_FALSE(list.add(5));
    EXPECT_FALSE(list.add(0));
    EXPECT_EQ(list.targets(), (std::vector<TargetHandle>{5, 3}));
    EXPECT_TRUE(list.remove(5));
    EXPECT_FALSE(list.remove(5));
    EXPECT_EQ(list.targets(), std::vector<TargetHandle>{3});
}

TEST(TargetList, TargetsThatHaveGoneAreDroppedAndGetNothing) {
    MessageLoop loop;
    std::vector<int> seen;
    auto window = [&](int id) {
        return loop.createTarget([&seen, id](const Message& m) -> LResult {
            // Encodes receiver and message in one number: target 3 getting wParam 1 records 301.
            seen.push_back(id * 100 + static_cast<int>(m.wParam));
            return 0;
        });
    };
    const TargetHandle a = window(1);
    const TargetHandle b = window(2);
    const TargetHandle c = window(3);
    TargetList list;
    list.add(a);
    list.add(b);
    list.add(c);

    destroyTarget(b);
    EXPECT_EQ(list.sendToAll(kNews, 1), 2u);
    EXPECT_EQ(seen, (std::vector<int>{101, 301}));
    EXPECT_EQ(list.targets(), (std::vector<TargetHandle>{a, c}));

    destroyTarget(c);
    // The count is of posts accepted, and seen does not change until the loop processes them.
    EXPECT_EQ(list.postToAll(kNews, 2), 1u);
    EXPECT_EQ(list.targets(), std::vector<TargetHandle>{a});
    loop.processMessages();
    EXPECT_EQ(seen, (std::vector<int>{101, 301, 102}));

    destroyTarget(a);
    // A single send that finds its target gone also takes it off the list, as the broadcasts do.
    EXPECT_EQ(list.send(a, kNews).status, SendStatus::NoTarget);
    EXPECT_EQ(list.size(), 0u);
}

TEST(TargetList, HandlersMayChangeTheListDuringABroadcast) {
    MessageLoop loop;
    TargetList list;
    std::vector<char> seen;
    TargetHandle second = 0;
    const TargetHandle first = loop.createTarget([&](const Message&) -> LResult {
        seen.push_back('f');
        list.remove(second);  // skipped although it was listed when the broadcast began
        list.add(loop.createTarget([&](const Message&) -> LResult {
            seen.push_back('n');
            return 0;
        }));
        return 0;
    });
    second = loop.createTarget([&](const Message&) -> LResult {
        seen.push_back('s');
        return 0;
    });
    list.add(first);
    list.add(second);
    // Only first is counted: second was removed before its turn, and the target added meanwhile
    // waits for the next broadcast.
    EXPECT_EQ(list.sendToAll(kNews), 1u);
    EXPECT_EQ(seen, std::vector<char>{'f'});
    // The two are first and the newly added target.
    EXPECT_EQ(list.size(), 2u);
}

}  // namespace
}  // namespace korvane::platform
