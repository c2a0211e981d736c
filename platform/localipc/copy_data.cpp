#include "platform/localipc/copy_data.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>

#include "platform/base/bytes.h"
#include "platform/base/thread_start.h"
#include "platform/localipc/accept_reserve.h"
#include "platform/localipc/runtime_folder.h"

namespace korvane::platform {
namespace {

constexpr std::size_t kHeaderSize = 5;
// A connected sender has this long to deliver its request.
constexpr int kRequestTimeoutMs = 2000;

// Waits for the 4-byte answer. A thread with a message loop answers the sends made to it
// meanwhile, as SendMessage does: the window may need one of them to answer (two sides that
// send to each other at once, or a window that asks its sender back).
ReceiveStatus receiveAnswer(int fd, std::vector<std::uint8_t>& answer, int timeoutMs,
                            std::string& error) {
    MessageLoop* const loop = MessageLoop::current();
    if (loop == nullptr) {
        return receivePacket(fd, answer, 4, timeoutMs, error);
    }
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto msLeft = [&] {
        if (timeoutMs < 0) {
            return -1;  // no limit
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
        return std::max(0, static_cast<int>(left.count()));
    };
    ReceiveStatus status;
    for (;;) {
        status = receivePacket(fd, answer, 4, msLeft(), error, loop->wakeFd());
        if (status != ReceiveStatus::Woken) {
            break;
        }
        loop->serveSends();
    }
    loop->wakeForQueuedWork();  // the posts that arrived meanwhile wait for the loop
    return status;
}

}  // namespace

std::vector<std::uint8_t> encodeCopyDataRequest(const CopyDataRequest& request) {
    if (request.sender.size() > kMaxWindowClassLength) {
        throw ELocalIpcError("the window class \"" + request.sender + "\" is longer than " +
                             std::to_string(kMaxWindowClassLength) + " characters");
    }
    if (request.data.size() > kMaxCopyDataSize) {
        throw ELocalIpcError("copy data of " + std::to_string(request.data.size()) +
                             " bytes is more than the " + std::to_string(kMaxCopyDataSize) +
                             " bytes a window accepts");
    }
    ByteWriter writer;
    writer.u32(request.dwData).u8(static_cast<std::uint8_t>(request.sender.size()));
    writer.chars(request.sender).bytes(request.data);
    return writer.take();
}

bool decodeCopyDataRequest(std::span<const std::uint8_t> packet, CopyDataRequest& request,
                           std::string& error) {
    if (packet.size() < kHeaderSize) {
        error = "a copy-data request of " + std::to_string(packet.size()) +
                " bytes is shorter than its 5-byte header";
        return false;
    }
    ByteReader reader(packet, "copy-data request");
    request.dwData = reader.u32();
    const std::size_t senderLength = reader.u8();
    if (reader.remaining() < senderLength) {
        error = "a copy-data request names a sender of " + std::to_string(senderLength) +
                " bytes but holds only " + std::to_string(reader.remaining());
        return false;
    }
    request.sender = reader.chars(senderLength);
    const auto rest = reader.bytes(reader.remaining());
    request.data.assign(rest.begin(), rest.end());
    return true;
}

std::filesystem::path copyDataWindowPath(const std::string& windowClass) {
    return runtimeFolder() / checkedEndpointName(windowClass);
}

struct CopyDataWindow::Core {
    Core(MessageLoop& l, Handler h) : loop(l), handler(std::move(h)) {}

    MessageLoop& loop;
    Handler handler;  // read and cleared on the loop's thread only
    NamedEndpoint endpoint;
    WakeEvent wake;
    std::atomic<bool> handling{false};  // the handler runs now
};

CopyDataWindow::CopyDataWindow(const std::string& windowClass, MessageLoop& loop, Handler handler)
    : windowClass_(windowClass), core_(std::make_shared<Core>(loop, std::move(handler))) {
    if (windowClass.size() > kMaxWindowClassLength) {
        throw ELocalIpcError("the window class \"" + windowClass + "\" is longer than " +
                             std::to_string(kMaxWindowClassLength) + " characters");
    }
    const auto path = copyDataWindowPath(windowClass);
    if (core_->endpoint.claim(path, SOCK_SEQPACKET) != NamedEndpoint::Claim::Claimed) {
        throw ELocalIpcError("a window of class \"" + windowClass +
                             "\" exists already in another process (\"" + path.string() + "\")");
    }
    try {
        thread_ = startJThread([core = core_](std::stop_token stop) { serve(core, stop); });
    } catch (const std::system_error& e) {
        // The endpoint goes with the core: no window is left that nobody serves.
        throw ELocalIpcError("the window of class \"" + windowClass +
                             "\" cannot be served: " + e.what());
    }
}

CopyDataWindow::~CopyDataWindow() {
    thread_.request_stop();
    core_->wake.signal();
    if (core_->handling && core_->loop.isLoopThread()) {
        // Destroyed by its own handler: the thread waits for that handler, so it cannot be
        // joined. It ends on its own once the handler has returned.
        core_->handler = nullptr;
        core_->endpoint.release();
        thread_.detach();
        return;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    core_->endpoint.release();
}

void CopyDataWindow::serve(const std::shared_ptr<Core>& core, std::stop_token stop) {
    // A sender is taken also when the process has no other descriptor left; one that found
    // none is looked at again after a pause, not at once (poll would report it for ever).
    AcceptReserve reserve;
    while (!stop.stop_requested()) {
        reserve.replenish();
        const bool starved = reserve.starved();
        pollfd fds[2] = {{starved ? -1 : core->endpoint.fd(), POLLIN, 0},
                         {core->wake.fd(), POLLIN, 0}};
        if (::poll(fds, 2, starved ? AcceptReserve::kStarvedPauseMs : -1) < 0) {
            continue;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            core->wake.drain();
            continue;
        }
        if ((fds[0].revents & POLLIN) == 0 && !starved) {
            continue;
        }
        if (UniqueFd connection = reserve.accept(core->endpoint.fd())) {
            serveConnection(*core, std::move(connection), stop);
        }
    }
}

void CopyDataWindow::serveConnection(Core& core, UniqueFd connection, std::stop_token stop) {
    if (!peerIsSameUser(connection.get())) {
        return;  // another user's process: closed without an answer
    }
    std::vector<std::uint8_t> packet;
    std::string error;
    bool truncated = false;
    const auto status = receivePacket(connection.get(), packet,
                                      kHeaderSize + kMaxWindowClassLength + kMaxCopyDataSize,
                                      kRequestTimeoutMs, error, core.wake.fd(), &truncated);
    CopyDataRequest request;
    if (status != ReceiveStatus::Packet || truncated ||
        !decodeCopyDataRequest(packet, request, error)) {
        return;  // a probe, a sender that gave up, or a malformed request: no answer
    }
    std::int32_t result = 0;
    const auto delivered = core.loop.invoke(
        [&] {
            if (!core.handler) {
                return;
            }
            const Handler handler = core.handler;  // the window may be destroyed inside
            core.handling = true;
            try {
                result = handler(request);
            } catch (...) {
                result = 0;  // the window procedure failed: the sender sees 0
            }
            core.handling = false;
        },
        stop);
    if (delivered != SendStatus::Delivered) {
        return;  // the window is going away
    }
    ByteWriter answer;
    answer.i32(result);
    sendPacket(connection.get(), answer.data(), error);
}

bool findCopyDataWindow(const std::string& windowClass) {
    try {
        return NamedEndpoint::isHeld(copyDataWindowPath(windowClass));
    } catch (const ELocalIpcError&) {
        return false;
    }
}

CopyDataResult sendCopyData(const std::string& target, const CopyDataRequest& request,
                            int timeoutMs) {
    CopyDataResult result;
    std::filesystem::path path;
    std::vector<std::uint8_t> packet;
    try {
        path = copyDataWindowPath(target);
        packet = encodeCopyDataRequest(request);
    } catch (const ELocalIpcError& e) {
        result.error = e.what();
        return result;
    }
    auto connected = connectSeqPacket(path, timeoutMs);
    switch (connected.status) {
        case ConnectResult::Status::Connected:
            break;
        case ConnectResult::Status::NoEndpoint:
            result.status = CopyDataResult::Status::NoWindow;
            result.error = "no window of class \"" + target + "\" exists";
            return result;
        case ConnectResult::Status::WrongPeer:
            result.status = CopyDataResult::Status::Refused;
            result.error = connected.error;
            return result;
        case ConnectResult::Status::TimedOut:
            result.status = CopyDataResult::Status::TimedOut;
            result.error = connected.error;
            return result;
        case ConnectResult::Status::Failed:
            result.error = connected.error;
            return result;
    }
    if (!sendPacket(connected.fd.get(), packet, result.error)) {
        return result;
    }
    std::vector<std::uint8_t> answer;
    switch (receiveAnswer(connected.fd.get(), answer, timeoutMs, result.error)) {
        case ReceiveStatus::Packet:
            if (answer.size() == 4) {
                result.status = CopyDataResult::Status::Delivered;
                result.result = ByteReader(answer, "copy-data answer").i32();
            } else {
                result.error = "the window of class \"" + target + "\" answered with " +
                               std::to_string(answer.size()) + " bytes instead of 4";
            }
            return result;
        case ReceiveStatus::TimedOut:
            result.status = CopyDataResult::Status::TimedOut;
            result.error = "the window of class \"" + target + "\" did not answer within " +
                           std::to_string(timeoutMs) + " ms";
            return result;
        case ReceiveStatus::Closed:
            result.error = "the window of class \"" + target + "\" went away before answering";
            return result;
        case ReceiveStatus::Woken:
        case ReceiveStatus::Failed:
            return result;
    }
    return result;
}

}  // namespace korvane::platform
