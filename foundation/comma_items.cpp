/*
 * Splits a text at its commas in one pass, trimming spaces and dropping empty pieces.
 */
#include "foundation/comma_items.h"

namespace korvane {

std::vector<std::string> commaSeparatedItems(std::string_view text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // For "a," start reaches 2, the size, giving one last empty item that is dropped; then start
    // is 3 and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view item = text.substr(start, end - start);
        while (!item.empty() && item.front() == ' ') {
            item.remove_prefix(1);
        }
        while (!item.empty() && item.back() == ' ') {
            item.remove_suffix(1);
        }
        if (!item.empty()) {
            items.emplace_back(item);
        }
        start = end + 1;
    }
    return items;
}

}  // namespace korvane
