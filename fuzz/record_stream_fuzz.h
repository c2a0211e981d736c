// The check shared by the record-stream fuzz targets: any bytes load into a table of the
// type without reading past them; the table sorts by every column; what it saves loads back
// well-formed and saves to the same bytes again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/records/record_catalog.h"

namespace korvane::fuzz {

inline int checkRecordStream(std::string_view typeName, const std::uint8_t* data,
                             std::size_t size) {
    const TJTableType* type = FindTableType(typeName);
    if (type == nullptr) {
        std::abort();
    }
    auto table = type->create();
    RecordReader reader(std::span(data, size));
    table->LoadFromStream(reader);
    if (reader.Position() > size) {
        std::abort();
    }
    table->Select(kRecordNew | kRecordModified, kRecordDeleted, false);
    for (int column = -1; column <= 6; ++column) {
        table->Sort(std::to_string(column) + ",-1", static_cast<std::uint8_t>(1 + column % 2));
    }
    for (std::size_t i = 0; i < table->RecordCount(); ++i) {
        table->GetRecord(i).MatchText("a");
        table->GetRecord(i).MatchPrefix("A");
    }

    const RecordBytes once = table->SaveToBytes();
    auto again = type->create();
    RecordReader reread(once);
    again->LoadFromStream(reread);
    if (again->LastLoadIssue() || again->RecordCount() != table->RecordCount()) {
        std::abort();
    }
    if (again->SaveToBytes() != once) {
        std::abort();
    }
    // Loaded as transient, the same bytes load the same number of records.
    auto transient = type->create();
    RecordReader third(std::span(data, size));
    transient->LoadTransientFromStream(third);
    if (transient->RecordCount() != table->RecordCount()) {
        std::abort();
    }
    return 0;
}

}  // namespace korvane::fuzz
