// The German string-table files compiled into the program (generated source, see
// cmake/embed_strings.cmake). Use programModule() from foundation/string_table.h instead.
#pragma once

#include <cstddef>

namespace korvane {

struct EmbeddedStringFile {
    const char* name;
    const char* text;
};

extern const EmbeddedStringFile kProgramStringFiles[];
extern const std::size_t kProgramStringFileCount;

}  // namespace korvane
