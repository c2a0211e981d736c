// The simulator's log file stays below its limit: a full file becomes "<log>.1".
#include "tools/isdnsim/log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tools/isdnsim/sim_process.h"

namespace isdnsim::test {
namespace {

namespace fs = std::filesystem;

// Takes a log through repeated rotations on disk and checks the sizes and names left behind, then
// checks the error for a path that cannot be opened.
TEST(LogFile, AFullLogStartsAnewAndKeepsOneOlderFile) {
    const std::string folder = makeTempFolder();
    const std::string path = folder + "/sim.log";
    writeFileAt(path, std::string(90, 'x') + "\n");  // left by an earlier run
    {
        LogFile log(path, 100);
        const std::string line(29, 'a');
        // The 91 bytes already there and 20 lines of 30 make 691, more than two files of at most
        // 130 can hold, so the oldest text has to go.
        for (int i = 0; i < 20; ++i) {
            log.rotateIfFull();
            log.stream() << line << '\n' << std::flush;
        }
    }
    // The check comes before the write, so a file of 99 bytes may still take one whole line: 129.
    EXPECT_LE(fs::file_size(path), 100u + 30u);
    ASSERT_TRUE(fs::exists(path + ".1"));
    EXPECT_LE(fs::file_size(path + ".1"), 100u + 30u);
    EXPECT_FALSE(fs::exists(path + ".2"));
    fs::remove_all(folder);
}

TEST(LogFile, AnUnwritablePathIsNamed) {
    try {
        LogFile log("/nonexistent-folder/sim.log", 100);
        FAIL() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/sim.log"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace isdnsim::test
