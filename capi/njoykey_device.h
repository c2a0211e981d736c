// TNJoyKeyHandset: starts and stops the USB handset through its driver library and turns
// the library's key reports into key codes 1..17 (digits 1..9 and 0 as 1..10, "*" 11,
// "#" 12, "M" 13, "R" 14, "P" 15, hook on 16, hook off 17), handed on through KeyMap.
//
// The library's callback carries no context, so it reaches the one handset of the process
// through a process-wide reference. Reports are taken only between a successful callback
// registration and the next Stop; one that arrives while the handset stops waits for the
// stop to mark the handset closed and is then dropped.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "capi/njoykey_intf.h"

namespace korvane {

class TNJoyKeyHandset : public TNJoyKeyHandsetIntf {
  public:
    static constexpr int kKeyCount = 17;
    enum : std::int32_t { kKeyHookOn = 16, kKeyHookOff = 17 };

    // (sender, value). Runs in the library's thread and must not wait for the thread that
    // stops the handset.
    using TKeyEvent = std::function<void(TComponent* sender, std::int32_t value)>;

    explicit TNJoyKeyHandset(TComponent* owner = nullptr);
    ~TNJoyKeyHandset() override;

    // The process-wide handset, created on first request.
    static TNJoyKeyHandset& Instance();
    // Stops and frees the process-wide handset when there is one.
    static void FreeInstance();

    virtual void DoKeyEvent(std::int32_t value);
    // Traces the error's text and hands the code to the error event.
    virtual void ErrorText(std::int32_t code);

    bool Start();
    void Stop();
    void HandleKey(char key, std::uint16_t flags);
    // The key code of a key character, 0 for one that has none.
    static std::int32_t KeyCode(char key, std::uint16_t flags);
    static std::string JoystickErrorText(std::int32_t code);

    std::string InitString;
    std::uint8_t DeviceIndex = 0;
    std::array<std::int32_t, kKeyCount> KeyMap{};  // index = key code - 1
    TKeyEvent OnKey;

  private:
    static std::int32_t libraryCallback(std::int32_t kind, std::int32_t value, std::int32_t key,
                                        std::int32_t flags);
    void resetKeyMap();
    bool failStart(const std::string& text);

    bool accepting_ = false;  // guarded by the process-wide callback lock
};

}  // namespace korvane
