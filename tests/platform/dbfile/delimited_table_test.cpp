/*
 * Exercises the in-memory table: text is loaded and split into rows and columns, queried through a
 * sink that receives one field at a time, changed by line, and saved back as text. Rows and
 * columns count from 1, and row 0 means all rows in select and remove. tableOf and Collected serve
 * most tests as input and output. Whole-field searches can run over an index or a plain walk, and
 * the randomised tests hold the two against each other. The last tests bound the memory a table
 * holds.
 */
#include "platform/dbfile/delimited_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/base/case_fold.h"

namespace korvane::platform {
namespace {

// Every delivered field as "row/col=text", result positions in brackets.
struct Collected {
    std::vector<std::string> fields;
    // The sink keeps a pointer to this object, so the object must outlive the select. A temporary,
    // as in Collected().sink() within the call, is enough because it lives until the full
    // expression ends.
    DelimitedTable::FieldSink sink() {
        return [this](const DeliveredField& f) {
            fields.push_back(std::to_string(f.rowDatabase) + "/" + std::to_string(f.colDatabase) +
                             "[" + std::to_string(f.rowResult) + "," + std::to_string(f.colResult) +
                             "]=" + f.text);
        };
    }
};

// With columns at 0 the width is not declared and follows the widest row.
DelimitedTable tableOf(std::string_view text, char separator = ';', std::int32_t columns = 0) {
    DelimitedTable table(separator, columns);
    table.load(text);
    return table;
}

TEST(DelimitedTable, LoadAndSaveKeepTheFile) {
    struct Case {
        const char* text;
        std::int32_t rows;
        std::int32_t columns;
        const char* saved;
    };
    // The line end found in the text is used again on saving. In "a\r\r\nb\r" both lines lose
    // their trailing CRs, giving the rows "a" and "b", and each is saved with a single CRLF.
    const Case cases[] = {
        {"", 0, 0, ""},
        {"a;b\nc;d\n", 2, 2, "a;b\nc;d\n"},
        {"a;b\r\nc;d\r\n", 2, 2, "a;b\r\nc;d\r\n"},
        {"a;b\nc;d", 2, 2, "a;b\nc;d\n"},        // the last line gains its line break
        {"a\n\nb;c;d\n", 3, 3, "a\n\nb;c;d\n"},  // a blank line is a row, rows stay in place
        {"x\r;y\n", 1, 2, "x\r;y\n"},            // a CR inside a line is data
        {"a\r\r\nb\r", 2, 1, "a\r\nb\r\n"},      // CRs at a line end are line end
    };
    for (const Case& c : cases) {
        const DelimitedTable table = tableOf(c.text);
        EXPECT_EQ(table.rowCount(), c.rows) << c.text;
        EXPECT_EQ(table.columnCount(), c.columns) << c.text;
        EXPECT_EQ(table.save(), c.saved) << c.text;
        // Loading does not count as a change, even where the saved text differs from the loaded
        // one, as with a missing last line break.
        EXPECT_FALSE(table.modified());
    }
}

TEST(DelimitedTable, DeclaredColumnsPadShortRowsAndKeepTheRestInTheLastColumn) {
    // With two columns declared, only the first separator splits: "040=Ham=burg" gives "040" and
    // "Ham=burg". The short row "089" reads as having an empty second field but is saved without
    // an added separator.
    const DelimitedTable table = tableOf("030=Berlin\n089\n040=Ham=burg\n", '=', 2);
    EXPECT_EQ(table.columnCount(), 2);
    EXPECT_EQ(table.field(2, 2), "");
    EXPECT_EQ(table.field(3, 2), "Ham=burg");
    // A row past the end reads as empty text instead of failing.
    EXPECT_EQ(table.field(9, 1), "");
    EXPECT_EQ(table.save(), "030=Berlin\n089\n040=Ham=burg\n");
}

TEST(DelimitedTable, SelectFlags) {
    const DelimitedTable table =
        tableOf("Berlin;030\nberliner;0301\nBonn;0228\n\xC4rzte;\xE4rzte\n");
    struct Case {
        const char* search;
        std::uint32_t flags;
        std::int32_t rows;
    };
    const Case cases[] = {
        {"Berlin", 0, 1},                                                   // exact, case counts
        {"berlin", kDbFileIgnoreCase, 1},                                   // exact, case folds
        {"Ber", kDbFileMatchStart, 1},                                      // from the beginning
        {"ber", kDbFileMatchStart | kDbFileIgnoreCase, 2},                  // ... case folds
        {"ber", kDbFileMatchStart | kDbFileIgnoreCase | kDbFileBinary, 1},  // binary: bytes
        {"30", kDbFileMatchEnd, 1},                                         // from the end
        {"0", kDbFileMatchStart, 3},                      // any searched column may match
        {"030", kDbFileMatchStart | kDbFileMatchEnd, 2},  // either end
        {"\xE4rzte", kDbFileIgnoreCase, 1},               // Windows-1252 umlauts fold
        {"", 0, 4},                                       // no search text: every row
        {"Hamburg", kDbFileMatchStart, 0},
    };
    for (const Case& c : cases) {
        SelectQuery query;
        query.search = c.search;
        query.flags = c.flags;
        Collected got;
        EXPECT_EQ(table.select(query, got.sink()), c.rows) << c.search << " flags " << c.flags;
        // Without selected columns both columns of a matching row are delivered, once. The last
        // row matches "\xE4rzte" in both of its columns under case folding and still counts as one
        // row with two fields.
        EXPECT_EQ(got.fields.size(), static_cast<std::size_t>(c.rows) * 2) << c.search;
    }
}

TEST(DelimitedTable, SelectColumnsAndRows) {
    const DelimitedTable table = tableOf("a;b;c\nd;e;f\ng;h;i\n");
    SelectQuery query;
    query.search = "e";
    query.searchColumns = "2";
    // The list sets the order of delivery, and a blank after the comma is accepted. Column 3
    // therefore arrives first, as result column 1, and column 1 second.
    query.selectColumns = "3, 1";
    query.flags = kDbFileSearchColumnsGiven | kDbFileSelectColumnsGiven;
    Collected got;
    EXPECT_EQ(table.select(query, got.sink()), 1);
    EXPECT_EQ(got.fields, (std::vector<std::string>{"2/3[1,1]=f", "2/1[1,2]=d"}));

    query.search = "d";  // not in the searched column
    EXPECT_EQ(table.select(query, Collected().sink()), 0);

    SelectQuery one;
    // A row number limits the select to that row, and "2-3" is a range of columns.
    one.row = 3;
    one.selectColumns = "2-3";
    one.flags = kDbFileSelectColumnsGiven;
    Collected row3;
    EXPECT_EQ(table.select(one, row3.sink()), 1);
    EXPECT_EQ(row3.fields, (std::vector<std::string>{"3/2[1,1]=h", "3/3[1,2]=i"}));

    struct Bad {
        std::int32_t row;
        const char* columns;
        std::int32_t code;
    };
    // The table has three rows and three columns. Row 4 is past the end, while a negative row,
    // column 0, column 4, a non-number and a backward range are bad parameters. None of them may
    // deliver a field before the error is found.
    const Bad bad[] = {{4, "1", kDbFileEndOfFile},    {-1, "1", kDbFileInvalidParam},
                       {0, "0", kDbFileInvalidParam}, {0, "4", kDbFileInvalidParam},
                       {0, "x", kDbFileInvalidParam}, {0, "3-2", kDbFileInvalidParam}};
    for (const Bad& b : bad) {
        SelectQuery q;
        q.row = b.row;
        q.selectColumns = b.columns;
        q.flags = kDbFileSelectColumnsGiven;
        Collected none;
        EXPECT_EQ(table.select(q, none.sink()), b.code) << b.row << " " << b.columns;
        EXPECT_TRUE(none.fields.empty());
    }
}

TEST(DelimitedTable, CompareFunctionDecidesTheMatch) {
    const DelimitedTable table = tableOf("1;x\n22;y\n333;z\n");
    SelectQuery query;
    query.search = "2";
    query.searchColumns = "1";
    query.flags = kDbFileSearchColumnsGiven;
    // The function replaces the built-in comparison, and 0 means a match. The search text "2" is
    // read as a length here: "22" and "333" match and "1" does not, though no field equals "2".
    query.compare = [](const std::string& search, const std::string& field, std::int32_t column) {
        EXPECT_EQ(column, 1);
        return field.size() >= std::stoul(search) ? 0 : -1;  // at least two characters
    };
    EXPECT_EQ(table.select(query, Collected().sink()), 2);
}

TEST(DelimitedTable, WritesRefuseLinesThatWouldAddColumnsOrRows) {
    DelimitedTable table = tableOf("030=Berlin\n", '=', 2);
    // Loading keeps a surplus separator in the last column, but writing refuses it. The last entry
    // needs its length of 12 (7 characters, the NUL, 4 more), as the view would otherwise end at
    // the NUL.
    const std::string_view bad[] = {"040=Ham=burg", "040=Ham\nburg", "040=Ham\rburg",
                                    std::string_view("040=Ham\0burg", 12)};
    for (const std::string_view line : bad) {
        EXPECT_EQ(table.insert(line), kDbFileInvalidParam) << line;
        EXPECT_EQ(table.update(1, line), kDbFileInvalidParam) << line;
    }
    EXPECT_FALSE(table.modified());
    EXPECT_EQ(table.save(), "030=Berlin\n");

    // An insert returns the number of the new row, not kDbFileOk.
    EXPECT_EQ(table.insert("040=Hamburg"), 2);
    EXPECT_EQ(table.insert("089"), 3);
    EXPECT_EQ(table.update(3, "089=M\xFCnchen"), kDbFileOk);
    EXPECT_EQ(table.update(4, "x"), kDbFileInvalidParam);
    // Unlike in remove, row 0 does not stand for all rows here.
    EXPECT_EQ(table.update(0, "x"), kDbFileInvalidParam);
    EXPECT_TRUE(table.modified());
    EXPECT_EQ(table.save(), "030=Berlin\n040=Hamburg\n089=M\xFCnchen\n");

    // The rows below move up, so the old row 3 is now row 2 and the next call finds no row 3.
    EXPECT_EQ(table.remove(2), kDbFileOk);
    EXPECT_EQ(table.remove(3), kDbFileInvalidParam);
    EXPECT_EQ(table.save(), "030=Berlin\n089=M\xFCnchen\n");
    EXPECT_EQ(table.remove(0), kDbFileOk);
    EXPECT_EQ(table.rowCount(), 0);
}

TEST(DelimitedTable, UndeclaredColumnsFollowTheWidestRow) {
    DelimitedTable table(';', 0);
    EXPECT_EQ(table.insert("a;b;c"), 1);  // an empty table takes any width
    EXPECT_EQ(table.columnCount(), 3);
    // Once a row exists, its width is the limit: a fourth field is refused, while a shorter row is
    // accepted.
    EXPECT_EQ(table.insert("a;b;c;d"), kDbFileInvalidParam);
    EXPECT_EQ(table.insert("a"), 2);
    EXPECT_EQ(table.remove(1), kDbFileOk);
    // Removing the widest row narrows the table again, here from 3 columns to 1.
    EXPECT_EQ(table.columnCount(), 1);
}

TEST(DelimitedTable, SinkMayChangeTheTableItReads) {
    DelimitedTable table = tableOf("a\nb\nc\n");
    SelectQuery query;
    std::vector<std::string> seen;
    // The text is copied before the removal. The select has to look at the row count again after
    // each sink call; going on to the old row 2 would read a row that is gone.
    table.select(query, [&](const DeliveredField& f) {
        seen.push_back(f.text);
        table.remove(0);
    });
    EXPECT_EQ(seen, std::vector<std::string>{"a"});
}

// Searches for whole fields go through an index of the column; a compare function that
// says the same forces the walk through every row. Both must deliver the same fields in the
// same order, whatever inserts, updates and removes came before, and the widest row must be
// known without a recount.
TEST(DelimitedTable, IndexedSearchesAgreeWithTheWalk) {
    // A fixed seed repeats the same sequence on each run, so a reported round can be reproduced.
    std::mt19937 random(99);
    const std::vector<std::string> keys = {"030", "089", "abc", "ABC", "\xC4rger", "\xE4rger", ""};
    // Builds a line of one to three fields. The keys include pairs that differ only in case, and
    // an empty field.
    auto line = [&] {
        std::string text = keys[random() % keys.size()];
        for (std::uint32_t n = random() % 3; n > 0; --n) {
            text += ";" + keys[random() % keys.size()];
        }
        return text;
    };
    DelimitedTable table(';', 0);
    for (int i = 0; i < 60; ++i) {
        table.insert(line());
    }
    for (int round = 0; round < 400; ++round) {
        switch (random() % 4) {
            case 0:
                table.insert(line());
                break;
            case 1:
                table.update(1 + static_cast<std::int32_t>(random() % table.rowCount()), line());
                break;
            case 2:
                table.remove(1 + static_cast<std::int32_t>(random() % table.rowCount()));
                break;
            // A quarter of the rounds change nothing, so a search can also meet an index left from
            // an earlier round.
            default:
                break;
        }
        SelectQuery query;
        // The last key, the empty one, is left out: an empty search text selects every row and
        // would not look for empty fields.
        query.search = keys[random() % (keys.size() - 1)];
        const std::uint32_t flagChoices[] = {0, kDbFileIgnoreCase,
                                             kDbFileIgnoreCase | kDbFileBinary};
        query.flags = flagChoices[random() % 3] | kDbFileSearchColumnsGiven;
        query.searchColumns = random() % 2 == 0 ? "1" : "2,3";
        Collected indexed;
        const std::int32_t count = table.select(query, indexed.sink());
        // Case folds only when kDbFileBinary is absent; with it the bytes must be equal, so "abc"
        // no longer finds "ABC". The compare function has to follow the same rule or the two
        // results would differ for no fault of the index.
        const bool fold = query.flags == (kDbFileIgnoreCase | kDbFileSearchColumnsGiven);
        query.compare = [fold](const std::string& search, const std::string& field, std::int32_t) {
            return (fold ? equalsIgnoreCase1252(search, field) : search == field) ? 0 : 1;
        };
        Collected walked;
        ASSERT_EQ(count, table.select(query, walked.sink())) << "round " << round;
        ASSERT_EQ(indexed.fields, walked.fields) << "round " << round;
        // Loading the saved text into a fresh table counts the columns from scratch, which checks
        // the width kept up to date through the changes.
        ASSERT_EQ(table.columnCount(), tableOf(table.save()).columnCount()) << "round " << round;
    }
}

TEST(DelimitedTable, IndexedSearchGoesOnAsTheWalkWhenTheSinkChangesTheTable) {
    // The sink removes the first row it is given and then inserts a further matching row:
    // the walk meets the rows that moved up and the new one.
    for (const bool indexed : {true, false}) {
        DelimitedTable table = tableOf("k;1\nx;2\nk;3\nk;4\n");
        SelectQuery query;
        query.search = "k";
        query.flags = kDbFileSearchColumnsGiven;
        query.searchColumns = "1";
        if (!indexed) {
            query.compare = [](const std::string& search, const std::string& field, std::int32_t) {
                return search == field ? 0 : 1;
            };
        }
        // Run for both variants, so that they differ in nothing but the compare function.
        table.select(query, [](const DeliveredField&) {});  // the index comes with the second
        std::vector<std::string> seen;
        bool changed = false;
        table.select(query, [&](const DeliveredField& f) {
            seen.push_back(std::to_string(f.rowDatabase) + "=" + f.text);
            // Waits for the last field of row 1, so that row is delivered whole before it goes.
            // The table is then x;2, k;3, k;4, k;5. The search continues at row 2, so x;2, now row
            // 1, is never met, and k;5 is found as row 4.
            if (!changed && f.colDatabase == 2) {
                changed = true;
                table.remove(1);
                table.insert("k;5");
            }
        });
        const std::vector<std::string> expected = {"1=k", "1=1", "2=k", "2=3",
                                                   "3=k", "3=4", "4=k", "4=5"};
        EXPECT_EQ(seen, expected) << (indexed ? "indexed" : "walked");
    }
}

TEST(DelimitedTable, ErrorTexts) {
    struct Case {
        std::int32_t code;
        const char* text;
    };
    // A positive code is a row count and goes into the text; 0 is a plain success. -7 has no text
    // of its own and gets the general one.
    const Case cases[] = {{3, "OK (3 Rows)"},
                          {0, "OK"},
                          {-1, "Undefined"},
                          {-20, "File not found"},
                          {-21, "Cannot open file"},
                          {-22, "I/O undefined"},
                          {-30, "End of File"},
                          {-40, "Invalid Param"},
                          {-41, "File not open"},
                          {-42, "no memory"},
                          {-43, "cannot save memory-file"},
                          {-7, "unknown error"}};
    for (const Case& c : cases) {
        EXPECT_EQ(dbfileErrorText(c.code), c.text) << c.code;
    }
}

}  // namespace
}  // namespace korvane::platform

namespace korvane::platform {
namespace {

// A table of many short fields holds little more than its file: the lines and a small
// index per row, not a string per field.
TEST(DelimitedTableMemory, ATableHoldsLittleMoreThanItsFile) {
    std::string text;
    for (int i = 0; i < 200000; ++i) {
        text += std::to_string(i % 997) + ";a;b;" + std::to_string(i) + "\n";
    }
    DelimitedTable table(';', 0);
    // Passed without std::move because the text is still needed for the comparisons below.
    table.adopt(text);
    EXPECT_EQ(table.rowCount(), 200000);
    EXPECT_EQ(table.field(200000, 4), "199999");
    // The file is about 2.9 MB, so the limit is about 5.7 MB. On a 64-bit platform, 800,000 string
    // objects of 24 bytes or more would alone take over 19 MB.
    EXPECT_LT(table.heldBytes(), text.size() * 2) << "file " << text.size();
    EXPECT_EQ(table.save(), text);

    // One lookup, as a tool makes it, walks; the index comes with the second.
    SelectQuery query;
    query.search = "42";
    query.flags = kDbFileSearchColumnsGiven;
    query.searchColumns = "1";
    std::int32_t found = table.select(query, [](const DeliveredField&) {});
    // Column 1 holds 42 at i = 42, 1039 and so on in steps of 997, up to 42 + 200 * 997 = 199442,
    // which makes 201 rows.
    EXPECT_EQ(found, 201);
    const std::size_t walked = table.heldBytes();
    EXPECT_LT(walked, text.size() * 2) << "no index for one search";
    found = table.select(query, [](const DeliveredField&) {});
    EXPECT_EQ(found, 201);
    // The index is expected to take more than one 32-bit number per row, here 800,000 bytes.
    EXPECT_GT(table.heldBytes(), walked + 200000 * sizeof(std::int32_t)) << "the index of column 1";
}

// Rewriting rows over and over keeps the memory bounded and every row right.
TEST(DelimitedTableMemory, ChangedRowsDoNotPileUp) {
    std::string text;
    for (int i = 1; i <= 1000; ++i) {
        text += "row" + std::to_string(i) + ";x\n";
    }
    DelimitedTable table(';', 2);
    table.load(text);
    for (int round = 0; round < 200; ++round) {
        // Steps of 7 touch 143 rows, so 200 rounds make 28,600 updates.
        for (int row = 1; row <= 1000; row += 7) {
            ASSERT_EQ(table.update(row, "row" + std::to_string(row) + ";" + std::to_string(round)),
                      kDbFileOk);
        }
    }
    ASSERT_EQ(table.remove(2), kDbFileOk);
    // The limit comes to about 240,000 bytes. Keeping each replaced line would add about 267,000,
    // so the space of old lines has to be reclaimed along the way.
    EXPECT_LT(table.heldBytes(), 4 * text.size() + 200 * 1024);
    EXPECT_EQ(table.field(1, 2), "199");
    EXPECT_EQ(table.field(2, 1), "row3");
    // With row 2 gone, the old row 8 is row 7. It was among the rewritten rows (1, 8, 15, ...), so
    // it must show the value of the last round, 199.
    EXPECT_EQ(table.field(7, 1), "row8");
    EXPECT_EQ(table.field(7, 2), "199");
    EXPECT_EQ(table.rowCount(), 999);
}

}  // namespace
}  // namespace korvane::platform
