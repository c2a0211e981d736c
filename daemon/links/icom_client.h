// TiComClient: the message client of the remote control. It sends texts as datagrams,
// optionally asking for an acknowledgement ("#A#ACKREQ#Z#" + text), answers such requests
// ("#A#ACK#Z#" + text), and ages the messages it sent: a message waiting 6 s for its
// acknowledgement times out, and every message is dropped after 30 s. `Trouble` tells
// whether a sent message timed out or was refused by the peer.
//
// Everything here runs on the main thread: datagrams arrive through TiComUdp's thread, the
// ageing through the `Ager` update thread, both synchronised with the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "daemon/links/icom_udp.h"
#include "foundation/update_thread.h"
#include "platform/net/peer_filter.h"

namespace korvane {

inline constexpr const char* kAckRequestTag = "ACKREQ";
inline constexpr const char* kAckTag = "ACK";
// Received datagrams are read up to this many bytes.
inline constexpr std::size_t kMaxDatagramText = 4000;

// One sent message.
struct TBroadcastMessage {
    // States.
    static constexpr std::uint8_t kSent = 0;     // sent without acknowledgement request
    static constexpr std::uint8_t kWaiting = 1;  // waiting for its acknowledgement
    static constexpr std::uint8_t kAcknowledged = 2;
    static constexpr std::uint8_t kReset = 3;  // the peer reset the connection
    static constexpr std::uint8_t kTimedOut = 4;
    static constexpr std::uint8_t kRemove = 5;

    TickCount SentTick = 0;
    std::uint8_t State = kSent;
    std::string Text;  // the payload, without tag
};

// A received datagram split into its tag and payload. The tag ("#A#" tag "#Z#") counts only
// at the very start of the text; the text is read up to its first zero byte and at most
// kMaxDatagramText bytes.
struct TTaggedText {
    std::string tag;  // empty without a tag
    std::string payload;
};
TTaggedText splitDatagram(const std::uint8_t* data, std::size_t count);

class TiComClient {
  public:
    static constexpr int kModeListen = 0;
    static constexpr int kModeSend = 1;
    static constexpr int kModeBoth = 2;
    static constexpr Millis kAgeIntervalMs = 2000;

    using TLogEvent = std::function<void(const std::string& text)>;
    using TDataEvent = std::function<void(const std::string& payload, const std::string& address,
                                          const std::string& port)>;

    // `loop` is the main thread's loop; it and `clock` must outlive the client.
    explicit TiComClient(platform::MessageLoop& loop, Clock& clock = steadyClock());
    ~TiComClient();
    TiComClient(const TiComClient&) = delete;
    TiComClient& operator=(const TiComClient&) = delete;

    // Only when not started: creates the socket thread and the ager; modes 1 and 2 set the
    // destination, modes 0 and 2 listen on `listenPort`. Raises for an invalid address or
    // port (and is then stopped again).
    void Start(int mode, const std::string& destinationAddress, const std::string& listenPort,
               const std::string& destinationPort);
    // Frees the ager, the socket thread and every pending message.
    void Stop();

    // Sends `text` (in modes 1 and 2 only), asking for an acknowledgement when `wantAck`.
    void SendMessage(const std::string& text, bool wantAck);

    // The senders whose datagrams are taken; a datagram of any other sender is dropped before
    // anything reads it (no data event, no acknowledgement: the client answers nobody it
    // does not know) and counted, the first ones and then every 256th in the trace. A sender
    // on this machine is taken only from a socket of this process's user: another account's
    // socket, or one closed before its owner could be seen, is dropped the same way, whatever
    // its address. Without a filter every sender is taken.
    void SetAllowedPeers(platform::PeerFilter peers) { allowedPeers_ = std::move(peers); }
    std::uint64_t DroppedCount() const { return droppedCount_; }

    // The socket thread's events (public so that tests can feed them).
    void DataReceived(const std::uint8_t* data, int count, const std::string& address,
                      const std::string& port, const platform::DatagramSender& sender);
    void ErrorReceived(const std::string& text);
    // One ageing step (every 2 s while started).
    void AgePending();

    bool Started() const { return started_; }
    int Mode() const { return mode_; }
    bool Trouble() const { return trouble_; }
    bool KeepAlive() const { return keepAlive_; }
    void SetKeepAlive(bool keepAlive) { keepAlive_ = keepAlive; }
    const std::deque<TBroadcastMessage>& Pending() const { return pending_; }
    const std::array<std::uint32_t, 6>& StateCounts() const { return stateCounts_; }
    TiComUdp* Udp() const { return udp_.get(); }

    TLogEvent OnLog;
    TDataEvent OnData;

  private:
    // Why the datagram is not taken; empty when it is.
    std::string refusal(const std::string& address, const platform::DatagramSender& sender) const;
    void log(const std::string& text);

    platform::MessageLoop& loop_;
    Clock& clock_;
    std::shared_ptr<TUpdateThread> ager_;
    std::shared_ptr<TiComUdp> udp_;
    bool started_ = false;
    int mode_ = kModeListen;
    bool trouble_ = false;
    bool keepAlive_ = false;
    std::deque<TBroadcastMessage> pending_;
    std::array<std::uint32_t, 6> stateCounts_{};
    std::optional<platform::PeerFilter> allowedPeers_;
    std::uint64_t droppedCount_ = 0;
    std::mt19937 random_;
};

}  // namespace korvane
