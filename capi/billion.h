// TCapiBillion: controllers of device kind 5 (Billion, or the manufacturer text "ISDN
// COMPANY"). Such a device has a telephone of its own; a call's B channel is switched between
// that telephone and the PC by a phone-mode change: B3 is taken down, new B protocols are
// selected and B3 is connected again, while the call itself stays up. Playing a file to the
// caller switches the line to the data mode, sends the file and switches back. Volumes go in
// MANUFACTURER_REQ messages of the manufacturer id 0x3365.
//
// Hook this layer adds: DoPhoneModeChanged.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "capi/eicon.h"

namespace korvane {

inline constexpr std::uint32_t kManufacturerBillion = 0x3365;

// The phone modes of a line.
enum TBillionPhoneMode : std::uint8_t {
    kPhoneModeNone = 0,
    kPhoneModeHandset = 1,       // the device's telephone carries the call
    kPhoneModeData = 2,          // the PC carries it: a file can be played
    kPhoneModeDChannelOnly = 3,  // no B3 connection at all
};

class TCapiBillion : public TCapiEicon {
  public:
    explicit TCapiBillion(TComponent* owner = nullptr, Clock& clock = steadyClock());

    // The file transfer of a line: requested (data mode asked for) -> started (the file
    // plays) -> finished (its send ended) -> restored (handset mode asked for) -> cleared.
    struct TFileTransfer {
        bool Active = false;
        std::string FileName;
        bool Requested = false;
        bool Started = false;
        bool StartResult = false;
        bool Finished = false;
        bool Restored = false;
    };
    // A phone-mode change under way on a line.
    struct TModeChange {
        bool Pending = false;
        std::uint32_t Line = 0;
        std::uint8_t RequestedMode = kPhoneModeNone;
        bool B3DownSent = false;
        bool SelectSent = false;
        bool ConnectB3Sent = false;
    };

    static const char* PhoneModeName(std::uint8_t mode);

    // --- hook of this layer ---
    // Traces the mode reached and carries a file transfer on.
    virtual void DoPhoneModeChanged(TCapiLine& line, std::uint8_t mode);

    // Switches the line's B channel to `mode`. On a connected line B3 goes down with
    // DISCONNECT_B3_REQ (the call stays), the B protocols of the mode are selected and B3 comes
    // up again; with DeviceHandsetMode on a line whose B channel is not connected only the
    // protocols are selected. Status 10 for another device kind or an invalid line, 11 while a
    // change is pending or in any other line state. Nothing is sent while QueryMode is set.
    bool InitiateModeChange(std::uint32_t line, std::uint8_t mode);
    // Plays a file to the caller: data mode first, the file once the mode is reached, handset
    // mode again once its last block has been confirmed. Status 11 with DeviceHandsetMode or
    // while a transfer is active on the line.
    bool StartFileTransfer(std::uint32_t line, const std::string& fileName);

    // The device's volumes, levels 0..7 (higher levels are sent as 7). Status 11 for another
    // device kind, 12 when the request cannot be put.
    bool SetOutputVolume(int level);
    bool SetInputVolume(int level);
    using TCapiBerkom::SetInputVolume;
    using TCapiBerkom::SetOutputVolume;

    // The device switches its audio itself: nothing to send for kind 5. Other kinds are left
    // to the DIVA layer.
    bool OpenAudio(std::uint32_t line);
    bool CloseAudio(std::uint32_t line);

    std::uint8_t CurrentMode(std::uint32_t line) const;
    const TFileTransfer& FileTransfer(std::uint32_t line) const;
    const TModeChange& ModeChange(std::uint32_t line) const;

    // --- overrides ---
    bool SendFile(std::uint32_t line, const std::string& fileName) override;
    void DoFunctionFinished(TCapiLine& line, std::uint32_t kind, std::uint32_t tag,
                            bool failed) override;
    void SyncTimerTick() override;
    void DoSyncStateChange(TCapiLine& line, std::uint8_t state) override;
    void AfterRegister() override;
    void HandleConnectActiveInd(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleDisconnectB3Ind(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleSelectBProtocolConf(TCapiLine& line, TCapiMessageRecord& r) override;
    bool SelectBProtocol(TCapiLine& line) override;
    void ConnectB3(std::uint32_t plci) override;
    std::uint32_t GetFacilityAddress(std::uint32_t kind, TCapiLine& line) override;
    TLineStateSet GetAllowedLineStates(std::uint32_t kind, TLineStateSet defaultSet) override;
    bool ListenToDTMF(std::uint32_t line, bool start, std::uint16_t tone,
                      std::uint16_t gap) override;

    // Set from the settings by the application: the device's own telephone carries the audio.
    bool DeviceHandsetMode = false;
    int OutputVolume = 0;
    int InputVolume = 0;

  protected:
    ~TCapiBillion() override = default;
    bool IsBillion() const { return DeviceKind == kDeviceBillion; }

  private:
    struct TLineMode {
        TFileTransfer Transfer;
        TModeChange Change;
        std::uint8_t Current = kPhoneModeHandset;
    };
    TLineMode& mode(const TCapiLine& line) { return lines_.at(line.LineNumber); }
    // The change pending on this line, or nullptr.
    TModeChange* pendingChange(const TCapiLine& line);
    // SELECT_B_PROTOCOL_REQ with the protocols of the requested mode and no configurations.
    void selectProtocols(TCapiLine& line, std::uint8_t requestedMode);
    void completeChange(TCapiLine& line);
    bool sendVolume(std::uint8_t what, int level);

    std::array<TLineMode, kMaxLines + 1> lines_;
};

}  // namespace korvane
