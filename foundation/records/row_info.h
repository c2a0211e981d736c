// A record identifier carried by a menu item or a list row, so that a click finds its
// record again (TJTable::FindById). Made and freed by whoever attaches it.
#pragma once

#include <cstdint>

namespace korvane {

struct TDBRowInfoClass {
    std::int32_t RecordId = 0;
};

}  // namespace korvane
