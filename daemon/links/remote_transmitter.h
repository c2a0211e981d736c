// TISDNDaemonRemoteControlAndTransmitter: the remote control that also sends the program's
// line states to the monitor peer, as "kv2msg|KEY|{value}" datagrams without acknowledgement
// request. Equal consecutive messages are sent once.
#pragma once

#include <functional>
#include <string>

#include "daemon/links/line_status_record.h"
#include "daemon/links/remote_control.h"

namespace korvane {

// The LINESTATE value of a line-status record; each text is read only up to its own field.
std::string FormatLineState(const TLineStatusRecord& record);

class TISDNDaemonRemoteControlAndTransmitter : public TISDNDaemonRemoteControl {
  public:
    using TISDNDaemonRemoteControl::TISDNDaemonRemoteControl;

    virtual std::string GetPrefix() const { return "kv2msg"; }
    // Sends GetPrefix() + "|" + key + "|{" + value + "}" while the daemon is active and a
    // client exists, unless it equals the last message sent.
    void SendValue(const std::string& key, const std::string& value);
    // Sends the record's line state as "LINESTATE".
    void SendLineState(const TLineStatusRecord& record);

    // Hooks that send nothing (yet): a journal line, an error line, the Eicon DIVA
    // speaker and microphone gain percentages.
    virtual void SendJournalLine(const std::string& /*line*/) {}
    virtual void SendErrorLine(const std::string& /*line*/) {}
    virtual void SendDivaSpeakerPercent(int /*percent*/) {}
    virtual void SendDivaMicrophonePercent(int /*percent*/) {}

    const std::string& LastSent() const { return lastSent_; }

    // Whether the daemon is active; unassigned counts as active.
    std::function<bool()> IsDaemonActive;

  private:
    std::string lastSent_;
};

}  // namespace korvane
