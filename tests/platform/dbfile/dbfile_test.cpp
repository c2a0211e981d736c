/*
 * Drives the C-style table calls against real files in a temporary folder. dbfileOPEN reads a file
 * into a table and hands out a handle, or 0 on failure; the other calls reach the table through
 * that handle, and the file changes only at dbfileCOMMIT. dbfileROLLBACK returns to the file's
 * content, and dbfileCLOSE drops pending changes. The tests compare return codes, dbfileLASTERROR
 * and the bytes on disk, reading the last error straight after the call it belongs to.
 */
#include "platform/dbfile/dbfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dbfile/table_file.h"
#include "tests/support/temp_folder.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

class DbFileTest : public ::testing::Test {
  protected:
    std::string write(const std::string& name, const std::string& text) {
        return folder_.write(name, text);
    }
    static std::string read(const std::string& path) { return testing::TempFolder::read(path); }
    static std::int32_t insert(DbFileHandle handle, const std::string& line) {
        return dbfileINSERT(handle, line.c_str(), static_cast<std::int32_t>(line.size()));
    }
    // Selects the whole table and joins each row's fields with '|'. The callback gets one field
    // per call, in column order, so column 1 opens a new line and later columns extend it: "030"
    // then "Berlin" becomes "030|Berlin". The lambda captures nothing and reaches the vector
    // through the user pointer.
    static std::vector<std::string> rows(DbFileHandle handle) {
        std::vector<std::string> out;
        auto collect = [](std::int32_t, std::int32_t, std::int32_t, std::int32_t row,
                          std::int32_t col, const char* text, void* user) {
            auto& lines = *static_cast<std::vector<std::string>*>(user);
            if (col == 1) {
                lines.emplace_back();
            } else {
                lines.back() += '|';
            }
            lines.back() += text;
            // Result rows count from 1 without gaps, so the row number equals the lines begun so
            // far.
            EXPECT_EQ(static_cast<std::size_t>(row), lines.size());
        };
        dbfileSELECT(handle, "", "", "", 0, 0, collect, &out);
        return out;
    }

    testing::TempFolder folder_;
    // Declared after folder_ because members are initialised in declaration order and this one
    // calls folder_.path().
    const fs::path& dir_ = folder_.path();
};

TEST_F(DbFileTest, OpenReportsWhyItFailed) {
    EXPECT_EQ(dbfileOPEN((dir_ / "missing.txt").c_str(), 2, ';'), 0u);
    EXPECT_EQ(dbfileLASTERROR(), kDbFileNotFound);
    EXPECT_EQ(dbfileOPEN(dir_.c_str(), 2, ';'), 0u);
    EXPECT_EQ(dbfileLASTERROR(), kDbFileCannotOpen);
    // A FIFO cannot be opened as a table either: it is no I/O error.
    const fs::path fifo = dir_ / "t.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(dbfileOPEN(fifo.c_str(), 2, ';'), 0u);
    EXPECT_EQ(dbfileLASTERROR(), kDbFileCannotOpen);
    // The file itself is fine; the line break as separator is what gets refused.
    EXPECT_EQ(dbfileOPEN(write("t.txt", "a;b\n").c_str(), 2, '\n'), 0u);
    EXPECT_EQ(dbfileLASTERROR(), kDbFileInvalidParam);

    const std::string big = write("big.txt", "");
    // Growing the empty file with truncate gives it a size one byte over the limit without writing
    // that much data.
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kMaxTableFileBytes) + 1), 0);
    EXPECT_EQ(dbfileOPEN(big.c_str(), 2, ';'), 0u);
    EXPECT_EQ(dbfileLASTERROR(), kDbFileNoMemory);
}

TEST_F(DbFileTest, ClosedOrUnknownHandlesAreNotOpen) {
    const DbFileHandle handle = dbfileOPEN(write("t.txt", "a;b\n").c_str(), 2, ';');
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(dbfileCLOSE(handle), kDbFileOk);
    std::int32_t rowCount = -1;
    std::int32_t columnCount = -1;
    EXPECT_EQ(dbfileINFO(handle, &rowCount, &columnCount), kDbFileNotOpen);
    EXPECT_EQ(dbfileCLOSE(handle), kDbFileNotOpen);
    EXPECT_EQ(dbfileCOMMIT(0), kDbFileNotOpen);
    EXPECT_EQ(dbfileLASTERROR(), kDbFileNotOpen);
}

TEST_F(DbFileTest, SelectReportsTheDeliveredRows) {
    const DbFileHandle handle = dbfileOPEN(write("t.txt", "a;1\nb;2\nab;3\n").c_str(), 2, ';');
    std::int32_t rowCount = 0;
    std::int32_t columnCount = 0;
    EXPECT_EQ(dbfileINFO(handle, &rowCount, &columnCount), kDbFileOk);
    EXPECT_EQ(rowCount, 3);
    EXPECT_EQ(columnCount, 2);
    // "a" and "ab" begin with "a" in column 1, so two rows count. A null callback is allowed: the
    // rows are counted and not delivered.
    EXPECT_EQ(dbfileSELECT(handle, "a", "1", "2", 0, kDbFileMatchStart | 3, nullptr, nullptr), 2);
    // After a successful select the last error holds the row count, so a positive value is no
    // error.
    EXPECT_EQ(dbfileLASTERROR(), 2);
    // Row 9 lies past the three rows, which is reported as end of file and not as a bad parameter.
    EXPECT_EQ(dbfileSELECT(handle, "", "", "1", 9, 1, nullptr, nullptr), kDbFileEndOfFile);
    EXPECT_EQ(dbfileLASTERROR(), kDbFileEndOfFile);
    EXPECT_EQ(dbfileCOMPARESELECT(handle, "", "", "", 0, 0, nullptr, nullptr, nullptr),
              kDbFileInvalidParam);
    dbfileCLOSE(handle);
}

TEST_F(DbFileTest, CommitWritesTheFileAndRollbackReadsItAgain) {
    const std::string path = write("t.txt", "030=Berlin\r\n");
    // The mode is set explicitly so that the check after the commit has a known value to find
    // again: saving must keep the file's permissions.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const DbFileHandle handle = dbfileOPEN(path.c_str(), 2, '=');
    EXPECT_EQ(insert(handle, "089=M\xFCnchen"), 2);
    EXPECT_EQ(read(path), "030=Berlin\r\n");  // nothing written before the commit
    EXPECT_EQ(dbfileCOMMIT(handle), kDbFileOk);
    // The new row takes on the file's CRLF line ends, and the byte 0xFC is written unchanged.
    EXPECT_EQ(read(path), "030=Berlin\r\n089=M\xFCnchen\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // Row 0 stands for all rows here. The deletion is still pending, so the rollback brings back
    // both rows, including the one committed above.
    EXPECT_EQ(dbfileDELETE(handle, 0), kDbFileOk);
    EXPECT_TRUE(rows(handle).empty());
    EXPECT_EQ(dbfileROLLBACK(handle), kDbFileOk);
    EXPECT_EQ(rows(handle), (std::vector<std::string>{"030|Berlin", "089|M\xFCnchen"}));

    const std::string line = "040=Hamburg";
    EXPECT_EQ(dbfileUPDATE(handle, 1, line.c_str(), static_cast<std::int32_t>(line.size())),
              kDbFileOk);
    EXPECT_EQ(dbfileCLOSE(handle), kDbFileOk);  // drops what was not committed
    EXPECT_EQ(read(path), "030=Berlin\r\n089=M\xFCnchen\r\n");
    EXPECT_EQ(fs::directory_iterator(dir_)->path().filename(), "t.txt");  // no temp file left
}

// A rename onto the link's own path would replace the link with a plain file and leave the target
// old. Both are checked: the link is still a link, and the target has the new row.
TEST_F(DbFileTest, CommitThroughASymbolicLinkWritesItsTarget) {
    const std::string target = write("t.txt", "a\n");
    const fs::path link = dir_ / "link.txt";
    fs::create_symlink(target, link);
    const DbFileHandle handle = dbfileOPEN(link.c_str(), 1, ';');
    insert(handle, "b");
    EXPECT_EQ(dbfileCOMMIT(handle), kDbFileOk);
    dbfileCLOSE(handle);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(target), "a\nb\n");
}

TEST_F(DbFileTest, FailedCommitKeepsTheChangesAndLeavesNoTempFile) {
    const std::string path = write("t.txt", "a\n");
    const DbFileHandle handle = dbfileOPEN(path.c_str(), 1, ';');
    insert(handle, "b");
    fs::remove(path);
    fs::create_directory(path);  // a folder in the way: the rename must fail
    EXPECT_EQ(dbfileCOMMIT(handle), kDbFileCannotSave);
    // The one entry is the folder standing in the file's place; a leftover temporary file would
    // make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    fs::remove(path);
    // The inserted row survived the failed attempt, so the same handle can commit again once the
    // way is clear, even though the file no longer exists.
    EXPECT_EQ(dbfileCOMMIT(handle), kDbFileOk);
    EXPECT_EQ(read(path), "a\nb\n");
    dbfileCLOSE(handle);
}

TEST_F(DbFileTest, CallbacksMayUseTheLibrary) {
    const DbFileHandle source = dbfileOPEN(write("s.txt", "a;1\nb;2\n").c_str(), 2, ';');
    const DbFileHandle copy = dbfileOPEN(write("d.txt", "").c_str(), 2, ';');
    struct Copy {
        DbFileHandle to;
        std::string row;
    } state{copy, {}};
    // Rebuilds each line from its fields and inserts it into the other table while the select on
    // the source is still running. For "a;1" the calls add "a" and then ";1"; the column equal to
    // cols completes the line, which is inserted and cleared for the next row.
    auto copyRow = [](std::int32_t cols, std::int32_t, std::int32_t, std::int32_t, std::int32_t col,
                      const char* text, void* user) {
        auto& s = *static_cast<Copy*>(user);
        s.row += (col == 1 ? "" : ";") + std::string(text);
        if (col == cols) {
            insert(s.to, s.row);
            s.row.clear();
        }
    };
    EXPECT_EQ(dbfileSELECT(source, "", "", "", 0, 0, copyRow, &state), 2);
    EXPECT_EQ(dbfileLASTERROR(), 2);
    EXPECT_EQ(rows(copy), (std::vector<std::string>{"a|1", "b|2"}));
    dbfileCLOSE(source);
    dbfileCLOSE(copy);
}

}  // namespace
}  // namespace korvane::platform
