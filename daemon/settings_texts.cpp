/*
 * Puts together the messages for a failed save out of fixed German and English sentences and the
 * failure's own details. SettingsNotSavedText joins up to four pieces in order: what was lost, the
 * reason, what goes on meanwhile, and the remedy. The kind of write picks the first and third
 * piece, the result code picks the last. NotEverythingSavedText stands apart and passes on a
 * message already made, or falls back to a general one.
 */
#include "daemon/settings_texts.h"

#include "foundation/format.h"
#include "platform/registry/result_codes.h"

namespace korvane {
namespace {

// A switch that took effect but was not kept: "The answering machine is switched on, but ...".
std::string switchedText(bool english, const char* englishSwitch, const char* germanSwitch,
                         bool on) {
    if (english) {
        return std::string(englishSwitch) + " is switched " + (on ? "on" : "off") +
               ", but this could not be saved for the next start";
    }
    // The literal is split after \xE4 because a hex escape takes in every hex digit that follows:
    // the "c" of "chsten" would otherwise become part of the character's code.
    return std::string(germanSwitch) + " ist jetzt " + (on ? "eingeschaltet" : "ausgeschaltet") +
           ", das konnte aber nicht f\xFCr den n\xE4"
           "chsten Start gespeichert werden";
}

// Gives a clause without its full stop, since the caller goes on with a colon and the reason. `on`
// matters only for the two switches.
std::string whatText(bool english, TSettingsWrite what, bool on) {
    switch (what) {
        case TSettingsWrite::Settings:
            return english ? "The settings could not be saved"
                           : "Die Einstellungen konnten nicht gespeichert werden";
        case TSettingsWrite::DefaultSettings:
            return english ? "The default settings could not be saved"
                           : "Die Standardeinstellungen konnten nicht gespeichert werden";
        case TSettingsWrite::AnsweringMachine:
            return switchedText(english, "The answering machine", "Der Anrufbeantworter", on);
        case TSettingsWrite::RecordingSwitch:
            return switchedText(english, "Recording", "Die Aufnahme", on);
        case TSettingsWrite::WindowSettings:
            return english ? "The places and layout of the windows could not be saved"
                           : "Die Position und Ansicht der Fenster konnten nicht gespeichert "
                             "werden";
    }
    // Reached only by a value outside the enumerators. Without a default label, a compiler can
    // warn when a new enumerator has no case here.
    return {};
}

// What the telephone does meanwhile: only a switch has something to say.
std::string meanwhileText(bool english, TSettingsWrite what) {
    if (what != TSettingsWrite::AnsweringMachine && what != TSettingsWrite::RecordingSwitch) {
        return {};
    }
    // The leading blank parts this from the full stop before it; the empty result above therefore
    // leaves no double blank.
    return english ? " Calls go on; the switch stays as it is while Korvane runs, and the "
                     "settings are saved again when it ends."
                   : " Anrufe gehen weiter; der Schalter bleibt so, solange Korvane l\xE4uft, "
                     "und beim Beenden werden die Einstellungen erneut gespeichert.";
}

// The advice follows the result code, not the wording of the reason, so it stays right in either
// language.
std::string remedyText(bool english, const TSettingsWriteFailure& failure) {
    const char* folder = failure.Folder.c_str();
    if (failure.Code == platform::kRegAccessDenied) {
        return english ? formatText(
                             " To save them, make the folder \"%s\" writable (its "
                             "permissions, or a file system mounted read-only).",
                             folder)
                       : formatText(
                             " Bitte machen Sie den Ordner \"%s\" beschreibbar (seine "
                             "Rechte, oder ein schreibgesch\xFCtzt eingeh\xE4ngtes "
                             "Dateisystem).",
                             folder);
    }
    if (failure.Code == platform::kRegDiskFull) {
        return english ? formatText(" To save them, free space on the disk of the folder \"%s\".",
                                    folder)
                       : formatText(
                             " Bitte schaffen Sie Platz auf dem Datentr\xE4ger des Ordners "
                             "\"%s\".",
                             folder);
    }
    // Any other code ends here. The text speaks of the cause already named, so it makes sense only
    // after the failure's Reason in the same message.
    return english ? formatText(
                         " To save them, remove the cause named for the folder \"%s\" "
                         "(too many open files, say: see ulimit -n).",
                         folder)
                   : formatText(
                         " Bitte beheben Sie die genannte Ursache f\xFCr den Ordner \"%s\" "
                         "(zum Beispiel zu viele offene Dateien: siehe ulimit -n).",
                         folder);
}

}  // namespace

std::string NotEverythingSavedText(bool english, const std::string& settingsFailure) {
    // A settings failure is the more precise message and wins; the general text about data files
    // is used only when there is none.
    if (!settingsFailure.empty()) {
        return settingsFailure;
    }
    return english ? "Not every data file could be saved; started with -D, Korvane names them "
                     "and the reason in its trace (\"debug.txt\" in the data folder)."
                   : "Nicht alle Datendateien konnten gespeichert werden; mit -D gestartet nennt "
                     "Korvane sie und den Grund in der Ablaufverfolgung (\"debug.txt\" im "
                     "Datenordner).";
}

std::string SettingsNotSavedText(bool english, TSettingsWrite what, bool on,
                                 const TSettingsWriteFailure& failure) {
    // Reason must come without a full stop, as one is added here. For the recording switch turned
    // off, the English text begins "Recording is switched off, but this could not be saved for the
    // next start: ", then the reason.
    return whatText(english, what, on) + ": " + failure.Reason + "." +
           meanwhileText(english, what) + remedyText(english, failure);
}

}  // namespace korvane
