// Fuzzes the provider's installation check on the provider list that the telephony service
// hands it: entries and names must be read within the list's bounds.

#include <cstdint>
#include <cstring>
#include <vector>

#include "tsp/provider.h"

using namespace korvane::tsp;

namespace {

const std::uint8_t* input = nullptr;
std::size_t inputSize = 0;

LONG fill(DWORD, LINEPROVIDERLIST* list) {
    // The list as the input says, cut to the room the provider gave.
    const DWORD total = list->dwTotalSize;
    const std::size_t count = std::min<std::size_t>(inputSize, total);
    std::memcpy(list, input, count);
    list->dwTotalSize = total;
    if (list->dwNeededSize > 4096) {
        list->dwNeededSize = 4096;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(LINEPROVIDERLIST)) {
        return 0;
    }
    input = data;
    inputSize = size;
    CheckProviderInstalledWith(fill, "korviNT.tsp");
    return 0;
}
