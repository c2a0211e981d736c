/*
 * Keeps the list of installed providers in the registry and hands it out in TAPI's form.
 * WriteInstallMarker stores one value per provider, InstalledProviders reads such values back, and
 * FillProviderList packs the result into a single block of header, entries and names.
 */
#include "tsp/host/installed_providers.h"

#include <cstring>

namespace korvane::tsp::host {

// A key that cannot be opened gives an empty list, the same as a key without markers; the caller
// cannot tell the two apart.
std::vector<InstalledProvider> InstalledProviders(platform::Registry& store) {
    std::vector<InstalledProvider> providers;
    platform::RegKey key;
    if (store.openKey(platform::RegRoot::LocalMachine, kInterfaceKey, platform::RegAccess::Read,
                      key) != platform::kRegSuccess) {
        return providers;
    }
    std::string name;
    std::uint32_t type = 0;
    // Enumeration stops at the first index that gives no value. Nothing may add or remove values
    // in this loop, as the indexes could shift.
    for (std::uint32_t i = 0; key.enumValue(i, name, type) == platform::kRegSuccess; ++i) {
        // Other values may share the key. "ID_" alone is skipped too, as it would give an empty
        // file name.
        if (name.rfind("ID_", 0) != 0 || name.size() == 3) {
            continue;
        }
        platform::RegValue value;
        std::string path;
        if (key.getValue(name, value) == platform::kRegSuccess) {
            path.assign(value.data.begin(), value.data.end());
            path = path.c_str();  // up to its zero
        }
        // A marker whose value cannot be read is still listed, with an empty path.
        providers.push_back({name.substr(3), path});
    }
    return providers;
}

bool WriteInstallMarker(platform::Registry& store, const InstalledProvider& provider,
                        std::string& error) {
    platform::RegKey key;
    if (store.createKey(platform::RegRoot::LocalMachine, kInterfaceKey, key) !=
        platform::kRegSuccess) {
        error = "cannot create the key \"" + std::string(kInterfaceKey) +
                "\": " + store.errorDetail(platform::RegRoot::LocalMachine);
        return false;
    }
    std::vector<std::uint8_t> data(provider.path.begin(), provider.path.end());
    // Registry strings are stored with their terminating zero; InstalledProviders cuts the path at
    // it again.
    data.push_back(0);
    if (key.setValue("ID_" + provider.fileName, platform::kRegSz, data) != platform::kRegSuccess) {
        error = "cannot write the value ID_" + provider.fileName + ": " +
                store.errorDetail(platform::RegRoot::LocalMachine);
        return false;
    }
    return true;
}

// `dwTotalSize` must be set by the caller. A block too small for the header is an error and stays
// untouched, while one too small only for the entries is a success with zero providers.
LONG FillProviderList(const std::vector<InstalledProvider>& providers, LINEPROVIDERLIST* list) {
    if (list == nullptr || list->dwTotalSize < sizeof(LINEPROVIDERLIST)) {
        return tapi::LINEERR_STRUCTURETOOSMALL;
    }
    DWORD needed = sizeof(LINEPROVIDERLIST) + providers.size() * sizeof(LINEPROVIDERENTRY);
    for (const auto& provider : providers) {
        // The extra byte is the name's zero: "korviNT.tsp" needs 12 bytes besides its entry.
        needed += static_cast<DWORD>(provider.fileName.size() + 1);
    }
    list->dwNeededSize = needed;
    list->dwUsedSize = sizeof(LINEPROVIDERLIST);
    list->dwNumProviders = 0;
    // The caller compares `dwNeededSize` with its own size, and calls again with a larger block.
    if (list->dwTotalSize < needed) {
        return tapi::kSuccess;
    }
    auto* bytes = reinterpret_cast<unsigned char*>(list);
    list->dwNumProviders = static_cast<DWORD>(providers.size());
    list->dwProviderListOffset = sizeof(LINEPROVIDERLIST);
    list->dwProviderListSize = static_cast<DWORD>(providers.size() * sizeof(LINEPROVIDERENTRY));
    // Offsets count from the start of `list`. The names follow the last entry, so with two names
    // of 11 characters the second starts 12 bytes after the first.
    DWORD text = list->dwProviderListOffset + list->dwProviderListSize;
    for (std::size_t i = 0; i < providers.size(); ++i) {
        const auto& name = providers[i].fileName;
        // The ID is the place in the list, counted from 1, so it can change when providers are
        // added or removed.
        LINEPROVIDERENTRY entry{static_cast<DWORD>(i + 1), static_cast<DWORD>(name.size() + 1),
                                text};
        // Copied bytewise from a local entry, so the block needs no particular alignment at this
        // offset.
        std::memcpy(bytes + list->dwProviderListOffset + i * sizeof entry, &entry, sizeof entry);
        std::memcpy(bytes + text, name.c_str(), name.size() + 1);
        text += entry.dwProviderFilenameSize;
    }
    list->dwUsedSize = needed;
    return tapi::kSuccess;
}

}  // namespace korvane::tsp::host
