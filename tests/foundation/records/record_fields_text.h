// Every record of a table as its described fields, one "name=value" line each and "--"
// after each record: a readable form to compare two tables field by field.
#pragma once

#include <string>
#include <vector>

#include "foundation/records/record_catalog.h"

namespace korvane {

inline std::vector<std::string> fieldsOf(const TJTable& table) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < table.RecordCount(); ++i) {
        RecordFieldList fields;
        table.GetRecord(i).DescribeFields(fields);
        for (const auto& f : fields) {
            out.push_back(f.name + "=" + f.value);
        }
        out.push_back("--");
    }
    return out;
}

}  // namespace korvane
