/*
 * Switches the language of the resource texts. SetLanguageList and SetLanguage first let go of the
 * current module; the list then ends in a switch to "Default", so the constructor already leaves
 * the object with the program's own texts. SetLanguage looks the file up through FileOf, loads it
 * or stays with the program's module, hands the result to SetResModule and only then notifies the
 * registered windows, because ModuleParam reads the module back from GetResModule. The
 * process-wide pointer is kept apart from the objects and does not own them.
 */
#include "foundation/localize.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "foundation/text.h"

namespace korvane {

namespace {

constexpr const char* kDefaultLanguage = "Default";

// The name of a "name=value" line (the whole line without "=").
std::string nameOf(const std::string& line) {
    return line.substr(0, line.find('='));
}

std::atomic<TLocalize*> globalLocalize{nullptr};

}  // namespace

TLocalize* GlobalLocalize() {
    return globalLocalize.load();
}

void SetGlobalLocalize(TLocalize* localize) {
    globalLocalize.store(localize);
}

TLocalize::TLocalize(TComponent* owner) : TComponentEx(owner) {
    SetLanguageList(nullptr);
}

TLocalize::~TLocalize() {
    Destroying();
    UnloadModule();
    TLocalize* self = this;
    // Clears the global pointer only while it still names this object, so destroying a second
    // instance leaves the active one in place. The local copy is needed because a failed exchange
    // overwrites its first argument.
    globalLocalize.compare_exchange_strong(self, nullptr);
}

void TLocalize::SetLanguageList(const std::vector<std::string>* list) {
    UnloadModule();
    languages_.clear();
    if (list != nullptr) {
        for (const std::string& line : *list) {
            if (!cp1252SameText(nameOf(line), kDefaultLanguage)) {
                languages_.push_back(line);
            }
        }
    }
    SetLanguage(kDefaultLanguage);
}

// The module file listed for `name` (names compare without case); empty when none.
std::string TLocalize::FileOf(const std::string& name) const {
    for (const std::string& line : languages_) {
        const std::size_t equals = line.find('=');
        // A line without "=" never matches, and of two lines with the same name the first wins.
        // "English=" yields an empty file, which callers treat like an unlisted language.
        if (equals != std::string::npos && cp1252SameText(line.substr(0, equals), name)) {
            return line.substr(equals + 1);
        }
    }
    return {};
}

bool TLocalize::LanguageAvailable(const std::string& name) const {
    const std::string file = FileOf(name);
    return file.empty() || std::filesystem::exists(resModulePath(file));
}

void TLocalize::SetLanguage(const std::string& name) {
    UnloadModule();
    language_ = name;
    std::string file = FileOf(name);
    if (file.empty()) {
        file = FileOf(kDefaultLanguage);
        language_ = kDefaultLanguage;
    }
    // The program's module is the starting value and gives way only to a successful load. With
    // only "English=isdn_uk.dll" listed, "French" finds no file, so language_ becomes "Default"
    // and moduleFile_ stays empty.
    ResModule module = programModule();
    if (!file.empty()) {
        if (ResModule loaded = loadResModule(file)) {
            module = std::move(loaded);
            loaded_ = true;
            moduleFile_ = file;
        } else {
            language_ = kDefaultLanguage;
        }
    }
    SetResModule(module);
    NotifyWindows();
}

void TLocalize::UnloadModule() {
    // Components that still hold the module keep it; it goes with the last of them.
    loaded_ = false;
    moduleFile_.clear();
}

platform::WParam TLocalize::ModuleParam() const {
    return reinterpret_cast<platform::WParam>(GetResModule().get());
}

void TLocalize::RegisterWindow(platform::TargetHandle handle) {
    if (windows_.add(handle)) {
        NotifyWindow(handle);
    }
}

void TLocalize::UnregisterWindow(platform::TargetHandle handle) {
    windows_.remove(handle);
}

bool TLocalize::NotifyWindow(platform::TargetHandle handle) {
    return windows_.send(handle, WM_LANGUAGECHANGED, ModuleParam(), 0).delivered();
}

void TLocalize::NotifyWindows() {
    windows_.sendToAll(WM_LANGUAGECHANGED, ModuleParam(), 0);
}

}  // namespace korvane
