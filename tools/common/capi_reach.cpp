/*
 * Builds the text a command-line tool prints when registering with CAPI failed. capiFailureMessage
 * puts the tool's name before the engine's text and, for an unreachable CAPI, appends
 * capiUnreachableHint. That hint asks capiConfigFile for a path, picks the REMOTE line out of the
 * file and words the result in German or English. The switch for the library's debug output stands
 * apart and works through an environment variable.
 */
#include "tools/common/capi_reach.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "capi/shared_lock/capi_config_file.h"
#include "platform/base/atomic_file.h"

namespace korvane::tools {
namespace {

// The first REMOTE line of a configuration file, without surrounding blanks.
std::string remoteLine(const std::string& file) {
    std::string text;
    // Reads at most 1 MiB. The result is not looked at: with no text the loop finds nothing, and
    // the hint speaks of a missing REMOTE line.
    platform::readWholeFile(file, 1u << 20, text);  // never blocks on a FIFO in its place
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto start = line.find_first_not_of(" \t");
        // Blanks before the word are allowed, but the case must match, and a line starting with
        // "#" does not count.
        if (start != std::string::npos && line.compare(start, 6, "REMOTE") == 0) {
            // "\r" goes too, so a file with CRLF line ends puts no stray carriage return into the
            // message.
            const auto end = line.find_last_not_of(" \t\r");
            return line.substr(start, end - start + 1);
        }
    }
    return {};
}

}  // namespace

std::string capiUnreachableHint(ToolLanguage language) {
    const bool german = language == ToolLanguage::German;
    std::string text = german ? "Kein CAPI-Controller und kein Simulator wurde erreicht.\n"
                              : "No CAPI controller or simulator was reached.\n";
    const std::string file = capiConfigFile();
    if (file.empty()) {
        text += german ? "Die CAPI-Bibliothek fand keine Einstellungen (weder ~/.capi20rc noch "
                         "/etc/capi20.conf) und suchte einen eingebauten ISDN-Controller.\n"
                       : "The CAPI library found no configuration (neither ~/.capi20rc nor "
                         "/etc/capi20.conf) and looked for a local ISDN controller.\n";
    } else {
        const std::string remote = remoteLine(file);
        text += (german ? "Die CAPI-Bibliothek las " : "The CAPI library read ") + file;
        text += remote.empty() ? (german ? " (ohne REMOTE-Zeile: ein eingebauter Controller).\n"
                                         : " (no REMOTE line: a local controller).\n")
                               : (german ? "; sie zeigt auf \"" : ", which points it at \"") +
                                     remote + "\".\n";
    }
    text += german ? "Ohne ISDN-Hardware: den Simulator mit \"scripts/sim-demo start\" starten "
                     "(er schreibt ~/.capi20rc, wenn es fehlt);\n--verbose zeigt die eigene "
                     "Ausgabe der CAPI-Bibliothek.\n"
                   : "Without ISDN hardware: start the simulator with \"scripts/sim-demo start\" "
                     "(it writes ~/.capi20rc when there is none);\n--verbose shows the CAPI "
                     "library's own output.\n";
    return text;
}

std::string capiFailureMessage(const std::string& tool, const std::string& engineText,
                               bool unreachable, ToolLanguage language) {
    // Without a line feed find() gives npos, and substr then takes the whole text.
    const std::string first = engineText.substr(0, engineText.find('\n'));
    return tool + ": " + (unreachable ? first : engineText) + "\n" +
           (unreachable ? capiUnreachableHint(language) : std::string());
}

// The last argument 0 keeps a value the user has already set in the environment.
void keepCapiLibraryDebugOutput() {
    ::setenv("KORVANE_CAPI_LIBRARY_DEBUG", "1", 0);
}

}  // namespace korvane::tools
