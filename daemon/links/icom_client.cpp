/*
 * Sends texts as datagrams, remembers them for about 30 seconds and matches incoming
 * acknowledgements to them. The events of the socket thread and of the ageing thread run on the
 * main thread, so pending_ and the counters need no lock. A received datagram passes refusal
 * first, then splitDatagram, then OnData, and last the tag handling, which answers a request or
 * marks a remembered message. AgePending times out and removes messages and derives trouble_ from
 * the states that are left.
 */
#include "daemon/links/icom_client.h"

#include <cstdio>

#include "foundation/trace.h"

namespace korvane {
namespace {

constexpr std::string_view kTagOpen = "#A#";
constexpr std::string_view kTagClose = "#Z#";
constexpr std::uint32_t kAckWaitSeconds = 6;
constexpr std::uint32_t kKeepSeconds = 30;
constexpr const char* kResetText = "Connection reset by peer";
// Datagrams of senders that are not allowed: the first ones are traced, then every 256th.
constexpr std::uint64_t kTracedDrops = 16;
constexpr std::uint64_t kTraceEveryDrop = 256;

std::string tagged(std::string_view tag, const std::string& payload) {
    return std::string(kTagOpen) + std::string(tag) + std::string(kTagClose) + payload;
}

}  // namespace

// For "#A#ACK#Z#hello" the closing mark is found at 6, so the tag is the 3 characters from 3 on
// and the payload starts at 9. A text that opens a tag but never closes it, such as "#A#hello", is
// returned whole as payload with an empty tag.
TTaggedText splitDatagram(const std::uint8_t* data, std::size_t count) {
    const std::size_t length = std::min(count, kMaxDatagramText);
    std::string text(reinterpret_cast<const char*>(data), length);
    // Without a zero byte find returns npos, and the minimum then keeps the full length.
    text.resize(std::min(text.find('\0'), text.size()));
    TTaggedText result;
    if (text.size() > 1 && text.starts_with(kTagOpen)) {
        const auto close = text.find(kTagClose, kTagOpen.size());
        if (close != std::string::npos) {
            result.tag = text.substr(kTagOpen.size(), close - kTagOpen.size());
            result.payload = text.substr(close + kTagClose.size());
            return result;
        }
    }
    result.payload = std::move(text);
    return result;
}

TiComClient::TiComClient(platform::MessageLoop& loop, Clock& clock)
    : loop_(loop), clock_(clock), random_(std::random_device{}()) {}

TiComClient::~TiComClient() {
    Stop();
}

void TiComClient::Start(int mode, const std::string& destinationAddress,
                        const std::string& listenPort, const std::string& destinationPort) {
    if (started_) {
        return;
    }
    // Both threads' callbacks capture this, so they must be stopped before the client goes away;
    // the destructor does that through Stop.
    udp_ = TWin32Thread::Create<TiComUdp>(true, loop_, clock_);
    udp_->OnError = [this](const std::string& text) { ErrorReceived(text); };
    udp_->OnData = [this](const std::uint8_t* data, int count, const std::string& address,
                          const std::string& port, const platform::DatagramSender& sender) {
        DataReceived(data, count, address, port, sender);
    };
    ager_ = TWin32Thread::Create<TUpdateThread>(
        true, [this] { AgePending(); }, loop_, clock_);
    ager_->SetInterval(0, kAgeIntervalMs);
    try {
        ager_->Start();
        // The destination is set before Listen, because Listen starts the receiving thread and an
        // acknowledgement request that arrives then is answered through the same socket object.
        if (mode == kModeSend || mode == kModeBoth) {
            udp_->UdpSocket().SetDestinationAddress(destinationAddress);
            udp_->UdpSocket().SetDestinationPort(destinationPort);
        }
        if (mode == kModeListen || mode == kModeBoth) {
            udp_->Listen(listenPort);
        }
    } catch (...) {
        // Stop goes by the pointers and not by started_, so it also clears up a start that got
        // only halfway.
        Stop();
        throw;
    }
    started_ = true;
    mode_ = mode;
}

void TiComClient::Stop() {
    // The ager goes first: its step can send a keep-alive through udp_, which must still exist
    // then.
    if (ager_) {
        ager_->Stop();
        ager_.reset();
    }
    if (udp_) {
        udp_->Stop();
        // The thread reads its events only on this thread, so clearing them here is safe
        // even when it did not end in time.
        udp_->OnData = nullptr;
        udp_->OnError = nullptr;
        udp_.reset();
    }
    pending_.clear();
    started_ = false;
}

void TiComClient::SendMessage(const std::string& text, bool wantAck) {
    if (!started_ || (mode_ != kModeSend && mode_ != kModeBoth)) {
        return;
    }
    TBroadcastMessage message;
    message.SentTick = tickCountOf(clock_.nowMs());
    message.Text = text;
    message.State = wantAck ? TBroadcastMessage::kWaiting : TBroadcastMessage::kSent;
    // The message is queued before it is sent, so that an error reported during the send finds it
    // as the newest entry in ErrorReceived.
    pending_.push_back(message);
    udp_->SendText(wantAck ? tagged(kAckRequestTag, text) : text);
}

std::string TiComClient::refusal(const std::string& address,
                                 const platform::DatagramSender& sender) const {
    using Origin = platform::DatagramSender::Origin;
    // Without a filter the sender's origin is not looked at either; the checks below apply only
    // once SetAllowedPeers was called.
    if (!allowedPeers_) {
        return {};
    }
    if (!allowedPeers_->accepts(address)) {
        return "not an allowed peer";
    }
    switch (sender.origin) {
        case Origin::OtherUser:
            return "sent by another user's socket (user id " + std::to_string(sender.otherUid) +
                   ")";
        case Origin::Vanished:
            return "its socket was closed before its user could be seen";
        case Origin::OtherMachine:
        case Origin::SameUser:
            break;
    }
    return {};
}

void TiComClient::DataReceived(const std::uint8_t* data, int count, const std::string& address,
                               const std::string& port, const platform::DatagramSender& sender) {
    if (data == nullptr || count <= 0) {
        return;
    }
    if (const std::string why = refusal(address, sender); !why.empty()) {
        ++droppedCount_;
        // A flood of foreign datagrams must not flood the trace.
        if (droppedCount_ <= kTracedDrops || droppedCount_ % kTraceEveryDrop == 0) {
            DebugWrite("RC: datagram from " + address + ":" + port + " dropped, " + why + " (" +
                       std::to_string(droppedCount_) + " dropped so far)");
        }
        return;
    }
    const TTaggedText received = splitDatagram(data, static_cast<std::size_t>(count));
    // The handler gets the payload of every accepted datagram, acknowledgements included, and is
    // not told the tag.
    if (OnData) {
        OnData(received.payload, address, port);
    }
    if (received.tag == kAckRequestTag) {
        // udp_ exists only between Start and Stop, but this method can also be called directly.
        if (udp_) {
            udp_->Reply(tagged(kAckTag, received.payload));
        }
        log("    -> Replying " + tagged(kAckTag, received.payload));
    } else if (received.tag == kAckTag) {
        log("    -> It's an ACK!");
        // One acknowledgement settles at most one message, the oldest with that text not yet
        // acknowledged. A message that had already timed out can still be settled, and it then no
        // longer counts as trouble from the next ageing step on.
        for (auto& message : pending_) {
            if (message.Text == received.payload &&
                message.State != TBroadcastMessage::kAcknowledged) {
                message.State = TBroadcastMessage::kAcknowledged;
                break;
            }
        }
    }
}

void TiComClient::ErrorReceived(const std::string& text) {
    // The socket reports receive errors with a prefix ("UdpRecvFrom:"), so the reset is
    // recognised at the end of the text.
    if (text.ends_with(kResetText) && !pending_.empty()) {
        pending_.back().State = TBroadcastMessage::kReset;
    }
    log(text);
}

void TiComClient::AgePending() {
    if (!started_) {
        return;
    }
    // The counts are rebuilt from zero in each step and include the messages removed at its end.
    stateCounts_.fill(0);
    if (keepAlive_) {
        // Two groups of 8 hex digits and a hyphen make 17 characters, plus the final zero. The
        // random part tells apart keep-alives sent at the same tick, since acknowledgements are
        // matched by text.
        char text[32];
        std::uniform_int_distribution<std::uint32_t> below(0, 1999999);
        std::snprintf(text, sizeof text, "%.8x-%.8x", tickCountOf(clock_.nowMs()), below(random_));
        SendMessage(text, true);
    }
    const TickCount now = tickCountOf(clock_.nowMs());
    for (auto& message : pending_) {
        // The division drops the remainder: at 5999 ms the age is 5 and the message still waits,
        // at 6000 ms it is 6 and times out. Removal needs an age above 30, so it happens in the
        // first step from 31000 ms on.
        const std::uint32_t age = ticksBetween(message.SentTick, now) / 1000;
        if (message.State == TBroadcastMessage::kWaiting && age >= kAckWaitSeconds) {
            message.State = TBroadcastMessage::kTimedOut;
        }
        if (age > kKeepSeconds) {
            message.State = TBroadcastMessage::kRemove;
        }
        ++stateCounts_[message.State];
    }
    std::erase_if(pending_, [](const TBroadcastMessage& message) {
        return message.State == TBroadcastMessage::kRemove;
    });
    // A message that was reset or timed out keeps trouble_ set until it is acknowledged or removed
    // for its age.
    trouble_ =
        stateCounts_[TBroadcastMessage::kReset] + stateCounts_[TBroadcastMessage::kTimedOut] >= 1;
}

void TiComClient::log(const std::string& text) {
    if (OnLog) {
        OnLog(text);
    }
}

}  // namespace korvane
