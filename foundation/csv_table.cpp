/*
 * Wraps the dbfile functions in a table component that holds one handle and turns the library's
 * last error into an ECSVError. Reads go through Select: the library hands fields to the static
 * FieldCallback, which finds the table through the user pointer, and HandleField stores or
 * forwards each field according to selectMode_. A reading method therefore sets the mode and
 * clears the old result before it selects, and picks up the result afterwards. Insert, Update and
 * Delete check for errors first and then announce a success through DataChanged.
 */
#include "foundation/csv_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace korvane {

using namespace platform;

namespace {

constexpr std::uint32_t kReadFieldFlags = 13;  // select columns given, any case, from start
constexpr std::uint32_t kCopyFlags = 12;       // any case, from the start: with "" every row

std::string csvErrorMessage(std::int32_t code) {
    char text[256];
    // A longer message is cut to 255 characters and still terminated.
    std::snprintf(text, sizeof text, "Error in dbfile.dll: #%d=%s)", static_cast<int>(code),
                  CSVErrorText(code).c_str());
    return text;
}

}  // namespace

ECSVError::ECSVError(std::int32_t code)
    : std::runtime_error(csvErrorMessage(code)), errorCode_(code) {}

std::string CSVErrorText(std::int32_t code) {
    return dbfileErrorText(code);
}

TCSVTable::TCSVTable(TComponent* owner) : TComponentEx(owner) {}

TCSVTable::~TCSVTable() {
    Destroying();
    // Close can throw through CheckError, and an exception that leaves a destructor ends the
    // program.
    try {
        Close();
    } catch (const ECSVError&) {
        // The handle is gone either way; a destructor reports nothing.
    }
}

// The argument is evaluated before the body runs, so the dbfile call is already done and
// CheckError sees the error it left.
std::int32_t TCSVTable::Checked(std::int32_t result) const {
    CheckError();
    return result;
}

void TCSVTable::CheckError() const {
    const std::int32_t code = dbfileLASTERROR();
    // End of file does not throw although its code may be negative, so callers must judge by the
    // call's result whether they got anything.
    if (code < 0 && code != kDbFileEndOfFile) {
        throw ECSVError(code);
    }
}

std::int32_t TCSVTable::LastError() const {
    return dbfileLASTERROR();
}

bool TCSVTable::Open(bool CreateIfMissing) {
    // An open table stays on its present file; a changed CSVFile takes effect only after Close.
    if (IsOpen()) {
        return true;
    }
    handle_ = dbfileOPEN(CSVFile.c_str(), ColumnCount, Separator);
    if (handle_ == 0 && dbfileLASTERROR() == kDbFileNotFound && CreateIfMissing) {
        // O_EXCL: a file that appeared meanwhile is opened as it is, never emptied. The user's
        // data is readable by its owner only.
        const int fd = ::open(CSVFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
        }
        // Passing false limits this to one retry. A failed creation is not reported here; the
        // second open decides the outcome and raises the error.
        return Open(false);
    }
    CheckError();
    return IsOpen();
}

void TCSVTable::Close() {
    if (!IsOpen()) {
        return;
    }
    const DbFileHandle handle = handle_;
    // Cleared before the library call, so the table counts as closed even if CheckError throws,
    // and a second Close, such as the destructor's, returns at once.
    handle_ = 0;
    dbfileCLOSE(handle);
    CheckError();
}

bool TCSVTable::Commit() {
    return IsOpen() && Checked(dbfileCOMMIT(handle_)) >= 0;
}

bool TCSVTable::Rollback() {
    return IsOpen() && Checked(dbfileROLLBACK(handle_)) >= 0;
}

void TCSVTable::DataChanged() {
    if (OnDataChanged) {
        OnDataChanged(this);
    }
}

std::int32_t TCSVTable::Insert(const std::string& Line) {
    const std::int32_t result =
        dbfileINSERT(handle_, Line.c_str(), static_cast<std::int32_t>(Line.size()));
    // On an error this throws before DataChanged, so listeners hear only of rows that were stored.
    CheckError();
    if (result >= 0) {
        DataChanged();
    }
    return result;
}

std::int32_t TCSVTable::Update(std::int32_t Row, const std::string& Line) {
    const std::int32_t result =
        dbfileUPDATE(handle_, Row, Line.c_str(), static_cast<std::int32_t>(Line.size()));
    CheckError();
    if (result >= 0) {
        DataChanged();
    }
    return result;
}

bool TCSVTable::Delete(std::int32_t Row) {
    // Success is exactly 0 here, while Insert and Update accept any result from 0 up.
    const bool done = dbfileDELETE(handle_, Row) == 0;
    CheckError();
    if (done) {
        DataChanged();
    }
    return done;
}

std::int32_t TCSVTable::GetTableInfo(int Index) {
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::int32_t result = 0;
    if (IsOpen() && dbfileINFO(handle_, &rows, &columns) == 0) {
        // Index 0 asks for the rows and 1 for the columns; any other index gives 0, as does a
        // closed table.
        result = Index == 0 ? rows : Index == 1 ? columns : 0;
    }
    CheckError();
    return result;
}

std::uint32_t TCSVTable::GetSelectFlags() const {
    std::uint32_t flags = 0;
    if (QueryOptions.Contains(qoSelectSpecified)) {
        flags |= kDbFileSelectColumnsGiven;
    }
    if (QueryOptions.Contains(qoSearchSpecified)) {
        flags |= kDbFileSearchColumnsGiven;
    }
    // This flag is the inverse of its option: with no options set, the search ignores case.
    if (!QueryOptions.Contains(qoSearchCaseSensitive)) {
        flags |= kDbFileIgnoreCase;
    }
    if (QueryOptions.Contains(qoSearchBinary)) {
        flags |= kDbFileBinary;
    }
    if (SearchOptions == soSearchFromBeginning) {
        flags |= kDbFileMatchStart;
    } else if (SearchOptions == soSearchFromEnd) {
        flags |= kDbFileMatchEnd;
    }
    return flags;
}

std::int32_t TCSVTable::Select(const std::string& SearchText, void* User,
                               DbFileFieldCallback Callback, std::uint32_t Flags, std::int32_t Row,
                               const std::string& SelectColumnsText,
                               const std::string& SearchColumnsText) {
    // User must be the table itself, because both callbacks cast it back. The library takes the
    // search columns before the select columns, the reverse of this method's parameters. ReadField
    // and AssignTo also come through here, so CompareMode applies to them too.
    switch (CompareMode) {
        case compareAuto:
            return dbfileSELECT(handle_, SearchText.c_str(), SearchColumnsText.c_str(),
                                SelectColumnsText.c_str(), Row, Flags, Callback, User);
        case compareManual:
            return dbfileCOMPARESELECT(handle_, SearchText.c_str(), SearchColumnsText.c_str(),
                                       SelectColumnsText.c_str(), Row, Flags, Callback,
                                       &TCSVTable::CompareCallback, User);
    }
    return 0;
}

bool TCSVTable::ReadField(std::int32_t Row, std::int32_t Column, std::string& Text) {
    // Only one column is selected, so the last field delivered is the one wanted. The old text is
    // cleared first, and Text is set before CheckError, so it holds no stale value even when this
    // throws.
    selectMode_ = smLastField;
    resultText_.clear();
    const std::int32_t delivered = Select("", this, &TCSVTable::FieldCallback, kReadFieldFlags, Row,
                                          std::to_string(Column), "");
    // Only a delivered row is a field: past the last row there is nothing to read.
    const bool found = delivered > 0;
    Text = found ? resultText_ : std::string();
    CheckError();
    return found;
}

bool TCSVTable::Lookup(const std::string& SearchText, std::string& Text, std::int32_t& Row) {
    Text.clear();
    Row = 0;
    // An empty search text would match every row, so it counts as not found.
    if (SearchText.empty()) {
        return false;
    }
    selectMode_ = smFirstField;
    resultText_.clear();
    resultRow_ = 0;
    const bool found = Select(SearchText, this, &TCSVTable::FieldCallback, GetSelectFlags(),
                              rowFilter_, SelectColumns, SearchColumns) >= 1;
    if (found) {
        Text = resultText_;
        // This is the row number in the database, not in the result: if the first hit is database
        // row 7, Row becomes 7.
        Row = resultRow_;
    }
    CheckError();
    return found;
}

void TCSVTable::AssignTo(TComponent& Destination) {
    auto* table = dynamic_cast<TCSVTable*>(&Destination);
    if (table == nullptr) {
        throw std::invalid_argument("cannot assign a " + ClassName() + " to a " +
                                    Destination.ClassName() + "; the destination must be a table");
    }
    table->Delete(0);
    // Mode and destination must be set before Select, because the rows are inserted into the
    // destination from HandleField while Select is still running.
    selectMode_ = smCopyRows;
    destination_ = table;
    Select("", this, &TCSVTable::FieldCallback, kCopyFlags, 0, "", "");
    CheckError();
}

void TCSVTable::HandleField(std::int32_t cols_in_database, std::int32_t row_database,
                            std::int32_t col_database, std::int32_t row_resultset,
                            std::int32_t col_resultset, const char* col_current_data) {
    // A std::string must not be built from a null pointer, so a null field is read as empty text.
    const std::string text = col_current_data != nullptr ? col_current_data : "";
    switch (selectMode_) {
        case smRowList:
            // Acting on the first column alone enters each row once, however many columns are
            // delivered.
            if (col_resultset == 1) {
                resultList_.push_back(std::to_string(row_database));
            }
            break;
        case smListView:
            if (OnQueryData) {
                OnQueryData(this, cols_in_database, row_database, col_database, row_resultset,
                            col_resultset, text);
            }
            FillListView(row_resultset, col_resultset, text);
            break;
        case smLastField:
            resultText_ = text;
            break;
        case smFirstField:
            if (row_resultset == 1 && col_resultset == 1) {
                resultRow_ = row_database;
                resultText_ = text;
            }
            break;
        case smCopyRows:
        case smNumberedRows:
            // Column 1 starts a new row text and later columns are appended. With three columns
            // and ';' as separator, "a", "b", "c" grow to "a;b;c", which is passed on at column 3;
            // smNumberedRows makes it "#7 a;b;c" for database row 7. The end is tested against the
            // database's column count, so a select of fewer columns would never complete a row.
            if (col_resultset == 1) {
                rowText_ = text;
            } else {
                rowText_ += Separator;
                rowText_ += text;
            }
            if (col_resultset == cols_in_database) {
                if (selectMode_ == smCopyRows) {
                    if (destination_ != nullptr) {
                        // Goes through the destination's own Insert, so its OnDataChanged fires
                        // once for each copied row.
                        destination_->Insert(rowText_);
                    }
                } else {
                    resultList_.push_back("#" + std::to_string(row_database) + " " + rowText_);
                }
            }
            break;
        case smFieldList:
            resultList_.push_back(text);
            break;
    }
}

void TCSVTable::FillListView(std::int32_t row_resultset, std::int32_t col_resultset,
                             const std::string& text) {
    if (CSVListView == nullptr || CSVListView->ColumnCount() < col_resultset || row_resultset < 1 ||
        col_resultset < 1) {
        return;
    }
    // Items count from 1, and column 1 is the caption, so column n goes to subitem n - 1. Row 3,
    // column 4 on an empty view adds three items, gives the third three subitems and sets the last
    // of them.
    while (CSVListView->ItemCount() < row_resultset) {
        CSVListView->AddItem();
    }
    const int item = row_resultset;
    while (CSVListView->SubItemCount(item) < col_resultset - 1) {
        CSVListView->AddSubItem(item);
    }
    if (col_resultset == 1) {
        CSVListView->SetCaption(item, text);
    } else {
        CSVListView->SetSubItem(item, col_resultset - 1, text);
    }
}

std::int32_t TCSVTable::CompareRows(const char*, const char*, std::int32_t) {
    // A fixed answer whatever the texts are, the same one CompareCallback gives when it has no
    // table.
    return -1;
}

void TCSVTable::FieldCallback(std::int32_t cols_in_database, std::int32_t row_database,
                              std::int32_t col_database, std::int32_t row_resultset,
                              std::int32_t col_resultset, const char* col_current_data,
                              void* user) {
    if (user != nullptr) {
        // The void pointer must have been made from a TCSVTable pointer; a derived class that
        // passes itself has to convert to that type first.
        static_cast<TCSVTable*>(user)->HandleField(cols_in_database, row_database, col_database,
                                                   row_resultset, col_resultset, col_current_data);
    }
}

std::int32_t TCSVTable::CompareCallback(const char* search, const char* field,
                                        std::int32_t col_database, void* user) {
    return user != nullptr ? static_cast<TCSVTable*>(user)->CompareRows(search, field, col_database)
                           : -1;
}

}  // namespace korvane
