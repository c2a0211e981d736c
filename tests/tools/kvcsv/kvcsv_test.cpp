// kvcsv against awk on the shipped area-code list.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace {

// Runs the built kvcsv and checks its output and exit status. On the shipped list, awk mostly
// supplies the expected text, so those checks follow the list when rows are added; cases with
// hand-written rows mainly use the short list. The error tests build their own unusual paths and
// look for the message. The last test reads the shipped list directly and checks its format,
// including the unique prefixes. A status of 0 means success, 1 no match and 2 an error.
const std::string kAreaCodes = KORVANE_DATA_DIR "/vorwahlen.txt";
// A short list whose rows stay put, for the cases that name rows and neighbours.
const std::string kShortList = KORVANE_TEST_DATA "/tools/kvcsv/data/area_codes_short.txt";
const std::string kKvcsv = KORVANE_BIN_DIR "/kvcsv";

using Output = korvane::testing::CommandOutput;

Output run(const std::string& command) {
    // Callers that look for an error message add 2>&1 to the command themselves.
    return korvane::testing::runCommand(command);
}

std::vector<std::string> prefixes() {
    std::vector<std::string> all;
    std::ifstream in(kAreaCodes, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        // A line without '=' is kept whole, as find then returns npos.
        all.push_back(line.substr(0, line.find('=')));
    }
    return all;
}

TEST(Kvcsv, LookupAgreesWithAwkOnTheAreaCodeList) {
    const std::vector<std::string> all = prefixes();
    // A list that cannot be opened gives an empty vector, which would leave only the fixed probes.
    ASSERT_GT(all.size(), 100u);
    // "0", "03" and "Berlin" occur in the list only as part of a prefix or in the second column,
    // so they tell an exact match on column 1 from a looser one.
    std::vector<std::string> probes = {"030", "0331", "03301", "0", "03", "99999", "Berlin"};
    // About sixteen rows spread over the whole list.
    for (std::size_t i = 0; i < all.size(); i += std::max<std::size_t>(1, all.size() / 16)) {
        // With 1000 rows the step is 62, which takes 17 rows, from 0 to 992. The lower bound of 1
        // keeps the step from being 0, which would never end the loop.
        probes.push_back(all[i]);
    }
    for (const std::string& probe : probes) {
        const Output ours =
            run(kKvcsv + " lookup --sep '=' --cols 2 '" + kAreaCodes + "' '" + probe + "'");
        // The probe is quoted inside the awk program to force a string comparison; as numbers, 030
        // and 30 would be equal.
        const Output awk = run("awk -F'=' '$1==\"" + probe + "\"' '" + kAreaCodes + "'");
        ASSERT_EQ(awk.status, 0) << "awk is needed for this check";
        EXPECT_EQ(ours.text, awk.text) << probe;
        // awk ends with 0 whether or not a row matched, so the expected status comes from its
        // output being empty.
        EXPECT_EQ(ours.status, awk.text.empty() ? 1 : 0) << probe;
    }
    EXPECT_EQ(run(kKvcsv + " lookup --sep = --cols 2 '" + kAreaCodes + "' 030").text,
              "030=Berlin\n");
}

TEST(Kvcsv, LookupModes) {
    // The field want is the complete output, and an empty one means that no row may match.
    struct Case {
        const char* options;
        const char* text;
        const char* want;
    };
    // The expected #23 is the row's position in the short list, so a row inserted above it breaks
    // this case. The last two cases differ only in --ignore-case.
    const Case cases[] = {
        {"--mode start", "0335", "0335=Frankfurt (Oder)\n"},
        {"--search-cols 2 --mode end --numbers", "(Oder)", "#23 0335=Frankfurt (Oder)\n"},
        {"--search-cols 2 --ignore-case", "BERLIN", "030=Berlin\n"},
        {"--search-cols 2", "BERLIN", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(kKvcsv + " lookup --sep = --cols 2 " + c.options + " '" + kShortList + "' '" +
                      c.text + "'")
                      .text,
                  c.want)
            << c.options;
    }
}

TEST(Kvcsv, DumpPrintsEveryRowWithItsNumber) {
    const Output ours = run(kKvcsv + " dump --sep = --cols 2 --numbers '" + kAreaCodes + "'");
    // NR starts at 1 and $0 is the unchanged line, so dump must number from #1 and alter nothing
    // in a row.
    const Output awk = run("awk '{print \"#\" NR \" \" $0}' '" + kAreaCodes + "'");
    EXPECT_EQ(ours.status, 0);
    EXPECT_EQ(ours.text, awk.text);
}

TEST(Kvcsv, ErrorsSayWhatFailed) {
    const Output missing = run(kKvcsv + " dump /nonexistent/table.txt 2>&1");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.text.find("File not found (-20)"), std::string::npos) << missing.text;
    // Column 3 is asked for in a table declared with two columns.
    const Output badColumn =
        run(kKvcsv + " lookup --sep = --cols 2 --search-cols 3 '" + kAreaCodes + "' x 2>&1");
    EXPECT_EQ(badColumn.status, 2);
    EXPECT_NE(badColumn.text.find("Invalid Param"), std::string::npos) << badColumn.text;
    EXPECT_EQ(run(kKvcsv + " lookup x 2>&1").status, 2);
    EXPECT_EQ(run(kKvcsv + " --help").status, 0);
}

// A path that holds no text file is named with what stands there.
TEST(Kvcsv, SomethingThatIsNoFileIsNamedAsWhatItIs) {
    korvane::testing::TempFolder folder;
    const std::string fifo = (folder.path() / "table.fifo").string();
    // Nothing writes to this FIFO, so a plain blocking open for reading would wait forever; the
    // tool has to find out what the path is without getting stuck there.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string subfolder = (folder.path() / "tables").string();
    std::filesystem::create_directory(subfolder);
    const struct {
        std::string path;
        const char* what;
    } cases[] = {
        {fifo, "it is a FIFO (named pipe), not a regular file"},
        {subfolder, "it is a folder, not a regular file"},
        {"/dev/null", "it is a character device, not a regular file"},
    };
    for (const auto& c : cases) {
        const Output r = run(kKvcsv + " dump '" + c.path + "' 2>&1");
        EXPECT_EQ(r.status, 2) << c.path;
        EXPECT_NE(r.text.find("cannot open \"" + c.path + "\": " + c.what), std::string::npos)
            << r.text;
        // The specific reason must stand in place of the general I/O text, not beside it.
        EXPECT_EQ(r.text.find("I/O undefined"), std::string::npos) << r.text;
    }
}

// A table above the limit is refused with the limit named, not as "no memory".
TEST(Kvcsv, ATableAboveTheLimitNamesIt) {
    korvane::testing::TempFolder folder;
    const std::string big = (folder.path() / "big.txt").string();
    // The comma expression first creates the empty file and then yields its path, as resize_file
    // needs an existing file. The size is 67108865 bytes, one more than 64 MiB, so the test sits
    // right at the limit.
    std::filesystem::resize_file((std::ofstream(big), big), (64u << 20) + 1);
    const Output r = run(kKvcsv + " dump " + big + " 2>&1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.text.find("more than the 64 MiB a table may hold"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("no memory"), std::string::npos) << r.text;
}

}  // namespace

namespace {

// Every line "prefix=name": a prefix of 3 to 6 digits starting with 0, each once, sorted so
// that a reader finds it; names non-empty and free of the separator.
TEST(AreaCodeList, IsWellFormed) {
    std::ifstream in(kAreaCodes, std::ios::binary);
    std::string previous;
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        const std::size_t cut = line.find('=');
        // Stops here because with npos, cut + 1 would wrap to 0 and the name would be the whole
        // line.
        ASSERT_NE(cut, std::string::npos) << line;
        const std::string prefix = line.substr(0, cut);
        const std::string name = line.substr(cut + 1);
        EXPECT_TRUE(prefix.size() >= 3 && prefix.size() <= 6 && prefix[0] == '0' &&
                    prefix.find_first_not_of("0123456789") == std::string::npos)
            << line;
        EXPECT_FALSE(name.empty()) << line;
        // getline removes only the newline, so a Windows line end would leave its \r in the name.
        EXPECT_EQ(name.find_first_of("=\r"), std::string::npos) << line;
        // Strictly less, so a repeated prefix fails as well as a misplaced one. The order is that
        // of strings, not numbers: "0331" comes before "034". The first row is compared with the
        // empty string.
        EXPECT_LT(previous, prefix) << line;
        previous = prefix;
    }
    // A list that cannot be opened would skip the loop and otherwise pass.
    EXPECT_GT(lines, 100u);
}

}  // namespace
