// Helpers shared by the tests of the dialling rules and the caller lookup.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "daemon/lookup/win_telephony.h"
#include "foundation/ez_registry.h"
#include "foundation/party_number.h"
#include "tests/support/temp_folder.h"

namespace korvane::testing {

inline constexpr const char* kSettingsKey = "Software\\Dravenholt Software\\Korvane 2\\Settings";

// The German rules with the given own area code.
inline void setGermanLocation(TWinTelephony& telephony, const std::string& areaCode = "30") {
    telephony.SetLocation("49", areaCode, "00EFG", "0FG", "G");
}

inline TCapiPartyNumber party(std::uint8_t type, const std::string& digits,
                              std::uint8_t presentation = 0) {
    TCapiPartyNumber number;
    number.TypeOfNumber = type;
    number.Digits = digits;
    number.Presentation = presentation;
    return number;
}

// A settings store in a temp folder, with the settings key as its key.
struct SettingsStore {
    TempFolder folder;
    std::shared_ptr<platform::Registry> store =
        std::make_shared<platform::Registry>(platform::RegistryFiles::inFolder(folder.path()));
    TEZRegistry settings{nullptr, store};

    SettingsStore() { settings.SetKey(kSettingsKey); }
};

}  // namespace korvane::testing
