// TIPCThread: the single-instance channel's thread. It accepts the second party (first
// party only) and refuses any further one, reads the other party's packets, runs each
// message through the owner's receive routine on the main thread and answers with its
// result, and hands the answers to the owner's own sends over.
#pragma once

#include <atomic>
#include <memory>

#include "daemon/links/ipc_channel.h"
#include "foundation/win32_thread.h"
#include "platform/localipc/accept_reserve.h"
#include "platform/localipc/seqpacket.h"
#include "platform/msg/message_loop.h"

namespace korvane {

class TIPCThread : public TWin32Thread {
  public:
    // Create it with TWin32Thread::Create<TIPCThread>(false, state, loop).
    TIPCThread(std::shared_ptr<TIpcChannelState> state, platform::MessageLoop& loop);

    // Wakes the thread's wait (it then checks whether it is to end).
    void Wake() const { wake_.signal(); }
    // While disabled, messages are answered with 0 without calling the owner.
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_.load(); }

    void Terminate() override;

    // How long the thread waits before it serves again when memory ran out under it.
    static constexpr int kShortageRetryMs = 100;

  protected:
    void Execute() override;

  private:
    // One wait and what it brought: a party to accept, a packet to read.
    void serveOnce();
    void acceptParty();
    void readPacket(int peerFd);
    void dispatch(const std::vector<std::uint8_t>& data);
    void peerGone();

    std::shared_ptr<TIpcChannelState> state_;
    platform::MessageLoop& loop_;
    platform::WakeEvent wake_;
    // Takes the second party also when the process has no other descriptor left.
    platform::AcceptReserve reserve_;
    std::atomic<bool> enabled_{true};
};

}  // namespace korvane
