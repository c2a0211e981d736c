/*
 * Maps the device start and stop of TAdvancedAudio to recording, and passes recorded data to an
 * optional handler.
 */
#include "audio/device/advanced_recorder.h"

namespace korvane {

TAdvancedRecorder::TAdvancedRecorder(TComponent* owner, Clock& clock)
    : TAdvancedAudio(owner, clock) {}

TAdvancedRecorder::~TAdvancedRecorder() {
    Destroying();
    // Closing here keeps this class's overrides in effect.
    Close();
}

void TAdvancedRecorder::DataRecorded(const std::uint8_t* Buffer, int Size) {
    if (OnDataRecorded) {
        OnDataRecorded(Buffer, Size);
    }
}

int TAdvancedRecorder::DeviceStart() {
    return StartRecording();
}

int TAdvancedRecorder::DeviceStop() {
    return StopRecording();
}

}  // namespace korvane
