// The floor under the engine's CPU per connected call: the same 20 ms block pace over a
// loopback TCP connection, with a peer process that answers each block as the simulator
// does (the echo as a 190-byte DATA_B3_IND a millisecond later, the 16-byte DATA_B3_CONF a
// few milliseconds after it), and no engine at all. Two ways of reading what arrives:
//
// - BM_ConnectedCallFloor: what the engine does while a call's data flows. One wake-up a
//   block, the block pace's own; each wake-up first reads what waits without waiting (one
//   poll() to look, then one poll() and one read per arrival), answers the indications and
//   sends the next block. The arrivals wait up to a block in the socket.
// - BM_ConnectedCallFloorWakeEachMessage: the socket in the wait beside the pace, as the
//   engine did before (and still does while signalling is recent): a wake-up for the pace,
//   for the indication and for the confirmation, three a block.
//
// - BM_PaceOnlyFloor: the block pace's wake-up alone, with no socket and nothing to do: what
//   any program woken every 20 ms (by a sound card's period or a timer) pays here.
//
// What each costs is the price of its wake-ups and system calls on this machine; the
// engine's figure (BM_ConnectedCallCpu) can come near the first, never below it.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/paced_blocks.h"
#include "platform/base/clock.h"

namespace {

using namespace korvane;

constexpr std::size_t kRequestBytes = 192;     // DATA_B3_REQ with its 160-byte block
constexpr std::size_t kIndicationBytes = 190;  // DATA_B3_IND with the echoed block
constexpr std::size_t kShortBytes = 16;        // DATA_B3_CONF, DATA_B3_RESP

void pauseMicroseconds(long us) {
    timespec pause{0, us * 1000};
    ::nanosleep(&pause, nullptr);
}

// A connected pair on loopback TCP: the client as libcapi20's remote transport leaves it,
// the server as the simulator sets it up (no delay, quick acknowledgements).
bool connectedPair(int& client, int& server) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool listening =
        listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::listen(listener, 1) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    client = listening ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    const bool connected =
        client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&address), length) == 0;
    server = connected ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    if (listener >= 0) {
        ::close(listener);
    }
    const int on = 1;
    return server >= 0 && ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

// The peer: for each block, the indication after 1 ms and the confirmation 5 ms later. A
// request begins with 'R', a response with 'S'.
[[noreturn]] void answerBlocks(int fd) {
    std::vector<std::uint8_t> stream;
    std::array<std::uint8_t, 512> in{};
    std::array<std::uint8_t, kIndicationBytes> indication{};
    std::array<std::uint8_t, kShortBytes> confirmation{};
    const int on = 1;
    while (true) {
        const ssize_t got = ::recv(fd, in.data(), in.size(), 0);
        if (got <= 0) {
            ::_exit(0);
        }
        stream.insert(stream.end(), in.begin(), in.begin() + got);
        while (!stream.empty()) {
            const std::size_t length = stream.front() == 'R' ? kRequestBytes : kShortBytes;
            if (stream.size() < length) {
                break;
            }
            const bool request = stream.front() == 'R';
            stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length));
            if (request) {
                pauseMicroseconds(1000);
                ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
                ::send(fd, indication.data(), indication.size(), MSG_NOSIGNAL);
                pauseMicroseconds(5000);
                ::send(fd, confirmation.data(), confirmation.size(), MSG_NOSIGNAL);
            }
        }
    }
}

// How the client reads what the peer sends.
enum class Reading { AtThePace, WakingForEachMessage };

void runFloor(benchmark::State& state, Reading reading) {
    int client = -1;
    int server = -1;
    if (!connectedPair(client, server)) {
        state.SkipWithError("cannot connect on loopback TCP");
        return;
    }
    const pid_t peer = ::fork();
    if (peer == 0) {
        ::close(client);
        answerBlocks(server);
    }
    ::close(server);
    std::array<std::uint8_t, kRequestBytes> request{};
    std::array<std::uint8_t, kShortBytes> response{};
    request[0] = 'R';
    response[0] = 'S';
    std::array<std::uint8_t, 512> in{};
    // Reads one arrival when the socket shows one within `ms`; answers an indication.
    const auto readOne = [&](int ms) {
        pollfd readable{client, POLLIN, 0};
        if (::poll(&readable, 1, ms) != 1) {
            return false;
        }
        const ssize_t got = ::recv(client, in.data(), in.size(), MSG_DONTWAIT);
        if (got >= static_cast<ssize_t>(kIndicationBytes)) {
            ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
        }
        return got > 0;
    };
    const auto sendBlock = [&] { ::send(client, request.data(), request.size(), MSG_NOSIGNAL); };
    if (reading == Reading::WakingForEachMessage) {
        bench::runPacedBlocks(
            state, [&](Millis ms) { readOne(static_cast<int>(ms)); }, sendBlock);
    } else {
        bench::runPacedBlocks(
            state,
            [&](Millis ms) {
                ::poll(nullptr, 0, static_cast<int>(ms));  // the pace's wait, the socket left out
            },
            [&] {
                pollfd look{client, POLLIN, 0};
                if (::poll(&look, 1, 0) == 1) {
                    while (readOne(0)) {
                    }
                }
                sendBlock();
            });
    }
    ::close(client);
    ::waitpid(peer, nullptr, 0);
}

void BM_ConnectedCallFloor(benchmark::State& state) {
    runFloor(state, Reading::AtThePace);
}
BENCHMARK(BM_ConnectedCallFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ConnectedCallFloorWakeEachMessage(benchmark::State& state) {
    runFloor(state, Reading::WakingForEachMessage);
}
BENCHMARK(BM_ConnectedCallFloorWakeEachMessage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_PaceOnlyFloor(benchmark::State& state) {
    bench::runPacedBlocks(
        state, [](Millis ms) { ::poll(nullptr, 0, static_cast<int>(ms)); }, [] {});
}
BENCHMARK(BM_PaceOnlyFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
