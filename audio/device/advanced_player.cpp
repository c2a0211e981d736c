/*
 * Plays wave data through the buffer queue of TAdvancedAudio; starting primes that queue and
 * stopping merely records success.
 */
#include "audio/device/advanced_player.h"

namespace korvane {

TAdvancedPlayer::TAdvancedPlayer(TComponent* owner, Clock& clock) : TAdvancedAudio(owner, clock) {}

TAdvancedPlayer::~TAdvancedPlayer() {
    Destroying();
    // Closing here keeps this class's overrides in effect.
    Close();
}

int TAdvancedPlayer::DeviceStart() {
    SetResult(0);
    KeepPrimed();
    return 0;
}

int TAdvancedPlayer::DeviceStop() {
    return SetResult(0);
}

void TAdvancedPlayer::WriteData(const std::uint8_t* Buffer, int Count, int& Done) {
    Done = WriteBuffer(Buffer, Count);
}

}  // namespace korvane
