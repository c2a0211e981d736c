// TISDNDaemonProfessionalOptions: the daemon's record of the user's options that the call
// handling consults at run time, the three plain text logs ("kv_journal.txt",
// "kv_errors.txt", "kv_hook.txt") and the small INI file "korvane.ini" whose "AutoAnswer"
// section the incoming-call handling reads.
//
// Every file here is one the program writes, so each lies in a writable folder: the logs in
// the data folder (LogFolder), "korvane.ini" in the settings folder (IniFile). A log that
// cannot be written loses its line silently; the hooks still receive it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/date_time.h"

namespace korvane {

// Speech-processor device names, by index (Audio\SpeechProcessor).
inline constexpr std::array<const char*, 6> kSpeechProcessorNames = {
    "Soundkarte",         "Telekom T-Concept PC", "Telekom T-View 100 PC",
    "Eicon DIVA Pro 1.1", "Eicon DIVA ISDN+CT",   "Billion BIPAC PCI Pro"};
inline constexpr std::uint8_t kSpeechProcessorCount = 6;

// Handset hook states and their words in "kv_hook.txt".
enum class HookState : std::uint8_t { Unknown = 0, OnHook = 1, OffHook = 2 };
const char* HookStateWord(HookState state);

// Recording name prefixes, by recording kind (0 recording, 1 voice box).
inline constexpr std::array<const char*, 2> kRecordingPrefixes = {"REC - ", "VM - "};

inline constexpr const char* kJournalLogName = "kv_journal.txt";
inline constexpr const char* kErrorLogName = "kv_errors.txt";
inline constexpr const char* kHookLogName = "kv_hook.txt";
inline constexpr const char* kDaemonIniName = "korvane.ini";

// The terminal restrictions in the order of their settings (Terminal\DisableMenuTelefon ..
// Terminal\DisableTapeOnOff).
inline constexpr std::size_t kTerminalRestrictionCount = 14;

// Appends `line` and a line end to `path`, creating the file when missing. False when it
// could not be written (the caller loses the line).
bool AppendLogLine(const std::string& path, const std::string& line);
// A text made fit for one line of a log: a line break becomes `lineBreak`, every other
// control character (a tab, an escape that would drive the terminal showing the log) a
// blank. Returns `text`.
std::string& ReplaceControlCharacters(std::string& text, char lineBreak);

// The stamp of an error line: "dd.mm.yyyy hh:nn:ss", or "00.00.0000 00:00:00" for a time that
// cannot be formatted.
std::string ErrorLineStamp(TDateTime time);

class TISDNDaemonProfessionalOptions {
  public:
    TISDNDaemonProfessionalOptions() { SetDefaults(); }

    // Also called at every daemon start.
    void SetDefaults();
    // Whether the user-interface lock (terminal mode) applies.
    bool GetEnabled() const { return TerminalMode; }

    // Journal line: the text itself, appended to "kv_journal.txt" while JournalToDisk is on,
    // and in every case passed to OnJournalLine.
    void WriteJournalLine(const std::string& text, TDateTime time);
    // Error line: stamp + ";" + text with every CR and LF replaced by "*", appended to
    // "kv_errors.txt" while ErrorsToDisk is on, and in every case passed to OnErrorLine.
    void WriteErrorLine(const std::string& text, TDateTime time);
    // Stores the handset hook state and writes "kv_hook.txt" anew.
    void SetHookState(HookState state);
    HookState GetHookState() const { return hookState_; }
    void SaveHookState() const;

    void SetIniOptionsEnabled(bool enabled) { iniOptionsEnabled_ = enabled; }
    bool IniOptionsEnabled() const { return iniOptionsEnabled_; }
    std::int32_t ReadDaemonIniInteger(const std::string& section, const std::string& key,
                                      std::int32_t def) const;
    std::string ReadDaemonIniText(const std::string& section, const std::string& key,
                                  const std::string& def) const;
    bool IniAutoAnswerActive() const;
    std::string IniAutoAnswerMsn1() const;
    std::string IniAutoAnswerMsn2() const;
    std::string IniAutoAnswerMsn3() const;

    // Where the files lie (set by the daemon from its folders).
    std::string LogFolder;
    std::string IniFile;

    // (text, time) of every journal and error line, for the remote transmitter.
    std::function<void(const std::string&, TDateTime)> OnJournalLine;
    std::function<void(const std::string&, TDateTime)> OnErrorLine;

    // --- the options, in the order of the record ---
    bool TerminalMode = false;
    std::string TerminalPassword;  // at most 30 characters
    std::array<bool, kTerminalRestrictionCount> TerminalRestrictions{};
    bool AdrbookReadOnly = false;
    bool EarlyB3Connect = false;
    bool LateDisconnect = false;
    bool AutoHold = false;
    bool AutoHoldAndAnswer = false;
    bool CcbsCcnr = false;
    bool HookLog = false;
    bool KeepVoiceBoxState = true;
    std::uint8_t SpeechProcessor = 0;
    bool WindowToForegroundOnCall = false;
    bool CloseButtonMinimizes = false;
    std::uint8_t MainWindowZoom = 0;
    std::uint16_t MainWindowZoomFactor = 100;
    bool RecordingSwitch = false;
    bool RecordOneConnection = false;
    std::uint8_t NamingConvention = 0;
    bool NamePrefix = false;
    bool DetectHandsetAtStart = false;
    bool Journal = true;
    bool JournalFlag = false;
    bool JournalToDisk = false;
    bool ErrorsToDisk = false;
    // Berkom speaker, AFE mode, ringer; Billion speaker, microphone; Eicon DIVA speaker,
    // microphone, speaker gain, microphone gain.
    std::array<std::int32_t, 9> DeviceVolumes{7, 1, 5, 4, 4, 3, 4, 0, 0};
    std::uint8_t EiconDivaPort = 0;
    std::array<std::uint8_t, 13> EiconDivaVolume{0, 0, 0, 5, 3, 4, 5, 4, 6, 8, 8, 8, 8};

  private:
    std::string logPath(const char* name) const;

    HookState hookState_ = HookState::Unknown;
    bool iniOptionsEnabled_ = true;
};

}  // namespace korvane
