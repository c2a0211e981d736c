// What the telephone says when its settings store cannot take a write, in German or English
// (Windows-1252): what was not saved, the store's reason (the file and why), what the
// telephone does meanwhile, and what the user can do about it.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

// What could not be saved.
enum class TSettingsWrite {
    Settings,          // the settings as a whole (the stop's save)
    DefaultSettings,   // the defaults, in place of a damaged store
    AnsweringMachine,  // the answering machine's switch, kept for the next start
    RecordingSwitch,   // the recording switch, kept for the next start
    WindowSettings,    // a window's place, layout and lists, kept at its end
};

// Why the store could not take it.
struct TSettingsWriteFailure {
    std::int32_t Code = 0;  // the store's result code (5 access denied, 112 disk full, ...)
    std::string Reason;     // the file and why it could not be written, in the language
    std::string Folder;     // the settings folder, as text (Windows-1252)
};

// `on` is the switch's new state (for the two switches).
std::string SettingsNotSavedText(bool english, TSettingsWrite what, bool on,
                                 const TSettingsWriteFailure& failure);
// The program's last word when its end could not save everything: `settingsFailure` (the
// first settings failure of the end), or, without one, that data files were not all saved.
std::string NotEverythingSavedText(bool english, const std::string& settingsFailure);

}  // namespace korvane
