// Fuzzes the delimited-table reader: any bytes load, a select over them stays in bounds,
// and saving then loading again gives the same table.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dbfile/delimited_table.h"

using korvane::platform::DelimitedTable;
using korvane::platform::DeliveredField;
using korvane::platform::SelectQuery;

// Input: separator, column count, select flags, search length, search text, file text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    char separator = static_cast<char>(data[0]);
    // Such a byte is swapped for ';' so that the input still exercises the table instead of being
    // dropped.
    if (separator == '\r' || separator == '\n' || separator == '\0') {
        separator = ';';
    }
    // The count runs from 0 to 7, so the fixed column list below can ask for more columns than
    // were given.
    const std::int32_t columns = data[1] % 8;
    const std::uint32_t flags = data[2] & 0x3F;
    // With size 6 and data[3] = 20, 20 % 16 = 4 is cut to the 2 bytes left, and the file text is
    // empty.
    const std::size_t searchLength = std::min<std::size_t>(data[3] % 16, size - 4);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);

    DelimitedTable table(separator, columns);
    table.load(rest.substr(searchLength));

    SelectQuery query;
    query.search = std::string(rest.substr(0, searchLength));
    query.searchColumns = "1";
    query.selectColumns = "2-3, 1";
    query.flags = flags;
    std::int32_t lastRow = 0;
    const std::int32_t rows = table.select(query, [&](const DeliveredField& f) {
        // Rows must come in ascending order; an equal row number passes, because one row can
        // deliver several fields.
        if (f.rowDatabase < lastRow || f.rowDatabase > table.rowCount() ||
            f.colDatabase > table.columnCount() || f.colsInDatabase != table.columnCount()) {
            std::abort();
        }
        lastRow = f.rowDatabase;
    });
    if (rows > table.rowCount()) {
        std::abort();
    }

    const std::string saved = table.save();
    DelimitedTable again(separator, columns);
    again.load(saved);
    // The saved text is the reference, not the input, since loading may normalise what it reads.
    if (again.save() != saved || again.rowCount() != table.rowCount()) {
        std::abort();
    }
    // The insert runs before the row counts are compared, and again still holds the count from
    // before it.
    if (table.insert(query.search) > 0 && table.rowCount() != again.rowCount() + 1) {
        std::abort();
    }
    return 0;
}
