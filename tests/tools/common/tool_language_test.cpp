// The tools' language: the locale's unless --lang chooses.
#include "tools/common/tool_language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::tools {
namespace {

// Checks where the tools' language comes from: three environment variables that localeLanguage
// reads, or an option that takeLanguageOption finds in the argument vector and removes. The
// fixture unsets the variables before each test, so neither the shell's settings nor an earlier
// test's setenv decides a result. Without the option, takeLanguageOption falls back to the locale
// and leaves the arguments as they were.
class ToolLanguageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            ::unsetenv(name);
        }
    }
};

TEST_F(ToolLanguageTest, TheLocaleDecidesInPosixOrder) {
    EXPECT_EQ(localeLanguage(), ToolLanguage::English) << "no locale at all";
    ::setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(localeLanguage(), ToolLanguage::German);
    ::setenv("LC_MESSAGES", "en_US.UTF-8", 1);
    EXPECT_EQ(localeLanguage(), ToolLanguage::English) << "LC_MESSAGES before LANG";
    ::setenv("LC_ALL", "de_CH.UTF-8", 1);
    EXPECT_EQ(localeLanguage(), ToolLanguage::German) << "LC_ALL before both";
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(localeLanguage(), ToolLanguage::English);
}

TEST_F(ToolLanguageTest, LangIsTakenOutOfTheArguments) {
    ::setenv("LANG", "de_DE.UTF-8", 1);
    std::vector<std::string> args = {"dial", "--lang", "en", "100"};
    EXPECT_EQ(takeLanguageOption(args), ToolLanguage::English);
    EXPECT_EQ(args, (std::vector<std::string>{"dial", "100"}));
    args = {"--lang=DE", "x"};
    EXPECT_EQ(takeLanguageOption(args), ToolLanguage::German);
    EXPECT_EQ(args, std::vector<std::string>{"x"});
    args = {"x"};
    EXPECT_EQ(takeLanguageOption(args), ToolLanguage::German) << "the locale's";
    // Each vector is copied into bad because takeLanguageOption changes its argument, which the
    // const elements of the list would not allow.
    for (std::vector<std::string> bad :
         {std::vector<std::string>{"--lang"}, std::vector<std::string>{"--lang", "fr"}}) {
        EXPECT_THROW(takeLanguageOption(bad), std::invalid_argument);
    }
}

}  // namespace
}  // namespace korvane::tools
