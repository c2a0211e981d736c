#include "capi/njoykey_intf.h"

#include <dlfcn.h>

#include <array>
#include <cstring>

namespace korvane {

namespace {

template <typename Entry>
bool bindEntry(void* library, const char* name, Entry& entry, std::string& missing) {
    entry = reinterpret_cast<Entry>(dlsym(library, name));
    if (entry == nullptr && missing.empty()) {
        missing = name;
    }
    return entry != nullptr;
}

}  // namespace

void TNJoyKeyHandsetIntf::TLibraryCloser::operator()(void* handle) const {
    dlclose(handle);
}

TNJoyKeyHandsetIntf::TNJoyKeyHandsetIntf(TComponent* owner) : TComponentEx(owner) {}

TNJoyKeyHandsetIntf::~TNJoyKeyHandsetIntf() = default;

bool TNJoyKeyHandsetIntf::LoadDLL(std::string& error) {
    if (IsLoaded()) {
        return true;
    }
    error.clear();
    dlerror();
    std::unique_ptr<void, TLibraryCloser> library(
        dlopen(LibraryName.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library) {
        const char* text = dlerror();
        error = text != nullptr ? text : "the library could not be loaded";
        return false;
    }
    TEntries entries;
    std::string missing;
    void* handle = library.get();
    bindEntry(handle, "GetDevCount", entries.GetDevCount, missing);
    bindEntry(handle, "GetDLLVersion", entries.GetDLLVersion, missing);
    bindEntry(handle, "CloseJoyDevice", entries.CloseJoyDevice, missing);
    bindEntry(handle, "GetDevName", entries.GetDevName, missing);
    bindEntry(handle, "GetDLLProductName", entries.GetDLLProductName, missing);
    bindEntry(handle, "InitNJoyKey", entries.InitNJoyKey, missing);
    bindEntry(handle, "OpenJoyDevice", entries.OpenJoyDevice, missing);
    bindEntry(handle, "RegisterCallback", entries.RegisterCallback, missing);
    if (!missing.empty()) {
        error = "the library has no entry " + missing;
        return false;
    }
    library_ = std::move(library);
    entries_ = entries;
    return true;
}

void TNJoyKeyHandsetIntf::UnloadDLL() {
    entries_ = {};
    library_.reset();
}

template <typename Fill>
bool TNJoyKeyHandsetIntf::readText(std::string& text, Fill fill) {
    std::array<char, kTextBufferSize + 1> buffer{};
    const bool ok = fill(buffer.data(), kTextBufferSize) != 0;
    text.assign(buffer.data(), strnlen(buffer.data(), kTextBufferSize));
    return ok;
}

bool TNJoyKeyHandsetIntf::GetDevCount(std::int32_t& count) {
    if (!IsLoaded()) {
        return false;
    }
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
