// TiComUdpSocket: the datagram form of TiComBlockSocket (IPv4, broadcast allowed): a
// destination for sending, a server port for receiving, and the sender of the last datagram.
#pragma once

#include <mutex>
#include <optional>

#include "platform/net/icom_block_socket.h"

namespace korvane {

class TiComUdpSocket : public TiComBlockSocket {
  public:
    // Creates the datagram socket with SO_BROADCAST on; a failure is reported as an error.
    TiComUdpSocket();

    // A datagram socket has no connection: Connect does nothing and returns 0.
    int Connect() override { return 0; }
    void Disconnect() override {}
    // sendto the destination; true when the system took the datagram.
    bool Send(const std::uint8_t* data, int count) override;
    // One datagram (after WaitForRead(1)): its size by FIONREAD, then recvfrom; the sender
    // becomes SenderAddressText/SenderPortText.
    const std::uint8_t* Receive(int& count) override;
    void CloseSocket() override;

    // A dotted address is used as it stands, else the host name's first IPv4 address (the
    // text becomes its dotted form). Raises "Invalid address: " + text.
    void SetDestinationAddress(const std::string& text);
    // Digits give the port, else the service name is looked up. Raises "Invalid port: ".
    void SetDestinationPort(const std::string& text);
    // The port to bind; changing it closes a bound socket. Raises "Invalid port: ".
    void SetServerPort(const std::string& text);

    // Binds to any local address and the server port (creating the socket when there is
    // none). Raises "UDP Server-port not set" without a server port; a failure of the
    // system is reported as an error and gives false.
    bool Bind();
    // Binds (true) or closes (false).
    void SetActive(bool active);
    bool Bound() const { return bound_; }
    // The system's error of the last bind that failed (EADDRINUSE: another socket has the
    // port); 0 once bound. The socket never shares its port (no SO_REUSEADDR or
    // SO_REUSEPORT): no other program, and no other user's, can take its datagrams.
    int BindError() const { return bindError_; }

    // The last sender becomes the destination (when there is one).
    void UseSenderAsDestination();
    // Sends one datagram to `to` without touching the destination.
    bool SendTo(const sockaddr_in& to, const std::uint8_t* data, int count);

    bool DestinationAddressSet() const { return destinationAddressSet_; }
    bool DestinationPortSet() const { return destinationPortSet_; }
    const sockaddr_in& Destination() const { return destination_; }
    const std::string& DestinationAddressText() const { return destinationAddressText_; }
    const std::string& DestinationPortText() const { return destinationPortText_; }
    const std::string& ServerPortText() const { return serverPortText_; }
    // The last datagram's sender (any thread).
    sockaddr_in SenderAddress() const;
    std::string SenderAddressText() const;
    std::string SenderPortText() const;
    // The port the socket is bound to (0 when none); with server port "0" the system chose.
    std::uint16_t LocalPort() const;

  private:
    bool createSocket();

    sockaddr_in destination_{};
    bool destinationAddressSet_ = false;
    bool destinationPortSet_ = false;
    std::string destinationAddressText_ = kUnsetText;
    std::string destinationPortText_ = kUnsetText;
    std::string serverPortText_ = kUnsetText;
    std::uint16_t serverPort_ = 0;
    bool serverPortSet_ = false;
    bool bound_ = false;
    int bindError_ = 0;
    int createError_ = 0;

    mutable std::mutex senderMutex_;  // written by the receiving thread, read by the main one
    sockaddr_in sender_{};
    bool senderKnown_ = false;
    std::string senderAddressText_ = kUnsetText;
    std::string senderPortText_ = kUnsetText;
};

// Port text to number: digits give the number (at most 65535), else the UDP service of that
// name; nothing when neither.
std::optional<std::uint16_t> parseUdpPort(const std::string& text);

}  // namespace korvane
