#include "daemon/kv20_daemon.h"

#include "daemon/settings_values.h"
#include "foundation/ez_registry.h"
#include "foundation/format.h"

namespace korvane {

TISDNDmnKV20::TISDNDmnKV20(TComponent* owner, const Environment& environment)
    : TISDNDmnKV20Settings(owner, environment) {
    InitProduct();
}

TISDNDmnKV20::~TISDNDmnKV20() {
    // Every layer is still whole here, so the stop saves the settings of all of them.
    StopAtDestruction();
}

TProductInfo TISDNDmnKV20::GetProductInfo() {
    TProductInfo info;
    info.Company = "Dravenholt Software";
    info.Product = "Korvane 2";
    info.Version = "2.4 BETA";
    info.Copyright = "Copyright (c) Dravenholt Software";
    info.RegistryRoot = formatText("Software\\%s\\Korvane 2\\Settings", info.Company.c_str());
    return info;
}

std::string TISDNDmnKV20::GetIpcName() {
    return "IPC" + Product().Product + Product().Company;
}

void TISDNDmnKV20::GetTspClassNames(std::string& serverClass, std::string& clientClass) {
    serverClass = "KorvaneTSPServer";
    clientClass = "KorvaneTSPClient";
}

void TISDNDmnKV20::LoadSettings(TEZRegistry& store) {
    TISDNDmnKV20Settings::LoadSettings(store);
    // An index into the six speech-processor devices; anything else is the sound card.
    Options().SpeechProcessor = static_cast<std::uint8_t>(
        ReadSettingIntInRange(store, "Audio\\SpeechProcessor", 0, kSpeechProcessorCount - 1, 0));
}

void TISDNDmnKV20::SaveSettings(TEZRegistry& store) {
    TISDNDmnKV20Settings::SaveSettings(store);
    store.WriteValue("Audio\\SpeechProcessor",
                     Variant(static_cast<std::int32_t>(Options().SpeechProcessor)));
}

}  // namespace korvane
