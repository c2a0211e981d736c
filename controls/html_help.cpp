/*
 * Opens help pages in an external viewer and reports what goes wrong. LoadHtmlHelp finds the
 * viewer program and must succeed before ShowContext can open anything, since ShowContext does not
 * search for it. A request runs from HHHelpContext, which builds a path, to ShowContext, which
 * turns path and context id into a page, and on to ShellExec, which starts the viewer. The viewer
 * path and the two replaceable handlers sit in one shared state behind a mutex. Handlers are
 * copied out and run after the lock is released.
 */
#include "controls/html_help.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "controls/viewer_launch.h"
#include "foundation/folders.h"
#include "foundation/format.h"
#include "platform/base/atomic_file.h"

namespace korvane {

namespace {

// The size limit given to readWholeFile for "contexts.txt", 65536 bytes.
constexpr std::size_t kMaxContextMap = 64 * 1024;
constexpr const char* kIndexPage = "index.html";

// The mutex guards the other three fields. It is not recursive, so a function that holds it must
// not call another one here that locks it.
struct ViewerState {
    std::mutex mutex;
    std::string viewer;
    THelpLauncher launcher;
    TViewerFailed failed;
};

ViewerState& viewerState() {
    // Created at the first call, so it is ready even for code that runs during static
    // initialization.
    static ViewerState shared;
    return shared;
}

bool isExecutableFile(const std::string& path) {
    std::error_code error;
    // The file type is tested too because access() with X_OK also succeeds for folders that may be
    // entered.
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::string findProgram(const std::string& name) {
    // As in a shell, a name with a slash is taken as a path and PATH is not searched.
    if (name.find('/') != std::string::npos) {
        return isExecutableFile(name) ? name : std::string();
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t at = 0;
    // An empty PATH entry is skipped rather than read as the current folder. For "/usr/bin:/bin"
    // `at` goes 0, 9, 14 and the loop ends, as 14 is past the length 13.
    while (at <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string dir = dirs.substr(at, end - at);
        if (!dir.empty() && isExecutableFile(dir + "/" + name)) {
            return dir + "/" + name;
        }
        at = end + 1;
    }
    return {};
}

// The search goes on behind the inserted text, so a `to` that contains `from` cannot loop. `from`
// must not be empty.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Removes blanks only; tabs and line ends stay.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A page name from the map: a plain file name in the help folder, nothing that climbs out.
// "file:///path": a page with the part to show needs a URL; each byte outside the letters,
// digits, "/" and "-._~" is written as "%XX".
std::string fileUrl(const std::string& path) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || std::string_view("/-._~").find(c) != std::string::npos) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0F];
        }
    }
    return url;
}

// A part behind the name, as in "options.html#capi", is allowed here; ShowContext cuts it off
// later.
bool isPlainPageName(const std::string& page) {
    return !page.empty() && page.find('/') == std::string::npos && page != "." && page != "..";
}

}  // namespace

bool LoadHtmlHelp(const std::string& program) {
    std::lock_guard lock(viewerState().mutex);
    // A viewer already found is kept and `program` is then ignored; call UnloadHtmlHelp first to
    // change it. A failed search leaves the field empty, so the next call searches again.
    if (!viewerState().viewer.empty()) {
        return true;
    }
    std::string name = program;
    if (name.empty()) {
        const char* chosen = std::getenv("KORVANE_HELP_VIEWER");
        // The argument comes first, then the environment variable, then "xdg-open". An empty
        // variable counts as unset.
        name = (chosen != nullptr && *chosen != '\0') ? chosen : "xdg-open";
    }
    viewerState().viewer = findProgram(name);
    return !viewerState().viewer.empty();
}

void UnloadHtmlHelp() {
    std::lock_guard lock(viewerState().mutex);
    viewerState().viewer.clear();
}

std::string HtmlHelpViewer() {
    std::lock_guard lock(viewerState().mutex);
    return viewerState().viewer;
}

void ProbeHelpViewer(THelpEnvironment& e) {
    // The result is not needed: an empty HtmlHelpViewer below says the same. The "version" shown
    // is the path of the viewer.
    LoadHtmlHelp();
    e.hhVerStr = HtmlHelpViewer();
    e.hhInstalled = !e.hhVerStr.empty();
    e.hhFriendlyVerStr = e.hhInstalled ? "xdg-open" : "";
    const char* browser = std::getenv("BROWSER");
    e.ieVerStr = browser != nullptr ? browser : "";
    e.ieInstalled = !e.ieVerStr.empty();
    e.ieFriendlyVerStr = e.ieInstalled ? "$BROWSER " + e.ieVerStr : "";
}

void SetHelpLauncher(THelpLauncher launcher) {
    std::lock_guard lock(viewerState().mutex);
    viewerState().launcher = std::move(launcher);
}

void SetHelpViewerFailed(TViewerFailed handler) {
    std::lock_guard lock(viewerState().mutex);
    viewerState().failed = std::move(handler);
}

void ReportViewerFailed(const std::string& program, int exitStatus) {
    TViewerFailed handler;
    {
        std::lock_guard lock(viewerState().mutex);
        // Copied so that the handler runs without the lock; a handler that calls
        // SetHelpViewerFailed would otherwise block on the mutex.
        handler = viewerState().failed;
    }
    if (handler) {
        handler(program, exitStatus);
        return;
    }
    ReportError(
        formatText("%s ended with status %d: no program on this system shows the page "
                   "(install a web browser)",
                   program.c_str(), exitStatus));
}

// Takes an errno value; one without a case keeps "General Failure", and the number is shown either
// way.
std::string ShellExecErrorText(int error) {
    const char* text = "General Failure";
    switch (error) {
        case ENOENT:
            text = "File Not Found";
            break;
        case ENOTDIR:
            text = "Path Not Found";
            break;
        case EACCES:
        case EPERM:
            text = "Access Denied";
            break;
        case ENOMEM:
            text = "Insufficient Memory";
            break;
        case EROFS:
            text = "Media Is Write Protected";
            break;
        case ETXTBSY:
            text = "File In Use";
            break;
        case ENOSPC:
            text = "Disk Full";
            break;
        case EIO:
            text = "Corrupt File Or Disk";
            break;
        default:
            break;
    }
    return "[Error:" + std::to_string(error) + "] " + text;
}

bool ShellExec(const std::string& program, const std::vector<std::string>& params) {
    // By convention the first argument is the program itself, so the launcher gets one list with
    // the parameters behind it.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), params.begin(), params.end());
    THelpLauncher launcher;
    {
        std::lock_guard lock(viewerState().mutex);
        launcher = viewerState().launcher;
    }
    // A launcher set with SetHelpLauncher replaces LaunchViewer completely, and ReportViewerFailed
    // is then not passed on. Both return 0 for success or an errno value.
    const int error = launcher ? launcher(argv) : LaunchViewer(argv, ReportViewerFailed);
    if (error == 0) {
        return true;
    }
    std::string shown = program;
    for (const std::string& param : params) {
        // Comparing addresses finds the first parameter, which follows a comma; the others follow
        // a blank, as in "viewer, a b".
        shown += (&param == &params.front() ? ", " : " ") + param;
    }
    ReportError(formatText("Function ShellExecute(%s)\rReturned: %s", shown.c_str(),
                           ShellExecErrorText(error).c_str()));
    return false;
}

std::string MakeHelpPath(const std::string& file, const std::string& topic,
                         const std::string& window, int prefixKind) {
    // "%20" is decoded before trimming, so encoded blanks at the ends go as well.
    const std::string cleanFile = trimmed(replaceAll(file, "%20", " "));
    std::string cleanTopic = trimmed(replaceAll(topic, "%20", " "));
    const std::string cleanWindow = trimmed(replaceAll(window, "%20", " "));
    std::string path = cleanFile;
    if (!cleanTopic.empty()) {
        cleanTopic = replaceAll(cleanTopic, "\\", "/");
        if (cleanTopic.front() != '/') {
            cleanTopic.insert(0, "/");
        }
        // File "/h/de", topic "a\b.html" and window "main" give "/h/de::/a/b.html>main". The slash
        // added to the topic matters, because ShowContext skips exactly "::/".
        path = cleanFile.empty() ? cleanTopic : cleanFile + "::" + cleanTopic;
    }
    if (!cleanWindow.empty()) {
        path += ">" + cleanWindow;
    }
    if (prefixKind == 1) {
        return "mk:@MSITStore:" + path;
    }
    if (prefixKind == 2) {
        return "ms-its:" + path;
    }
    return path;
}

// Looks the id up in lines of the form "12=options.html". The first line with the id and a plain
// page name wins; a failed read or an unknown id gives the index page, so the caller gets a page
// name in any case.
std::string HelpPageForContext(const std::string& helpFolder, int contextId) {
    std::string map;
    if (!platform::readWholeFile(helpFolder + "/contexts.txt", kMaxContextMap, map).ok()) {
        return kIndexPage;
    }
    std::size_t at = 0;
    while (at < map.size()) {
        std::size_t end = map.find('\n', at);
        if (end == std::string::npos) {
            end = map.size();
        }
        std::string line = map.substr(at, end - at);
        at = end + 1;
        // trimmed would leave the carriage return on the page name, and the file would then not be
        // found.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) {
            continue;
        }
        char* rest = nullptr;
        const std::string idText = trimmed(line.substr(0, equals));
        const long id = std::strtol(idText.c_str(), &rest, 10);
        const std::string page = trimmed(line.substr(equals + 1));
        // The whole id text must be a number, so "12x" matches nothing. The test for empty text is
        // needed because strtol reads it as 0, and a line "=page.html" would answer id 0.
        if (!idText.empty() && *rest == '\0' && id == contextId && isPlainPageName(page)) {
            return page;
        }
    }
    return kIndexPage;
}

std::string HelpFolderForLanguage(const std::string& language, const std::string& programDir) {
    const std::string base = (programDir.empty() ? resourceDir() : programDir) + "/help/";
    std::error_code error;
    // A language counts only if its folder has a context map; otherwise the "de" folder is
    // returned without a check that it exists.
    if (!language.empty() && std::filesystem::exists(base + language + "/contexts.txt", error)) {
        return base + language;
    }
    return base + "de";
}

int HHHelpContext(const std::string& file, int contextId, const std::string& window, int hostType) {
    DebugOut(formatText("HHHelpContext(\"%s\", %d, \"%s\", %d)", file.c_str(), contextId,
                        window.c_str(), hostType));
    // No topic is given, so ShowContext picks the page by the context id.
    const std::string path = MakeHelpPath(file, "", window, hostType == kHostHH ? 1 : 0);
    return ShowContext(path, contextId, hostType);
}

int ShowContext(const std::string& path, int contextId, int hostType) {
    DebugOut(formatText("ShowContext(\"%s\", %d)", path.c_str(), contextId));
    int result = kHelpOk;
    const std::string viewer = HtmlHelpViewer();
    // Tested before the host type, so without a viewer every host type gets kHelpNotInstalled.
    if (viewer.empty()) {
        result = kHelpNotInstalled;
    } else if (hostType == kHostHtmlHelp) {
        // "folder[::/page][>window]": the window has no meaning for a browser.
        std::string target = path.substr(0, path.rfind('>'));
        std::string page;
        if (const std::size_t topic = target.find("::"); topic != std::string::npos) {
            // Skips the three characters "::/"; a path with "::" must therefore have the slash
            // behind it.
            page = target.substr(topic + 3);
            target.erase(topic);
        }
        std::error_code error;
        // If the path names a file, its folder is used: "/h/de/index.html" becomes "/h/de".
        if (std::filesystem::is_regular_file(target, error)) {
            target = std::filesystem::path(target).parent_path().string();
        }
        if (page.empty()) {
            page = HelpPageForContext(target, contextId);
        }
        // "options.html#capi": the page, opened at its part.
        std::string part;
        if (const std::size_t hash = page.find('#'); hash != std::string::npos) {
            part = page.substr(hash);
            page.erase(hash);
        }
        std::string file = target + "/" + page;
        // The part had to be cut off before this test, as it does not belong to the file name.
        // When the index page steps in, the part is dropped because it belonged to the missing
        // page.
        if (!std::filesystem::exists(file, error)) {
            file = target + "/" + kIndexPage;
            part.clear();
        }
        // fileUrl needs a path that starts with "/", and an absolute path does not depend on the
        // folder the viewer runs in.
        const std::string absolute = std::filesystem::absolute(file, error).string();
        ShellExec(viewer, {part.empty() ? absolute : fileUrl(absolute) + part});
    } else {
        // The stand-alone help programs of other systems do not exist here.
        result = hostType == kHostKeyHH ? kHelpKeyHHMissing : kHelpHHMissing;
    }
    DebugOut(formatText("  returned - %d", result));
    return result;
}

std::string HHErrorText(int code) {
    switch (code) {
        case kHelpOk:
            return {};
        case kHelpNotInstalled:
            return "MS Html Help is not installed on this PC.";
        case kHelpKeyHHMissing:
            return "System file KeyHH.EXE was not found in the Windows folder.";
        case kHelpHHMissing:
            return "System file HH.EXE was not found in the Windows folder.";
        default:
            return "Unknown error returned by HHHelpContext";
    }
}

void HHShowError(int code) {
    // Lets callers pass each result straight in, as THookHelpSystem::ShowTopic does.
    if (code == kHelpOk) {
        return;
    }
    const std::string text = HHErrorText(code);
    ShowHelpMessage(text);
    DebugOut(formatText("HHShowError(%d), \"%s\"", code, text.c_str()));
}

void HHCloseAll() {
    // Only writes a log line, so calling it with no page open, or more than once, changes nothing.
    DebugOut("HHCloseAll: help pages stay open in the browser");
}

}  // namespace korvane
