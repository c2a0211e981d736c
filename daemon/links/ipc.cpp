/*
 * Links two parties through one named local endpoint, so that each can send data and get a 32-bit
 * result back. Connect claims the name and becomes the first party, or finds it taken and joins as
 * the second; either way a TIPCThread then serves the channel. TIPC and that thread share a
 * TIpcChannelState, whose mutex guards the peer socket, the user count and the pending result.
 * Send blocks its caller until the result is stored there, the peer is gone or the time is up.
 */
#include "daemon/links/ipc.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "daemon/links/ipc_thread.h"
#include "foundation/trace.h"
#include "platform/base/thread_start.h"
#include "platform/localipc/runtime_folder.h"
#include "platform/localipc/seqpacket.h"

namespace korvane {
namespace {

// A second party that finds the name held but nobody listening yet retries this often (the
// first party is between taking the name and listening).
constexpr int kConnectRetryMs = 20;

}  // namespace

TIPC::TIPC(TComponent* owner, platform::MessageLoop& loop, Clock& clock)
    : TComponentEx(owner), loop_(loop), clock_(clock) {}

TIPC::~TIPC() {
    Destroying();
    Disconnect();
}

// The name goes through checkedEndpointName before it becomes part of a path.
std::filesystem::path TIPC::ChannelPath() const {
    return platform::runtimeFolder() / platform::checkedEndpointName(IPCName);
}

bool TIPC::Connected() const {
    return connected_;
}

bool TIPC::IsFirst() const {
    if (!state_) {
        return false;
    }
    std::lock_guard guard(state_->mutex);
    return state_->first;
}

// Gives 0 without a connection and 1 for a first party that nobody has joined yet.
std::uint32_t TIPC::GetUserCount() const {
    if (!connected_ || !state_) {
        return 0;
    }
    std::lock_guard guard(state_->mutex);
    return state_->users;
}

bool TIPC::Connect() {
    ComponentLock lock(*this);
    if (connected_) {
        return true;
    }
    // Each connection gets a fresh state, because a thread of an earlier one that did not end in
    // time may still hold the old one.
    state_ = std::make_shared<TIpcChannelState>();
    firstPartyProcess_ = 0;
    // Send subtracts kIpcHeaderSize from this unsigned size, so a smaller value would wrap round
    // to a huge one. A DefaultDataSize of 0 becomes the header size and leaves room for 0 bytes of
    // data.
    state_->channelSize = std::max(DefaultDataSize, kIpcHeaderSize);
    lastConnectError_.clear();
    lastConnectErrno_ = 0;
    lastConnectNoThread_ = false;
    lastConnectFolder_.reset();
    try {
        const auto path = ChannelPath();
        if (state_->endpoint.claim(path, SOCK_SEQPACKET) ==
            platform::NamedEndpoint::Claim::Claimed) {
            state_->first = true;
            state_->users = 1;
            connected_ = true;
        } else {
            // A refusal or a missing answer is only traced and returns false; lastConnectError_
            // stays empty for it and is filled only by the exceptions below.
            connected_ = connectAsSecond(path);
        }
    } catch (const platform::ELocalIpcError& e) {
        DebugWrite(std::string("error in IPC-Connect: ") + e.what());
        lastConnectError_ = e.what();
        lastConnectErrno_ = e.SystemError();
        lastConnectFolder_ = e.FolderProblem();
        connected_ = false;
    }
    if (connected_) {
        try {
            startThread();
        } catch (const platform::EThreadStartFailure& e) {
            // Without its receiving thread the channel would take no other instance's command.
            DebugWrite(std::string("error in IPC-Connect: ") + e.what());
            lastConnectError_ = e.what();
            lastConnectErrno_ = e.code().value();
            lastConnectNoThread_ = true;
            state_->receive = nullptr;
            // The guard ends with this handler, before state_.reset() further down can destroy the
            // mutex it holds. Releasing the endpoint gives the name up, so that another party can
            // claim it.
            std::lock_guard guard(state_->mutex);
            state_->peer.reset();
            state_->endpoint.release();
            connected_ = false;
        }
    }
    if (!connected_) {
        state_.reset();
        return false;
    }
    return true;
}

bool TIPC::connectAsSecond(const std::filesystem::path& path) {
    // The deadline limits only the retries. Each connection attempt, and after it the wait for the
    // welcome, is given its own TimeoutMs, so the whole call can take longer than that.
    const Millis deadline = clock_.deadlineAfter(TimeoutMs);
    platform::ConnectResult connection;
    while (true) {
        connection = platform::connectSeqPacket(path, static_cast<int>(TimeoutMs));
        // A retry makes sense only while somebody holds the name without listening yet. If the
        // name is no longer held, the first party has gone and the attempt ends at once.
        if (connection.status != platform::ConnectResult::Status::NoEndpoint ||
            clock_.nowMs() >= deadline || !platform::NamedEndpoint::isHeld(path)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kConnectRetryMs));
    }
    if (connection.status != platform::ConnectResult::Status::Connected) {
        DebugWrite("error in IPC-Connect: " + connection.error);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    const auto status = platform::receivePacket(connection.fd.get(), bytes, kIpcMaxPacket,
                                                static_cast<int>(TimeoutMs), error);
    // Connecting alone does not make this a party: the first packet must be a Welcome. A third
    // party gets Full instead, and a packet that cannot be decoded counts as no welcome.
    const auto welcome =
        status == platform::ReceiveStatus::Packet ? TIpcPacket::decode(bytes) : std::nullopt;
    if (!welcome || welcome->kind != TIpcPacketKind::Welcome) {
        DebugWrite("error in IPC-Connect: the channel \"" + IPCName + "\" " +
                   (welcome && welcome->kind == TIpcPacketKind::Full
                        ? std::string("has two parties already")
                    : status == platform::ReceiveStatus::TimedOut
                        ? "did not answer within " + std::to_string(TimeoutMs) + " ms"
                        : std::string("closed the connection")));
        return false;
    }
    firstPartyProcess_ = platform::peerProcessId(connection.fd.get());
    std::lock_guard guard(state_->mutex);
    state_->first = false;
    state_->peer = std::move(connection.fd);
    state_->users = welcome->users;
    // The first party's channel size replaces the one from this side's DefaultDataSize, again with
    // the header size as its lower limit.
    state_->channelSize = std::max(welcome->channelSize, kIpcHeaderSize);
    return true;
}

void TIPC::startThread() {
    // The routine is set before the thread is created, so that its first packet already finds it.
    // It captures this, which is why Disconnect clears it before the object can go away.
    state_->receive = [this](const std::uint8_t* data, std::uint32_t size) {
        return receive(data, size);
    };
    thread_ = TWin32Thread::Create<TIPCThread>(false, state_, loop_);
}

void TIPC::Disconnect() {
    ComponentLock lock(*this);
    if (!connected_) {
        return;
    }
    // The receive routine runs only on this thread, so clearing it here is safe even
    // when the thread does not end in time.
    state_->receive = nullptr;
    // The thread is stopped before the mutex is taken below, since it may need that mutex to
    // finish.
    if (thread_) {
        thread_->Stop();
        thread_.reset();
    }
    {
        // A thread that did not end keeps the state (and with it the sockets) alive.
        std::lock_guard guard(state_->mutex);
        state_->peer.reset();
        state_->endpoint.release();
        state_->users = 0;
        // Wakes whoever waits on the state, so that it sees that the peer is gone instead of
        // waiting for its time to run out.
        state_->changed.notify_all();
    }
    state_.reset();
    connected_ = false;
}

// Without an OnIPCData handler the result stays 0.
std::int32_t TIPC::receive(const std::uint8_t* data, std::uint32_t size) {
    std::int32_t result = 0;
    DoIPCData(data, size, result);
    return result;
}

void TIPC::DoIPCData(const std::uint8_t* data, std::uint32_t size, std::int32_t& result) {
    if (OnIPCData) {
        OnIPCData(data, size, result);
    }
}

// Sends one packet and waits for its result. On false, result is left as the caller passed it.
bool TIPC::Send(const std::uint8_t* data, std::uint32_t size, std::int32_t& result) {
    ComponentLock lock(*this);
    if (!connected_) {
        return false;
    }
    std::unique_lock guard(state_->mutex);
    // A first party without a partner fails here at once and does not wait for the timeout.
    if (state_->users < 2 || !state_->peer) {
        return false;
    }
    TIpcPacket packet;
    packet.kind = TIpcPacketKind::Data;
    const std::uint32_t room = state_->channelSize - kIpcHeaderSize;
    // Data beyond the room is cut off: with room for 1000 bytes, a call with 1500 sends the first
    // 1000.
    packet.data.assign(data, data + std::min(room, size));
    std::string error;
    // The old result is cleared before sending, or the wait below would end at once with it. The
    // mutex stays held from here until the wait, so an answer cannot be stored unnoticed in
    // between.
    state_->waitingForResult = true;
    state_->result.reset();
    if (!platform::sendPacket(state_->peer.get(), packet.encode(), error)) {
        state_->waitingForResult = false;
        DebugWrite("error in IPC-Send: " + error);
        return false;
    }
    const auto state = state_;
    // The wait releases the mutex, so that the result can be stored meanwhile. It also ends when
    // the peer is gone, which leaves result empty and is told apart from a timeout in the trace.
    const bool answered = clock_.waitFor(guard, state->changed, TimeoutMs,
                                         [&] { return state->result.has_value() || !state->peer; });
    state->waitingForResult = false;
    if (!answered || !state->result) {
        DebugWrite("error in IPC-Send: the other party of \"" + IPCName + "\" did not answer" +
                   (state->peer ? " within " + std::to_string(TimeoutMs) + " ms" : ""));
        return false;
    }
    result = *state->result;
    return true;
}

}  // namespace korvane
