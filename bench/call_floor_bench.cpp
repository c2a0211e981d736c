// The floor under the engine's CPU per connected call: the same 20 ms block pace over a
// loopback TCP connection, with a peer process that answers each block as the simulator
// does (the echo as a 190-byte DATA_B3_IND a millisecond later, the 16-byte DATA_B3_CONF a
// few milliseconds after it), and no engine at all: one poll() per wake-up, one read per
// arrival, one write per block and per indication. What this costs is the price of the
// three wake-ups and the system calls a block needs on this machine; the engine's figure
// (BM_ConnectedCallCpu) can come near it, never below it.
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

void BM_ConnectedCallFloor(benchmark::State& state) {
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
    bench::runPacedBlocks(
        state,
        [&](Millis ms) {
            pollfd readable{client, POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(ms)) == 1) {
                const ssize_t got = ::recv(client, in.data(), in.size(), MSG_DONTWAIT);
                if (got >= static_cast<ssize_t>(kIndicationBytes)) {
                    ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
                }
            }
        },
        [&] { ::send(client, request.data(), request.size(), MSG_NOSIGNAL); });
    ::close(client);
    ::waitpid(peer, nullptr, 0);
}
BENCHMARK(BM_ConnectedCallFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
