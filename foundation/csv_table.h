// TCSVTable: a component over one delimited text file (a record per line, fields split by a
// separator), opened, searched and changed through the table library (platform/dbfile).
// The number lookup reads the area-code list through it; the list windows import
// delimited files with it.
//
// Every library call is followed by CheckError: a negative code other than End of File
// raises ECSVError. Fields delivered by a select go to HandleField, which acts by the
// select mode (see SetSelectMode).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/component.h"
#include "platform/dbfile/dbfile.h"

namespace korvane {

// A library code as an exception: "Error in dbfile.dll: #-20=File not found)".
class ECSVError : public std::runtime_error {
  public:
    explicit ECSVError(std::int32_t code);
    std::int32_t ErrorCode() const { return errorCode_; }

  private:
    std::int32_t errorCode_;
};

// The text of a library code ("OK (3 Rows)", "End of File", ...).
std::string CSVErrorText(std::int32_t code);

enum TQueryOption : std::uint8_t {
    qoSelectSpecified = 0,
    qoSearchSpecified = 1,
    qoSearchCaseSensitive = 2,
    qoSearchBinary = 3,
};

// A set of TQueryOption.
class TQueryOptions {
  public:
    TQueryOptions() = default;
    TQueryOptions(std::initializer_list<TQueryOption> options) {
        for (const TQueryOption option : options) {
            Include(option);
        }
    }
    bool Contains(TQueryOption option) const { return (bits_ >> option) & 1u; }
    void Include(TQueryOption option) { bits_ = static_cast<std::uint8_t>(bits_ | 1u << option); }
    void Exclude(TQueryOption option) {
        bits_ = static_cast<std::uint8_t>(bits_ & ~(1u << option));
    }
    bool operator==(const TQueryOptions&) const = default;

  private:
    std::uint8_t bits_ = 0;
};

enum TSearchOptions : std::uint8_t {
    soSearchExact = 0,
    soSearchFromBeginning = 1,
    soSearchFromEnd = 2,
};

enum TCompareMode : std::uint8_t {
    compareAuto = 0,
    compareManual = 1,
};

// What a select does with the fields it delivers (SetSelectMode).
enum TCSVSelectMode : std::uint8_t {
    smRowList = 0,       // row_database of every row into the result list
    smListView = 1,      // OnQueryData, and the fields into CSVListView
    smLastField = 2,     // the result text is the last field delivered
    smFirstField = 3,    // the first field of the first row, with its file row
    smCopyRows = 4,      // every row, joined again, into the destination table
    smNumberedRows = 5,  // "#<row> " and the row text into the result list
    smFieldList = 6,     // every field text into the result list
};

// The list view that mode smListView fills; the controls implement it. Items and their
// sub-items are counted from 1; sub-item k is the text of column k + 1.
class TCSVListView {
  public:
    virtual ~TCSVListView() = default;
    virtual int ColumnCount() const = 0;
    virtual int ItemCount() const = 0;
    virtual void AddItem() = 0;
    virtual int SubItemCount(int item) const = 0;
    virtual void AddSubItem(int item) = 0;
    virtual void SetCaption(int item, const std::string& text) = 0;
    virtual void SetSubItem(int item, int subItem, const std::string& text) = 0;
};

class TCSVTable : public TComponentEx {
  public:
    // (Sender, cols_in_database, row_database, col_database, row_resultset, col_resultset,
    // col_current_data).
    using TQueryDataEvent = std::function<void(
        TComponent* sender, std::int32_t cols_in_database, std::int32_t row_database,
        std::int32_t col_database, std::int32_t row_resultset, std::int32_t col_resultset,
        const std::string& col_current_data)>;
    using TNotifyEvent = std::function<void(TComponent* sender)>;

    explicit TCSVTable(TComponent* owner = nullptr);
    ~TCSVTable() override;

    // Published properties.
    std::string CSVFile;
    std::uint16_t ColumnCount = 0;
    char Separator = ';';
    std::string CurrentQuery;
    TQueryOptions QueryOptions{qoSearchCaseSensitive};
    TSearchOptions SearchOptions = soSearchFromBeginning;
    std::string SearchPattern;
    std::string SelectColumns;
    std::string SearchColumns;
    TCompareMode CompareMode = compareAuto;
    TCSVListView* CSVListView = nullptr;  // not owned
    TQueryDataEvent OnQueryData;
    TNotifyEvent OnDataChanged;

    // Virtual operations, in slot order.
    virtual void HandleField(std::int32_t cols_in_database, std::int32_t row_database,
                             std::int32_t col_database, std::int32_t row_resultset,
                             std::int32_t col_resultset, const char* col_current_data);
    // Decides a searched field for compareManual: 0 is a match. The base matches nothing.
    virtual std::int32_t CompareRows(const char* search, const char* field,
                                     std::int32_t col_database);
    // Opens CSVFile; a missing file is created empty first when asked. Returns IsOpen().
    virtual bool Open(bool CreateIfMissing);
    virtual void Close();
    virtual bool Commit();
    virtual bool Rollback();
    // The library's result: the new row number, or a negative code (raised unless End of
    // File). A line with a line break or more fields than the table has columns is refused.
    virtual std::int32_t Insert(const std::string& Line);
    virtual std::int32_t Update(std::int32_t Row, const std::string& Line);
    // Row 0 deletes every row.
    virtual bool Delete(std::int32_t Row);
    // Copies every row into a TCSVTable destination (cleared first).
    virtual void AssignTo(TComponent& Destination);

    bool Clear() { return Delete(0); }
    bool IsOpen() const { return handle_ != 0; }
    std::int32_t LastError() const;
    // Index 0: the row count; 1: the column count; 0 when closed.
    std::int32_t GetTableInfo(int Index);
    std::uint32_t GetSelectFlags() const;
    std::int32_t Select(const std::string& SearchText, void* User,
                        platform::DbFileFieldCallback Callback, std::uint32_t Flags,
                        std::int32_t Row, const std::string& SelectColumnsText,
                        const std::string& SearchColumnsText);
    // The text of one field, row and column from 1. False, with an empty text, when no such
    // row exists.
    bool ReadField(std::int32_t Row, std::int32_t Column, std::string& Text);
    // The first delivered field of the first row that matches SearchText (by SearchColumns,
    // SelectColumns, the row filter and GetSelectFlags), and its file row. An empty
    // SearchText finds nothing and asks no file.
    bool Lookup(const std::string& SearchText, std::string& Text, std::int32_t& Row);
    // Raises ECSVError for the library's last code when it is negative and not End of File.
    void CheckError() const;

    // The field handler's state.
    TCSVSelectMode SelectMode() const { return selectMode_; }
    void SetSelectMode(TCSVSelectMode mode) { selectMode_ = mode; }
    std::int32_t RowFilter() const { return rowFilter_; }
    void SetRowFilter(std::int32_t row) { rowFilter_ = row; }
    const std::string& ResultText() const { return resultText_; }
    std::int32_t ResultRow() const { return resultRow_; }
    std::vector<std::string>& ResultList() { return resultList_; }
    void SetDestinationTable(TCSVTable* table) { destination_ = table; }

    // The callbacks a select hands to the library; the user value is the table.
    static void FieldCallback(std::int32_t cols_in_database, std::int32_t row_database,
                              std::int32_t col_database, std::int32_t row_resultset,
                              std::int32_t col_resultset, const char* col_current_data, void* user);
    static std::int32_t CompareCallback(const char* search, const char* field,
                                        std::int32_t col_database, void* user);

  private:
    // CheckError, then the library's result.
    std::int32_t Checked(std::int32_t result) const;
    void FillListView(std::int32_t row_resultset, std::int32_t col_resultset,
                      const std::string& text);
    void DataChanged();

    platform::DbFileHandle handle_ = 0;
    std::int32_t rowFilter_ = 0;
    TCSVSelectMode selectMode_ = smRowList;
    std::string resultText_;
    std::int32_t resultRow_ = 0;
    TCSVTable* destination_ = nullptr;  // not owned
    std::vector<std::string> resultList_;
    std::string rowText_;
};

}  // namespace korvane
