/*
 * Receives and sends single mailslot messages. On the reading side, Start opens the slot and runs
 * a poller that calls Poll on the main loop; Poll empties the slot and passes each message to the
 * handler. The writing side keeps no connection: each call checks its destination, writes to the
 * local slot and turns a failure into EMailSlotError.
 */
#include "daemon/links/mailslot.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "foundation/text.h"

namespace korvane {

// ---- TMailSlotReader ----------------------------------------------------------------------

TMailSlotReader::TMailSlotReader(TComponent* owner, platform::MessageLoop& loop, Clock& clock)
    : TMailSlotBase(owner), loop_(loop), clock_(clock) {}

// Stops here, while the members that Poll uses still exist.
TMailSlotReader::~TMailSlotReader() {
    Destroying();
    Stop();
}

int TMailSlotReader::Handle() const {
    return server_ ? server_->fd() : -1;
}

void TMailSlotReader::Open() {
    try {
        server_ = std::make_unique<platform::MailslotServer>(MailSlotId());
    } catch (const platform::ELocalIpcError& e) {
        throw EMailSlotError(
            "Error creating Mailslot \\\\.\\mailslot\\" + MailSlotId() + ": " + e.what(),
            e.SystemError());
    }
}

// Leaves either an open slot with a running poller or, after an exception, a closed one. The
// poller is created first and started last, so that its interval and mode are set before it runs.
void TMailSlotReader::Start() {
    if (server_) {
        Stop();
    }
    Open();
    poller_ = TWin32Thread::Create<TUpdateThread>(
        true, [this] { Poll(); }, loop_, clock_);
    poller_->SetInterval(0, interval_);
    poller_->SetMode(TUpdateThread::kModeSlow);
    try {
        poller_->Start();
    } catch (const std::system_error& e) {
        Stop();  // a slot that nobody reads is closed again
        throw EMailSlotError("Mailslot \\\\.\\mailslot\\" + MailSlotId() + ": " + e.what());
    }
}

// Ends the poller before closing the socket it reads. Either may be absent, so a repeated call or
// one after a failed start does no harm.
void TMailSlotReader::Stop() {
    if (poller_) {
        poller_->Stop();  // at most 500 ms; the poller reaches this object only on this thread
        poller_.reset();
    }
    server_.reset();
}

// ConnectMode starts as 1, so without a change the slot stays closed until Start is called.
void TMailSlotReader::Loaded() {
    if (ConnectMode == 0) {
        Start();
    }
}

// While closed, the value is just kept; Start hands it to the new poller.
void TMailSlotReader::SetInterval(Millis interval) {
    interval_ = interval;
    if (poller_) {
        poller_->SetInterval(0, interval);
    }
}

void TMailSlotReader::Poll() {
    std::vector<std::uint8_t> buffer(kBufferSize);
    // Tested before each read because a handler may call Stop, which closes the slot in the middle
    // of this loop.
    while (server_) {
        std::optional<std::size_t> length;
        try {
            length = server_->readMessage(buffer);
        } catch (const platform::ELocalIpcError& e) {
            log(std::string("Error reading Mailslot: ") + e.what());
            return;
        }
        if (!length) {
            return;  // nothing waits
        }
        // The length reported is the message's own, not what fitted: 10000 bytes are delivered,
        // 10001 are dropped.
        if (*length > buffer.size()) {
            // Read and dropped, so that it cannot block the messages behind it.
            log("Provided mailslot-buffer too small (MsgSize is " + std::to_string(*length) +
                " byte).");
            continue;
        }
        // Without a handler the messages are still taken out and lost, not kept for later.
        if (!OnMailSlotMessage) {
            continue;
        }
        // A handler's exception costs only its own message; the loop goes on with the next.
        try {
            OnMailSlotMessage(buffer.data(), static_cast<std::uint32_t>(*length));
        } catch (const std::exception& e) {
            log(std::string("Mailslot message not handled: ") + e.what());
        }
    }
}

void TMailSlotReader::log(const std::string& text) {
    DoTrace(text);
    if (OnLog) {
        OnLog(text);
    }
}

// ---- TMailSlotWriter ----------------------------------------------------------------------

std::string TMailSlotWriter::SlotPath(int kind, const std::string& name) const {
    switch (kind) {
        case kNamedComputer:
        case kDomain:
            return "\\\\" + name + "\\mailslot\\" + MailSlotId();
        case kBroadcast:
            return "\\\\*\\mailslot\\" + MailSlotId();
        default:
            // Also taken for a kind that is not known, which WriteMessage then treats as this
            // computer.
            return "\\\\.\\mailslot\\" + MailSlotId();
    }
}

void TMailSlotWriter::WriteMessage(int kind, const std::string& name, std::uint32_t count,
                                   const void* data) {
    // 400 bytes pass and 401 do not; a domain write has no such limit here.
    if (kind == kBroadcast && count >= 401) {
        throw EMailSlotError("Message longer than 400 bytes!");
    }
    const std::string path = SlotPath(kind, name);
    bool broadcast = kind == kBroadcast || kind == kDomain;
    if (kind == kNamedComputer) {
        // Zero-filled and offered one byte short, so the name stays terminated even when it is
        // cut.
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        if (name != "." && !cp1252SameText(name, host)) {
            throw EMailSlotError("Error opening Mailslot " + path + ": the computer \"" + name +
                                 "\" cannot be reached (only this computer's mailslots can)");
        }
    }
    platform::MailslotWrite written;
    try {
        // The kind plays no part in the write itself: every destination ends at the local slot of
        // this id. It decides only the checks above, the path in error texts and whether a missing
        // reader counts as a failure.
        written =
            platform::writeMailslot(MailSlotId(), {static_cast<const std::uint8_t*>(data), count});
    } catch (const platform::ELocalIpcError& e) {
        throw EMailSlotError("Error opening Mailslot " + path + ": " + e.what(), e.SystemError());
    }
    switch (written.status) {
        case platform::MailslotWrite::Status::Written:
            return;
        case platform::MailslotWrite::Status::NoReader:
            if (broadcast) {
                return;  // a broadcast nobody hears is no failure
            }
            throw EMailSlotError("Error opening Mailslot " + path + ": " + written.error);
        case platform::MailslotWrite::Status::Failed:
            throw EMailSlotError("Error writing Mailslot " + path + ": " + written.error);
    }
}

}  // namespace korvane
