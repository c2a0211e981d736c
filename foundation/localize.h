// TLocalize: the language switch. It knows the available languages, loads the chosen
// language module, makes it the resource module of itself and of the components it owns,
// and tells every registered window (message target) that the language changed, so that
// each re-reads its texts.
//
// The program's own module holds the German texts and needs no file; the language list
// names the module of every further language ("English=isdn_uk.dll"). "Default" always
// means the program's own texts: a language that is not listed, or whose module cannot
// be loaded, falls back to it.
//
// Modules are shared: a component that still holds a module keeps it alive after the
// switch has let go of it. Registered windows are weak references: a window that has gone
// is dropped at the next notification and receives nothing.
//
// Window thread only; notifications are sent, so every window has re-read its texts when
// SetLanguage returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/component.h"
#include "platform/msg/message.h"
#include "platform/msg/target_list.h"

namespace korvane {

// Sent to the registered windows: wParam = the new module (const StringTable*; take a
// reference with GetResModule() to keep it), lParam = 0.
inline constexpr std::uint32_t WM_LANGUAGECHANGED = platform::kWmUser + 9998;  // 0x2B0E

// The language list of a standard installation.
inline constexpr const char* kEnglishLanguageLine = "English=isdn_uk.dll";

class TLocalize : public TComponentEx {
  public:
    explicit TLocalize(TComponent* owner = nullptr);
    ~TLocalize() override;

    // Replaces the language list by `list` (lines "name=module file"; none when null),
    // without a "Default" line, and switches to "Default".
    void SetLanguageList(const std::vector<std::string>* list);
    const std::vector<std::string>& LanguageList() const { return languages_; }
    // True when the module listed for `name` exists, or when none is listed.
    bool LanguageAvailable(const std::string& name) const;

    // Switches to `name`: loads its module (or uses the program's own), passes it on
    // through SetResModule and notifies every registered window.
    void SetLanguage(const std::string& name);
    // Lets go of a loaded module.
    void UnloadModule();
    const std::string& GetLanguage() const { return language_; }
    // The file of the loaded language module; empty when the program's own texts are used.
    const std::string& ModuleFile() const { return moduleFile_; }

    // Registers a window and sends it WM_LANGUAGECHANGED at once, so that it takes its
    // texts the same way as on a later switch. A window already registered is left alone.
    void RegisterWindow(platform::TargetHandle handle);
    void UnregisterWindow(platform::TargetHandle handle);
    // Sends WM_LANGUAGECHANGED when the window still exists; a window that has gone is
    // dropped and false returned.
    bool NotifyWindow(platform::TargetHandle handle);
    void NotifyWindows();
    const std::vector<platform::TargetHandle>& Windows() const { return windows_.targets(); }

  private:
    std::string FileOf(const std::string& name) const;
    platform::WParam ModuleParam() const;

    platform::TargetList windows_;
    std::string moduleFile_;
    std::string language_;
    bool loaded_ = false;
    std::vector<std::string> languages_;
};

// The process-wide language object that forms and the daemon take their texts from; set
// by the application at start-up (nullptr until then).
TLocalize* GlobalLocalize();
void SetGlobalLocalize(TLocalize* localize);

}  // namespace korvane
