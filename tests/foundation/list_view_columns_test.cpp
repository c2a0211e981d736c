// Column widths of a list view in the settings: "Col0", "Col1", ... as integers in a section.

#include "foundation/list_view_columns.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

constexpr const char* kColumnsSettings = "Software\\Dravenholt Software\\Korvane 2\\Settings";

// A list view as the helpers see it: its column widths.
class FakeListView : public ListViewColumns {
  public:
    explicit FakeListView(std::vector<int> widths) : widths(std::move(widths)) {}
    int ColumnCount() const override { return static_cast<int>(widths.size()); }
    // at() throws for a column outside the list, so a helper that goes past ColumnCount fails the
    // test instead of touching foreign memory.
    int ColumnWidth(int column) const override { return widths.at(static_cast<size_t>(column)); }
    void SetColumnWidth(int column, int width) override {
        widths.at(static_cast<size_t>(column)) = width;
    }
    std::vector<int> widths;
};

class ListViewColumnsTest : public ::testing::Test {
  protected:
    // Runs after folder and reg exist. The section names in the tests are relative to this key.
    ListViewColumnsTest() { reg.SetKey(kColumnsSettings); }

    // Declared before reg, whose initializer needs the path; members are destroyed in reverse, so
    // reg goes before its folder.
    testing::TempFolder folder;
    TEZRegistry reg{nullptr, std::make_shared<platform::Registry>(
                                 platform::RegistryFiles::inFolder(folder.path()))};
};

TEST_F(ListViewColumnsTest, SavedAsIntegerValuesColN) {
    // A width of 0 is stored like the others, so Col2 must exist and read back as 0.
    SaveListViewColumns(reg, "Windows\\Telefon", FakeListView({120, 80, 0}));
    std::vector<TValueNameEntry> names;
    reg.GetValueNames("Windows\\Telefon", names);
    EXPECT_EQ(names, (std::vector<TValueNameEntry>{{"Col0", platform::kRegDword},
                                                   {"Col1", platform::kRegDword},
                                                   {"Col2", platform::kRegDword}}));
    EXPECT_EQ(reg.ReadValue("Windows\\Telefon\\Col0"), Variant(120));
    EXPECT_EQ(reg.ReadValue("Windows\\Telefon\\Col2"), Variant(0));
}

TEST_F(ListViewColumnsTest, LoadSetsTheColumnsWhoseValueExists) {
    SaveListViewColumns(reg, "Windows\\Journal", FakeListView({120, 80, 60}));
    struct Case {
        const char* name;
        std::vector<int> before;
        std::vector<int> after;
    };
    // The section holds Col0 to Col2. A fourth column finds no Col3 and stays at 4; with one
    // column, Col1 and Col2 are left unused.
    const Case cases[] = {
        {"same columns", {1, 2, 3}, {120, 80, 60}},
        {"a column more keeps its width", {1, 2, 3, 4}, {120, 80, 60, 4}},
        {"fewer columns", {1}, {120}},
    };
    for (const Case& c : cases) {
        FakeListView view(c.before);
        LoadListViewColumns(reg, "Windows\\Journal", view);
        EXPECT_EQ(view.widths, c.after) << c.name;
    }
    FakeListView untouched({7, 8});
    LoadListViewColumns(reg, "Windows\\Outlook", untouched);
    EXPECT_EQ(untouched.widths, (std::vector<int>{7, 8})) << "a section that is not there";
}

TEST_F(ListViewColumnsTest, ValuesThatAreNoWidthLeaveTheirColumn) {
    // Text and a negative number are no widths, so columns 0 and 1 keep 10 and 20. Loading still
    // goes on to Col2, which sets 90.
    reg.WriteValue("Windows\\CallPlanner\\Col0", Variant("wide"));
    reg.WriteValue("Windows\\CallPlanner\\Col1", Variant(-1));
    reg.WriteValue("Windows\\CallPlanner\\Col2", Variant(90));
    FakeListView view({10, 20, 30});
    LoadListViewColumns(reg, "Windows\\CallPlanner", view);
    EXPECT_EQ(view.widths, (std::vector<int>{10, 20, 90}));
}

TEST_F(ListViewColumnsTest, EmptySectionIsTheCurrentSubKey) {
    reg.SetSubKey("Windows\\AwsProfile");
    SaveListViewColumns(reg, "", FakeListView({55}));
    // Back to the key itself, so that the full path below shows where the empty section wrote:
    // under Windows\AwsProfile.
    reg.SetSubKey("");
    EXPECT_EQ(reg.ReadValue("Windows\\AwsProfile\\Col0"), Variant(55));
    // Loading with an empty section needs the subkey again, as it was reset for the check above.
    reg.SetSubKey("Windows\\AwsProfile");
    FakeListView view({1});
    LoadListViewColumns(reg, "", view);
    EXPECT_EQ(view.widths, std::vector<int>{55});
}

}  // namespace
}  // namespace korvane
