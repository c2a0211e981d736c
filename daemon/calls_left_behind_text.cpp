/*
 * Turns a problem that TCallsLeftBehind met with a leftover file into one message for the user, in
 * English or German. The kind picks the main sentence; for files that were to be set aside, a
 * second sentence tells what became of them. The German literals carry their umlauts as single
 * Windows-1252 bytes.
 */
#include "daemon/calls_left_behind_text.h"

#include "foundation/format.h"

namespace korvane {

namespace {

// What became of the file: kept beside itself, removed, or left where it is.
std::string fileFate(const TCallsFileProblem& problem, bool english) {
    // A name in aside means that the move worked. Without one, detail holds the reason it failed.
    // Both texts start with a blank because they are appended to a finished sentence.
    if (!problem.aside.empty()) {
        return english ? formatText(" It is kept as \"%s\".", problem.aside.c_str())
                       : formatText(" Sie ist als \"%s\" aufbewahrt.", problem.aside.c_str());
    }
    // Only TCallsLeftBehind::Remove sets removed, once the calls were read; a damaged file that
    // Find could not move stays in place.
    const char* fate = problem.removed ? (english ? "is removed" : "ist entfernt")
                                       : (english ? "stays where it is" : "bleibt, wo sie ist");
    return english
               ? formatText(" It could not be set aside (%s) and %s.", problem.detail.c_str(), fate)
               : formatText(" Sie konnte nicht beiseitegelegt werden (%s) und %s.",
                            problem.detail.c_str(), fate);
}

}  // namespace

std::string CallsLeftBehindText(const TCallsFileProblem& problem, bool english) {
    using Kind = TCallsFileProblem::Kind;
    const char* path = problem.path.c_str();
    switch (problem.kind) {
        case Kind::CannotOpen:
            return english ? formatText(
                                 "The calls that were up when the program was killed "
                                 "cannot be read: %s.",
                                 problem.detail.c_str())
                           : formatText(
                                 "Die Anrufe, die beim Absturz des Programms liefen, "
                                 "k\xF6nnen nicht gelesen werden: %s.",
                                 problem.detail.c_str());
        case Kind::NotAFile:
            return english ? formatText(
                                 "\"%s\" is not a file of the calls that were up when "
                                 "the program was killed (%s); it is left alone.",
                                 path, problem.detail.c_str())
                           : formatText(
                                 "\"%s\" ist keine Datei der Anrufe, die beim Absturz "
                                 "des Programms liefen (%s); sie bleibt unber\xFChrt.",
                                 path, problem.detail.c_str());
        case Kind::Damaged:
            return (english ? formatText("\"%s\", the file of the calls that were up when the "
                                         "program was killed, is damaged: it holds no call "
                                         "that can be read.",
                                         path)
                            : formatText("\"%s\", die Datei der Anrufe, die beim Absturz des "
                                         "Programms liefen, ist besch\xE4"
                                         "digt: sie enth\xE4lt keinen lesbaren Anruf.",
                                         path)) +
                   fileFate(problem, english);
        // Handled below the switch, so that every path of the function returns a text.
        case Kind::TooLarge:
            break;
    }
    // The cast matches %llu on platforms where std::uint64_t is unsigned long.
    const auto size = static_cast<unsigned long long>(problem.size);
    // The text says that the calls are in the journal, so a problem returned by Remove may be
    // shown only after they were journaled. One from Find's list has callsRead 0. Example: 2000000
    // bytes with 3 calls read gives "holds 2000000 bytes", the limit 1048576 and "(3)". The German
    // literal is split after \xE4 because the d that follows is a hex digit and would be read as
    // part of the escape.
    return (english ? formatText("\"%s\", the file of the calls that were up when the program "
                                 "was killed, is damaged: it holds %llu bytes, more than such a "
                                 "file can (%zu). The calls that could be read from its start "
                                 "(%zu) are in the journal.",
                                 path, size, TCallsLeftBehind::kMostBytes, problem.callsRead)
                    : formatText("\"%s\", die Datei der Anrufe, die beim Absturz des Programms "
                                 "liefen, ist besch\xE4"
                                 "digt: sie hat %llu Bytes, mehr als eine solche Datei haben "
                                 "kann (%zu). Die Anrufe, die an ihrem Anfang lesbar waren "
                                 "(%zu), sind im Journal.",
                                 path, size, TCallsLeftBehind::kMostBytes, problem.callsRead)) +
           fileFate(problem, english);
}

}  // namespace korvane
