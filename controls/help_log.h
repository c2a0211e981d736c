// The help layer's diagnostic log "HHDebug.txt" and its two calls, DebugOut and
// ReportError.
//
// StartHelpLog runs once before the forms exist: it finds the module paths, chooses the log
// folder (the user's data folder when it is writable, else a file of its own in the temp
// folder), switches
// debugging on when "debug.debug" lies beside the program or in the settings folder, or
// when a command-line parameter is "/debug" or "-debug" (letter case ignored), and creates
// the one process-wide log. Without debugging no log file is created or touched.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvane {

// What the log header shows of the program and the help viewer.
struct THelpEnvironment {
    std::string ModulePath;         // _ModulePath: the running program
    std::string ModuleDir;          // _ModuleDir: its folder, without a trailing "/"
    std::string ModuleName;         // _ModuleName: its file name
    std::string RunDir;             // _RunDir: folder of the program path on the command line
    std::vector<std::string> Args;  // the command line, the program path first
    std::string ExeVersion;
    bool hhInstalled = false;  // the help viewer (xdg-open) was found
    std::string hhVerStr;
    std::string hhFriendlyVerStr;
    bool ieInstalled = false;  // a web browser is named
    std::string ieVerStr;
    std::string ieFriendlyVerStr;
};

class TDLogFile {
  public:
    // An empty `fileName` means `logDir` + "/HHDebug.txt". A file whose folder is missing or
    // not writable goes to a new file in `tempDir` whose name has six letters of its own
    // ("HHDebug-Xy3k9Q.txt"; a folder others may write holds no file of a fixed name of
    // ours); when none can be made, the log stays off. When enabled, the header is written
    // (an existing file replaced unless `appendToFile`).
    TDLogFile(std::string fileName, bool enabled, bool timeStamps, bool writeHeader,
              bool appendToFile, const THelpEnvironment& environment, const std::string& logDir,
              const std::string& tempDir);

    // One line: "-" or "=" alone become a rule; a text beginning with "!", "-" or "=" loses
    // that character and has no time stamp; others get the date and time in front. An I/O
    // error writes nothing.
    void WriteLine(const std::string& text) const;

    const std::string& FileName() const { return fileName_; }
    bool Enabled() const { return enabled_; }

  private:
    void WriteHeader(const THelpEnvironment& environment) const;

    std::string fileName_;
    bool enabled_;
    bool timeStamps_;
    bool writeHeader_;
    bool appendToFile_;
};

// True when a file can be created in `dir` (a "$_Temp_$.XXXXXX" of its own, deleted at once).
bool IsDirWritable(const std::string& dir);

// The temp folder: $TMPDIR when it is a folder, else "/tmp"; without a trailing "/".
std::string HelpTempDir();

struct THelpLogSettings {
    std::vector<std::string> Args;  // the command line, the program path first
    std::string ModulePath;         // "" : the running program
    std::string LogDir;             // "" : the user's data folder
    std::string TempDir;            // "" : HelpTempDir()
    std::string SettingsDir;        // "" : the user's settings folder (for "debug.debug")
};

// Debugging is on with "debug.debug" in `moduleDir` or `settingsDir`, or a parameter
// "/debug" or "-debug" in any letter case.
bool HelpDebugSwitch(const std::string& moduleDir, const std::string& settingsDir,
                     const std::vector<std::string>& args);

// Creates the process-wide log (replacing one made before) and returns the environment it
// shows.
const THelpEnvironment& StartHelpLog(const THelpLogSettings& settings);
// Frees the log.
void StopHelpLog();
// The log, or nullptr before StartHelpLog.
const TDLogFile* HelpLog();
// The environment found by StartHelpLog (empty before).
const THelpEnvironment& HelpEnvironment();

// A line in the log when debugging is on.
void DebugOut(const std::string& text);
// Shows the text in a message box (application title, exclamation icon) and writes it to
// the log when debugging is on.
void ReportError(const std::string& text);

// Where ReportError's message boxes go; by default a Qt warning box when a QApplication
// exists, else standard error. Tests catch them.
using THelpMessageBox = std::function<void(const std::string& text)>;
void SetHelpMessageBox(THelpMessageBox box);
void ShowHelpMessage(const std::string& text);

}  // namespace korvane
