// The help viewer binding: help pages are HTML files in a help folder (data/help/<lang>/)
// opened in the user's browser with "xdg-open", started with an argument vector (never
// through a shell). A help folder holds "contexts.txt", which maps each help-context id to
// its page ("30=phonebook.html"), and the pages; "index.html" is the contents.
//
// The viewer is found once per process (LoadHtmlHelp); without it every request ends with
// error code 1. How programs are started can be replaced (SetHelpLauncher), so that tests
// see the command instead of a browser. A viewer that ends with a failure (xdg-open without
// a browser) is reported to the user (SetHelpViewerFailed).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "controls/help_log.h"
#include "controls/viewer_launch.h"

namespace korvane {

// Error codes of a help request.
enum THelpError : int {
    kHelpOk = 0,
    kHelpNotInstalled = 1,
    kHelpKeyHHMissing = 2,
    kHelpHHMissing = 3,
};

// Host types: how a help request reaches the viewer.
enum THelpHost : int { kHostHtmlHelp = 0, kHostKeyHH = 1, kHostHH = 2 };

// Finds the viewer program: `program` when given, else $KORVANE_HELP_VIEWER, else
// "xdg-open", looked up on PATH (idempotent while loaded). True when it was found.
bool LoadHtmlHelp(const std::string& program = {});
// Forgets the viewer.
void UnloadHtmlHelp();
// The viewer's full path ("" when not loaded).
std::string HtmlHelpViewer();

// Fills the viewer values of the log header: hhVerStr is the viewer's path, ieVerStr the
// browser named by $BROWSER.
void ProbeHelpViewer(THelpEnvironment& environment);

// Starts a program with its parameters, not waiting for it; 0 or the errno of the failure.
using THelpLauncher = std::function<int(const std::vector<std::string>& argv)>;
// Replaces the launcher; an empty one restores the real one (LaunchViewer, which reaps the
// viewer when it ends).
void SetHelpLauncher(THelpLauncher launcher);
// A viewer that started but ended with a status other than 0 showed nothing (xdg-open finds
// no browser): the handler tells the user; without one ReportError does, in English.
void SetHelpViewerFailed(TViewerFailed handler);
void ReportViewerFailed(const std::string& program, int exitStatus);
// Starts `program` with `params`; on failure ReportError names program, parameters and the
// error. True when it started.
bool ShellExec(const std::string& program, const std::vector<std::string>& params);
// "[Error:<code>] <text>" for an errno value.
std::string ShellExecErrorText(int error);

// "%20" becomes a blank and the three texts are trimmed; a topic gets "/" for "\" and a
// leading "/", and follows the file after "::"; a window follows after ">". Prefix kind 1
// puts "mk:@MSITStore:" in front, kind 2 "ms-its:".
std::string MakeHelpPath(const std::string& file, const std::string& topic,
                         const std::string& window, int prefixKind);

// The page of a context id in a help folder (from its "contexts.txt"), with the part of it
// to show after a "#" ("options.html#capi"); "index.html" for an id the map does not name.
std::string HelpPageForContext(const std::string& helpFolder, int contextId);

// The help folder of a language ("de", "en"): <programDir>/help/<lang>, or the German one
// when that language has none. An empty programDir means the resource folder (data/).
std::string HelpFolderForLanguage(const std::string& language, const std::string& programDir = {});

int HHHelpContext(const std::string& file, int contextId, const std::string& window, int hostType);
int ShowContext(const std::string& path, int contextId, int hostType);
// Shows the text of a code other than 0 in a message box and logs it.
void HHShowError(int code);
std::string HHErrorText(int code);
// Closes the help windows; browser windows belong to the user, so only the log sees it.
void HHCloseAll();

}  // namespace korvane
