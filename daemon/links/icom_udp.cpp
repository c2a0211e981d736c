/*
 * Moves datagrams between a UDP socket and the main thread. Poll waits and receives on its own
 * thread under socketMutex_, copies the datagram and hands it over only after releasing the lock.
 * Listen parks that thread through suspended_ while it rebinds. Socket errors are queued and
 * delivered later by flushErrors, also without the lock, because the main thread may be waiting
 * for it in Listen.
 */
#include "daemon/links/icom_udp.h"

#include <unistd.h>

namespace korvane {

TiComUdp::TiComUdp(platform::MessageLoop& loop, Clock& clock) : TiComBaseThread(loop, clock) {
    auto socket = std::make_unique<TiComUdpSocket>();
    // The base class owns the socket; this pointer only keeps its concrete type at hand.
    udpSocket_ = socket.get();
    SetSocket(std::move(socket));
}

bool TiComUdp::Suspended() const {
    return suspended_.load();
}

void TiComUdp::Terminate() {
    TiComBaseThread::Terminate();
    // Taking the lock before notifying closes the gap between Poll's check of Terminated and its
    // wait, in which the notification would be lost.
    std::lock_guard guard(socketMutex_);
    resumed_.notify_all();
}

void TiComUdp::Listen(const std::string& portText) {
    bool bound = false;
    {
        // Park the thread: it drops the lock when its wait is woken.
        std::unique_lock lock(socketMutex_, std::defer_lock);
        // The flag must be set before the wake, so that the woken Poll sees it, skips the receive
        // and gives up the lock.
        suspended_ = true;
        Wake();
        lock.lock();
        udpSocket_->CloseSocket();
        try {
            udpSocket_->SetServerPort(portText);
        } catch (...) {
            lock.unlock();
            flushErrors();
            throw;
        }
        listenPortText_ = udpSocket_->ServerPortText();
        bound = udpSocket_->Bind();
        // After a failed bind or an invalid port the thread stays parked until a later Listen
        // succeeds.
        suspended_ = !bound;
        resumed_.notify_all();
    }
    flushErrors();
    if (bound) {
        Start();
    }
}

void TiComUdp::SendText(const std::string& text) {
    if (!udpSocket_->DestinationAddressSet()) {
        throw EiComError("Destination-address not set.");
    }
    if (!udpSocket_->DestinationPortSet()) {
        throw EiComError("Destination-port not set");
    }
    sendWithZero(udpSocket_->Destination(), text);
}

void TiComUdp::Reply(const std::string& text) {
    // While OnData runs, the receiving thread waits in Synchronize, so the last sender is still
    // the one being answered.
    sendWithZero(udpSocket_->SenderAddress(), text);
}

void TiComUdp::sendWithZero(const sockaddr_in& to, const std::string& text) {
    std::vector<std::uint8_t> datagram(text.begin(), text.end());
    datagram.push_back(0);
    udpSocket_->SendTo(to, datagram.data(), static_cast<int>(datagram.size()));
    flushErrors();
}

// The socket may report an error while socketMutex_ is held, so the text is only queued here.
void TiComUdp::SocketError(const std::string& text) {
    std::lock_guard guard(errorMutex_);
    errors_.push_back(text);
}

void TiComUdp::flushErrors() {
    std::vector<std::string> errors;
    {
        std::lock_guard guard(errorMutex_);
        // Swapping the queue out lets a handler send again and cause new errors without meeting a
        // held errorMutex_.
        errors.swap(errors_);
    }
    for (const auto& text : errors) {
        SetStatusText(text);
        Synchronize([this, &text] {
            if (OnError) {
                OnError(text);
            }
        });
    }
}

void TiComUdp::Poll() {
    std::vector<std::uint8_t> data;
    std::string address;
    std::string port;
    platform::DatagramSender sender;
    bool received = false;
    {
        std::unique_lock lock(socketMutex_);
        resumed_.wait(lock, [this] { return !suspended_ || Terminated(); });
        if (Terminated()) {
            return;
        }
        // suspended_ is checked again because Listen may have set it during the wait.
        if (udpSocket_->WaitForRead(1) && !suspended_) {
            int count = 0;
            const std::uint8_t* block = udpSocket_->Receive(count);
            if (block != nullptr && count > 0) {
                data.assign(block, block + count);
                address = udpSocket_->SenderAddressText();
                port = udpSocket_->SenderPortText();
                sender = platform::findDatagramSender(udpSocket_->SenderAddress(), ::geteuid(),
                                                      senderTables_);
                received = true;
                ++receivedCount_;
            }
        }
    }
    flushErrors();
    if (received) {
        Synchronize([&] {
            if (OnData) {
                OnData(data.data(), static_cast<int>(data.size()), address, port, sender);
            }
        });
    }
}

}  // namespace korvane
