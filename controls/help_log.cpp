/*
 * Keeps an optional debug log and shows error messages, with the log, the environment record and
 * the message hook in one shared state that holds a mutex. StartHelpLog() gathers the environment,
 * asks HelpDebugSwitch() whether to log, and builds a TDLogFile, whose constructor settles the
 * file's place and writes the header. From then until StopHelpLog(), DebugOut() adds lines if
 * logging is enabled; at other times it does nothing. ReportError() shows a text and also passes
 * it to the log.
 */
#include "controls/help_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>

#include "controls/html_help.h"
#include "controls/qt_text.h"
#include "foundation/folders.h"
#include "foundation/format.h"
#include "korvane_version.h"
#include "platform/base/atomic_file.h"
#include "platform/base/regular_file.h"
#include "platform/base/set_aside.h"

namespace korvane {

namespace {

constexpr const char* kLogName = "HHDebug.txt";

std::string withoutTrailingSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

// A bare log.txt gives . as its folder, /log.txt gives /, and /a/log.txt gives /a.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string joined(const std::vector<std::string>& parts, std::size_t from, const char* glue) {
    std::string text;
    for (std::size_t i = from; i < parts.size(); ++i) {
        text += (i == from ? "" : glue) + parts[i];
    }
    return text;
}

std::string now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
    return text;
}

// The locale the user's messages follow ("de_DE.UTF-8"), as the tools read it.
std::string userLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "C";
}

// Primary language ids of the languages the program knows; 0 for the others.
unsigned primaryLanguageId(const std::string& locale) {
    static const std::pair<const char*, unsigned> kIds[] = {
        {"de", 0x07}, {"en", 0x09}, {"fr", 0x0C}, {"it", 0x10}, {"nl", 0x13}, {"es", 0x0A},
    };
    // Only the first two letters count: de_DE.UTF-8 gives de and 0x07, while C matches nothing and
    // gives 0.
    const std::string language = lowerCase(locale.substr(0, 2));
    for (const auto& [code, id] : kIds) {
        if (language == code) {
            return id;
        }
    }
    return 0;
}

// A null log means not started or stopped, and an empty messageBox means the default display in
// ShowHelpMessage().
struct HelpLogState {
    std::mutex mutex;
    std::unique_ptr<TDLogFile> log;
    THelpEnvironment environment;
    THelpMessageBox messageBox;
};

HelpLogState& state() {
    static HelpLogState shared;
    return shared;
}

}  // namespace

// Creates a file and removes it again instead of reading mode bits, so a read-only mount counts as
// well. The answer is also false for a folder that does not exist.
bool IsDirWritable(const std::string& dir) {
    // A probe of a name of its own: one that another user made first cannot fool the test.
    std::string probe = dir + "/$_Temp_$.XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

namespace {

// A new empty file in `dir` named after `name` with six letters of its own before the
// extension ("HHDebug-Xy3k9Q.txt"), made exclusively and readable by the owner only; "" when
// none can be made. In a folder that others may write, a fixed name could be theirs.
std::string createOwnFile(const std::string& dir, const std::string& name) {
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string path = dir + "/" + name.substr(0, dot) + "-XXXXXX" + extension;
    // The suffix length tells mkostemps() where the six letters end, and the call writes the
    // chosen letters into path, which is then returned.
    const int fd = ::mkostemps(path.data(), static_cast<int>(extension.size()), O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    return path;
}

}  // namespace

// TMPDIR counts only as an absolute path to an existing folder. The error_code overload reports a
// failure as false instead of throwing.
std::string HelpTempDir() {
    std::error_code error;
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && *tmp == '/' && std::filesystem::is_directory(tmp, error)) {
        return withoutTrailingSlash(tmp);
    }
    return "/tmp";
}

// An empty fileName stands for HHDebug.txt in logDir. Afterwards fileName_ can differ from what
// was asked for, and enabled_ is false when the temp folder was needed and no file could be made
// there. In that folder the append flag has no part, since the file is always new.
TDLogFile::TDLogFile(std::string fileName, bool enabled, bool timeStamps, bool writeHeader,
                     bool appendToFile, const THelpEnvironment& environment,
                     const std::string& logDir, const std::string& tempDir)
    : fileName_(std::move(fileName)),
      enabled_(enabled),
      timeStamps_(timeStamps),
      writeHeader_(writeHeader),
      appendToFile_(appendToFile) {
    if (fileName_.empty()) {
        fileName_ = logDir + "/" + kLogName;
    }
    if (!enabled_) {
        return;  // nothing is created or touched
    }
    const std::string dir = folderOf(fileName_);
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error) || !IsDirWritable(dir)) {
        // The temp folder is shared: the log goes into a file made for it alone, never one
        // of a fixed name that another user may have made (and would read).
        fileName_ = createOwnFile(tempDir, nameOf(fileName_));
        enabled_ = !fileName_.empty();
        if (enabled_ && writeHeader_) {
            WriteHeader(environment);
        }
        return;
    }
    // A link in the log's place is set aside, never written through (nor its target's mode
    // changed): the log starts in a file of its own.
    std::filesystem::path aside;
    platform::moveLinkAside(fileName_, aside);
    struct stat info {};
    // lstat() does not follow links, so the mode is changed only when the name itself is a regular
    // file. The write bit is added to the existing mode: 0444 becomes 0644.
    if (::lstat(fileName_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        ::chmod(fileName_.c_str(), (info.st_mode & 07777) | S_IWUSR);  // a read-only log
    }
    if (writeHeader_) {
        if (!appendToFile_) {
            ::unlink(fileName_.c_str());
        }
        WriteHeader(environment);
    }
}

// A line starting with !, - or = gets no time stamp and loses that character. A lone - or = first
// grows to 80 characters, so 79 reach the file. An empty text still gets a stamp when stamps are
// on. Enabled() is not tested here; DebugOut() does that.
void TDLogFile::WriteLine(const std::string& text) const {
    std::string line = text;
    if (line == "-" || line == "=") {
        line = std::string(80, line[0]);
    }
    if (!line.empty() && (line[0] == '!' || line[0] == '-' || line[0] == '=')) {
        line.erase(0, 1);
    } else if (timeStamps_) {
        line = now() + "   " + line;
    }
    line += '\n';
    // Readable by the owner only, like every log; a line the file refuses is lost.
    platform::appendToRegularFile(fileName_, line, 0600);
}

void TDLogFile::WriteHeader(const THelpEnvironment& e) const {
    utsname system{};
    ::uname(&system);
    int major = 0;
    int minor = 0;
    int build = 0;
    // Numbers that cannot be read stay 0; a release such as 6.1.0-13 gives 6, 1 and 0.
    std::sscanf(system.release, "%d.%d.%d", &major, &minor, &build);
    const std::string locale = userLocale();
    const unsigned primary = primaryLanguageId(locale);
    // A known language gets sublanguage 1, which the LCID line shifts above the ten bits of the
    // primary id: German gives 0x0400 | 0x07 = 0x0407. An unknown one gives 0x0000.
    const unsigned sub = primary == 0 ? 0 : 1;
    const std::string territory = locale.size() >= 5 ? locale.substr(3, 2) : "";
    const std::lconv* numbers = std::localeconv();
    auto yesNo = [](bool flag) { return flag ? "YES" : "NO"; };

    WriteLine("=");
    WriteLine(formatText("!Log File:             \t%s", fileName_.c_str()));
    WriteLine(formatText("!Date:                 \t%s", now().c_str()));
    WriteLine(formatText("!Operating System:      \t%s %d.%d (Build %d) %s", system.sysname, major,
                         minor, build, system.version));
    WriteLine(
        formatText("!SysLocale.DefaultLCID: \t0x%04X (%s)", (sub << 10) | primary, locale.c_str()));
    WriteLine(
        formatText("!SysLocale.PriLangID:   \t0x%X (%s)", primary, locale.substr(0, 2).c_str()));
    WriteLine(formatText("!SysLocale.SubLangID:   \t0x%X (%s)", sub, territory.c_str()));
    WriteLine(formatText("!DecimalSeparator:      \t%s", numbers->decimal_point));
    WriteLine("-");
    WriteLine(formatText("!EXE Path =          \t%s", e.ModulePath.c_str()));
    WriteLine(formatText("!EXE Version =       \t%s", e.ExeVersion.c_str()));
    WriteLine(formatText("!Cmdline Param(s) =  \t%s", joined(e.Args, 1, " | ").c_str()));
    WriteLine(formatText("!Actual CmdLine =  \t%s", joined(e.Args, 0, " ").c_str()));
    WriteLine(formatText("!_RunDir =           \t%s", e.RunDir.c_str()));
    WriteLine(formatText("!_ModuleName =       \t%s", e.ModuleName.c_str()));
    WriteLine(formatText("!_ModuleDir =        \t%s", e.ModuleDir.c_str()));
    WriteLine(formatText("!_ModulePath =        \t%s", e.ModulePath.c_str()));
    WriteLine(formatText("!Module Version =       \t%s", e.ExeVersion.c_str()));
    WriteLine(formatText("!_hhInstalled =      \t%s", yesNo(e.hhInstalled)));
    WriteLine(formatText("!_hhVerStr =         \t%s", e.hhVerStr.c_str()));
    WriteLine(formatText("!_hhFriendlyVerStr = \t%s", e.hhFriendlyVerStr.c_str()));
    WriteLine(formatText("!_ieInstalled =      \t%s", yesNo(e.ieInstalled)));
    WriteLine(formatText("!_ieVerStr =         \t%s", e.ieVerStr.c_str()));
    WriteLine(formatText("!_ieFriendlyVerStr = \t%s", e.ieFriendlyVerStr.c_str()));
}

bool HelpDebugSwitch(const std::string& moduleDir, const std::string& settingsDir,
                     const std::vector<std::string>& args) {
    std::error_code error;
    // An empty folder name is skipped, as the path would otherwise point to the root folder.
    for (const std::string& dir : {moduleDir, settingsDir}) {
        if (!dir.empty() && std::filesystem::exists(dir + "/debug.debug", error)) {
            return true;
        }
    }
    // The first argument is taken as the program itself and skipped. The min() keeps the start
    // within an empty list.
    return std::any_of(args.begin() + std::min<std::size_t>(1, args.size()), args.end(),
                       [](const std::string& arg) {
                           const std::string lower = lowerCase(arg);
                           return lower == "/debug" || lower == "-debug";
                       });
}

// Builds everything before taking the lock, which covers only the exchange. A second call replaces
// log and environment, and the reference returned earlier then shows the new values.
const THelpEnvironment& StartHelpLog(const THelpLogSettings& settings) {
    THelpEnvironment e;
    e.Args = settings.Args;
    e.ModulePath = settings.ModulePath.empty() ? programPath() : settings.ModulePath;
    e.ModuleDir = withoutTrailingSlash(folderOf(e.ModulePath));
    e.ModuleName = nameOf(e.ModulePath);
    e.RunDir = e.Args.empty() ? std::string() : withoutTrailingSlash(folderOf(e.Args[0]));
    e.ExeVersion = KORVANE_VERSION_TEXT;

    const std::string tempDir = settings.TempDir.empty() ? HelpTempDir() : settings.TempDir;
    const std::string logDir = settings.LogDir.empty() ? userDataDir() : settings.LogDir;
    // The data folder: private, as the program makes it. When it cannot be written, the log
    // goes to a file of its own in the temp folder (TDLogFile).
    platform::createFolders(logDir);
    const std::string settingsDir =
        settings.SettingsDir.empty() ? userConfigDir() : settings.SettingsDir;
    const bool debugging = HelpDebugSwitch(e.ModuleDir, settingsDir, e.Args);
    // Has to come before the log is built, because the constructor writes the environment into the
    // header.
    ProbeHelpViewer(e);

    // Time stamps and header are on and append is off, so each start with logging enabled begins a
    // new log.
    auto log = std::make_unique<TDLogFile>("", debugging, true, true, false, e, logDir, tempDir);
    std::lock_guard lock(state().mutex);
    state().environment = std::move(e);
    state().log = std::move(log);
    return state().environment;
}

void StopHelpLog() {
    std::lock_guard lock(state().mutex);
    state().log.reset();
}

// The lock covers fetching the pointer, not its use. The pointer is valid until StopHelpLog() or
// the next StartHelpLog(), and null when there is no log.
const TDLogFile* HelpLog() {
    std::lock_guard lock(state().mutex);
    return state().log.get();
}

const THelpEnvironment& HelpEnvironment() {
    return state().environment;
}

// Writes under the lock, so lines from several threads do not mix. The mutex is not recursive, so
// the calling thread must not hold it already.
void DebugOut(const std::string& text) {
    std::lock_guard lock(state().mutex);
    if (state().log && state().log->Enabled()) {
        state().log->WriteLine(text);
    }
}

// A modal message box returns only when closed, so the log line can carry a later time than the
// error.
void ReportError(const std::string& text) {
    ShowHelpMessage(text);
    DebugOut(text);
}

void SetHelpMessageBox(THelpMessageBox box) {
    std::lock_guard lock(state().mutex);
    state().messageBox = std::move(box);
}

void ShowHelpMessage(const std::string& text) {
    // The hook is copied under the lock and called without it. If it were called inside, a hook
    // that uses DebugOut() would lock the same mutex twice.
    THelpMessageBox box;
    {
        std::lock_guard lock(state().mutex);
        box = state().messageBox;
    }
    if (box) {
        // QMessageBox needs a QApplication; with a plain QCoreApplication or none the text goes to
        // standard error.
        box(text);
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        QMessageBox::warning(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                             toQString(text));
    } else {
        std::cerr << text << '\n';
    }
}

}  // namespace korvane
