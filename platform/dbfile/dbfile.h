#pragma once

// The table library's eleven entries. A handle names one open text file held in memory;
// changes reach the file on dbfileCOMMIT (atomically) and are dropped by dbfileROLLBACK,
// which reads the file again. Every entry records its result for dbfileLASTERROR, which
// answers for the calling thread. Handles may be used from any thread; a select's callbacks
// run on the caller's thread and may call the entries again.

#include <cstdint>

#include "platform/dbfile/delimited_table.h"

namespace korvane::platform {

using DbFileHandle = std::uint32_t;  // 0: no table

// Receives every delivered field; col_current_data is zero-terminated and valid during the
// call only.
using DbFileFieldCallback = void (*)(std::int32_t cols_in_database, std::int32_t row_database,
                                     std::int32_t col_database, std::int32_t row_resultset,
                                     std::int32_t col_resultset, const char* col_current_data,
                                     void* user);
// Decides for dbfileCOMPARESELECT whether a searched field matches: 0 is a match.
using DbFileCompareCallback = std::int32_t (*)(const char* search, const char* field,
                                               std::int32_t col_database, void* user);

// Opens an existing file; 0 on failure (kDbFileNotFound when it does not exist). A
// separator of CR, LF or NUL is refused.
DbFileHandle dbfileOPEN(const char* path, std::uint16_t columnCount, char separator);
// Forgets the handle and any change not committed.
std::int32_t dbfileCLOSE(DbFileHandle handle);
std::int32_t dbfileCOMMIT(DbFileHandle handle);
std::int32_t dbfileROLLBACK(DbFileHandle handle);
// Appends a row; returns its row number. The line is bounded by length; a line break, a NUL
// or more fields than the table has columns are refused with kDbFileInvalidParam.
std::int32_t dbfileINSERT(DbFileHandle handle, const char* line, std::int32_t length);
std::int32_t dbfileUPDATE(DbFileHandle handle, std::int32_t row, const char* line,
                          std::int32_t length);
// Row 0 deletes every row.
std::int32_t dbfileDELETE(DbFileHandle handle, std::int32_t row);
// rows := the row count, columns := the column count.
std::int32_t dbfileINFO(DbFileHandle handle, std::int32_t* rows, std::int32_t* columns);
// Searches and delivers fields (see SelectQuery); returns the number of rows delivered.
// A row argument past the last row gives kDbFileEndOfFile.
std::int32_t dbfileSELECT(DbFileHandle handle, const char* search, const char* searchColumns,
                          const char* selectColumns, std::int32_t row, std::uint32_t flags,
                          DbFileFieldCallback callback, void* user);
std::int32_t dbfileCOMPARESELECT(DbFileHandle handle, const char* search, const char* searchColumns,
                                 const char* selectColumns, std::int32_t row, std::uint32_t flags,
                                 DbFileFieldCallback callback, DbFileCompareCallback compare,
                                 void* user);
std::int32_t dbfileLASTERROR();

}  // namespace korvane::platform
