/*
 * Runs the one handset of the process and turns the driver's reports into mapped key values or
 * error events. Start loads and initialises the library, registers libraryCallback and opens the
 * device; a key report then passes through HandleKey, KeyCode and KeyMap to OnKey. One mutex
 * guards the shared instance and accepting_, and the callback holds it for the whole report.
 * Handlers reached from a report therefore run under that lock and must not call Start, Stop,
 * Instance or FreeInstance.
 */
#include "capi/njoykey_device.h"

#include <memory>
#include <mutex>

namespace korvane {

namespace {

// The process-wide handset and the lock that the callback holds while it uses it.
struct THandsetGlobal {
    std::mutex lock;
    std::unique_ptr<TNJoyKeyHandset> instance;
};

THandsetGlobal& handsetGlobal() {
    static THandsetGlobal global;
    return global;
}

}  // namespace

TNJoyKeyHandset::TNJoyKeyHandset(TComponent* owner) : TNJoyKeyHandsetIntf(owner) {
    resetKeyMap();
}

TNJoyKeyHandset::~TNJoyKeyHandset() = default;

TNJoyKeyHandset& TNJoyKeyHandset::Instance() {
    THandsetGlobal& global = handsetGlobal();
    std::lock_guard guard(global.lock);
    if (!global.instance) {
        global.instance = std::make_unique<TNJoyKeyHandset>();
    }
    return *global.instance;
}

void TNJoyKeyHandset::FreeInstance() {
    THandsetGlobal& global = handsetGlobal();
    TNJoyKeyHandset* handset = nullptr;
    {
        std::lock_guard guard(global.lock);
        // The pointer is only read here and the lock given up again, because Stop takes the same
        // non-recursive mutex.
        handset = global.instance.get();
    }
    if (handset == nullptr) {
        return;
    }
    handset->Stop();
    // Declared before the guard and so destroyed after it: the handset's destructor runs with the
    // mutex already released.
    std::unique_ptr<TNJoyKeyHandset> gone;
    std::lock_guard guard(global.lock);
    gone = std::move(global.instance);
}

void TNJoyKeyHandset::resetKeyMap() {
    for (int code = 1; code <= kKeyCount; ++code) {
        KeyMap[code - 1] = code;
    }
}

std::int32_t TNJoyKeyHandset::libraryCallback(std::int32_t kind, std::int32_t value,
                                              std::int32_t key, std::int32_t flags) {
    THandsetGlobal& global = handsetGlobal();
    std::lock_guard guard(global.lock);
    TNJoyKeyHandset* handset = global.instance.get();
    // Tested under the lock, so a report that had to wait while Stop or FreeInstance held it is
    // dropped here.
    if (handset == nullptr || !handset->accepting_) {
        return 0;
    }
    if (kind == kNJoyKeyEventKey) {
        // Only the low byte of key is the character: 0x0135 becomes 0x35, the digit '5', which
        // KeyCode turns into 5.
        handset->HandleKey(static_cast<char>(key & 0xFF), static_cast<std::uint16_t>(flags));
    } else if (kind == kNJoyKeyEventError) {
        handset->ErrorText(value);
    }
    return 0;
}

bool TNJoyKeyHandset::failStart(const std::string& text) {
    Trace(text);
    TraceEmptyLine();
    return false;
}

bool TNJoyKeyHandset::Start() {
    // Ending an earlier run first lets Start serve as a restart; while no library is bound, the
    // driver calls in Stop simply answer false.
    Stop();
    // Every start goes back to the identity map, so entries of KeyMap changed before Start are
    // lost.
    resetKeyMap();
    TraceEmptyLine();
    Trace("Starting NJOYKEY Module...");
    std::string error;
    if (!LoadDLL(error)) {
        return failStart("Error loading library (" + LibraryName + "): " + error);
    }
    std::string product;
    std::string version;
    GetDLLProductName(product);
    GetDLLVersion(version);
    Trace("Module loaded (" + product + "/" + version + "), initializing...");
    if (!InitNJoyKey(InitString)) {
        return failStart("InitNJoyKey failed");
    }
    {
        std::lock_guard guard(handsetGlobal().lock);
        // Set before the registration, so that a report arriving as soon as the library knows the
        // callback is not dropped.
        accepting_ = true;
    }
    if (!RegisterCallback(&libraryCallback)) {
        Stop();
        return failStart("RegisterCallback failed");
    }
    if (!OpenJoyDevice(DeviceIndex)) {
        // Nothing may report keys of a handset that did not open.
        Stop();
        return failStart("OpenJoyDevice failed!");
    }
    Trace("NJOYKEY Module started successfully!");
    TraceEmptyLine();
    return true;
}

void TNJoyKeyHandset::Stop() {
    {
        std::lock_guard guard(handsetGlobal().lock);
        // The lock covers only the flag. Held across the driver calls below, it would block a
        // callback that those calls might be waiting for.
        accepting_ = false;
    }
    CloseJoyDevice();
    RegisterCallback(nullptr);
}

std::int32_t TNJoyKeyHandset::KeyCode(char key, std::uint16_t flags) {
    if (key >= '1' && key <= '9') {
        return key - '0';
    }
    switch (key) {
        case '0':
            return 10;
        case '*':
            return 11;
        case '#':
            return 12;
        case 'M':
            return 13;
        case 'R':
            return 14;
        case 'P':
            return 15;
        case 'h':
            // Both hook changes arrive as 'h'; the flags alone tell them apart, 0 giving code 16
            // and any other value 17.
            return flags == 0 ? kKeyHookOn : kKeyHookOff;
        default:
            return 0;
    }
}

void TNJoyKeyHandset::HandleKey(char key, std::uint16_t flags) {
    const std::int32_t code = KeyCode(key, flags);
    if (code == 0) {
        return;
    }
    // Codes start at 1 and the array at 0, so '0' with code 10 reads KeyMap[9]. A mapped value of
    // 0 silences the key.
    const std::int32_t value = KeyMap[code - 1];
    if (value != 0) {
        DoKeyEvent(value);
    }
}

void TNJoyKeyHandset::DoKeyEvent(std::int32_t value) {
    if (OnKey) {
        OnKey(this, value);
    }
}

std::string TNJoyKeyHandset::JoystickErrorText(std::int32_t code) {
    switch (code) {
        case 2:
            return "The specified joystick identifier is invalid";
        case 6:
            return "The joystick driver is not present";
        case 11:
            return "An invalid parameter was passed";
        case 165:
            return "bad parameters (wird ausgegeben, auch wenn kein Joystick existiert)";
        case 166:
            return "request not completed";
        case 167:
            return "The specified joystick is not connected to the system";
        default:
            return "unknown error";
    }
}

void TNJoyKeyHandset::ErrorText(std::int32_t code) {
    Trace("Error: " + JoystickErrorText(code));
    // An error code is no key: it goes to the error event only.
    DoError(this, code);
}

}  // namespace korvane
