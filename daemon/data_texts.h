// The ids of the daemon's texts about its data files and lists in the string tables
// (data/lang/*/daemon.txt): what the user is told when the machine cannot read them.
#pragma once

#include <cstdint>

namespace korvane {

// "The file "%1" could not be read: %2. ..." (%2 one of the causes below).
inline constexpr std::uint32_t kMsgTableFileUnread = 49000;
// The causes.
inline constexpr std::uint32_t kMsgUnreadNoMemory = 49001;
inline constexpr std::uint32_t kMsgUnreadNoDescriptor = 49002;
inline constexpr std::uint32_t kMsgUnreadReadError = 49003;
// ""%1" is not saved: ..." at the first save refused in a run.
inline constexpr std::uint32_t kMsgUnreadNotSaved = 49004;
// "The list "%1" of the settings could not be read: %2. ..."
inline constexpr std::uint32_t kMsgSettingsListUnread = 49005;

}  // namespace korvane
