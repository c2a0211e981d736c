/*
 * Keeps a delimited text as one string plus a small entry per row, and answers edits and searches
 * against it. A new or changed line is appended to the string and a row entry points at it, so
 * replaced text stays behind until compaction packs the live lines. Searches walk the rows or use
 * hash indexes built on demand per column and case folding. Row changes raise a generation
 * counter, by which a running select notices that its sink edited the table. Nothing here locks,
 * and even the const select fills mutable indexes.
 */
#include "platform/dbfile/delimited_table.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>

#include "platform/base/case_fold.h"

namespace korvane::platform {

namespace {

bool sameText(std::string_view a, std::string_view b, bool fold) {
    return fold ? equalsIgnoreCase1252(a, b) : a == b;
}

// With both start and end flags one hit is enough: "ab" matches "abc" and "cab". The binary flag
// overrides ignore-case.
bool builtinMatch(std::string_view search, std::string_view field, std::uint32_t flags) {
    const bool fold = (flags & kDbFileIgnoreCase) != 0 && (flags & kDbFileBinary) == 0;
    const bool start = (flags & kDbFileMatchStart) != 0;
    const bool end = (flags & kDbFileMatchEnd) != 0;
    if (!start && !end) {
        return sameText(field, search, fold);
    }
    // Without this the subtraction below would wrap and substr would throw.
    if (field.size() < search.size()) {
        return false;
    }
    return (start && sameText(field.substr(0, search.size()), search, fold)) ||
           (end && sameText(field.substr(field.size() - search.size()), search, fold));
}

// Highest column number accepted while the table has no columns to check against; it also bounds
// how far a range such as "1-65535" expands.
constexpr std::int32_t kMaxColumns = 65535;

}  // namespace

std::string dbfileErrorText(std::int32_t code) {
    if (code > 0) {
        return "OK (" + std::to_string(code) + " Rows)";
    }
    switch (code) {
        case kDbFileOk:
            return "OK";
        case kDbFileUndefined:
            return "Undefined";
        case kDbFileNotFound:
            return "File not found";
        case kDbFileCannotOpen:
            return "Cannot open file";
        case kDbFileIoError:
            return "I/O undefined";
        case kDbFileEndOfFile:
            return "End of File";
        case kDbFileInvalidParam:
            return "Invalid Param";
        case kDbFileNotOpen:
            return "File not open";
        case kDbFileNoMemory:
            return "no memory";
        case kDbFileCannotSave:
            return "cannot save memory-file";
        default:
            return "unknown error";
    }
}

DelimitedTable::DelimitedTable(char separator, std::int32_t columnCount)
    : separator_(separator), declaredColumns_(std::max<std::int32_t>(columnCount, 0)) {}

// Without a declared count the result follows the widest row, so an update or removal can lower
// it.
std::int32_t DelimitedTable::columnCount() const {
    return declaredColumns_ > 0 ? declaredColumns_ : widest_;
}

// The check against the row's field count guarantees that each find in the loop hits a separator.
// With three declared columns, column 3 of "a;b;c;d" is "c;d".
std::string_view DelimitedTable::field(std::int32_t row, std::int32_t column) const {
    if (row < 1 || row > rowCount() || column < 1) {
        return {};
    }
    const Row& entry = rows_[static_cast<std::size_t>(row - 1)];
    if (column > entry.fields) {
        return {};
    }
    std::string_view rest = line(entry);
    for (std::int32_t c = 1; c < column; ++c) {
        rest.remove_prefix(rest.find(separator_) + 1);
    }
    // The last declared column keeps the rest of the line, separators and all.
    return column == declaredColumns_ ? rest : rest.substr(0, rest.find(separator_));
}

// Counts capacities rather than sizes, since reserved memory is held too.
std::size_t DelimitedTable::heldBytes() const {
    std::size_t bytes = text_.capacity() + rows_.capacity() * sizeof(Row);
    for (const auto& [key, index] : indexes_) {
        for (const auto& [text, rows] : index) {
            // The node with its key and row list, and the bucket that points at it.
            bytes += sizeof(KeyIndex::value_type) + 2 * sizeof(void*) + text.capacity() +
                     rows.capacity() * sizeof(std::int32_t);
        }
    }
    return bytes;
}

// One more than the separators, so an empty line has one field. The cap agrees with field():
// "a;b;c;d" counts 3 under three declared columns.
std::int32_t DelimitedTable::fieldCount(std::string_view line) const {
    const auto fields =
        static_cast<std::int64_t>(std::count(line.begin(), line.end(), separator_)) + 1;
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(fields, declaredColumns_ > 0 ? declaredColumns_ : INT32_MAX));
}

// Only adds the text; the caller must store the returned row before the next compaction, which
// copies just the lines that rows_ refers to. The line must not be a view into text_, because
// compacting replaces that string.
std::optional<DelimitedTable::Row> DelimitedTable::append(std::string_view line) {
    if (text_.size() + line.size() > UINT32_MAX) {
        compact();
        if (text_.size() + line.size() > UINT32_MAX) {
            return std::nullopt;
        }
    }
    const Row row{static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(line.size()),
                  fieldCount(line)};
    text_.append(line);
    return row;
}

// Needs more than 64 KiB of waste and more waste than remaining text, so the cost of copying is
// spread over many edits. With 300 KB held, 160 KB unused compacts (140 KB remain), 100 KB does
// not.
void DelimitedTable::compactIfWasteful() {
    constexpr std::size_t kSmallWaste = 64 * 1024;
    if (unused_ > kSmallWaste && unused_ > text_.size() - unused_) {
        compact();
    }
}

void DelimitedTable::compact() {
    std::string packed;
    packed.reserve(text_.size() - std::min(unused_, text_.size()));
    for (Row& row : rows_) {
        // The view must be taken before the offset is overwritten, as line() reads that offset.
        const std::string_view text = line(row);
        row.offset = static_cast<std::uint32_t>(packed.size());
        packed.append(text);
    }
    text_ = std::move(packed);
    unused_ = 0;
}

// Adds (1) or takes away (-1) one row of this width. With widths 3, 3 and 5, taking away the 5
// leaves counts 5 and 4 at zero, so widest_ steps down to 3.
void DelimitedTable::countWidth(const Row& row, std::int32_t delta) {
    const auto width = static_cast<std::size_t>(row.fields);
    if (width >= widthCounts_.size()) {
        widthCounts_.resize(width + 1, 0);
    }
    widthCounts_[width] += delta;
    if (delta > 0) {
        widest_ = std::max(widest_, static_cast<std::int32_t>(width));
    }
    while (widest_ > 0 && widthCounts_[static_cast<std::size_t>(widest_)] == 0) {
        --widest_;
    }
}

// Indexes hold row numbers and field texts, both of which go stale when rows change, so they are
// dropped whole and rebuilt by a later search.
void DelimitedTable::forgetIndexes() {
    indexes_.clear();
    ++generation_;
}

void DelimitedTable::load(std::string_view text) {
    adopt(std::string(text));
}

void DelimitedTable::adopt(std::string text) {
    rows_.clear();
    widthCounts_.clear();
    widest_ = 0;
    forgetIndexes();
    text_ = std::move(text);
    unused_ = 0;
    const std::string_view all(text_);
    // The first line break alone sets the style, so a file with mixed line ends is saved with one
    // kind throughout.
    const std::size_t firstBreak = all.find('\n');
    crlf_ = firstBreak != std::string_view::npos && firstBreak > 0 && all[firstBreak - 1] == '\r';
    rows_.reserve(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1);
    std::size_t at = 0;
    // Rows point into the adopted text and the line ends stay in it, unreferenced. "a;b\r\n\r\nc"
    // gives offset 0 length 3, offset 5 length 0 and offset 7 length 1; the blank line is a row
    // with one empty field.
    while (at < all.size()) {
        const std::size_t end = all.find('\n', at);
        std::size_t stop = end == std::string_view::npos ? all.size() : end;
        const std::size_t next = end == std::string_view::npos ? all.size() : end + 1;
        while (stop > at && all[stop - 1] == '\r') {  // stray CRs belong to the line end
            --stop;
        }
        const std::string_view content = all.substr(at, stop - at);
        rows_.push_back(Row{static_cast<std::uint32_t>(at),
                            static_cast<std::uint32_t>(content.size()), fieldCount(content)});
        countWidth(rows_.back(), 1);
        at = next;
    }
    rows_.shrink_to_fit();
    modified_ = false;
}

// Every row gets a line end, also a last one that had none when loaded. The modified flag stays as
// it is; clearing it is left to markSaved().
std::string DelimitedTable::save() const {
    const std::string_view lineEnd = crlf_ ? "\r\n" : "\n";
    std::string text;
    text.reserve(text_.size() - std::min(unused_, text_.size()) + rows_.size() * lineEnd.size());
    for (const Row& row : rows_) {
        text.append(line(row));
        text.append(lineEnd);
    }
    return text;
}

std::int32_t DelimitedTable::checkLine(std::string_view line) const {
    // The explicit length 3 keeps the NUL in the set; built from the literal alone, the view would
    // end before it.
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        return kDbFileInvalidParam;  // a line break or NUL would split or cut the row
    }
    // Counted raw because fieldCount() caps at the declared columns and would hide the surplus.
    // Without a declared count the widest row is the limit: if that has 3 fields, a line with 4 is
    // refused, while an empty table takes any width.
    const auto fields =
        static_cast<std::int32_t>(std::count(line.begin(), line.end(), separator_) + 1);
    const std::int32_t columns = columnCount();
    if (columns > 0 && fields > columns) {
        return kDbFileInvalidParam;  // a field holds the separator: it would add a column
    }
    return kDbFileOk;
}

std::int32_t DelimitedTable::insert(std::string_view line) {
    if (const std::int32_t code = checkLine(line); code != kDbFileOk) {
        return code;
    }
    const auto added = append(line);
    if (!added) {
        return kDbFileNoMemory;
    }
    rows_.push_back(*added);
    countWidth(rows_.back(), 1);
    // A new last row keeps the indexes in file order: it joins them.
    const std::int32_t row = rowCount();
    for (auto& [key, index] : indexes_) {
        const std::string_view text = field(row, key.first);
        // The key must be folded just as indexedRows() folds its search text, or the new row would
        // not be found.
        index[key.second ? foldCase1252(text) : std::string(text)].push_back(row);
    }
    ++generation_;
    modified_ = true;
    return row;
}

std::int32_t DelimitedTable::update(std::int32_t row, std::string_view line) {
    if (row < 1 || row > rowCount()) {
        return kDbFileInvalidParam;
    }
    if (const std::int32_t code = checkLine(line); code != kDbFileOk) {
        return code;
    }
    // Appending comes first, so a failure leaves the old row in place.
    const auto replacement = append(line);
    if (!replacement) {
        return kDbFileNoMemory;
    }
    Row& target = rows_[static_cast<std::size_t>(row - 1)];
    // The old width and length must be taken off while target still describes the old line.
    countWidth(target, -1);
    unused_ += target.length;
    target = *replacement;
    countWidth(target, 1);
    // Only now does a row refer to the new line; compacting before that would lose it.
    compactIfWasteful();
    forgetIndexes();
    modified_ = true;
    return kDbFileOk;
}

std::int32_t DelimitedTable::remove(std::int32_t row) {
    if (row < 0 || row > rowCount()) {
        return kDbFileInvalidParam;
    }
    if (row == 0) {
        rows_.clear();
        text_.clear();
        unused_ = 0;
        widthCounts_.clear();
        widest_ = 0;
    } else {
        // Width and length are read before the erase, which moves the following row into this
        // place.
        countWidth(rows_[static_cast<std::size_t>(row - 1)], -1);
        unused_ += rows_[static_cast<std::size_t>(row - 1)].length;
        rows_.erase(rows_.begin() + (row - 1));
        compactIfWasteful();
    }
    forgetIndexes();
    modified_ = true;
    return kDbFileOk;
}

// Keeps the order and repeats of the list: "3,1-2" gives 3, 1, 2. Empty tokens are skipped, so "1,
// 2" works, and a list without any number means every column. "0", "5-3", "2-" and numbers past
// the limit fail, possibly after some columns were stored.
bool DelimitedTable::parseColumns(std::string_view list, std::vector<std::int32_t>& columns) const {
    const std::int32_t limit = columnCount() > 0 ? columnCount() : kMaxColumns;
    columns.clear();
    auto number = [&](std::string_view digits, std::int32_t& value) {
        // from_chars stops at the first character that is no digit; comparing the end refuses
        // tokens such as "3x".
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return error == std::errc() && end == digits.data() + digits.size() && value >= 1 &&
               value <= limit;
    };
    while (!list.empty()) {
        const std::size_t cut = list.find_first_of(",; \t");
        const std::string_view token = list.substr(0, cut);
        list.remove_prefix(cut == std::string_view::npos ? list.size() : cut + 1);
        if (token.empty()) {
            continue;
        }
        const std::size_t dash = token.find('-');
        std::int32_t from = 0;
        std::int32_t to = 0;
        if (!number(token.substr(0, dash), from)) {
            return false;
        }
        to = from;
        if (dash != std::string_view::npos && (!number(token.substr(dash + 1), to) || to < from)) {
            return false;
        }
        for (std::int32_t c = from; c <= to; ++c) {
            columns.push_back(c);
        }
    }
    if (columns.empty()) {
        for (std::int32_t c = 1; c <= columnCount(); ++c) {
            columns.push_back(c);
        }
    }
    return true;
}

bool DelimitedTable::rowMatches(const SelectQuery& query, std::int32_t row,
                                const std::vector<std::int32_t>& searchColumns) const {
    // Tested before compare, so an empty search selects the row without calling it.
    if (query.search.empty()) {
        return true;
    }
    for (const std::int32_t column : searchColumns) {
        const std::string_view text = field(row, column);
        // The field is copied for compare, so its argument stays valid even if the function
        // changes the table.
        const bool hit = query.compare ? query.compare(query.search, std::string(text), column) == 0
                                       : builtinMatch(query.search, text, query.flags);
        if (hit) {
            return true;
        }
    }
    return false;
}

std::int32_t DelimitedTable::select(const SelectQuery& query, const FieldSink& sink) const {
    if (query.row < 0) {
        return kDbFileInvalidParam;
    }
    if (query.row > rowCount()) {
        return kDbFileEndOfFile;
    }
    std::vector<std::int32_t> searchColumns;
    std::vector<std::int32_t> selectColumns;
    const bool searchGiven = (query.flags & kDbFileSearchColumnsGiven) != 0;
    const bool selectGiven = (query.flags & kDbFileSelectColumnsGiven) != 0;
    // Without its flag a list is ignored, and the empty one passed instead stands for every
    // column.
    if (!parseColumns(searchGiven ? query.searchColumns : std::string_view(), searchColumns) ||
        !parseColumns(selectGiven ? query.selectColumns : std::string_view(), selectColumns)) {
        return kDbFileInvalidParam;
    }
    const std::int32_t first = query.row > 0 ? query.row : 1;
    // Fixed before the first delivery: row numbers beyond it are not visited, so a sink that
    // inserts rows cannot keep the select running.
    const std::int32_t last = query.row > 0 ? query.row : rowCount();
    std::int32_t delivered = 0;
    // The row count is tested again before each field, and the field is copied, because the sink
    // may remove rows or move the text between two calls.
    auto deliver = [&](std::int32_t row) {
        ++delivered;
        for (std::size_t k = 0; k < selectColumns.size() && row <= rowCount(); ++k) {
            const std::string text(field(row, selectColumns[k]));
            sink(DeliveredField{columnCount(), row, selectColumns[k], delivered,
                                static_cast<std::int32_t>(k + 1), text});
        }
    };
    std::int32_t next = first;
    const bool wholeFields = (query.flags & (kDbFileMatchStart | kDbFileMatchEnd)) == 0;
    // The first such search walks: a table searched once (a tool's one lookup) needs no
    // index, and no memory for it.
    if (!query.compare && !query.search.empty() && wholeFields && query.row == 0 &&
        wholeFieldSearches_++ > 0) {
        const bool fold =
            (query.flags & kDbFileIgnoreCase) != 0 && (query.flags & kDbFileBinary) == 0;
        const std::uint64_t generation = generation_;
        // Makes the walk below empty unless a change resumes it.
        next = last + 1;
        // The list is a copy, so a sink that clears the indexes does not disturb the loop. If it
        // holds 2, 5 and 9 and the sink edits the table at 5, the walk goes on from 6 and tests
        // the rows afresh.
        for (const std::int32_t row : indexedRows(query.search, fold, searchColumns)) {
            deliver(row);
            if (generation_ != generation) {
                next = row + 1;  // the sink changed the table: go on as a plain walk would
                break;
            }
        }
    }
    // Indexes are checked against the live row count: the sink may change the table.
    for (std::int32_t row = next; row <= last && row <= rowCount(); ++row) {
        if (rowMatches(query, row, searchColumns)) {
            deliver(row);
        }
    }
    return delivered;
}

// Gathers the hits of each column, building an index the first time its column and folding are
// asked for. Rows are entered in ascending order, so each list is sorted.
std::vector<std::int32_t> DelimitedTable::indexedRows(
    const std::string& search, bool fold, const std::vector<std::int32_t>& columns) const {
    std::vector<std::int32_t> rows;
    const std::string key = fold ? foldCase1252(search) : search;
    for (const std::int32_t column : columns) {
        auto [entry, made] = indexes_.try_emplace({column, fold});
        KeyIndex& index = entry->second;
        if (made) {
            for (std::int32_t row = 1; row <= rowCount(); ++row) {
                const std::string_view text = field(row, column);
                index[fold ? foldCase1252(text) : std::string(text)].push_back(row);
            }
        }
        // find rather than [], which would store an empty entry for every missed search.
        if (const auto hit = index.find(key); hit != index.end()) {
            rows.insert(rows.end(), hit->second.begin(), hit->second.end());
        }
    }
    // A row can hit in several columns: lists 2, 7 and 2, 4 join to 2, 7, 2, 4 and become 2, 4, 7.
    // A single list is already in order and free of repeats.
    if (columns.size() > 1) {
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    return rows;
}

}  // namespace korvane::platform
