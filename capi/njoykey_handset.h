// TCapiNJoyKeyHandset: the USB handset as a layer of the CAPI chain. It starts the
// process-wide handset when the CAPI component registers (when GetHandsetConfig asks for
// it), stops it after the release, traces the handset's lines with the prefix "njoykey> ",
// and hands each key on to DoHandsetKey in the window thread: the driver reports keys from
// a thread of its own, and the call control they drive belongs to the window thread.
//
// Hooks this layer adds, in order: HandsetTrace, DoHandsetKey, GetHandsetConfig.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "capi/ccbs_ccnr.h"
#include "capi/njoykey_device.h"

namespace korvane {

// The message that carries a handset key into the window thread.
inline constexpr std::uint32_t kHandsetKeyMessage = 0x1401;

class TCapiNJoyKeyHandset : public TCapiCCBSCCNR {
  public:
    explicit TCapiNJoyKeyHandset(TComponent* owner = nullptr, Clock& clock = steadyClock());

    // --- hooks of this layer, in slot order ---
    virtual void HandsetTrace(const std::string& text);
    // A handset key (the value of the key map), in the window thread; no work here.
    virtual void DoHandsetKey(std::int32_t value);
    // Whether the handset is to be used (use = 1) and the driver's init string; use stays 0
    // here.
    virtual void GetHandsetConfig(int& use, std::string& initString);

    // --- overrides ---
    void BeforeRegister() override;
    void AfterRelease() override;

    // The process-wide handset while this layer uses it, else nullptr.
    TNJoyKeyHandset* Handset() const { return handset_; }
    bool HandsetActive() const { return handsetActive_; }
    // The driver library the handset loads ("libnjoykey.so": found by the system's search).
    std::string HandsetLibrary = "libnjoykey.so";

  protected:
    ~TCapiNJoyKeyHandset() override;

  private:
    TNJoyKeyHandset* handset_ = nullptr;
    bool handsetActive_ = false;
    std::unique_ptr<platform::MessageTarget> keyTarget_;
};

}  // namespace korvane
