#pragma once
// Result codes of the settings store. They are the Win32 error numbers that the registry
// functions return, so that callers and error texts ("Registry-Fehler: 2 (...)") read as on
// the platform the settings format comes from.

#include <cstdint>
#include <string>

namespace korvane::platform {

using RegResult = std::int32_t;

constexpr RegResult kRegSuccess = 0;
constexpr RegResult kRegNotFound = 2;           // key or value does not exist
constexpr RegResult kRegAccessDenied = 5;       // key opened for reading only, or file not writable
constexpr RegResult kRegInvalidHandle = 6;      // the key is not open
constexpr RegResult kRegDiskFull = 112;         // no space left to save the store
constexpr RegResult kRegInvalidParameter = 87;  // bad name, path or type
constexpr RegResult kRegMoreData = 234;         // the buffer is too small for the value
constexpr RegResult kRegNoMoreItems = 259;      // enumeration has passed the last item
constexpr RegResult kRegCorrupt = 1009;         // the store file is damaged
constexpr RegResult kRegCannotRead = 1012;      // the store file cannot be read
constexpr RegResult kRegCannotWrite = 1013;     // the store file cannot be written
constexpr RegResult kRegKeyDeleted = 1018;      // the open key has been deleted meanwhile

// The system text of a result code, one sentence ending with a full stop; empty for codes
// that the store does not know.
std::string registryResultText(RegResult code);

}  // namespace korvane::platform
