#include "daemon/capi_link_texts.h"

namespace korvane {

namespace {

// How a user brings the CAPI back, after "so" in the sentence.
std::string howToMend(bool english, const std::string& server) {
    if (english) {
        return server.empty() ? "check the ISDN controller and its driver"
                              : "start the CAPI server " + server +
                                    " (without an ISDN controller the simulated network: "
                                    "scripts/sim-demo start)";
    }
    return server.empty() ? "pr\xFC"
                            "fen Sie den ISDN-Controller und seinen Treiber"
                          : "starten Sie den CAPI-Server " + server +
                                " (ohne ISDN-Controller das simulierte Netz: "
                                "scripts/sim-demo start)";
}

}  // namespace

std::string CapiNetworkGoneText(bool english, const std::string& server, std::uint32_t callsEnded) {
    const std::string count = std::to_string(callsEnded);
    if (english) {
        std::string text = "The connection to the ISDN network is gone: " +
                           (server.empty() ? std::string("CAPI") : "the CAPI server " + server) +
                           " closed the connection.";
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
    std::string text = "Die Verbindung zum ISDN-Netz ist weg: " +
                       (server.empty() ? std::string("die CAPI") : "der CAPI-Server " + server) +
                       " hat die Verbindung beendet.";
    if (callsEnded == 1) {
        text += " Der laufende Anruf wurde beendet.";
    } else if (callsEnded > 1) {
        text += " Die " + count + " laufenden Anrufe wurden beendet.";
    }
    return text +
           " Korvane l\xE4uft weiter und meldet sich wieder an, sobald die CAPI erreichbar "
           "ist; dazu " +
           howToMend(false, server) + ".";
}

std::string CapiReachedAgainText(bool english, const std::string& server) {
    const std::string where = server.empty() ? std::string() : " (" + server + ")";
    return english ? "CAPI can be reached again" + where +
                         ": Korvane is registered again, calls can be made and taken."
                   : "Die CAPI ist wieder erreichbar" + where +
                         ": Korvane ist wieder angemeldet, Anrufe sind wieder m\xF6glich.";
}

}  // namespace korvane
