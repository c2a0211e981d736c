// TISDNDaemonRemoteControl: lets another program drive this one with command lines sent as
// UDP text. A datagram that begins with the program's file stem "korvane2" (any case) is
// parsed as a whole command line and handed to OnCommand as a command record.
//
// Only allowed peers are heard: the loopback address 127.0.0.1, the monitor peer DestIP (its
// addresses), and the addresses and networks of AllowedPeers (the setting
// "Remote\AllowedPeers": "192.168.1.20; 10.0.0.0/8", separated by ";" or ","). A datagram of
// anyone else is dropped unread and unanswered, and counted in the trace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "daemon/command_options.h"
#include "daemon/links/icom_client.h"
#include "daemon/links/remote_port_texts.h"

namespace korvane {

// The program's file stem, which every remote command begins with.
inline constexpr const char* kRemoteCommandStem = "korvane2";

// Parses a remote text: nothing when it is no command (not longer than the stem, or not
// beginning with it in any case); the command record otherwise. Raises EConvertError for a
// malformed switch.
std::optional<TDaemonCommandOptions> ParseRemoteCommand(const std::string& text);

class TISDNDaemonRemoteControl {
  public:
    using TCommandEvent = std::function<void(const TDaemonCommandOptions& command)>;
    using TLogEvent = std::function<void(const std::string& text)>;

    // `loop` is the main thread's loop; it and `clock` must outlive the object.
    explicit TISDNDaemonRemoteControl(platform::MessageLoop& loop, Clock& clock = steadyClock());
    virtual ~TISDNDaemonRemoteControl();
    TISDNDaemonRemoteControl(const TISDNDaemonRemoteControl&) = delete;
    TISDNDaemonRemoteControl& operator=(const TISDNDaemonRemoteControl&) = delete;

    // Frees the client; with either flag set, starts a new one: mode 2 with both, 0 with the
    // server only (listen), 1 with broadcast only (send), which hears the allowed peers only.
    // Raises for an invalid address or port (the client is then gone).
    void Restart(bool server, bool broadcast, bool keepAlive);
    bool IsActive() const { return client_ != nullptr; }
    // Why the server cannot take commands: its listen port could not be opened (another
    // program holds it, or the system refused it); nothing while it listens, or when it was
    // not asked to.
    std::optional<TRemotePortFailure> ListenFailure() const;
    // The peers the client hears: 127.0.0.1, DestIP's addresses, AllowedPeers. An entry of
    // AllowedPeers that is neither address nor network is left out and logged.
    platform::PeerFilter AllowedPeerFilter();

    // The client's data event: a remote command is parsed and passed to OnCommand. A
    // command that does not parse is logged and dropped.
    void DataReceived(const std::string& text, const std::string& address, const std::string& port);
    void LogReceived(const std::string& text);

    std::string DestIP = "localhost";
    // Further peers allowed to send commands: addresses and CIDR networks.
    std::string AllowedPeers;
    std::uint16_t ListenPort = 51115;
    std::uint16_t DestPort = 51116;
    bool EnableServer() const { return enableServer_; }
    bool EnableBroadcast() const { return enableBroadcast_; }
    TiComClient* Client() const { return client_.get(); }

    TCommandEvent OnCommand;
    TLogEvent OnLog;

  protected:
    platform::MessageLoop& Loop() const { return loop_; }

  private:
    platform::MessageLoop& loop_;
    Clock& clock_;
    bool enableServer_ = false;
    bool enableBroadcast_ = false;
    std::unique_ptr<TiComClient> client_;
};

}  // namespace korvane
