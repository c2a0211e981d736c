// TiComBlockSocket: a blocking socket object, the base of the remote control's UDP socket.
//
// It keeps the socket handle, the peer's texts and the last received block, and reports
// errors as texts: to its owner thread when it has one (so they reach the main thread with
// the thread's status), else through OnError. Errors of address and port settings and of a
// missing connection are raised as EiComError.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane {

// What a socket needs of the thread that owns it: where its errors go, and the wake-up
// descriptor that ends its waits early. The socket thread implements it.
class TiComSocketOwner {
  public:
    // An error text of the socket.
    virtual void SocketError(const std::string& text) = 0;
    // A descriptor that becomes readable when a wait must end, and its reset.
    virtual int WakeFd() const = 0;
    virtual void DrainWake() const = 0;

  protected:
    ~TiComSocketOwner() = default;
};

// A socket setting or operation that the caller must correct ("Invalid port: x").
class EiComError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kUnsetText = "<unset>";
inline constexpr const char* kUnknownText = "<unknown>";

class TiComBlockSocket {
  public:
    using TErrorEvent = std::function<void(const std::string& text)>;
    using TDisconnectEvent = std::function<void()>;

    TiComBlockSocket() = default;
    virtual ~TiComBlockSocket();
    TiComBlockSocket(const TiComBlockSocket&) = delete;
    TiComBlockSocket& operator=(const TiComBlockSocket&) = delete;

    // Virtual operations, in the order of the design.
    // True when a send would not block now (10-microsecond look).
    virtual bool WaitForWrite();
    // Closes the connection and fires OnDisconnect.
    virtual void Disconnect();
    // Connects a stream socket to Address(); 0 or the Windows Sockets error code.
    virtual int Connect();
    // Sends `count` bytes; true when the system took them.
    virtual bool Send(const std::uint8_t* data, int count);
    // Receives what waits (after WaitForRead(1)) into ReceiveBuffer(); its data, or nullptr
    // with `count` 0 or negative.
    virtual const std::uint8_t* Receive(int& count);
    // Waits up to `seconds` until data can be read; false on time-out or when the owner's
    // wake-up descriptor woke the wait.
    virtual bool WaitForRead(int seconds);
    virtual std::string GetPeerPort();
    virtual std::string GetPeerAddress();
    // Shuts the socket down in both directions, closes it and resets the peer texts.
    virtual void CloseSocket();

    // Takes over a connected stream socket (after closing the current one).
    void Attach(int handle);

    int Socket() const { return socket_; }
    bool Connected() const { return connected_; }
    const sockaddr_in& Address() const { return address_; }
    void SetAddress(const sockaddr_in& address) { address_ = address; }
    const std::string& PeerAddressText() const { return peerAddressText_; }
    const std::string& PeerPortText() const { return peerPortText_; }
    const std::vector<std::uint8_t>& ReceiveBuffer() const { return receiveBuffer_; }

    TiComSocketOwner* OwnerThread() const { return ownerThread_; }
    // The thread whose status receives this socket's errors, and whose wake-up descriptor
    // ends waits early.
    void SetOwnerThread(TiComSocketOwner* thread) { ownerThread_ = thread; }

    TErrorEvent OnError;
    TDisconnectEvent OnDisconnect;

  protected:
    // Passes an error text on (owner thread or OnError).
    void ReportError(const std::string& text);
    // Waits for `events` (poll flags) up to `timeoutMs`, ending early on the owner's wake.
    bool WaitFor(short events, int timeoutMs);
    void SetSocket(int handle) { socket_ = handle; }
    void SetConnected(bool connected) { connected_ = connected; }
    std::vector<std::uint8_t>& Buffer() { return receiveBuffer_; }
    void ResetPeerTexts();

  private:
    int socket_ = -1;
    bool connected_ = false;
    sockaddr_in address_{};
    std::string peerAddressText_ = kUnsetText;
    std::string peerPortText_ = kUnknownText;
    std::vector<std::uint8_t> receiveBuffer_;
    TiComSocketOwner* ownerThread_ = nullptr;
};

// "a.b.c.d" and the port number of an IPv4 socket address.
std::string addressText(const sockaddr_in& address);
std::string portText(const sockaddr_in& address);

}  // namespace korvane
