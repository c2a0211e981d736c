// TiComUdp: the thread that waits for datagrams on a TiComUdpSocket and delivers each on the
// main thread (OnData) with its sender, and sends texts as datagrams (text + zero byte). A
// sender on this machine is looked up on the thread right after the receive, before it can
// close its socket: the event says whose socket it was.
//
// Create it with TWin32Thread::Create<TiComUdp>(true, loop, clock); Listen starts (or
// resumes) it once its socket is bound. While Listen rebinds, the thread is parked, so the
// socket is never closed under a running wait.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "daemon/links/icom_base_thread.h"
#include "platform/net/datagram_sender.h"
#include "platform/net/icom_udp_socket.h"

namespace korvane {

class TiComUdp : public TiComBaseThread {
  public:
    // (data, count, sender address text, sender port text, who sent it as seen from this
    // process's user); data is valid during the call.
    using TDataEvent =
        std::function<void(const std::uint8_t* data, int count, const std::string& address,
                           const std::string& port, const platform::DatagramSender& sender)>;
    using TErrorEvent = std::function<void(const std::string& text)>;

    TiComUdp(platform::MessageLoop& loop, Clock& clock = steadyClock());

    // Parks the thread, closes the socket, sets the server port, binds, and lets the thread
    // run again when the bind succeeded. Raises for an invalid port.
    void Listen(const std::string& portText);
    // Sends `text` and a zero byte to the destination. Raises "Destination-address not
    // set." or "Destination-port not set" when one is missing.
    void SendText(const std::string& text);
    // Sends `text` and a zero byte to the sender of the last datagram; the destination
    // stays as it is.
    void Reply(const std::string& text);

    TiComUdpSocket& UdpSocket() const { return *udpSocket_; }
    const std::string& ListenPortText() const { return listenPortText_; }
    std::uint32_t ReceivedCount() const { return receivedCount_.load(); }
    bool Suspended() const;

    void Terminate() override;
    // Stores the error, sets it as status and fires OnError, on the main thread.
    void SocketError(const std::string& text) override;

    TDataEvent OnData;
    TErrorEvent OnError;

  protected:
    void Poll() override;

  private:
    void sendWithZero(const sockaddr_in& to, const std::string& text);
    // Delivers the errors queued by the socket (outside the park lock).
    void flushErrors();

    TiComUdpSocket* udpSocket_;
    // Open from the start, so that a sender is still found once descriptors have run out.
    const platform::UdpSocketTables senderTables_;
    std::string listenPortText_;
    std::atomic<std::uint32_t> receivedCount_{0};

    // Held by the thread while it waits on and reads the socket; Listen takes it to rebind.
    mutable std::mutex socketMutex_;
    std::condition_variable resumed_;
    std::atomic<bool> suspended_{true};

    std::mutex errorMutex_;
    std::vector<std::string> errors_;
};

}  // namespace korvane
