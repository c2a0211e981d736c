// TISDNDmnKV20: the daemon the program creates. It names the product, the registry root,
// the single-instance channel and the provider link's window classes, and keeps the
// speech-processor choice with the settings.
//
// Hooks this layer overrides: GetProductInfo, GetIpcName, GetTspClassNames, LoadSettings,
// SaveSettings.
#pragma once

#include "daemon/kv20_settings.h"

namespace korvane {

class TISDNDmnKV20 : public TISDNDmnKV20Settings {
  public:
    // The main thread's loop and clock; the user's settings store unless one is given.
    explicit TISDNDmnKV20(TComponent* owner, const Environment& environment);
    ~TISDNDmnKV20() override;

    TProductInfo GetProductInfo() override;
    std::string GetIpcName() override;
    void GetTspClassNames(std::string& serverClass, std::string& clientClass) override;
    void LoadSettings(TEZRegistry& store) override;
    void SaveSettings(TEZRegistry& store) override;
};

}  // namespace korvane
