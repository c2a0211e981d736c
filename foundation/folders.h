// Where the program finds its resources and keeps its files.
//
// Read-only resources (string tables, tones, templates) come from the resource folder.
// Everything the program writes goes below the user's XDG folders:
// $XDG_DATA_HOME/Korvane 2/ (data, logs, trace) and $XDG_CONFIG_HOME/Korvane 2/ (settings).
// Paths use "/" and keep their case; none of these functions creates a folder.
#pragma once

#include <string>

namespace korvane {

// The folder name below the XDG folders.
inline constexpr const char* kProductFolder = "Korvane 2";

// The absolute path of the running program ("" when it cannot be found).
std::string programPath();

// The resource folder: $KORVANE_DATA_DIR when set; otherwise share/korvane2 beside the
// program's bin folder when the program is installed; otherwise the source tree's data/.
std::string resourceDir();

// $XDG_DATA_HOME, or $HOME/.local/share when unset or not absolute.
std::string xdgDataHome();
// $XDG_CONFIG_HOME, or $HOME/.config when unset or not absolute.
std::string xdgConfigHome();

// $XDG_DATA_HOME/Korvane 2 and $XDG_CONFIG_HOME/Korvane 2.
std::string userDataDir();
std::string userConfigDir();

// Special folders by the index the program has always used:
//   0 start menu, 1 programs      -> $XDG_DATA_HOME/applications
//   2 drives                      -> "" (no folder stands for it)
//   3 desktop directory, 9 desktop -> XDG_DESKTOP_DIR
//   4 personal documents          -> XDG_DOCUMENTS_DIR
//   5 application data, 6 local application data -> $XDG_DATA_HOME
//   7 favorites                   -> "" (no folder stands for it)
//   8 templates                   -> XDG_TEMPLATES_DIR
// The XDG user folders come from $XDG_CONFIG_HOME/user-dirs.dirs, with $HOME/Desktop,
// $HOME and $HOME/Templates when it names none. Any other index gives "".
std::string GetSpecialFolderPath(int index);

}  // namespace korvane
