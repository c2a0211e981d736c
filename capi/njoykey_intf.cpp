/*
 * Binds the driver library's entries at run time and wraps each in a method that can be called
 * whether or not the library is there. LoadDLL fills the entry table as a whole or leaves it
 * alone, so IsLoaded is the one test a wrapper needs before it calls through a pointer. Text
 * entries go through readText, which bounds what the library hands back.
 */
#include "capi/njoykey_intf.h"

#include <array>
#include <cstring>

namespace korvane {

TNJoyKeyHandsetIntf::TNJoyKeyHandsetIntf(TComponent* owner) : TComponentEx(owner) {}

TNJoyKeyHandsetIntf::~TNJoyKeyHandsetIntf() = default;

bool TNJoyKeyHandsetIntf::LoadDLL(std::string& error) {
    // A bound library is kept, so a changed LibraryName takes effect only after UnloadDLL.
    if (IsLoaded()) {
        return true;
    }
    platform::SharedLibrary library;
    if (!library.open(LibraryName, error)) {
        return false;
    }
    // Everything is collected in locals first; an early return then leaves library_ and entries_
    // as they were.
    TEntries entries;
    std::string missing;
    library.bind("GetDevCount", entries.GetDevCount, missing);
    library.bind("GetDLLVersion", entries.GetDLLVersion, missing);
    library.bind("CloseJoyDevice", entries.CloseJoyDevice, missing);
    library.bind("GetDevName", entries.GetDevName, missing);
    library.bind("GetDLLProductName", entries.GetDLLProductName, missing);
    library.bind("InitNJoyKey", entries.InitNJoyKey, missing);
    library.bind("OpenJoyDevice", entries.OpenJoyDevice, missing);
    library.bind("RegisterCallback", entries.RegisterCallback, missing);
    // One test serves all the binds above, since each of them reports into the same string.
    if (!missing.empty()) {
        error = "the library has no entry " + missing;
        return false;
    }
    library_ = std::move(library);
    entries_ = entries;
    return true;
}

void TNJoyKeyHandsetIntf::UnloadDLL() {
    // The pointers lead into the library's code, so they are cleared before it is closed. The
    // device and the callback are not touched here; both must be given up beforehand.
    entries_ = {};
    library_.close();
}

template <typename Fill>
bool TNJoyKeyHandsetIntf::readText(std::string& text, Fill fill) {
    // One byte more than the library is told of: with 200 characters written, the last zero still
    // stands, and strnlen stops at 200.
    std::array<char, kTextBufferSize + 1> buffer{};
    const bool ok = fill(buffer.data(), kTextBufferSize) != 0;
    // The text is taken even when the entry reports failure, so callers must go by the result and
    // not by whether text is empty.
    text.assign(buffer.data(), strnlen(buffer.data(), kTextBufferSize));
    return ok;
}

bool TNJoyKeyHandsetIntf::GetDevCount(std::int32_t& count) {
    if (!IsLoaded()) {
        return false;
    }
    // The count is passed on unjudged: true means only that the library was asked, and count may
    // be 0. Without a library, count keeps its old value.
    count = entries_.GetDevCount();
    return true;
}

bool TNJoyKeyHandsetIntf::GetDLLVersion(std::string& text) {
    text.clear();
    return IsLoaded() && readText(text, entries_.GetDLLVersion);
}

bool TNJoyKeyHandsetIntf::CloseJoyDevice() {
    return IsLoaded() && entries_.CloseJoyDevice() != 0;
}

bool TNJoyKeyHandsetIntf::GetDevName(std::int32_t index, std::string& text) {
    text.clear();
    // The lambda adds the index, giving this entry the buffer-and-size form that readText calls.
    return IsLoaded() && readText(text, [&](char* buffer, std::int32_t size) {
               return entries_.GetDevName(index, buffer, size);
           });
}

bool TNJoyKeyHandsetIntf::GetDLLProductName(std::string& text) {
    text.clear();
    return IsLoaded() && readText(text, entries_.GetDLLProductName);
}

bool TNJoyKeyHandsetIntf::InitNJoyKey(const std::string& initString) {
    return IsLoaded() && entries_.InitNJoyKey(initString.c_str()) != 0;
}

bool TNJoyKeyHandsetIntf::OpenJoyDevice(std::int32_t index) {
    return IsLoaded() && entries_.OpenJoyDevice(index) != 0;
}

bool TNJoyKeyHandsetIntf::RegisterCallback(NJoyKeyCallback callback) {
    return IsLoaded() && entries_.RegisterCallback(callback) != 0;
}

}  // namespace korvane
