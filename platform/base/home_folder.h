#pragma once
// The user's home folder. Never a shared folder such as /tmp or the working folder, where
// another user could prepare the folders the program then writes into.

#include <string>

namespace korvane::platform {

// $HOME when it is an absolute path, else the home the user database names for the user;
// "" when neither says.
std::string knownHomeFolder();

// knownHomeFolder(), or without one the private runtime folder (which vanishes with the
// session), or "/nonexistent" when even that cannot be had (every write then fails, and its
// message says where).
std::string homeFolder();

}  // namespace korvane::platform
