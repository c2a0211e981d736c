// What the lists window's text exports share: a table's live records in a column's order,
// and a file of one line per record, ended by CR LF, that replaces the file only when it is
// complete (a failed export leaves the file that was there).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/atomic_file.h"

namespace korvane {

class TJRecord;
class TJTable;

// The records not deleted, sorted ascending by the table's columns.
std::vector<TJRecord*> LiveRecordsSortedBy(TJTable& table, const std::string& columns);

platform::IoResult WriteTextLines(const std::filesystem::path& file,
                                  const std::vector<TJRecord*>& records,
                                  const std::function<std::string(const TJRecord&)>& lineOf);

}  // namespace korvane
