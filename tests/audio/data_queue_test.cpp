/*
 * Checks a byte queue that keeps its unread data in one contiguous block, first rule by rule and
 * then against a plain model under random traffic. A write appends to the unread bytes, Skip and
 * the data handler consume them from the front, and a limit on the unread amount decides when old
 * data are dropped. Most checks compare the bytes between the read pointer and the unread count
 * with what a simple description of the rules predicts.
 */
#include "audio/data_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <numeric>
#include <random>
#include <vector>

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Neighbouring bytes differ by 7 modulo 256, and as 7 is odd the pattern repeats only after 256
// bytes, so a small shift or gap shows in a comparison. Different starts tell one write's bytes
// from another's.
Bytes sequence(int n, int start = 0) {
    Bytes bytes(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(start + i * 7);
    }
    return bytes;
}

int write(TDataQueue& q, const Bytes& bytes) {
    // Starting from -1 shows up a Write that leaves its result unset, since even a write of
    // nothing must report 0.
    int written = -1;
    q.Write(bytes.data(), static_cast<int>(bytes.size()), written);
    return written;
}

// Copies without consuming, so a test can look at the content repeatedly. An empty queue may have
// a null read pointer; with a count of 0 that still makes an empty vector.
Bytes unread(TDataQueue& q) {
    const std::uint8_t* p = q.ReadPointer();
    return Bytes(p, p + q.UnreadCount());
}

TEST(DataQueue, Defaults) {
    TDataQueue q;
    EXPECT_EQ(q.Capacity(), 20000);
    EXPECT_EQ(q.MaxUnreadData(), 10000);
    EXPECT_EQ(q.UnreadCount(), 0);
    EXPECT_FALSE(q.DataWritten());
}

TEST(DataQueue, OverflowDropsOldData) {
    struct Case {
        const char* name;
        int before, write, unreadAfter, written;
    };
    // The limit is 10000. 8000 + 3000 exceeds it by 1000, yet the whole old 8000 goes, not just
    // the excess; 4000 + 6000 reaches the limit without passing it, so nothing is dropped.
    const Case cases[] = {
        {"a write larger than the limit keeps its newest bytes", 0, 15000, 10000, 10000},
        {"8000 unread and 3000 more drop the 8000", 8000, 3000, 3000, 3000},
        {"6000 unread and 5000 more drop the 6000", 6000, 5000, 5000, 5000},
        {"4000 unread and 6000 more fit exactly", 4000, 6000, 10000, 6000},
    };
    for (const Case& c : cases) {
        TDataQueue q;
        write(q, sequence(c.before, 1));
        const Bytes fresh = sequence(c.write, 3);
        EXPECT_EQ(write(q, fresh), c.written) << c.name;
        EXPECT_EQ(q.UnreadCount(), c.unreadAfter) << c.name;
        EXPECT_EQ(unread(q).back(), fresh.back()) << c.name;
        // Equal counts mean that no older byte is left, so the content must be the fresh data
        // alone. The 15000-byte write is cut to 10000, so its content is compared separately
        // below.
        if (c.unreadAfter == c.write) {
            EXPECT_EQ(unread(q), fresh) << c.name;
        }
    }
    TDataQueue q;
    const Bytes big = sequence(15000);
    write(q, big);
    EXPECT_EQ(unread(q), Bytes(big.begin() + 5000, big.end()));
}

TEST(DataQueue, WritesAtTheEndOfTheBlockMoveTheUnreadDataToTheFront) {
    TDataQueue q;
    const std::uint8_t* front = q.ReadPointer();
    const Bytes first = sequence(9000, 1);
    const Bytes second = sequence(9000, 2);
    const Bytes third = sequence(5000, 5);
    write(q, first);
    q.Skip(8000);
    // The 1000 bytes left plus these 9000 just reach the limit, so nothing is dropped and the data
    // now end at 18000.
    write(q, second);
    q.Skip(9000);  // 1000 unread at 17000..18000 of the 20000-byte block
    // 18000 + 5000 would pass the end of the block at 20000, while 1000 + 5000 unread is within
    // the limit. The queue must therefore move the old bytes rather than drop them.
    write(q, third);
    EXPECT_EQ(q.ReadPointer(), front);
    Bytes want(second.end() - 1000, second.end());
    want.insert(want.end(), third.begin(), third.end());
    EXPECT_EQ(unread(q), want);
}

TEST(DataQueue, SkipConsumesOnlyWhatIsUnread) {
    TDataQueue q;
    write(q, sequence(100));
    // A negative count must not move the read position back over consumed data.
    EXPECT_EQ(q.Skip(-5), 0);
    EXPECT_EQ(q.UnreadCount(), 100);
    EXPECT_EQ(q.Skip(30), 30);
    EXPECT_EQ(q.Skip(500), 70);
    EXPECT_EQ(q.UnreadCount(), 0);
    EXPECT_EQ(q.Skip(1), 0);
}

TEST(DataQueue, MaxUnreadData) {
    TDataQueue q;
    const Bytes data = sequence(500);
    write(q, data);
    // Lowering the limit takes effect at once and drops the oldest 400 bytes, not the newest.
    q.SetMaxUnreadData(100);
    EXPECT_EQ(q.MaxUnreadData(), 100);
    EXPECT_EQ(unread(q), Bytes(data.end() - 100, data.end()));
    q.SetMaxUnreadData(50000);
    EXPECT_EQ(q.MaxUnreadData(), 20000);
    // Changing the capacity empties the queue but leaves the limit at 20000, now above the
    // 300-byte block. The next write must therefore be bounded by the block as well as by the
    // limit.
    q.SetCapacity(300);  // not clamped again
    EXPECT_EQ(q.MaxUnreadData(), 20000);
    EXPECT_EQ(q.UnreadCount(), 0);
    // Bytes beyond a capacity below the limit are dropped.
    EXPECT_EQ(write(q, sequence(400)), 300);
}

TEST(DataQueue, DeliverData) {
    TDataQueue q;
    EXPECT_FALSE(q.DeliverData());  // no handler, no data
    write(q, sequence(10));
    int calls = 0;
    int usedByHandler = 0;
    q.OnDataAvailable = [&](TDataQueue* sender, const std::uint8_t* buffer, int count, int& used) {
        ++calls;
        EXPECT_EQ(sender, &q);
        EXPECT_EQ(count, q.UnreadCount());  // the lock is re-entrant
        EXPECT_EQ(Bytes(buffer, buffer + count), unread(q));
        used = usedByHandler;
    };
    // The handler runs but reports 0 bytes used, so DeliverData returns false and the data stay
    // for a later attempt.
    EXPECT_FALSE(q.DeliverData());
    EXPECT_EQ(q.UnreadCount(), 10);
    usedByHandler = 4;
    EXPECT_TRUE(q.DeliverData());
    EXPECT_EQ(q.UnreadCount(), 6);
    // Using more than was offered is cut to the 6 bytes left, so the count cannot become negative.
    usedByHandler = 100;
    EXPECT_TRUE(q.DeliverData());
    EXPECT_EQ(q.UnreadCount(), 0);
    EXPECT_FALSE(q.DeliverData());
    // Four deliveries follow the setting of the handler, but the last finds the queue empty and
    // does not call it.
    EXPECT_EQ(calls, 3);
}

TEST(DataQueue, WithoutABlockNothingIsStored) {
    TDataQueue q;
    q.SetCapacity(0);
    EXPECT_EQ(write(q, sequence(100)), 0);
    EXPECT_EQ(q.UnreadCount(), 0);
    EXPECT_EQ(q.ReadPointer(), nullptr);
    EXPECT_FALSE(q.DataWritten());
    // This handler claims a byte, so a true result here would mean that it had been called without
    // data.
    q.OnDataAvailable = [](TDataQueue*, const std::uint8_t*, int, int& used) { used = 1; };
    EXPECT_FALSE(q.DeliverData());
    q.SetCapacity(-4);
    EXPECT_EQ(q.Capacity(), 0);
}

TEST(DataQueue, DataWrittenAndClear) {
    TDataQueue q;
    write(q, sequence(5));
    EXPECT_TRUE(q.DataWritten());
    q.Clear();
    EXPECT_TRUE(q.DataWritten());  // only consumers clear it
    EXPECT_EQ(q.UnreadCount(), 0);
    q.SetDataWritten(false);
    // An empty write must not raise the flag, or a consumer would be told of data that do not
    // exist.
    write(q, {});
    EXPECT_FALSE(q.DataWritten());
}

TEST(DataQueue, SeekKeepsTheReadableEndWithinTheUnreadData) {
    TDataQueue q;
    write(q, sequence(100));
    q.Skip(40);
    struct Step {
        int offset, origin, unreadAfter;
    };
    // The unread data span 40 to 100, and each step moves their readable end. Origin 2 counts back
    // from 100: 10 gives 90, so 50 unread. Origin 1 counts from the current end: after it was held
    // at 40, 30 gives 70, so 30 unread. Origin 0 counts from the block's start: 70 again gives 30.
    // Ends below 40 or above 100 are held at those bounds, which also lets a later step bring
    // hidden bytes back.
    const Step steps[] = {
        {10, 2, 50}, {1000, 2, 0}, {30, 1, 30}, {1000, 1, 60}, {70, 0, 30},
        {10, 0, 0},  {500, 0, 60}, {-80, 1, 0}, {5, 7, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(q.Seek(s.offset, s.origin), 0);
        EXPECT_EQ(q.UnreadCount(), s.unreadAfter) << s.offset << "/" << s.origin;
        EXPECT_GE(q.UnreadCount(), 0);
    }
}

// The Part's queue as a plain model: the unread bytes and the dropping rules.
class QueueModel {
  public:
    explicit QueueModel(int maxUnread) : max_(maxUnread) {}
    void write(const Bytes& bytes) {
        // An oversized write is cut to its newest bytes first, and the cut size then decides
        // whether the old data must go. An empty write returns before it can drop anything.
        const int n = std::min(static_cast<int>(bytes.size()), max_);
        if (n <= 0) {
            return;
        }
        if (static_cast<int>(unread_.size()) + n > max_) {
            unread_.clear();
        }
        unread_.insert(unread_.end(), bytes.end() - n, bytes.end());
    }
    int skip(int count) {
        // The lower bound of 0 is applied last, so a negative count erases nothing and returns 0,
        // as the queue's Skip does.
        const int n = std::max(std::min(static_cast<int>(unread_.size()), count), 0);
        unread_.erase(unread_.begin(), unread_.begin() + n);
        return n;
    }
    // Unlike an overflowing write, a lower limit drops just the oldest excess. The model knows no
    // capacity, so callers pass a limit already held to it.
    void setMax(int max) {
        if (static_cast<int>(unread_.size()) > max) {
            skip(static_cast<int>(unread_.size()) - max);
        }
        max_ = max;
    }
    Bytes bytes() const { return Bytes(unread_.begin(), unread_.end()); }

  private:
    int max_;
    std::deque<std::uint8_t> unread_;
};

TEST(DataQueue, AgreesWithTheModelUnderRandomTraffic) {
    // The fixed seed makes the traffic repeat, so a reported round and operation can be reached
    // again.
    std::mt19937 random(20240611);
    for (int round = 0; round < 20; ++round) {
        TDataQueue q;
        QueueModel model(10000);
        if (round % 2 == 1) {
            q.SetCapacity(3000 + round * 100);
            q.SetMaxUnreadData(q.Capacity() / 2);
            // Odd rounds use small blocks, such as 3100 bytes with a limit of 1550 in round 1, so
            // data reach the end of the block often. Replacing the model is right because both
            // sides are still empty.
            model = QueueModel(q.MaxUnreadData());
        }
        int counter = 0;
        for (int op = 0; op < 2000; ++op) {
            const int kind = static_cast<int>(random() % 10);
            if (kind < 5) {
                // Kind 0 writes up to 11999 bytes, enough to pass the largest limit in one go; the
                // other writes stay below 400 so that data build up gradually.
                const int size = static_cast<int>(random() % (kind == 0 ? 12000 : 400));
                const Bytes data = sequence(size, counter);
                counter += size;
                write(q, data);
                model.write(data);
            } else if (kind < 8) {
                // Counts run from -50 to 549, which covers negative skips and skips beyond the
                // unread data.
                const int n = static_cast<int>(random() % 600) - 50;
                ASSERT_EQ(q.Skip(n), model.skip(n));
            } else if (kind == 8) {
                const int used = static_cast<int>(random() % 300);
                q.OnDataAvailable = [used](TDataQueue*, const std::uint8_t*, int, int& u) {
                    u = used;
                };
                q.DeliverData();
                // No case for an empty queue is needed: the handler is then not called, and the
                // model's skip removes nothing either.
                model.skip(used);
            } else {
                const int max = 100 + static_cast<int>(random() % 3000);
                q.SetMaxUnreadData(max);
                model.setMax(std::min(max, q.Capacity()));
            }
            ASSERT_EQ(unread(q), model.bytes()) << "round " << round << " op " << op;
        }
    }
}

}  // namespace
}  // namespace korvane
