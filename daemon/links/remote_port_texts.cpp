/*
 * Builds the German and English messages about a listen port that could not be opened. Both
 * message functions put the port number and the clause from reason() into a fixed sentence.
 * reason() chooses by the error number and, for a port in use, has holder() say who has it, with
 * userName() looking up the account. The results are Windows-1252: German letters stand as byte
 * escapes, and the user name is converted from UTF-8 to match.
 */
#include "daemon/links/remote_port_texts.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "foundation/text.h"

namespace korvane {
namespace {

// The name of user `uid` (Windows-1252), empty when it has none.
std::string userName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::array<char, 4096> buffer{};
    // An unknown user can give a return of 0 with found left null, so both are checked; an entry
    // too large for the buffer gives an error. Either way the caller falls back to the numeric id.
    // pw_name points into the local buffer, so it must not be returned as a pointer.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr) {
        return {};
    }
    return utf8ToCp1252(found->pw_name);
}

// Who holds the port, as the subject of "holds it" / "belegt ihn".
std::string holder(bool english, const std::vector<uid_t>& owners) {
    if (owners.empty()) {
        return english ? "another program" : "ein anderes Programm";
    }
    // Only the first owner is named, even when the list holds several.
    const uid_t owner = owners.front();
    if (owner == ::getuid()) {
        return english ? "another program of yours (a second telephone, perhaps)"
                       : "ein anderes Programm von Ihnen (vielleicht ein zweites Telefon)";
    }
    // An owner 1000 without a name becomes "a program of user id 1000".
    const std::string name = userName(owner);
    if (english) {
        return name.empty() ? "a program of user id " + std::to_string(owner)
                            : "a program of user \"" + name + "\"";
    }
    return name.empty() ? "ein Programm der Benutzer-ID " + std::to_string(owner)
                        : "ein Programm des Benutzers \"" + name + "\"";
}

// Why the port could not be opened, after a colon.
std::string reason(bool english, const TRemotePortFailure& failure) {
    switch (failure.Error) {
        case EADDRINUSE:
            return holder(english, failure.Owners) + (english ? " holds it" : " belegt ihn");
        case EACCES:
            // The German literal is split after \xF6 because a hex escape takes in every hex digit
            // that follows, and the letters "ff" would be read as part of it.
            return english ? "ports below 1024 may only be opened by the administrator"
                           : "Ports unter 1024 darf nur der Systemverwalter \xF6"
                             "ffnen";
        default:
            // Error 99, for example, gives "the system refused it with error 99".
            return (english ? "the system refused it with error "
                            : "das System verweigert ihn "
                              "mit Fehler ") +
                   std::to_string(failure.Error);
    }
}

}  // namespace

std::string RemoteControlCaption(bool english) {
    return english ? "Remote control" : "Fernsteuerung";
}

std::string RemotePortFailureText(bool english, const TRemotePortFailure& failure) {
    const std::string port = std::to_string(failure.Port);
    if (english) {
        // reason() returns a clause without a full stop, so the sentence is closed here.
        return "The remote control cannot open UDP port " + port + ": " + reason(true, failure) +
               ". Commands sent to this port do not reach this telephone. Choose another port "
               "for the remote control under Options, External connections, Network (and give "
               "it to the programs that send commands), or end the other program; then start "
               "Korvane again.";
    }
    return "Die Fernsteuerung kann den UDP-Port " + port +
           " nicht \xF6"
           "ffnen: " +
           reason(false, failure) +
           ". Befehle an diesen Port erreichen dieses Telefon nicht. W\xE4hlen Sie unter "
           "Optionen, Externe Verbindungen, Netzwerk einen anderen Port f\xFCr die "
           "Fernsteuerung (und nennen Sie ihn den Programmen, die Befehle senden), oder beenden "
           "Sie das andere Programm; starten Sie Korvane danach neu.";
}

std::string RemotePortTakenNote(bool english, const TRemotePortFailure& failure) {
    const std::string port = std::to_string(failure.Port);
    if (english) {
        return "UDP port " + port + " cannot be opened: " + reason(true, failure) +
               ". Commands would not reach this telephone: choose another port.";
    }
    return "Der UDP-Port " + port +
           " kann nicht ge\xF6"
           "ffnet werden: " +
           reason(false, failure) +
           ". Befehle erreichen dieses Telefon nicht: w\xE4hlen Sie einen anderen Port.";
}

}  // namespace korvane
