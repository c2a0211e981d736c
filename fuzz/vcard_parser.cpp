// Fuzzes the vCard parser of the contact folder. Every card it reads is either valid with
// no error text or invalid with one, and no card is made out of nothing.

#include "daemon/lookup/vcard_parser.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<TVCardEntry> cards = ParseVCards(text);
    if (cards.size() > size / 11 + 1) {  // "BEGIN:VCARD" is 11 bytes
        std::abort();
    }
    for (const TVCardEntry& card : cards) {
        if (card.Valid != card.Error.empty()) {
            std::abort();
        }
    }
    return 0;
}
