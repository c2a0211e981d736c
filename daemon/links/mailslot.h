// Mailslots: TMailSlotReader owns a local mailslot and polls it; TMailSlotWriter writes
// single messages to a mailslot. On this system a mailslot is a datagram socket in the
// runtime folder (platform/localipc/mailslot_socket.h); only this computer is reachable,
// so a broadcast (to a domain or to "*") reaches this computer's reader when there is one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/component.h"
#include "foundation/update_thread.h"
#include "platform/localipc/mailslot_socket.h"
#include "platform/localipc/runtime_folder.h"
#include "platform/msg/message_loop.h"

namespace korvane {

// A mailslot operation failed; the text names the slot and the system's reason, the number
// (when the system gave one) the reason for the user.
class EMailSlotError : public platform::ESystemFailure {
  public:
    using platform::ESystemFailure::ESystemFailure;
};

class TMailSlotBase : public TComponentEx {
  public:
    using TComponentEx::TComponentEx;

    const std::string& MailSlotId() const { return mailSlotId_; }
    // Any id is accepted (the 8.3 advice of design-time editors does not apply here).
    void SetMailSlotId(const std::string& id) { mailSlotId_ = id; }

  private:
    std::string mailSlotId_ = "MailSlot";
};

class TMailSlotReader : public TMailSlotBase {
  public:
    // (data, length): one message, valid during the call.
    using TMessageEvent = std::function<void(const std::uint8_t* data, std::uint32_t length)>;
    using TLogEvent = std::function<void(const std::string& text)>;

    static constexpr std::size_t kBufferSize = 10000;

    // `loop` is the main thread's loop, on which messages are delivered; it and `clock`
    // must outlive the reader.
    TMailSlotReader(TComponent* owner, platform::MessageLoop& loop, Clock& clock = steadyClock());
    ~TMailSlotReader() override;

    // Opens the mailslot (closing an open one first) and starts polling it every Interval().
    // Raises EMailSlotError when it cannot be created.
    void Start();
    // Stops polling (waiting at most 500 ms for the poller) and closes the mailslot.
    void Stop();
    // Creates the mailslot. Raises EMailSlotError.
    void Open();
    // After the owner has loaded the reader: starts it when ConnectMode is 0.
    void Loaded();
    // Reads every waiting message and delivers each (on the main thread). A message larger
    // than the buffer is read, dropped and reported once through OnLog.
    void Poll();

    // The mailslot's socket, -1 while closed.
    int Handle() const;
    bool IsOpen() const { return server_ != nullptr; }
    Millis Interval() const { return interval_; }
    // Takes effect on the poller's next wait while open.
    void SetInterval(Millis interval);

    std::uint8_t ConnectMode = 1;
    TMessageEvent OnMailSlotMessage;
    TLogEvent OnLog;

  private:
    void log(const std::string& text);

    platform::MessageLoop& loop_;
    Clock& clock_;
    Millis interval_ = 1000;
    std::unique_ptr<platform::MailslotServer> server_;
    std::shared_ptr<TUpdateThread> poller_;
};

class TMailSlotWriter : public TMailSlotBase {
  public:
    // Destination kinds.
    static constexpr int kThisComputer = 0;
    static constexpr int kNamedComputer = 1;
    static constexpr int kDomain = 2;
    static constexpr int kBroadcast = 3;

    using TMailSlotBase::TMailSlotBase;

    // Writes `count` bytes as one message to the mailslot MailSlotId() of `kind` (`name`
    // is the computer or domain for kinds 1 and 2). Raises EMailSlotError: "Message longer
    // than 400 bytes!" for a broadcast of 401 bytes or more, "Error opening Mailslot <path>:
    // <reason>" when the slot cannot be reached, "Error writing Mailslot <path>: <reason>"
    // when it did not take the message.
    void WriteMessage(int kind, const std::string& name, std::uint32_t count, const void* data);

    // The mailslot path of `kind` as the design writes it ("\\.\mailslot\" + id, ...).
    std::string SlotPath(int kind, const std::string& name) const;
};

}  // namespace korvane
