// The list tables by the short type names that tools use ("journal", "phonebook", ...), with
// generators of sample records for demos, benchmarks and tests.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string_view>

#include "foundation/records/jtable.h"
#include "foundation/records/sample_records.h"

namespace korvane {

struct TJTableType {
    std::string_view name;         // "journal"
    std::string_view description;  // "call journal"
    std::unique_ptr<TJTable> (*create)();
    // Fills a new record with plausible values (names, numbers, times of recent years).
    void (*fillPlausible)(TJRecord& record, SampleRandom& random);
    // Fills a new record with arbitrary values that its layout can hold exactly, so that
    // writing and reading it back gives the same fields.
    void (*fillArbitrary)(TJRecord& record, SampleRandom& random);
};

// Every list type, in a fixed order.
std::span<const TJTableType> TableTypes();
// The type of that name, or nullptr.
const TJTableType* FindTableType(std::string_view name);

// Appends Count records made by Fill to the table.
void AppendSamples(TJTable& table, std::size_t count, SampleRandom& random,
                   void (*fill)(TJRecord&, SampleRandom&));

}  // namespace korvane
