// The switches of the command line, as the table of the command record's Part gives them.

#include "daemon/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace korvane {
namespace {

// Checks how a command line becomes a TDaemonCommandOptions record: which words count as switches,
// what they set, and how texts and numbers are bounded. This helper serves the tests that only
// look at the result; it sets ShowSplash before Parse, since parsing may clear the splash but
// otherwise leaves it standing. Tests of exceptions, single switches, ready-made arguments or
// Clear work on a parser of their own.
TDaemonCommandOptions parse(const std::string& text, bool splash = false) {
    TISDNDaemonCommandLine line;
    line.Options().ShowSplash = splash ? 1 : 0;
    line.Parse(text);
    return line.Options();
}

TEST(CommandLineTest, SwitchCases) {
    struct Case {
        const char* text;
        std::function<void(TDaemonCommandOptions&)> expect;  // what the switch sets
    };
    // Switch letters match in either case, after "-" or "/". A switch without its text, such as -n
    // or -cfa, sets nothing. The basic service is held to 0..255, so 300 gives 255 and -5 gives 0.
    const Case cases[] = {
        {"-h", [](auto& o) { o.SwitchH = 1; }},
        {"/X", [](auto& o) { o.SwitchX = 1; }},
        {"-a -w -m", [](auto& o) { o.SwitchA = o.SwitchW = o.SwitchM = 1; }},
        {"-N0301234",
         [](auto& o) {
             o.NumberGiven = 1;
             o.Number = "0301234";
         }},
        {"-n", [](auto&) {}},
        {"-PC:\\ansage.wav",
         [](auto& o) {
             o.ParamGiven = 1;
             o.Param = "C:\\ansage.wav";
         }},
        {"-CFA:123;456",
         [](auto& o) {
             o.CfActivate = 1;
             o.CfText1 = "123";
             o.CfText2 = "456";
         }},
        {"-CFA123;456",
         [](auto& o) {
             // The character after CFA is skipped even when it is no colon, so 123 arrives as 23.
             o.CfActivate = 1;
             o.CfText1 = "23";
             o.CfText2 = "456";
         }},
        {"-cfd:1,2;3",
         [](auto& o) {
             // The first comma or semicolon splits the two texts; a later one is dropped, so "2;3"
             // becomes 23.
             o.CfDeactivate = 1;
             o.CfText1 = "1";
             o.CfText2 = "23";
         }},
        {"-CFA:only",
         [](auto& o) {
             o.CfActivate = 1;
             o.CfText1 = "only";
         }},
        {"-cfa", [](auto&) {}},
        {"-CFB300", [](auto& o) { o.CfBasicService = 255; }},
        {"-CFB-5", [](auto& o) { o.CfBasicService = 0; }},
        {"-cfb7", [](auto& o) { o.CfBasicService = 7; }},
        {"-CFPb", [](auto& o) { o.CfProcedure = 1; }},
        {"-CFPN", [](auto& o) { o.CfProcedure = 2; }},
        {"-CFPn -CFPu", [](auto& o) { o.CfProcedure = 0; }},
        {"-CFPn -CFPx", [](auto& o) { o.CfProcedure = 2; }},
        {"-SDIVASPKVOL=100",
         [](auto& o) {
             // The gain is the volume div 2, minus 33: 50 - 33 = 17.
             o.SpkGainGiven = 1;
             o.SpkGain = 17;
         }},
        {"-SDIVASPKVOL=0",
         [](auto& o) {
             o.SpkGainGiven = 1;
             o.SpkGain = -33;
         }},
        {"-sdivaspkvol=200",
         [](auto& o) {
             // 100 - 33 would be 67, so the upper bound of 18 applies.
             o.SpkGainGiven = 1;
             o.SpkGain = 18;
         }},
        {"-SDIVAMICVOL=5=1",  // further "=" are dropped: 51
         [](auto& o) {
             o.MicGainGiven = 1;
             o.MicGain = -8;
         }},
        {"-SDIVAMICVOL=-3",  // -3 div 2 is -1 (towards zero)
         [](auto& o) {
             // -1 - 33 would be -34, which is raised to the lower bound of -33.
             o.MicGainGiven = 1;
             o.MicGain = -33;
         }},
        {"-SOTHER=1", [](auto&) {}},
        {"/~profileWork", [](auto& o) { o.Profile = "work"; }},
        {"-~profile", [](auto&) {}},
        {"-~MULTI", [](auto& o) { o.MultiInstance = 1; }},
        {"-TD0301234",
         [](auto& o) {
             o.TransferGiven = 1;
             o.TransferTarget = "0301234";
         }},
        {"-t0301234", [](auto&) {}},
        {"-Z -", [](auto&) {}},
        {"x -", [](auto&) {}},
        {"korvane2 -h", [](auto& o) { o.SwitchH = 1; }},
        {"-N123 -N456",
         [](auto& o) {
             o.NumberGiven = 1;
             o.Number = "456";
         }},
    };
    for (const auto& c : cases) {
        // The whole record is compared with a cleared one plus the expected change, so a switch
        // that touches another field as well fails its case.
        TDaemonCommandOptions want;
        c.expect(want);
        EXPECT_EQ(parse(c.text), want) << c.text;
    }
}

TEST(CommandLineTest, ProviderStartLineClearsTheSplash) {
    const auto o = parse("C:\\korvane.exe -m -q", true);
    EXPECT_EQ(o.SwitchM, 1);
    EXPECT_EQ(o.ShowSplash, 0);
    EXPECT_EQ(parse("-m", true).ShowSplash, 1);
}

TEST(CommandLineTest, OverLongTextsAreCut) {
    // The longest token, -P with its text, has 202 characters and stays under the token limit, so
    // the cuts seen here come from the fields' own limits.
    const auto o = parse("-N" + std::string(50, '9') + " -TD" + std::string(30, '1') + " -P" +
                         std::string(200, 'p') + " -CFA:" + std::string(45, '1') + "," +
                         std::string(45, '2') + " /~profile" + std::string(25, 'w'));
    EXPECT_EQ(o.Number, std::string(40, '9'));
    EXPECT_EQ(o.TransferTarget, std::string(20, '1'));
    // A token keeps at most 255 characters.
    EXPECT_EQ(o.Param, std::string(127, 'p'));
    EXPECT_EQ(o.CfText1, std::string(40, '1'));
    EXPECT_EQ(o.CfText2, std::string(40, '2'));
    EXPECT_EQ(o.Profile, std::string(20, 'w'));
}

// The result tells only whether a word has the form of a switch: -Z sets nothing and still gives
// true.
TEST(CommandLineTest, ParseSwitchTellsSwitchesFromWords) {
    TISDNDaemonCommandLine line;
    EXPECT_FALSE(line.ParseSwitch("-"));
    EXPECT_FALSE(line.ParseSwitch("x"));
    EXPECT_FALSE(line.ParseSwitch(""));
    EXPECT_TRUE(line.ParseSwitch("-Z"));
    EXPECT_TRUE(line.ParseSwitch("/h"));
    EXPECT_EQ(line.Options().SwitchH, 1);
}

// Switches take effect as they are read and a bad number throws at once, so -h is kept and -a is
// not reached. A number too big to convert throws too, instead of being held to 255 as 300 is.
TEST(CommandLineTest, BadNumbersEndTheParseAndKeepEarlierWords) {
    for (const char* text :
         {"-h -CFBx -a", "-h -SDIVAMICVOL=ten -a", "-h -SDIVASPKVOL -a", "-h -CFB99999999999 -a"}) {
        TISDNDaemonCommandLine line;
        EXPECT_THROW(line.Parse(text), EConvertError) << text;
        EXPECT_EQ(line.Options().SwitchH, 1) << text;
        EXPECT_EQ(line.Options().SwitchA, 0) << text;
    }
}

TEST(CommandLineTest, QuotedWordKeepsItsBlanks) {
    EXPECT_EQ(parse("-P\"C:\\my file.wav\"").Param, "C:\\my file.wav");
}

TEST(CommandLineTest, AProgramsArgumentsAreTakenAsTheyCame) {
    // A shell passes '-N+49 (30) 123456' as one argument; so does the hand-over record.
    const std::string arguments[] = {"-N+49 (30) 123456", "-P/tmp/my \"file\".wav", "not a switch",
                                     "-CFA:5552;0 30 1"};
    TISDNDaemonCommandLine line;
    // Each argument is one token: blanks do not split it and its quotes stay, whereas Parse uses
    // quotes for grouping and removes them.
    line.ParseArguments(arguments);
    EXPECT_EQ(line.Options().Number, "+49 (30) 123456");
    EXPECT_EQ(line.Options().Param, "/tmp/my \"file\".wav");
    EXPECT_EQ(line.Options().CfText2, "0 30 1");
    EXPECT_EQ(line.Options().SwitchH, 0);
}

TEST(CommandLineTest, ClearZeroesEverything) {
    TISDNDaemonCommandLine line;
    line.Parse("-h -CFPB -CFB3 -N1");
    line.Clear();
    EXPECT_EQ(line.Options(), TDaemonCommandOptions{});
}

}  // namespace
}  // namespace korvane
