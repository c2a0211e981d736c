/*
 * Ties the process-wide handset to the registration cycle of the CAPI component. BeforeRegister
 * configures and starts it if the configuration asks for it, and AfterRelease stops and detaches
 * it. Keys cross threads as posted messages: OnKey posts the value, and keyTarget_ passes it to
 * DoHandsetKey.
 */
#include "capi/njoykey_handset.h"

namespace korvane {

TCapiNJoyKeyHandset::TCapiNJoyKeyHandset(TComponent* owner, Clock& clock)
    : TCapiCCBSCCNR(owner, clock) {
    // The dispatcher's constructor has made sure that this thread runs a message loop.
    keyTarget_ = std::make_unique<platform::MessageTarget>(
        *platform::MessageLoop::current(),
        [this](const platform::Message& message) -> platform::LResult {
            if (message.Msg == kHandsetKeyMessage) {
                DoHandsetKey(static_cast<std::int32_t>(message.wParam));
            }
            return 0;
        },
        "CapiHandsetHelper");
}

TCapiNJoyKeyHandset::~TCapiNJoyKeyHandset() {
    // The handset goes first, so that no key is posted to the target once it is gone.
    TNJoyKeyHandset::FreeInstance();
    keyTarget_.reset();
}

void TCapiNJoyKeyHandset::HandsetTrace(const std::string& text) {
    Trace("njoykey> " + text);
}

void TCapiNJoyKeyHandset::DoHandsetKey(std::int32_t) {}

void TCapiNJoyKeyHandset::GetHandsetConfig(int&, std::string&) {}

void TCapiNJoyKeyHandset::BeforeRegister() {
    TCapiCCBSCCNR::BeforeRegister();
    handsetActive_ = false;
    int use = 0;
    std::string initString;
    GetHandsetConfig(use, initString);
    if (use != 1) {
        return;
    }
    handset_ = &TNJoyKeyHandset::Instance();
    handset_->LibraryName = HandsetLibrary;
    handset_->InitString = initString;
    handset_->DeviceIndex = 0;
    handset_->OnTrace = [this](TComponent*, const std::string& text) { HandsetTrace(text); };
    const platform::TargetHandle target = keyTarget_->handle();
    // Captures the target's handle rather than this, so the library's thread touches no member of
    // the layer.
    handset_->OnKey = [target](TComponent*, std::int32_t value) {
        platform::postMessage(target, kHandsetKeyMessage, static_cast<platform::WParam>(value));
    };
    // Start reads the settings above, so they must come first. If it fails, handset_ stays set and
    // AfterRelease still detaches the events.
    handsetActive_ = handset_->Start();
}

void TCapiNJoyKeyHandset::AfterRelease() {
    TCapiCCBSCCNR::AfterRelease();
    if (handset_ != nullptr) {
        // Stop comes before the events are cleared: it waits for a report in progress and bars
        // later ones, so none can be using a handler while it is replaced.
        handset_->Stop();
        handset_->OnKey = nullptr;
        handset_->OnTrace = nullptr;
    }
    handset_ = nullptr;
    handsetActive_ = false;
}

}  // namespace korvane
