/*
 * Receives command lines as UDP text through a TiComClient and hands them on as command records.
 * Restart builds the client from the current settings, installs the peer filter and binds the data
 * and log callbacks to this object. A received text then runs through DataReceived and
 * ParseRemoteCommand to OnCommand, while messages for the log go through LogReceived to OnLog. The
 * client takes DestIP, AllowedPeers and the ports during Restart, so a later change reaches it
 * only with the next Restart.
 */
#include "daemon/links/remote_control.h"

#include <cerrno>
#include <cstring>

#include "daemon/command_line.h"
#include "foundation/text.h"
#include "foundation/trace.h"
#include "platform/net/datagram_sender.h"

namespace korvane {

std::optional<TDaemonCommandOptions> ParseRemoteCommand(const std::string& text) {
    const std::size_t stemLength = std::strlen(kRemoteCommandStem);
    // A bare stem is no command: "korvane2" has 8 characters, no more than the stem, and yields
    // nothing. Only the received text is lowered, so the stem constant itself must stay in lower
    // case.
    if (text.size() <= stemLength ||
        cp1252Lower(text.substr(0, stemLength)) != kRemoteCommandStem) {
        return std::nullopt;
    }
    TISDNDaemonCommandLine commandLine;
    commandLine.Parse(text);  // the stem word is no switch
    return commandLine.Options();
}

TISDNDaemonRemoteControl::TISDNDaemonRemoteControl(platform::MessageLoop& loop, Clock& clock)
    : loop_(loop), clock_(clock) {}

TISDNDaemonRemoteControl::~TISDNDaemonRemoteControl() {
    // Frees the client while the members that its callbacks use still exist.
    Restart(false, false, false);
}

void TISDNDaemonRemoteControl::Restart(bool server, bool broadcast, bool keepAlive) {
    // The old client goes first and client_ stays null until the new one has started, so an
    // exception on the way leaves IsActive() false.
    client_.reset();
    enableServer_ = server;
    enableBroadcast_ = broadcast;
    if (!server && !broadcast) {
        return;
    }
    auto client = std::make_unique<TiComClient>(loop_, clock_);
    client->SetAllowedPeers(AllowedPeerFilter());
    client->OnLog = [this](const std::string& text) { LogReceived(text); };
    client->OnData = [this](const std::string& text, const std::string& address,
                            const std::string& port) { DataReceived(text, address, port); };
    const int mode = server && broadcast ? TiComClient::kModeBoth
                     : server            ? TiComClient::kModeListen
                                         : TiComClient::kModeSend;
    client->Start(mode, DestIP, std::to_string(ListenPort), std::to_string(DestPort));
    if (mode == TiComClient::kModeBoth) {
        client->SetKeepAlive(keepAlive);
    }
    client_ = std::move(client);
}

std::optional<TRemotePortFailure> TISDNDaemonRemoteControl::ListenFailure() const {
    if (!enableServer_ || client_ == nullptr || client_->Udp() == nullptr) {
        return std::nullopt;
    }
    const int error = client_->Udp()->UdpSocket().BindError();
    if (error == 0) {
        return std::nullopt;
    }
    // The owners are looked up only when another socket has the port; for other errors the list
    // stays empty.
    return TRemotePortFailure{
        ListenPort, error,
        error == EADDRINUSE ? platform::udpPortOwners(ListenPort) : std::vector<uid_t>{}};
}

platform::PeerFilter TISDNDaemonRemoteControl::AllowedPeerFilter() {
    platform::PeerFilter peers;
    peers.add("127.0.0.1");
    for (const in_addr& address : platform::resolveIpv4Addresses(DestIP)) {
        peers.addAddress(address);
    }
    for (const std::string& refused : peers.addList(AllowedPeers)) {
        LogReceived("RC: \"" + refused +
                    "\" in Remote\\AllowedPeers is neither an address nor a network (such as "
                    "192.168.1.20 or 192.168.1.0/24); it is left out");
    }
    DebugWrite("RC: commands are taken from " + peers.describe());
    return peers;
}

void TISDNDaemonRemoteControl::DataReceived(const std::string& text, const std::string& address,
                                            const std::string& port) {
    std::optional<TDaemonCommandOptions> command;
    // A malformed switch ends here as a log line, so its exception does not travel back into the
    // client that delivered the text.
    try {
        command = ParseRemoteCommand(text);
    } catch (const EConvertError& e) {
        LogReceived("RC: command from " + address + ":" + port + " not understood (" + e.what() +
                    "): " + text);
        return;
    }
    if (command && OnCommand) {
        DebugWrite("RC: incoming cmd=" + text);
        OnCommand(*command);
    }
}

void TISDNDaemonRemoteControl::LogReceived(const std::string& text) {
    if (OnLog) {
        OnLog(text);
    }
}

}  // namespace korvane
