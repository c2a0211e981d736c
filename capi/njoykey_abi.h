// The entries of the handset driver library (libnjoykey.so), as the engine binds them by
// name. The library reports keys and device errors through one callback, from a thread of
// its own. Every entry returns nonzero for success.
#pragma once

#include <cstdint>

extern "C" {

// Kinds of report the library hands to the callback.
enum : std::int32_t {
    kNJoyKeyEventKey =
        10,  // key: the key character in the low byte of `key`, hook state in `flags`
    kNJoyKeyEventError = 11,  // device error: the error code in `value`
};

// (event kind, value, key, flags) -> 0.
using NJoyKeyCallback = std::int32_t (*)(std::int32_t kind, std::int32_t value, std::int32_t key,
                                         std::int32_t flags);

using NJoyKeyGetDevCount = std::int32_t (*)();
using NJoyKeyGetDLLVersion = std::int32_t (*)(char* buffer, std::int32_t size);
using NJoyKeyCloseJoyDevice = std::int32_t (*)();
using NJoyKeyGetDevName = std::int32_t (*)(std::int32_t index, char* buffer, std::int32_t size);
using NJoyKeyGetDLLProductName = std::int32_t (*)(char* buffer, std::int32_t size);
using NJoyKeyInitNJoyKey = std::int32_t (*)(const char* initString);
using NJoyKeyOpenJoyDevice = std::int32_t (*)(std::int32_t index);
using NJoyKeyRegisterCallback = std::int32_t (*)(NJoyKeyCallback callback);
}
