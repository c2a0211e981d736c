#include "daemon/links/ipc_thread.h"

#include <poll.h>

#include <cerrno>
#include <new>

#include "platform/localipc/runtime_folder.h"

namespace korvane {

TIPCThread::TIPCThread(std::shared_ptr<TIpcChannelState> state, platform::MessageLoop& loop)
    : state_(std::move(state)), loop_(loop) {}

void TIPCThread::Terminate() {
    TWin32Thread::Terminate();
    Wake();
}

void TIPCThread::Execute() {
    while (!Terminated()) {
        try {
            serveOnce();
        } catch (const std::bad_alloc&) {
            // What came in is lost (the other party's wait for its answer times out); the
            // channel stays, so that a later start is taken once memory is back. Tried again
            // after a pause, not at once.
            wake_.waitFor(kShortageRetryMs);
        }
    }
}

void TIPCThread::serveOnce() {
    int listenFd = -1;
    int peerFd = -1;
    {
        std::lock_guard guard(state_->mutex);
        listenFd = state_->first ? state_->endpoint.fd() : -1;
        peerFd = state_->peer.get();
    }
    // A connection that found no descriptor to take it stays pending: it is looked at
    // again after a pause, not at once (poll would report it for ever).
    reserve_.replenish();
    const bool starved = reserve_.starved();
    pollfd fds[3] = {
        {wake_.fd(), POLLIN, 0}, {starved ? -1 : listenFd, POLLIN, 0}, {peerFd, POLLIN, 0}};
    if (::poll(fds, 3, starved ? platform::AcceptReserve::kStarvedPauseMs : -1) < 0) {
        return;  // interrupted
    }
    if ((fds[0].revents & POLLIN) != 0) {
        wake_.drain();
        return;
    }
    if (fds[2].revents != 0) {
        readPacket(peerFd);
    }
    if ((fds[1].revents & POLLIN) != 0 || (starved && listenFd >= 0)) {
        acceptParty();
    }
}

void TIPCThread::acceptParty() {
    platform::UniqueFd party = reserve_.accept(state_->endpoint.fd());
    if (!party || !platform::peerIsSameUser(party.get())) {
        return;  // another user's process never joins the channel
    }
    TIpcPacket answer;
    std::string error;
    std::lock_guard guard(state_->mutex);
    if (state_->peer) {
        answer.kind = TIpcPacketKind::Full;
        platform::sendPacket(party.get(), answer.encode(), error);
        return;
    }
    answer.kind = TIpcPacketKind::Welcome;
    answer.users = 2;
    answer.channelSize = state_->channelSize;
    if (platform::sendPacket(party.get(), answer.encode(), error)) {
        state_->peer = std::move(party);
        state_->users = 2;
    }
}

void TIPCThread::readPacket(int peerFd) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    const auto status = platform::receivePacket(peerFd, bytes, kIpcMaxPacket, 0, error);
    if (status == platform::ReceiveStatus::TimedOut) {
        return;
    }
    if (status != platform::ReceiveStatus::Packet) {
        peerGone();
        return;
    }
    const auto packet = TIpcPacket::decode(bytes);
    if (!packet) {
        return;  // not a packet of this channel: ignored
    }
    if (packet->kind == TIpcPacketKind::Data) {
        dispatch(packet->data);
    } else if (packet->kind == TIpcPacketKind::Result) {
        std::lock_guard guard(state_->mutex);
        if (state_->waitingForResult) {
            state_->result = packet->result;
            state_->changed.notify_all();
        }
    }
}

void TIPCThread::dispatch(const std::vector<std::uint8_t>& data) {
    std::int32_t result = 0;
    if (enabled_) {
        const auto status = loop_.invoke(
            [&] {
                if (state_->receive) {
                    result = state_->receive(data.data(), static_cast<std::uint32_t>(data.size()));
                }
            },
            StopToken());
        if (status != platform::SendStatus::Delivered) {
            return;  // the channel is closing
        }
    }
    TIpcPacket answer;
    answer.kind = TIpcPacketKind::Result;
    answer.result = result;
    std::string error;
    std::lock_guard guard(state_->mutex);
    if (state_->peer) {
        platform::sendPacket(state_->peer.get(), answer.encode(), error);
    }
}

void TIPCThread::peerGone() {
    std::lock_guard guard(state_->mutex);
    state_->peer.reset();
    state_->users = 1;
    state_->changed.notify_all();
}

}  // namespace korvane
