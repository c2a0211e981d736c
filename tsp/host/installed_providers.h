// The providers installed for the host: each has its marker, the value "ID_" + its file name
// under "Software\Dravenholt Software\TAPI Interface 2.0" of HKEY_LOCAL_MACHINE, holding the
// path of its library. The host offers them to the providers as lineGetProviderList.
#pragma once

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "tsp/tapi.h"

namespace korvane::tsp::host {

inline constexpr const char* kInterfaceKey = "Software\\Dravenholt Software\\TAPI Interface 2.0";

struct InstalledProvider {
    std::string fileName;  // "korviNT.tsp"
    std::string path;      // the library
};

std::vector<InstalledProvider> InstalledProviders(platform::Registry& store);
// Writes the marker; false (with `error`) when the settings cannot be written.
bool WriteInstallMarker(platform::Registry& store, const InstalledProvider& provider,
                        std::string& error);

// Fills `list` as lineGetProviderList does: the needed size always, the entries and their
// names (Windows-1252, zero-terminated) when they fit.
LONG FillProviderList(const std::vector<InstalledProvider>& providers, LINEPROVIDERLIST* list);

}  // namespace korvane::tsp::host
