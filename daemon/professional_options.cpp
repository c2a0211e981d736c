/*
 * Writes the daemon's plain text logs and reads its INI file, with the option record deciding
 * which of these happen. Journal and error lines go to a file when their switch is on and a log
 * folder is set, and then to the hook if one is installed. Hook states take another path: the file
 * is replaced as a whole, with no switch consulted here. INI reads fall back to the caller's
 * default while the INI options are off or no file is named.
 */
#include "daemon/professional_options.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "foundation/trace.h"
#include "platform/base/atomic_file.h"
#include "platform/base/regular_file.h"
#include "platform/base/set_aside.h"
#include "platform/ini/ini_file.h"

namespace korvane {

namespace {

// The range of dates the stored date-time can name (years 1..9999).
constexpr TDateTime kFirstDate = -693593.0;
// Exclusive bound: day 2958465 is 31.12.9999, so every time of day on it still passes.
constexpr TDateTime kLastDate = 2958466.0;

}  // namespace

// The default branch also catches a value outside the enumeration, so the result is never null.
const char* HookStateWord(HookState state) {
    switch (state) {
        case HookState::OnHook:
            return "Aufgelegt";
        case HookState::OffHook:
            return "Abgehoben";
        default:
            return "Unbekannt";
    }
}

bool AppendLogLine(const std::string& path, const std::string& line) {
    // A link in the log's place is never written through: it is set aside, and the log goes
    // on in a file of its own.
    std::filesystem::path aside;
    // An empty aside path with an ok result means there was no link to move, so nothing is traced.
    if (platform::moveLinkAside(path, aside).ok() && !aside.empty()) {
        DebugWrite("D:Log \"" + path + "\" was a symbolic link; it is kept as \"" + aside.string() +
                   "\", and its target is left as it is");
    }
    // Who called whom, and what failed: readable by the owner only. Never a FIFO or a
    // device, which would hold the telephone up or swallow the line.
    return platform::appendToRegularFile(path, line + "\r\n", 0600).ok();
}

std::string& ReplaceControlCharacters(std::string& text, char lineBreak) {
    for (char& c : text) {
        // Where char is signed, a byte such as 0xE4 would be negative and count as below 0x20; the
        // cast keeps bytes from 0x80 up unchanged.
        const auto u = static_cast<unsigned char>(c);
        // Each character is replaced singly, so the length stays the same: with '*', a CR LF pair
        // becomes "**".
        if (c == '\r' || c == '\n') {
            c = lineBreak;
        } else if (u < 0x20 || u == 0x7F) {
            c = ' ';
        }
    }
    return text;
}

std::string ErrorLineStamp(TDateTime time) {
    // The finite test is needed besides the range: NaN makes both comparisons false and would
    // reach the decoding.
    if (!std::isfinite(time) || time < kFirstDate || time >= kLastDate) {
        return "00.00.0000 00:00:00";
    }
    const DateTimeParts p = DecodeDateTime(time);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", p.Day, p.Month, p.Year,
                  p.Hour, p.Minute, p.Second);
    return text;
}

// Resets just the fields named here. The folder, the INI path, the hooks and the stored hook state
// keep their values when a daemon start calls this again.
void TISDNDaemonProfessionalOptions::SetDefaults() {
    EarlyB3Connect = false;
    LateDisconnect = false;
    SpeechProcessor = 0;
    Journal = true;
    JournalFlag = false;
    JournalToDisk = false;
    ErrorsToDisk = false;
    SetIniOptionsEnabled(true);
    TerminalMode = false;
    TerminalPassword.clear();
    TerminalRestrictions.fill(false);
    AdrbookReadOnly = false;
    KeepVoiceBoxState = true;
    HookLog = false;
}

std::string TISDNDaemonProfessionalOptions::logPath(const char* name) const {
    return (std::filesystem::path(LogFolder) / name).string();
}

// The hook gets the text whether or not the file was written; the time goes to the hook alone, as
// the file line carries no stamp of its own.
void TISDNDaemonProfessionalOptions::WriteJournalLine(const std::string& text, TDateTime time) {
    if (JournalToDisk && !LogFolder.empty()) {
        AppendLogLine(logPath(kJournalLogName), text);
    }
    if (OnJournalLine) {
        OnJournalLine(text, time);
    }
}

void TISDNDaemonProfessionalOptions::WriteErrorLine(const std::string& text, TDateTime time) {
    // The replacement works in place, so it needs a copy of the constant text. File and hook then
    // get the same stamped line, for example "05.03.2024 14:07:09;first*second".
    std::string oneLine = text;
    const std::string line = ErrorLineStamp(time) + ";" + ReplaceControlCharacters(oneLine, '*');
    if (ErrorsToDisk && !LogFolder.empty()) {
        AppendLogLine(logPath(kErrorLogName), line);
    }
    if (OnErrorLine) {
        OnErrorLine(line, time);
    }
}

void TISDNDaemonProfessionalOptions::SetHookState(HookState state) {
    // Must be stored before saving, because SaveHookState writes the member. Without a log folder
    // the state is still kept in memory.
    hookState_ = state;
    SaveHookState();
}

void TISDNDaemonProfessionalOptions::SaveHookState() const {
    if (LogFolder.empty()) {
        return;
    }
    // The file holds only the current state; an atomic replace never leaves it empty.
    platform::writeFileAtomically(logPath(kHookLogName),
                                  std::string(HookStateWord(hookState_)) + "\r\n", 0600);
}

std::int32_t TISDNDaemonProfessionalOptions::ReadDaemonIniInteger(const std::string& section,
                                                                  const std::string& key,
                                                                  std::int32_t def) const {
    // Checked at every read, so switching the INI options takes effect at once, without reloading
    // anything.
    if (!iniOptionsEnabled_ || IniFile.empty()) {
        return def;
    }
    return platform::readIniInteger(IniFile, section, key, def);
}

std::string TISDNDaemonProfessionalOptions::ReadDaemonIniText(const std::string& section,
                                                              const std::string& key,
                                                              const std::string& def) const {
    if (!iniOptionsEnabled_ || IniFile.empty()) {
        return def;
    }
    return platform::readIniString(IniFile, section, key, def);
}

// Any nonzero number counts as active; a default of 0 leaves automatic answering off when the INI
// options are disabled.
bool TISDNDaemonProfessionalOptions::IniAutoAnswerActive() const {
    return ReadDaemonIniInteger("AutoAnswer", "Active", 0) != 0;
}
std::string TISDNDaemonProfessionalOptions::IniAutoAnswerMsn1() const {
    return ReadDaemonIniText("AutoAnswer", "AutoAnswerMSN1", "");
}
std::string TISDNDaemonProfessionalOptions::IniAutoAnswerMsn2() const {
    return ReadDaemonIniText("AutoAnswer", "AutoAnswerMSN2", "");
}
std::string TISDNDaemonProfessionalOptions::IniAutoAnswerMsn3() const {
    return ReadDaemonIniText("AutoAnswer", "AutoAnswerMSN3", "");
}

}  // namespace korvane
