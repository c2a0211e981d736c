#pragma once
// The folder of the user's settings files: "$XDG_CONFIG_HOME/Korvane 2", where
// XDG_CONFIG_HOME defaults to "$HOME/.config" when it is unset or not absolute.

#include <filesystem>

namespace korvane::platform {

// `overrideVariable`, when set and not empty, names another folder (tests, portable use).
std::filesystem::path settingsFolder(const char* overrideVariable);

}  // namespace korvane::platform
