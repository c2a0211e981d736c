// The installation check of TUISPI_providerInstall: the telephony service's provider list
// (lineGetProviderList, which the host process offers) must not name this provider yet.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/text.h"
#include "tsp/dial_string.h"
#include "tsp/provider.h"

namespace korvane::tsp {

using namespace tapi;

// Asks for the list with a buffer that starts at the size of the bare header and grows to what the
// service reports, then compares the last path part of each listed name. A failure code from the
// service is passed on unchanged.
LONG CheckProviderInstalledWith(LINEGETPROVIDERLIST getProviderList, const std::string& fileName) {
    if (getProviderList == nullptr) {
        return LINEERR_OPERATIONFAILED;
    }
    std::vector<unsigned char> buffer(sizeof(LINEPROVIDERLIST));
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::fill(buffer.begin(), buffer.end(), 0);
        auto* list = reinterpret_cast<LINEPROVIDERLIST*>(buffer.data());
        list->dwTotalSize = static_cast<DWORD>(buffer.size());
        const LONG result = getProviderList(kTapiVersion20, list);
        if (result != 0) {
            return result;
        }
        // A list that does not fit only tells its size, so the buffer grows and the call is
        // repeated. A demand above 1 MiB ends the check.
        if (list->dwNeededSize > list->dwTotalSize) {
            if (list->dwNeededSize > 1024 * 1024) {
                return LINEERR_NOMEM;
            }
            buffer.resize(list->dwNeededSize);
            continue;
        }
        // Every entry and name is checked against what the list says it holds.
        const std::size_t used = std::min<std::size_t>(list->dwUsedSize, buffer.size());
        const std::size_t count = list->dwNumProviders;
        const std::size_t first = list->dwProviderListOffset;
        // Dividing the room left, not multiplying the count, keeps a huge count from overflowing.
        // With 100 bytes used, a start at 40 and entries of 12 bytes, at most 5 pass.
        if (first > used || count > (used - first) / sizeof(LINEPROVIDERENTRY)) {
            return LINEERR_OPERATIONFAILED;
        }
        for (std::size_t i = 0; i < count; ++i) {
            LINEPROVIDERENTRY entry;
            // Copied out because the offset given by the list need not be aligned for the
            // structure.
            std::memcpy(&entry, buffer.data() + first + i * sizeof entry, sizeof entry);
            // A name outside the used part loses only its own entry; the others are still
            // compared.
            if (entry.dwProviderFilenameOffset > used ||
                entry.dwProviderFilenameSize > used - entry.dwProviderFilenameOffset) {
                continue;
            }
            const char* name =
                reinterpret_cast<const char*>(buffer.data()) + entry.dwProviderFilenameOffset;
            // The name ends at its first NUL, or at the stated size when it has none.
            std::string text(name, strnlen(name, entry.dwProviderFilenameSize));
            const auto slash = text.rfind('\\');
            if (slash != std::string::npos) {
                text = text.substr(slash + 1);
            }
            if (cp1252SameText(text, fileName)) {
                return LINEERR_NOMULTIPLEINSTANCE;
            }
        }
        return kSuccess;
    }
    // Reached when the list outgrew the buffer in all four rounds.
    return LINEERR_OPERATIONFAILED;
}

LONG CheckProviderInstalled(const std::string& fileName, bool check) {
    if (!check) {
        return kSuccess;
    }
    // Looks the function up among the symbols already loaded into the process. When it is not
    // there the null pointer goes on and becomes LINEERR_OPERATIONFAILED.
    auto* getProviderList =
        reinterpret_cast<LINEGETPROVIDERLIST>(::dlsym(RTLD_DEFAULT, "lineGetProviderList"));
    return CheckProviderInstalledWith(getProviderList, fileName);
}

}  // namespace korvane::tsp
