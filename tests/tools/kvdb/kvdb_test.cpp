// kvdb on the golden table files: listing, byte-identical copies, generated files, and the
// errors for damaged files and bad arguments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/run_command.h"

namespace {

namespace fs = std::filesystem;

const std::string kKvdb = KORVANE_BIN_DIR "/kvdb";
const std::string kFixtures = KORVANE_TEST_DATA "/foundation/data/records/";

using korvane::testing::CommandOutput;

// Runs a command line (ours, fixed text); its standard output and error together.
CommandOutput run(const std::string& command) {
    return korvane::testing::runCommand(command + " 2>&1");
}

std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Kvdb : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("korvane-kvdb-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(Kvdb, CopyOfEveryGoldenFileIsByteIdentical) {
    const struct {
        const char* type;
        const char* file;
    } cases[] = {
        {"journal", "journal.dat"}, {"phonebook", "phonebook.dat"},   {"phonebook", "contacts.dat"},
        {"msn", "msn.dat"},         {"deflection", "deflection.dat"}, {"voicebox", "voicebox.dat"},
        {"aws", "aws.dat"},         {"planner", "planner.dat"},       {"numbers", "numbers.dat"}};
    for (const auto& c : cases) {
        const CommandOutput out =
            run(kKvdb + " copy " + c.type + " '" + kFixtures + c.file + "' '" + path(c.file) + "'");
        EXPECT_EQ(out.status, 0) << c.file << ": " << out.text;
        EXPECT_EQ(contents(path(c.file)), contents(kFixtures + c.file)) << c.file;
    }
}

TEST_F(Kvdb, DumpListsFieldsInUtf8OneALine) {
    const CommandOutput out = run(kKvdb + " dump journal '" + kFixtures + "journal.dat'");
    ASSERT_EQ(out.status, 0) << out.text;
    EXPECT_NE(out.text.find("4 records"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("record 2\n"), std::string::npos);
    EXPECT_NE(out.text.find("Text1: Müller, Anna\n"), std::string::npos);
    EXPECT_NE(out.text.find("Time: 2024-03-05 14:30:00.000"), std::string::npos);
    EXPECT_NE(out.text.find("DeflectedTo: 0171222333\n"), std::string::npos);
    EXPECT_NE(out.text.find("Message: C:\\x5cAufnahmen\\x5canruf.wav\n"), std::string::npos);
    EXPECT_NE(out.text.find("CallClass: D\n"), std::string::npos);
}

TEST_F(Kvdb, GeneratedFilesLoadAndCopyIdentically) {
    for (const char* type :
         {"journal", "phonebook", "msn", "deflection", "voicebox", "aws", "planner", "numbers"}) {
        const std::string file = path(std::string(type) + ".dat");
        ASSERT_EQ(run(kKvdb + " gen " + type + " 50 '" + file + "' --seed 3").status, 0) << type;
        ASSERT_EQ(run(kKvdb + " copy " + type + " '" + file + "' '" + file + ".copy'").status, 0);
        EXPECT_EQ(contents(file), contents(file + ".copy")) << type;
        const CommandOutput dump = run(kKvdb + " dump " + type + " '" + file + "'");
        EXPECT_NE(dump.text.find("50 records"), std::string::npos) << type;
    }
}

TEST_F(Kvdb, ADamagedFileIsRefusedWithItsNameAndOffset) {
    const std::string journal = contents(kFixtures + "journal.dat");
    {
        std::ofstream cut(path("cut.dat"), std::ios::binary);
        cut << journal.substr(0, journal.size() - 3);
    }
    CommandOutput out = run(kKvdb + " dump journal '" + path("cut.dat") + "'");
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.text.find("cut.dat: offset 443: record 4"), std::string::npos) << out.text;

    out = run(kKvdb + " copy msn '" + path("missing.dat") + "' '" + path("out.dat") + "'");
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.text.find("missing.dat"), std::string::npos) << out.text;
    EXPECT_FALSE(fs::exists(path("out.dat")));
}

TEST_F(Kvdb, APhoneBookReadAsAnotherTableIsRefused) {
    for (const char* type : {"msn", "numbers", "deflection"}) {
        const CommandOutput out =
            run(kKvdb + " dump " + type + " '" + kFixtures + "phonebook.dat'");
        EXPECT_EQ(out.status, 1) << type;
        EXPECT_NE(out.text.find("phonebook.dat: offset 0:"), std::string::npos) << out.text;
        EXPECT_NE(out.text.find("\"JFM2\" header"), std::string::npos) << out.text;
    }
}

TEST_F(Kvdb, BadArgumentsGiveUsageAndExitCode2) {
    EXPECT_EQ(run(kKvdb + " --help").status, 0);
    for (const char* args :
         {"", "dump", "dump nosuchtype x", "gen msn many x", "copy msn a", "frobnicate msn a b"}) {
        const CommandOutput out = run(kKvdb + " " + args);
        EXPECT_EQ(out.status, 2) << args;
        EXPECT_NE(out.text.find("Usage: kvdb"), std::string::npos) << args;
    }
}

}  // namespace
