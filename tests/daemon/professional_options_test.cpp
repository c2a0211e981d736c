// The options record and the text logs: error lines on one line with their stamp, logs that
// are off write nothing but still reach the transmitter hooks, the hook state file, and the
// auto-answer values of "korvane.ini".
#include "daemon/professional_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include "foundation/date_time.h"
#include "tests/support/temp_folder.h"

namespace korvane::test {
namespace {

// Both hooks append to one list, so `hooked` keeps error and journal lines in the order they came;
// the time passed along is dropped.
class OptionsTest : public ::testing::Test {
  protected:
    OptionsTest() {
        options.LogFolder = folder.path().string();
        options.IniFile = folder.file("korvane.ini");
        options.OnErrorLine = [this](const std::string& line, TDateTime) {
            hooked.push_back(line);
        };
        options.OnJournalLine = [this](const std::string& line, TDateTime) {
            hooked.push_back(line);
        };
    }
    std::string log(const char* name) const { return testing::TempFolder::read(folder.file(name)); }

    // Declared before the options, so it is destroyed after them and the paths they hold outlive
    // their use.
    testing::TempFolder folder;
    TISDNDaemonProfessionalOptions options;
    std::vector<std::string> hooked;
};

TEST_F(OptionsTest, AnErrorTextOfTwoLinesIsWrittenAsOneLine) {
    options.ErrorsToDisk = true;
    // Each CR and each LF becomes an asterisk of its own: "\r\n" gives two, the lone "\n" one. The
    // hook gets the stamped line without the CRLF that ends it in the file.
    options.WriteErrorLine("[CAPI] erste\r\nzweite\nEnde", EncodeDateTime(2026, 3, 4, 5, 6, 7));
    const std::string line = "04.03.2026 05:06:07;[CAPI] erste**zweite*Ende";
    EXPECT_EQ(log(kErrorLogName), line + "\r\n");
    EXPECT_EQ(hooked, std::vector<std::string>{line});
}

TEST_F(OptionsTest, ATimeThatCannotBeFormattedGetsTheZeroStamp) {
    // NaN is neither below nor above any bound, so a range check that asks only those two
    // questions would let it through.
    for (TDateTime bad : {-1e12, 1e12, std::nan("")}) {
        EXPECT_EQ(ErrorLineStamp(bad), "00.00.0000 00:00:00");
    }
}

TEST_F(OptionsTest, LogsThatAreOffWriteNothingButTheHooksHearEveryLine) {
    options.WriteJournalLine("Anruf", 0);
    options.WriteErrorLine("Fehler", 0);
    EXPECT_FALSE(std::filesystem::exists(folder / kJournalLogName));
    EXPECT_FALSE(std::filesystem::exists(folder / kErrorLogName));
    EXPECT_EQ(hooked.size(), 2u);
    // The switch counts from the next line on: "Anruf" is not written afterwards. Journal lines
    // reach the file as given, without the stamp that error lines get.
    options.JournalToDisk = true;
    options.WriteJournalLine("eins", 0);
    options.WriteJournalLine("zwei", 0);
    EXPECT_EQ(log(kJournalLogName), "eins\r\nzwei\r\n");
}

// The logs say who called whom and what failed: readable by their owner only, whatever the
// umask; and a FIFO in a log's place (nobody reading it) loses the line instead of holding
// the telephone up, while the hooks still hear it.
TEST_F(OptionsTest, TheLogsAreTheOwnersAloneAndNeverWaitOnAFifo) {
    options.JournalToDisk = true;
    options.ErrorsToDisk = true;
    // With a umask such as 077 even a file made with mode 0666 would come out as 0600, and the
    // check would pass by chance. The mask belongs to the whole process, so it is put back before
    // the first check.
    const mode_t old = ::umask(0);
    options.WriteJournalLine("Anruf", 0);
    options.WriteErrorLine("Fehler", 0);
    options.SetHookState(HookState::OffHook);
    ::umask(old);
    for (const char* name : {kJournalLogName, kErrorLogName, kHookLogName}) {
        EXPECT_EQ(std::filesystem::status(folder / name).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << name;
    }
    std::filesystem::remove(folder / kJournalLogName);
    ASSERT_EQ(::mkfifo((folder / kJournalLogName).c_str(), 0600), 0);
    hooked.clear();
    // Opening a FIFO for writing blocks until a reader opens it, unless the open is non-blocking;
    // a plain open would hang the test here.
    options.WriteJournalLine("zwei", 0);
    EXPECT_EQ(hooked, std::vector<std::string>{"zwei"});
    EXPECT_TRUE(std::filesystem::is_fifo(folder / kJournalLogName));
}

TEST_F(OptionsTest, TheHookStateFileHoldsTheCurrentStateOnly) {
    options.SetHookState(HookState::OffHook);
    EXPECT_EQ(log(kHookLogName), "Abgehoben\r\n");
    options.SetHookState(HookState::OnHook);
    EXPECT_EQ(log(kHookLogName), "Aufgelegt\r\n");
    EXPECT_EQ(options.GetHookState(), HookState::OnHook);
}

TEST_F(OptionsTest, AutoAnswerValuesComeFromTheIniFileWhileItsReadingIsOn) {
    EXPECT_FALSE(options.IniAutoAnswerActive());
    EXPECT_EQ(options.IniAutoAnswerMsn1(), "");
    // Nothing is reloaded between this write and the queries, so the values come from the file as
    // it is now. Before it there was no file, which read as off and empty; a missing key such as
    // AutoAnswerMSN3 reads as empty too.
    folder.write("korvane.ini", "[AutoAnswer]\r\nActive=1\r\nAutoAnswerMSN2=5552\r\n");
    EXPECT_TRUE(options.IniAutoAnswerActive());
    EXPECT_EQ(options.IniAutoAnswerMsn2(), "5552");
    EXPECT_EQ(options.IniAutoAnswerMsn3(), "");
    options.SetIniOptionsEnabled(false);
    EXPECT_FALSE(options.IniAutoAnswerActive());
    options.SetDefaults();
    EXPECT_TRUE(options.IniOptionsEnabled());
}

TEST_F(OptionsTest, DefaultsAreSetAgainAtEveryStart) {
    // Each value set here differs from its default; otherwise the checks below would pass even if
    // SetDefaults left it alone.
    options.TerminalMode = true;
    options.TerminalPassword = "geheim";
    options.TerminalRestrictions[3] = true;
    options.KeepVoiceBoxState = false;
    options.Journal = false;
    options.SpeechProcessor = 4;
    options.SetDefaults();
    EXPECT_FALSE(options.GetEnabled());
    EXPECT_TRUE(options.TerminalPassword.empty());
    EXPECT_FALSE(options.TerminalRestrictions[3]);
    EXPECT_TRUE(options.KeepVoiceBoxState);
    EXPECT_TRUE(options.Journal);
    EXPECT_EQ(options.SpeechProcessor, 0);
}

}  // namespace
}  // namespace korvane::test
