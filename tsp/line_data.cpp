/*
 * Stores the number in the line record, cut to 127 characters so that a terminating zero always
 * remains.
 */
#include "tsp/line_data.h"

#include <algorithm>

namespace korvane::tsp {

void TSPLineData::setNumber(const std::string& text) {
    szNumber.fill('\0');
    const auto count = std::min(text.size(), kNumberSize - 1);
    std::copy_n(text.begin(), count, szNumber.begin());
}

}  // namespace korvane::tsp
