// TiComBaseThread: the thread of a socket object. It calls Poll until it is asked to end
// (also when memory runs out under one), and hands its status texts to the main thread
// (OnStatus). Its socket's errors arrive here.
//
// Events are read only on the message loop's thread (inside Synchronize), so the owner may
// clear them there after stopping the thread, even when a stop timed out.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/win32_thread.h"
#include "platform/localipc/seqpacket.h"
#include "platform/msg/message_loop.h"
#include "platform/net/icom_block_socket.h"

namespace korvane {

class TiComBaseThread : public TWin32Thread, public TiComSocketOwner {
  public:
    using TStatusEvent = std::function<void(const std::string& text)>;

    // `loop` is the main thread's loop; it and `clock` must outlive the thread.
    TiComBaseThread(platform::MessageLoop& loop, Clock& clock = steadyClock());

    // Stores the text and fires OnStatus on the main thread.
    virtual void SetStatusText(const std::string& text);
    std::string StatusText() const;

    // An error text of the socket (by default it becomes the status text).
    void SocketError(const std::string& text) override;

    TiComBlockSocket* Socket() const { return socket_.get(); }

    // Asks the thread to end and wakes a wait of its socket.
    void Terminate() override;
    // Wakes the socket's current wait.
    void Wake() const { wake_.signal(); }
    int WakeFd() const override { return wake_.fd(); }
    void DrainWake() const override { wake_.drain(); }

    TStatusEvent OnStatus;

    // How long the thread waits before it polls again when memory ran out under Poll.
    static constexpr int kShortageRetryMs = 100;

  protected:
    // Polls until the thread is to end; a Poll that runs out of memory loses what it was
    // taking in, and the thread goes on.
    void Execute() override;
    virtual void Poll() = 0;
    // Runs `call` on the main thread and waits for it; cancelled when the thread stops.
    platform::SendStatus Synchronize(const std::function<void()>& call);
    void SetSocket(std::unique_ptr<TiComBlockSocket> socket);

  private:
    platform::MessageLoop& loop_;
    platform::WakeEvent wake_;
    mutable std::mutex statusMutex_;
    std::string statusText_;
    std::unique_ptr<TiComBlockSocket> socket_;
};

}  // namespace korvane
