// The system report that every start writes into the trace (start-up stage 80): the
// program's version, the system, the MP3 encoder, the folders, date and time, the settings
// key as REGEDIT4 text, the sound devices and the mixer. A user who sends the trace to
// support sends the report with it. Nothing is built or written while the trace is off.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace korvane {

class TAdvancedAudio;
class TAdvancedMixer;
class TISDNDaemon;
class TLame_EncDllInterface;

// What the report is made of; every value is gathered by the caller, so a report can be
// made of any devices and settings.
struct TBugReportSources {
    std::string Version;  // the daemon's version text
    std::string Build;    // the program's file version
    std::string Os;       // the system's name and release
    std::string Mp3;      // EncoderText
    std::string ProgramPath;
    std::string DbPath;
    std::string MediaPath;
    std::string MessagePath;
    std::tm Now{};  // local date and time
    // Appends the REGEDIT4 text of the settings key; throws when the export fails.
    std::function<void(std::vector<std::string>& lines)> ExportSettings;
    // The sound card's output and input device and its mixer (nullptr: none).
    TAdvancedAudio* WaveOut = nullptr;
    TAdvancedAudio* WaveIn = nullptr;
    TAdvancedMixer* Mixer = nullptr;
};

// "Lame_enc.dll not available" when the encoder library cannot be loaded, else its
// versions and file name.
std::string EncoderText(TLame_EncDllInterface& encoder);

// The report's lines, from "-BUGREPORT_START-" to "-BUGREPORT_END-". A failing settings
// export gives the one line "Fatal Error: " + its message; any other error is thrown.
std::vector<std::string> BugReportLines(const TBugReportSources& sources);

// Writes the report line by line into the trace while the trace is written; an error stops
// it and is traced ("Ein schwerer Fehler ist aufgetreten: " + the message).
void WriteBugReport(const std::function<TBugReportSources()>& gather);

// The report of the running program: the daemon's version, folders and settings, its sound
// card's devices, and the first mixer (opened for the report and closed again).
void WriteBugReport(TISDNDaemon& daemon);

}  // namespace korvane
