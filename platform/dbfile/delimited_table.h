#pragma once

// One delimited text file held in memory: a record per line, fields split by a separator
// character, rows and columns counted from 1. No quoting: a field can never hold the
// separator or a line break, so every line a writer hands in is checked for them.
//
// The lines are kept as the file's own text with a small index per row (its place, length
// and field count), and a field is found in its line when asked for: a table takes little
// more memory than its file.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvane::platform {

// Result codes of the table library; a positive value is a count of delivered rows.
inline constexpr std::int32_t kDbFileOk = 0;
inline constexpr std::int32_t kDbFileUndefined = -1;
inline constexpr std::int32_t kDbFileNotFound = -20;
inline constexpr std::int32_t kDbFileCannotOpen = -21;
inline constexpr std::int32_t kDbFileIoError = -22;
inline constexpr std::int32_t kDbFileEndOfFile = -30;
inline constexpr std::int32_t kDbFileInvalidParam = -40;
inline constexpr std::int32_t kDbFileNotOpen = -41;
inline constexpr std::int32_t kDbFileNoMemory = -42;
inline constexpr std::int32_t kDbFileCannotSave = -43;

// The text of a result code ("OK (3 Rows)", "File not found", ...).
std::string dbfileErrorText(std::int32_t code);

// Select flags.
inline constexpr std::uint32_t kDbFileSelectColumnsGiven = 1;  // deliver only the listed columns
inline constexpr std::uint32_t kDbFileSearchColumnsGiven = 2;  // search only the listed columns
inline constexpr std::uint32_t kDbFileIgnoreCase = 4;          // Windows-1252 letters fold
inline constexpr std::uint32_t kDbFileMatchStart = 8;          // field begins with the text
inline constexpr std::uint32_t kDbFileBinary = 16;             // byte compare; case never folds
inline constexpr std::uint32_t kDbFileMatchEnd = 32;           // field ends with the text
// Neither kDbFileMatchStart nor kDbFileMatchEnd: the field equals the text.

// One field as a select delivers it.
struct DeliveredField {
    std::int32_t colsInDatabase;
    std::int32_t rowDatabase;
    std::int32_t colDatabase;
    std::int32_t rowResult;
    std::int32_t colResult;
    const std::string& text;
};

struct SelectQuery {
    // An empty search text selects every row.
    std::string search;
    // Column lists: numbers separated by ',', ';' or blanks, ranges as "2-4". Used only with
    // their flag; an empty list means every column.
    std::string searchColumns;
    std::string selectColumns;
    std::int32_t row = 0;  // 0: every row; else only that row
    std::uint32_t flags = 0;
    // When set, replaces the built-in matching: a searched field matches when this gives 0.
    std::function<std::int32_t(const std::string& search, const std::string& field,
                               std::int32_t column)>
        compare;
};

class DelimitedTable {
  public:
    using FieldSink = std::function<void(const DeliveredField&)>;

    // columnCount 0 lets the widest line decide. With a count given, a longer line keeps
    // the rest of its text, separators included, in its last column, so nothing read is
    // ever lost on a later save.
    DelimitedTable(char separator, std::int32_t columnCount);

    // Replaces the content by the lines of text (LF or CR LF; CRs that end a line, also the
    // last one, belong to the line end). A final line break does not start a further row. Any bytes
    // make a table; the saved form keeps the line-end style.
    void load(std::string_view text);
    // As load, taking over the text instead of copying it.
    void adopt(std::string text);
    std::string save() const;

    std::int32_t rowCount() const { return static_cast<std::int32_t>(rows_.size()); }
    std::int32_t columnCount() const;
    // Empty for a field the row does not have; row and column from 1. Valid until the
    // table changes.
    std::string_view field(std::int32_t row, std::int32_t column) const;
    bool modified() const { return modified_; }
    // About the memory the table holds: its lines' text, the row index and the search
    // indexes.
    std::size_t heldBytes() const;
    void markSaved() { modified_ = false; }

    // Each returns a result code; insert returns the new row number on success.
    std::int32_t insert(std::string_view line);
    std::int32_t update(std::int32_t row, std::string_view line);
    std::int32_t remove(std::int32_t row);  // 0 removes every row

    // Delivers the fields of every matching row, row by row in file order, and returns the
    // number of rows delivered, or a negative code. The sink may call back into the table.
    // A search for whole fields (no start or end match, no compare function, every row)
    // finds its rows through an index of the searched column, made on the second such
    // search (one search alone walks, without the index's memory) and kept
    // until rows are changed or removed; so select, like every other call, needs the
    // caller's lock when threads share a table.
    std::int32_t select(const SelectQuery& query, const FieldSink& sink) const;

  private:
    // A line of the table: where it lies in text_, and how many fields it has.
    struct Row {
        std::uint32_t offset;
        std::uint32_t length;
        std::int32_t fields;
    };

    std::string_view line(const Row& row) const { return {text_.data() + row.offset, row.length}; }
    std::int32_t fieldCount(std::string_view line) const;
    // Appends a line to text_ and returns its row; nothing when text_ would outgrow the
    // 32-bit index even after compaction.
    std::optional<Row> append(std::string_view line);
    // Drops the text of changed and removed lines once it outweighs the rest.
    void compactIfWasteful();
    void compact();
    std::int32_t checkLine(std::string_view line) const;
    bool parseColumns(std::string_view list, std::vector<std::int32_t>& columns) const;
    bool rowMatches(const SelectQuery& query, std::int32_t row,
                    const std::vector<std::int32_t>& searchColumns) const;
    void countWidth(const Row& row, std::int32_t delta);
    // The rows, in file order, whose field in one of the columns equals the text (folded).
    std::vector<std::int32_t> indexedRows(const std::string& search, bool fold,
                                          const std::vector<std::int32_t>& columns) const;
    void forgetIndexes();

    char separator_;
    std::int32_t declaredColumns_;
    std::int32_t widest_ = 0;
    bool crlf_ = false;
    bool modified_ = false;
    std::string text_;        // the lines, possibly with line ends and replaced text between
    std::size_t unused_ = 0;  // bytes of text_ that belong to no row any more
    std::vector<Row> rows_;
    // How many rows have each field count, so that the widest is known without a recount.
    std::vector<std::int32_t> widthCounts_;
    // Field text (folded when the key says so) -> rows, by column and folding.
    using KeyIndex = std::unordered_map<std::string, std::vector<std::int32_t>>;
    mutable std::map<std::pair<std::int32_t, bool>, KeyIndex> indexes_;
    mutable std::uint64_t wholeFieldSearches_ = 0;
    // Changes with every change of the rows, so that a select notices its sink's changes.
    std::uint64_t generation_ = 0;
};

}  // namespace korvane::platform
