// The reader of the answering machine's parameter text.
#include "capi/script_param_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

// Each row parses its text once and checks the whole item list and one lookup. Commas and white
// space both part items, and runs of them give no empty item. Quotes hold an item together and a
// doubled quote stands for one: the five quotes after "A= are two pairs and the closing one, so
// the value is two quotes.
TEST(ScriptParamText, ItemsAndValues) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
        const char* name;
        // No value means that no item has the name; an item A or A= gives an empty string instead.
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"", {}, "A", std::nullopt},
        {"A=1", {"A=1"}, "A", "1"},
        {"A=1,B=2", {"A=1", "B=2"}, "B", "2"},
        {"  A=1 ,, B=2\t\r\nC=3  ", {"A=1", "B=2", "C=3"}, "C", "3"},
        {"\"A=x y\", \"B=2\"", {"A=x y", "B=2"}, "A", "x y"},
        {"\"A=say \"\"hi\"\", then\"", {"A=say \"hi\", then"}, "A", "say \"hi\", then"},
        {"\"A=\"\"\"\"\"", {"A=\"\""}, "A", "\"\""},
        {"\"A=unclosed, B=2", {"A=unclosed, B=2"}, "A", "unclosed, B=2"},
        {"\"A=1\"B=2", {"A=1", "B=2"}, "B", "2"},
        {"a=1", {"a=1"}, "A", "1"},
        {"maxRECORDtime=5", {"maxRECORDtime=5"}, "MaxRecordTime", "5"},
        {"A=1, a=2", {"A=1", "a=2"}, "a", "1"},
        {"A=x=y", {"A=x=y"}, "A", "x=y"},
        {"A=", {"A="}, "A", ""},
        {"A", {"A"}, "A", ""},
        {"AB=1", {"AB=1"}, "A", std::nullopt},
        {"=1", {"=1"}, "", "1"},
        {"\"\"", {""}, "X", std::nullopt},
        {"\"File=/tmp/a b/c.wav\"", {"File=/tmp/a b/c.wav"}, "file", "/tmp/a b/c.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TScriptParamText params(c.text);
        EXPECT_EQ(params.Items(), c.items);
        // Names match whole and in any case, the first match wins, and the value starts after the
        // first equals sign: A=x=y gives x=y.
        EXPECT_EQ(params.Find(c.name), c.value);
    }
}

TEST(ScriptParamText, WholeNumbersOnly) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit int;
    // as text that number is refused, not wrapped.
    const Case cases[] = {
        {"0", 0},
        {"120", 120},
        {"-5", -5},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"12x", std::nullopt},
        {" 12", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseScriptInteger(c.text), c.value);
    }
}

}  // namespace
}  // namespace korvane::test
