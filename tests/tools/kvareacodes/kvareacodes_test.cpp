// The shipped area-code list "vorwahlen.txt", made by kvareacodes, held against
// libphonenumber's offline geocoder: a sample of its lines, large places and small ones,
// must name the place the geocoder names for a number of that area.
#include <gtest/gtest.h>
#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "foundation/text.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberOfflineGeocoder;
using i18n::phonenumbers::PhoneNumberUtil;

const std::string kList = KORVANE_DATA_DIR "/vorwahlen.txt";
const std::string kTool = KORVANE_BIN_DIR "/kvareacodes";

// The list as it is stored: prefix to place, the places in UTF-8; the lines in file order.
struct AreaList {
    std::map<std::string, std::string> places;
    std::vector<std::string> lines;
};

AreaList readList(const std::string& file) {
    AreaList list;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        list.lines.push_back(line);
        const std::size_t cut = line.find('=');
        list.places[line.substr(0, cut)] = korvane::cp1252ToUtf8(line.substr(cut + 1));
    }
    return list;
}

// What the geocoder calls the place of a German fixed-line number that begins with the
// prefix ("033203"), trying subscriber numbers of growing length until one is valid.
std::optional<std::string> geocoderPlace(const std::string& prefix) {
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    static const PhoneNumberOfflineGeocoder geocoder;
    for (std::size_t digits = 3; prefix.size() - 1 + digits <= 11; ++digits) {
        PhoneNumber number;
        if (util.Parse(prefix + std::string("5678956789").substr(0, digits), "DE", &number) !=
                PhoneNumberUtil::NO_PARSING_ERROR ||
            !util.IsValidNumber(number)) {
            continue;
        }
        return geocoder.GetDescriptionForValidNumber(number, icu::Locale("de"), "DE");
    }
    return std::nullopt;
}

TEST(ShippedAreaCodes, HoldEveryGermanAreaWithItsPlace) {
    const AreaList list = readList(kList);
    EXPECT_GE(list.places.size(), 5000u);
    for (const auto& [prefix, place] : list.places) {
        // Where the geocoder knows no place it names the country: such a line says nothing.
        EXPECT_NE(place, "Deutschland") << prefix;
    }
}

TEST(ShippedAreaCodes, NameThePlacesTheGeocoderNames) {
    const AreaList list = readList(kList);
    // Cities and small places; a code inside a shorter one (02129 Haan within Solingen's
    // 0212); places with umlauts and with brackets in their names.
    const std::map<std::string, std::string> known = {
        {"030", "Berlin"},           {"089", "München"},
        {"040", "Hamburg"},          {"0221", "Köln"},
        {"033203", "Kleinmachnow"},  {"0212", "Solingen"},
        {"02129", "Haan Rheinland"}, {"0335", "Frankfurt (Oder)"},
        {"03301", "Oranienburg"},    {"038853", "Drönnewitz bei Hagenow"},
    };
    for (const auto& [prefix, place] : known) {
        ASSERT_TRUE(list.places.contains(prefix)) << prefix;
        EXPECT_EQ(list.places.at(prefix), place) << prefix;
    }
    // Every 40th line across the list, besides the named ones.
    std::size_t sampled = 0;
    for (std::size_t i = 0; i < list.lines.size(); i += 40) {
        const std::string prefix = list.lines[i].substr(0, list.lines[i].find('='));
        const std::optional<std::string> geocoded = geocoderPlace(prefix);
        ASSERT_TRUE(geocoded.has_value()) << prefix << ": no valid number begins with it";
        EXPECT_EQ(list.places.at(prefix), *geocoded) << prefix;
        ++sampled;
    }
    for (const auto& [prefix, place] : known) {
        EXPECT_EQ(geocoderPlace(prefix).value_or("(none)"), place) << prefix;
    }
    EXPECT_GT(sampled, 100u);
}

// The list is what the generator makes: the part of one area block made anew equals the
// shipped lines of that block, byte for byte.
TEST(Kvareacodes, MakesTheShippedLines) {
    const korvane::testing::CommandOutput made =
        korvane::testing::runCommand("'" + kTool + "' --under 332 2>/dev/null");
    ASSERT_EQ(made.status, 0);
    std::string shipped;
    for (const std::string& line : readList(kList).lines) {
        if (line.starts_with("0332")) {
            shipped += line + "\n";
        }
    }
    EXPECT_FALSE(shipped.empty());
    EXPECT_EQ(made.text, shipped);
}

TEST(Kvareacodes, WritesTheListWholeOrNotAtAll) {
    korvane::testing::TempFolder folder;
    const std::string target = folder.write("vorwahlen.txt", "030=Berlin\n");
    const auto run = [&](const std::string& arguments) {
        return korvane::testing::runCommand("'" + kTool + "' " + arguments + " 2>&1");
    };
    const korvane::testing::CommandOutput written = run("--under 3320 --output '" + target + "'");
    EXPECT_EQ(written.status, 0) << written.text;
    EXPECT_NE(written.text.find("written to"), std::string::npos) << written.text;
    EXPECT_EQ(korvane::testing::TempFolder::read(target).rfind("033200=", 0), 0u);

    const korvane::testing::CommandOutput nowhere =
        run("--under 3320 --output '" + folder.file("missing/sub/vorwahlen.txt") + "'");
    if (nowhere.status == 0) {
        // The save makes missing folders itself.
        EXPECT_TRUE(std::filesystem::exists(folder.file("missing/sub/vorwahlen.txt")));
    }
    std::filesystem::permissions(
        folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const korvane::testing::CommandOutput refused = run("--under 3320 --output '" + target + "'");
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
    if (::geteuid() != 0) {
        EXPECT_EQ(refused.status, 2) << refused.text;
        EXPECT_NE(refused.text.find("cannot write the list"), std::string::npos) << refused.text;
    }
    EXPECT_EQ(korvane::testing::TempFolder::read(target).rfind("033200=", 0), 0u);

    for (const char* bad : {"--under 0", "--under 12x", "--language fr", "--output", "extra"}) {
        const korvane::testing::CommandOutput r = run(bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.text.find("kvareacodes: "), std::string::npos) << bad;
    }
    const korvane::testing::CommandOutput help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.text.find("vorwahlen.txt"), std::string::npos);
}

// The list the tool writes is readable by its owner only, whatever the umask.
TEST(Kvareacodes, TheListIsReadableByItsOwnerOnly) {
    korvane::testing::TempFolder folder;
    const std::string target = folder.file("vorwahlen.txt");
    const korvane::testing::CommandOutput written = korvane::testing::runCommand(
        "sh -c \"umask 000 && '" + kTool + "' --under 3320 --output '" + target + "'\" 2>&1");
    ASSERT_EQ(written.status, 0) << written.text;
    EXPECT_EQ(std::filesystem::status(target).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
