// TCapiBerkom: the audio equipment of Berkom adapters (device kind 3), driven by
// FACILITY_REQ messages of selector 4: the audio path of a call, the two volumes, a port
// level and the release of the port. Each request's parameter is four 16-bit words: the
// Berkom function, 2, and two values.
#pragma once

#include <cstdint>
#include <string>

#include "capi/external_audio_device.h"

namespace korvane {

inline constexpr std::uint16_t kFacilitySelectorBerkom = 4;
// The audio path a file is played on.
inline constexpr std::uint16_t kAudioPathFileSend = 2;

enum TBerkomFunction : std::uint16_t {
    kBerkomCloseAudio = 0,
    kBerkomAudioPath = 1,
    kBerkomPortLevel = 2,
    kBerkomReleasePort = 3,
    kBerkomOutputVolume = 256,
    kBerkomInputVolume = 260,
};

class TCapiBerkom : public TCapiExternalAudioDevice {
  public:
    explicit TCapiBerkom(TComponent* owner = nullptr, Clock& clock = steadyClock());

    // Every request: status 10 for an invalid line, 20 when the line has no controller,
    // 11 where the line must not be idle, 12 when the request cannot be put; nothing is sent
    // while QueryMode is set. True when the status is 0.
    bool SetAudioPath(std::uint32_t line, std::uint16_t path);
    bool CloseAudio(std::uint32_t line);
    // Levels above 7 are sent as 7.
    bool SetOutputVolume(std::uint32_t line, std::uint16_t level);
    bool SetInputVolume(std::uint32_t line, std::uint16_t level);
    // Sends PortCode (PortLevel); nothing while PortLevel is 0.
    bool SendPortLevel(std::uint32_t line);
    // Addressed to the call once it is connected, else to the controller.
    bool ReleasePort(std::uint32_t line);
    // Selects the audio path of AudioMode: 0 path 1, any other mode path 3. While a file is
    // being sent on the line the path stays where the send put it.
    bool OpenAudio(std::uint32_t line);
    // Stores the level clamped to 0..10.
    void SetPortLevel(int level);
    // The 16-bit value of a port level: 0 -> 0, 5 -> 32768, 10 -> 65535, others level x 6553;
    // above 10 -> 32768.
    static std::uint16_t PortCode(int level);
    // The audio path OpenAudio selects for AudioMode.
    std::uint16_t AudioPathOfMode() const;

    bool Write(std::uint32_t line, const std::uint8_t* data, std::size_t length,
               std::size_t& written) override;
    // A Berkom adapter plays a file on audio path 2 and goes back to the path of AudioMode
    // once the send has ended, while the call is still connected.
    bool StartSendFile(std::uint32_t line, const std::string& fileName, std::uint32_t tag) override;
    void StopSendFile(TCapiLine& line) override;

    std::uint8_t AudioMode = 1;
    std::uint8_t PortLevel = 5;

  protected:
    ~TCapiBerkom() override = default;

  protected:
    bool IsBerkom() const { return DeviceKind == kDeviceBerkom; }

  private:
    enum class TAddress : std::uint8_t { Call, CallWhenConnected };
    bool sendRequest(std::uint32_t line, const char* context, bool lineMustBeBusy, TAddress address,
                     std::uint16_t function, std::uint16_t value1, std::uint16_t value2);
};

}  // namespace korvane
