/*
 * Puts whole messages together from fixed phrases and the server name, file name and error text
 * the caller passes in; no state is kept between calls. The text for a lost link takes its advice
 * from howToMend, a clause without a full stop, while the text for a failed start takes a reason
 * and a remedy from reasonAndRemedy, both with their full stops. An empty server name selects the
 * wording for a local ISDN controller. German letters outside ASCII are Windows-1252 escapes, so
 * the texts passed in must be in that encoding too for the message to read correctly.
 */
#include "daemon/capi_link_texts.h"

namespace korvane {

namespace {

// How a user brings the CAPI back, after "so" in the sentence.
std::string howToMend(bool english, const std::string& server) {
    // Both languages return a clause with no full stop, because CapiNetworkGoneText appends it in
    // mid-sentence and adds the stop itself. The German clause starts in lower case for the same
    // reason.
    if (english) {
        return server.empty() ? "check the ISDN controller and its driver"
                              : "start the CAPI server " + server +
                                    " (without an ISDN controller the simulated network: "
                                    "scripts/sim-demo start)";
    }
    // The literal is split after \xFC because a hex escape takes in as many hex digits as follow:
    // the "f" of "fen" would otherwise become part of the escape.
    return server.empty() ? "pr\xFC"
                            "fen Sie den ISDN-Controller und seinen Treiber"
                          : "starten Sie den CAPI-Server " + server +
                                " (ohne ISDN-Controller das simulierte Netz: "
                                "scripts/sim-demo start)";
}

}  // namespace

// Joins three parts: what closed the connection, how many calls ended with it, and how to bring it
// back. The middle part is left out when no call was up, so each part brings its own leading
// space.
std::string CapiNetworkGoneText(bool english, const std::string& server, std::uint32_t callsEnded) {
    const std::string count = std::to_string(callsEnded);
    if (english) {
        std::string text = "The connection to the ISDN network is gone: " +
                           (server.empty() ? std::string("CAPI") : "the CAPI server " + server) +
                           " closed the connection.";
        // With 0 calls nothing is added, with 1 the singular stands without a number, and from 2
        // on the number is named: 3 gives "The 3 calls in progress were ended."
        if (callsEnded == 1) {
            text += " The call in progress was ended.";
        } else if (callsEnded > 1) {
            text += " The " + count + " calls in progress were ended.";
        }
        return text +
               " Korvane keeps running and registers again as soon as CAPI can be reached; "
               "to make it so, " +
               howToMend(true, server) + ".";
    }
    // With no server the subject is "die CAPI", otherwise for instance "der CAPI-Server
    // host:port"; the article belongs to the choice, since the two nouns differ in gender.
    std::string text = "Die Verbindung zum ISDN-Netz ist weg: " +
                       (server.empty() ? std::string("die CAPI") : "der CAPI-Server " + server) +
                       " hat die Verbindung beendet.";
    if (callsEnded == 1) {
        text += " Der laufende Anruf wurde beendet.";
    } else if (callsEnded > 1) {
        text += " Die " + count + " laufenden Anrufe wurden beendet.";
    }
    // The advice follows "dazu", so howToMend has to begin with a verb in the imperative; a change
    // of its wording must still fit here.
    return text +
           " Korvane l\xE4uft weiter und meldet sich wieder an, sobald die CAPI erreichbar "
           "ist; dazu " +
           howToMend(false, server) + ".";
}

std::string CapiReachedText(bool english, const std::string& server, bool again) {
    // The brackets come with their leading space, so that an empty server leaves no gap before the
    // colon that follows.
    const std::string where = server.empty() ? std::string() : " (" + server + ")";
    if (english) {
        return std::string(again ? "CAPI can be reached again" : "CAPI can be reached now") +
               where + ": Korvane is registered, calls can be made and taken.";
    }
    // `again` changes just the first half of the sentence; the promise that calls are possible is
    // the same for a first registration and a later one, so call this after registering has
    // succeeded.
    return std::string(again ? "Die CAPI ist wieder erreichbar" : "Die CAPI ist jetzt erreichbar") +
           where + ": Korvane ist angemeldet, Anrufe sind m\xF6glich.";
}

namespace {

// The reason after "CAPI cannot be reached: ", and what to do.
struct TReasonAndRemedy {
    // Continues a sentence after a colon, so it starts in lower case unless a noun demands
    // otherwise, and ends with a full stop.
    std::string Reason;
    // Follows "To mend it: " or "Abhilfe: " and ends with a full stop as well.
    std::string Remedy;
};

// Decides in two stages: a status with a cause of its own is answered in the switch, and what
// remains is told apart by whether the configuration names a server and a file.
TReasonAndRemedy reasonAndRemedy(bool english, const TCapiStartFailure& failure) {
    const std::string& server = failure.Server;
    const std::string& file = failure.ConfigFile;
    // The closing bracket and the full stop are part of the detail, so the reasons that end with
    // it must not add a stop. The reasons built after the switch leave it out and end with their
    // own.
    const std::string detail = " (" + failure.Detail + ").";
    switch (failure.Status) {
        // Statuses 1 and 2 share one answer because the remedy is the same; the detail in brackets
        // tells them apart.
        case 1:
        case 2:
            return english
                       ? TReasonAndRemedy{"the CAPI library cannot be loaded" + detail,
                                          "install the Debian package libcapi20-3."}
                       : TReasonAndRemedy{"die CAPI-Bibliothek l\xE4sst sich nicht laden" + detail,
                                          "Installieren Sie das Debian-Paket libcapi20-3."};
        case 3:
            return english ? TReasonAndRemedy{"the values of the registration do not fit" + detail,
                                              "choose other values on the CAPI page of the "
                                              "options."}
                           : TReasonAndRemedy{"die Werte der Anmeldung passen nicht" + detail,
                                              "W\xE4hlen Sie auf der Seite CAPI der Einstellungen "
                                              "andere Werte."};
        // A refusal means that something answered, so the advice is to look at the server and the
        // values rather than to start a server. The name is left out when the configuration gives
        // none.
        case 5:
            return english
                       ? TReasonAndRemedy{"the CAPI server" + (server.empty() ? "" : " " + server) +
                                              " refuses the registration" + detail,
                                          "check the CAPI server and the values on the CAPI page "
                                          "of the options."}
                       : TReasonAndRemedy{"der CAPI-Server" + (server.empty() ? "" : " " + server) +
                                              " lehnt die Anmeldung ab" + detail,
                                          "Pr\xFC"
                                          "fen Sie den CAPI-Server und die Werte auf der Seite "
                                          "CAPI der Einstellungen."};
        // Status 4 has no case of its own and, like any value not listed above, goes on to the
        // checks of server and file below.
        default:
            break;
    }
    // A server is configured but does not answer. The file is named twice, as the source of the
    // address and as the place to correct it.
    if (!server.empty()) {
        return english
                   ? TReasonAndRemedy{"no CAPI server answers at " + server + " (" + file + ").",
                                      "start the CAPI server (without an ISDN controller "
                                      "the simulated ISDN network: scripts/sim-demo start), "
                                      "or put the right server into " +
                                          file + "."}
                   : TReasonAndRemedy{
                         "unter " + server + " antwortet kein CAPI-Server (" + file + ").",
                         "Starten Sie den CAPI-Server (ohne ISDN-Controller "
                         "das simulierte ISDN-Netz: scripts/sim-demo start) "
                         "oder tragen Sie in " +
                             file + " den richtigen ein."};
    }
    // Without a server the file decides the wording: an empty name means no configuration was
    // read, so both usual places are named; otherwise the file that was read is the one said to
    // name no server.
    const std::string noServer =
        english ? (file.empty() ? "neither ~/.capi20rc nor /etc/capi20.conf names a CAPI server"
                                : file + " names no CAPI server")
                : (file.empty() ? "weder ~/.capi20rc noch /etc/capi20.conf nennt einen CAPI-Server"
                                : file + " nennt keinen CAPI-Server");
    return english ? TReasonAndRemedy{"no ISDN controller was found, and " + noServer + ".",
                                      "install the ISDN controller with its CAPI driver, or name "
                                      "a CAPI server in ~/.capi20rc (REMOTE rcapi HOST PORT); "
                                      "without an ISDN controller scripts/sim-demo start starts "
                                      "the simulated ISDN network."}
                   : TReasonAndRemedy{"kein ISDN-Controller gefunden, und " + noServer + ".",
                                      "Installieren Sie den ISDN-Controller mit seinem "
                                      "CAPI-Treiber oder nennen Sie in ~/.capi20rc einen "
                                      "CAPI-Server (REMOTE rcapi HOST PORT); ohne "
                                      "ISDN-Controller startet scripts/sim-demo start das "
                                      "simulierte ISDN-Netz."};
}

}  // namespace

// The message has three lines: the reason, the remedy, and what still works without CAPI. Reason
// and remedy bring their full stops, so just the line breaks are added here.
std::string CapiNotReachableText(bool english, const TCapiStartFailure& failure) {
    const TReasonAndRemedy what = reasonAndRemedy(english, failure);
    if (english) {
        return "CAPI cannot be reached: " + what.Reason + "\nTo mend it: " + what.Remedy +
               "\nKorvane goes on without CAPI: the options, the phone book and the journal can "
               "be edited, and as soon as CAPI can be reached Korvane registers by itself.";
    }
    return "Die CAPI ist nicht erreichbar: " + what.Reason + "\nAbhilfe: " + what.Remedy +
           "\nKorvane l\xE4uft ohne CAPI weiter: Einstellungen, Telefonbuch und Journal lassen "
           "sich bearbeiten, und sobald die CAPI erreichbar ist, meldet Korvane sich von selbst "
           "an.";
}

}  // namespace korvane
