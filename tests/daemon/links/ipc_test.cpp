// The single-instance channel: the first party holds the name, a second hands over its
// message and gets the first's result, a third is refused, a hung first party cannot freeze
// a later start, and the name passes on when the first party has gone.

#include "daemon/links/ipc.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "platform/localipc/named_endpoint.h"
#include "platform/localipc/runtime_folder.h"
#include "tests/daemon/links/link_test_support.h"

namespace korvane {
namespace {

using testing::pumpUntil;

// A party of the channel on a thread of its own with its own message loop, as a second
// program start would be.
class OtherParty {
  public:
    explicit OtherParty(std::uint32_t dataSize = 1000, Millis timeoutMs = TIPC::kDefaultTimeoutMs)
        : dataSize_(dataSize), timeoutMs_(timeoutMs) {
        std::promise<platform::MessageLoop*> started;
        thread_ = std::thread([&] {
            platform::MessageLoop loop;
            ipc_ = std::make_unique<TIPC>(nullptr, loop);
            started.set_value(&loop);
            loop.run();
            ipc_.reset();
        });
        loop_ = started.get_future().get();
    }
    ~OtherParty() {
        loop_->quit();
        thread_.join();
    }
    OtherParty(const OtherParty&) = delete;
    OtherParty& operator=(const OtherParty&) = delete;

    // Connects; the user count it then sees (0: not connected).
    std::uint32_t connect() {
        std::uint32_t users = 0;
        loop_->invoke([&] {
            ipc_->DefaultDataSize = dataSize_;
            ipc_->TimeoutMs = timeoutMs_;
            users = ipc_->Connect() ? ipc_->GetUserCount() : 0u;
        });
        return users;
    }
    // Sends while `mainLoop` keeps serving the first party.
    std::optional<std::int32_t> send(const std::vector<std::uint8_t>& message,
                                     platform::MessageLoop& mainLoop) {
        auto done = std::async(std::launch::async, [&] {
            std::optional<std::int32_t> answer;
            loop_->invoke([&] {
                std::int32_t result = -1;
                if (ipc_->Send(message.data(), static_cast<std::uint32_t>(message.size()),
                               result)) {
                    answer = result;
                }
            });
            return answer;
        });
        pumpUntil(
            mainLoop,
            [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            10000);
        return done.get();
    }
    void disconnect() {
        loop_->invoke([&] { ipc_->Disconnect(); });
    }

  private:
    std::uint32_t dataSize_;
    Millis timeoutMs_;
    std::unique_ptr<TIPC> ipc_;  // lives on the party's thread
    platform::MessageLoop* loop_ = nullptr;
    std::thread thread_;
};

class IpcTest : public ::testing::Test {
  protected:
    IpcTest() : first(nullptr, loop) {
        first.OnIPCData = [this](const std::uint8_t* data, std::uint32_t size,
                                 std::int32_t& result) {
            received.emplace_back(data, data + size);
            result = 42;
        };
    }

    testing::RuntimeFolder runtime;
    platform::MessageLoop loop;
    TIPC first;
    std::vector<std::vector<std::uint8_t>> received;
};

TEST_F(IpcTest, TheFirstPartyHoldsTheNameInAPrivateFolder) {
    EXPECT_EQ(first.GetUserCount(), 0u);
    ASSERT_TRUE(first.Connect());
    EXPECT_TRUE(first.IsFirst());
    EXPECT_EQ(first.GetUserCount(), 1u);
    EXPECT_TRUE(platform::NamedEndpoint::isHeld(first.ChannelPath()));
    struct stat info {};
    ASSERT_EQ(::stat(first.ChannelPath().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    int dummy = 0;
    std::int32_t result = 0;
    EXPECT_FALSE(first.Send(reinterpret_cast<std::uint8_t*>(&dummy), 4, result));
    first.Disconnect();
    EXPECT_FALSE(std::filesystem::exists(first.ChannelPath()));
}

TEST_F(IpcTest, TheSecondPartyHandsOverAndGetsTheResult) {
    ASSERT_TRUE(first.Connect());
    std::vector<std::uint8_t> message(321);
    for (std::size_t i = 0; i < message.size(); ++i) {
        message[i] = static_cast<std::uint8_t>(i);
    }
    OtherParty second;
    // Welcomed by the first party's thread, without the main loop.
    EXPECT_EQ(second.connect(), 2u);
    ASSERT_TRUE(pumpUntil(loop, [&] { return first.GetUserCount() == 2; }));
    EXPECT_EQ(second.send(message, loop), 42);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], message);
    second.disconnect();
    EXPECT_TRUE(pumpUntil(loop, [&] { return first.GetUserCount() == 1; }));
}

TEST_F(IpcTest, MessagesAreCutToTheDataArea) {
    first.DefaultDataSize = 10;  // a 20-byte channel: no room for data
    ASSERT_TRUE(first.Connect());
    OtherParty second;
    ASSERT_EQ(second.connect(), 2u);
    EXPECT_EQ(second.send(std::vector<std::uint8_t>(321, 1), loop), 42);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].empty());

    first.Disconnect();
    second.disconnect();
    first.DefaultDataSize = 100;
    ASSERT_TRUE(first.Connect());
    OtherParty third;
    ASSERT_EQ(third.connect(), 2u);
    EXPECT_EQ(third.send(std::vector<std::uint8_t>(321, 1), loop), 42);
    EXPECT_EQ(received.back().size(), 80u);
}

TEST_F(IpcTest, AThirdPartyIsRefused) {
    ASSERT_TRUE(first.Connect());
    OtherParty second;
    ASSERT_EQ(second.connect(), 2u);
    OtherParty third;
    EXPECT_EQ(third.connect(), 0u);
    EXPECT_EQ(second.send({1, 2, 3}, loop), 42);
}

TEST_F(IpcTest, AHungFirstPartyCannotFreezeTheNextStart) {
    // Holds the name and listens, but never answers.
    platform::NamedEndpoint hung;
    ASSERT_EQ(hung.claim(first.ChannelPath(), SOCK_SEQPACKET),
              platform::NamedEndpoint::Claim::Claimed);
    OtherParty second(1000, 300);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(second.connect(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(IpcTest, TheNameIsFreeAgainWhenTheFirstPartyHasGone) {
    ASSERT_TRUE(first.Connect());
    first.Disconnect();
    OtherParty next;
    EXPECT_EQ(next.connect(), 1u);
}

TEST_F(IpcTest, AStaleSocketFileDoesNotBlockTheName) {
    // What a killed first party leaves behind: the socket file, and no holder of its lock.
    const auto path = first.ChannelPath();
    const sockaddr_un address = platform::unixAddress(path);
    const int stale = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(std::filesystem::exists(path));
    ASSERT_TRUE(first.Connect());
    EXPECT_TRUE(first.IsFirst());
}

}  // namespace
}  // namespace korvane
