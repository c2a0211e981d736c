// The call model driven in-process on a clock of the test's own: real-time B-channel pacing
// keeps to 20 ms blocks however late the timers fire.

#include <gtest/gtest.h>

#include <sstream>

#include "tools/isdnsim/call.h"
#include "tools/isdnsim/network.h"

namespace isdnsim {
namespace {

// Drives a Network with encoded CAPI messages and a clock that moves only when a test changes
// now_, so no test has to wait. What the network sends collects in a RecordingLink. connect() must
// come first and brings one call to the active phase; after that advance() moves the clock, runs
// the due timers and answers the data blocks, while the second test leaves them unanswered.
class RecordingLink : public AppLink {
  public:
    void deliver(const Bytes& message) override { messages.push_back(message); }
    std::vector<Bytes> messages;
};

class PacedCall : public ::testing::Test {
  protected:
    PacedCall() : timers_([this] { return now_; }), log_(nullptr, nullptr) {
        std::istringstream text(
            "[controller 1]\nmsn = 5551\n[party 100]\nscript = answer; tone 1000\n");
        network_ = std::make_unique<Network>(parseConfig(text, "test", "."), timers_, log_);
        app_ = network_->registerApp(RegisterParams{2048, 2, 7, 2048}, link_);
    }

    void put(_cmsg& m) {
        m.ApplId = 1;
        m.Messagenumber = number_++;
        std::uint8_t buffer[512];
        capi_cmsg2message(&m, buffer);
        // The first two encoded bytes hold the message's length, low byte first; only that much of
        // the buffer is passed on.
        const Bytes body(buffer, buffer + (buffer[0] | (buffer[1] << 8)));
        ASSERT_TRUE(network_->receive(app_, body));
    }

    // Answers every DATA_B3_IND that arrived and counts them.
    void answerData() {
        for (const Bytes& m : link_.messages) {
            if (m[4] == CAPI_DATA_B3 && m[5] == kInd) {
                ++blocks_;
                bytes_ += readLe16(m.data() + 16);
                _cmsg resp;
                capi_cmsg_header(&resp, 1, CAPI_DATA_B3, kResp, readLe16(m.data() + 6),
                                 readLe32(m.data() + 8));
                resp.DataHandle = readLe16(m.data() + 18);
                put(resp);
            }
        }
        link_.messages.clear();
    }

    void advance(std::int64_t ms) {
        now_ += ms;
        timers_.runDue();
        answerData();
    }

    void connect() {
        _cmsg m;
        capi_cmsg_header(&m, 1, CAPI_CONNECT, kReq, 0, 1);
        m.CIPValue = 1;
        // Two literals, because \x80100 would be read as one hex escape. With the length byte in
        // front the number becomes 04 80 31 30 30.
        const std::string called =
            "\x80"
            "100";
        Bytes calledStruct = {static_cast<std::uint8_t>(called.size())};
        calledStruct.insert(calledStruct.end(), called.begin(), called.end());
        m.CalledPartyNumber = calledStruct.data();
        m.BProtocol = CAPI_COMPOSE;
        m.B1protocol = 1;
        m.B2protocol = 1;
        m.AdditionalInfo = CAPI_DEFAULT;
        put(m);
        // 0x101 is controller 1 in the low byte and connection 1 above it, assumed here rather
        // than read from the confirmation.
        capi_cmsg_header(&m, 1, CAPI_CONNECT_ACTIVE, kResp, 0, 0x101);
        put(m);
        capi_cmsg_header(&m, 1, CAPI_CONNECT_B3, kReq, 0, 0x101);
        put(m);
        link_.messages.clear();
        ASSERT_NE(network_->findCall(1), nullptr);
        ASSERT_EQ(network_->findCall(1)->phase(), CallPhase::Active);
    }

    // Declared before timers_, whose clock reads it. network_ follows the timers, log and link it
    // is given, so it is destroyed before them.
    std::int64_t now_ = 1000000;
    TimerQueue timers_;
    SimLog log_;
    RecordingLink link_;
    std::unique_ptr<Network> network_;
    AppId app_ = 0;
    std::uint16_t number_ = 1;
    std::size_t blocks_ = 0;
    std::size_t bytes_ = 0;
};

TEST_F(PacedCall, LateTimersCatchUpSoThatTheStreamDoesNotDrift) {
    connect();
    // Timers that fire 0..19 ms late, for ten simulated seconds.
    const std::int64_t steps[] = {20, 27, 13, 39, 1, 20, 40, 19, 21, 0, 60, 20};
    std::int64_t elapsed = 0;
    // One round adds up to 280 ms, so 36 rounds end at 10080 ms with 504 blocks due. A timer set
    // again from its late firing, to 67 ms after 47 instead of to 60, would fall behind.
    while (elapsed < 10000) {
        for (const std::int64_t step : steps) {
            advance(step);
            elapsed += step;
        }
    }
    EXPECT_EQ(blocks_, static_cast<std::size_t>(elapsed / 20));
    EXPECT_EQ(bytes_, blocks_ * 160);
}

TEST_F(PacedCall, AWindowLeftFullDropsBlocksInsteadOfQueueingThem) {
    connect();
    // Nobody answers the blocks: after seven the window is full.
    for (int i = 0; i < 50; ++i) {
        now_ += 20;
        // Called directly, because advance() would answer the blocks.
        timers_.runDue();
    }
    std::size_t sent = 0;
    for (const Bytes& m : link_.messages) {
        sent += m[4] == CAPI_DATA_B3 && m[5] == kInd;
    }
    // 50 steps of 20 ms make 50 blocks due: 7 fit the window given at registration, the other 43
    // are dropped.
    EXPECT_EQ(sent, 7u);
    EXPECT_NE(network_->findCall(1)->status().find("dropped=43"), std::string::npos)
        << network_->findCall(1)->status();
}

}  // namespace
}  // namespace isdnsim
