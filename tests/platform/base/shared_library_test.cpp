// A library loaded at run time: the C library stands in for a driver library, as it is on
// every machine.
#include "platform/base/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace korvane::platform {
namespace {

TEST(SharedLibraryTest, AMissingLibraryIsNamedWithTheLoadersReason) {
    SharedLibrary library;
    std::string error;
    EXPECT_FALSE(library.open("/nonexistent/libdriver.so", error));
    EXPECT_FALSE(library.loaded());
    EXPECT_NE(error.find("/nonexistent/libdriver.so"), std::string::npos) << error;
    EXPECT_EQ(library.symbol("strlen"), nullptr);
    EXPECT_EQ(library.path(), "");
}

TEST(SharedLibraryTest, EntriesAreBoundAndTheMissingOnesNamed) {
    SharedLibrary library;
    std::string error;
    ASSERT_TRUE(library.open("libc.so.6", error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_NE(library.path().find("libc.so.6"), std::string::npos) << library.path();

    std::size_t (*length)(const char*) = nullptr;
    int (*first)(int) = nullptr;
    int (*second)(int) = nullptr;
    std::string missing;
    EXPECT_TRUE(library.bind("strlen", length, missing));
    EXPECT_FALSE(library.bind("korvane_no_such_entry", first, missing));
    EXPECT_FALSE(library.bind("korvane_nor_this_one", second, missing));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("abc"), 3u);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(missing, "korvane_no_such_entry, korvane_nor_this_one");

    // A move hands the library over; the one moved from holds nothing.
    SharedLibrary other = std::move(library);
    EXPECT_TRUE(other.loaded());
    EXPECT_FALSE(library.loaded());
    EXPECT_TRUE(other.close());
    EXPECT_FALSE(other.loaded());
    EXPECT_TRUE(other.close());  // closing nothing is no failure
}

}  // namespace
}  // namespace korvane::platform
