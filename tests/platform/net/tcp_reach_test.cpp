// Whether a TCP server answers, within a limit: a listening port answers, a port nobody listens
// on refuses at once, and a port whose queue of connections is full (as a host switched off)
// stays silent until the limit, instead of the minutes a connect would wait.
#include "platform/net/tcp_reach.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/loopback_port.h"

namespace korvane::platform {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackPort;

TEST(TcpReach, AListeningPortAnswersAnUnusedOneRefusesAFullOneStaysSilent) {
    const LoopbackPort listening(8);
    EXPECT_EQ(tcpServerReach("127.0.0.1", listening.port(), 5s), TcpReach::Answers);
    const LoopbackPort bound(-1);
    EXPECT_EQ(tcpServerReach("127.0.0.1", bound.port(), 5s), TcpReach::Refused);
    LoopbackPort full(0);
    full.fillQueue();
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(tcpServerReach("127.0.0.1", full.port(), 300ms), TcpReach::Silent);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
}

}  // namespace
}  // namespace korvane::platform
