// TISDNDmnKV20Settings: the daemon layer that owns the program's persistent settings. Its
// LoadSettings reads every value below the settings key into the daemon, the telephony
// object, the options record, the remote control and the sound parameters, each with its
// default and range (a value that is missing, of another type or out of range gives the
// default); SaveSettings writes them back. It also writes the provider's start entry into
// "korvitsp.ini" and turns the sound-card performance preset into the CAPI block length and
// the wave-buffer presets.
//
// Hooks this layer overrides: LoadSettings, SaveSettings.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "audio/device/wave_device_settings.h"
#include "daemon/isdn_daemon_ex.h"

namespace korvane {

// The ring settings the sound handler takes (Audio\RingIn...).
struct TRingSettings {
    bool Wav = true;
    std::string WaveFile = "ringin.wav";
    bool WavLoop = true;
    bool PcSpeaker = false;
    std::uint8_t PcSpeakerMelody = 0;
    bool PcSpeakerLoop = true;
    std::int32_t PcSpeakerPause = 1000;
};

inline constexpr const char* kProviderIniName = "korvitsp.ini";

class TISDNDmnKV20Settings : public TISDNDaemonEx {
  public:
    TISDNDmnKV20Settings(TComponent* owner, const Environment& environment);
    ~TISDNDmnKV20Settings() override;

    void LoadSettings(TEZRegistry& store) override;
    void SaveSettings(TEZRegistry& store) override;
    // The sound handler takes the ring settings and the wave-buffer record.
    void StartAudio() override;
    // The sound handler (while audio is started) takes Ring: the next incoming call rings so.
    void ApplyRingSettings();

    // Writes the command line that starts this program for the provider (" -m -q" at the
    // end) as "TSPClientApp" in section "Korvane TAPI Interface" of "korvitsp.ini".
    void WriteTspClientApp();
    // Preset 0..3: stores it and sets the CAPI block length and the wave-buffer record.
    void ApplySoundcardPerformance(std::int32_t preset);
    // True for a country code of Korea, Vietnam, Hong Kong, China or Taiwan, or a Chinese
    // system locale (zh_TW, zh_CN, zh_HK, zh_SG), each compared whole.
    bool IsEastAsianLocale() const;

    std::int32_t SoundcardPerf = 1;
    std::uint8_t SoundcardQuality = 0;
    std::int32_t CustomCapi = 1024;
    std::int32_t CustomDevPlay = -1;
    std::int32_t CustomDevRec = -1;
    bool ShowHelpItems = true;
    bool EastAsianLocale = false;
    bool TapeLameMp3Encoding = false;
    TRingSettings Ring;
    // The wave-buffer record handed to the sound handler by the last preset applied.
    TWaveDeviceSettings WaveParameters;
    // The three presets (device indexes follow the custom devices).
    std::array<TWaveDeviceSettings, 3> Presets;
    // The system locale IsEastAsianLocale looks at (empty: the process's locale).
    std::string SystemLocaleName;

  private:
    // The folder setting `name` (MessageDir, DatabaseDir): an absolute path as stored, else
    // the data folder. A relative one is refused with an error notice and kept as it was
    // stored, so that the save writes it back unchanged.
    std::string AbsoluteFolderSetting(TEZRegistry& store, const char* name);

    std::map<std::string, std::string> refusedFolders_;
};

// The one settings layer of the process, or null.
TISDNDmnKV20Settings* SettingsInstance();

}  // namespace korvane
