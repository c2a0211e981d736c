#include "audio/device/advanced_audio.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "audio/device/wave_device_calls.h"

namespace korvane {

namespace sound = platform::sound;

// One buffer: its header, its data and its tag, allocated once per Open.
struct TAdvancedAudio::AudioBuffer {
    explicit AudioBuffer(int size) : Data(static_cast<std::size_t>(size), 0) {}

    sound::WaveHeader Header;
    std::vector<std::uint8_t> Data;
    TBufferTag Tag;
};

std::string DeviceErrorUserText(const ResModule& language, int kind, int code) {
    constexpr std::uint32_t kCodeTexts = 51200;
    constexpr std::uint32_t MSG_DEVICE_ERROR_NUMBER = 51239;
    constexpr std::uint32_t kKindTexts = 51240;
    constexpr std::uint32_t MSG_SOUND_DEVICE = 51244;
    constexpr std::uint32_t MSG_DEVICE_SAYS = 51245;
    const std::uint32_t device = kind >= kDeviceKindWaveOut && kind <= kDeviceKindAuxiliary
                                     ? kKindTexts + static_cast<std::uint32_t>(kind)
                                     : MSG_SOUND_DEVICE;
    std::string why;
    if (code > 0 && code < 40) {
        why = TComponentEx::ModuleResText(language, kCodeTexts + static_cast<std::uint32_t>(code));
    }
    if (why.empty()) {
        why = TComponentEx::ModuleResText(language, MSG_DEVICE_ERROR_NUMBER, std::to_string(code));
    }
    return TComponentEx::ModuleResText(language, MSG_DEVICE_SAYS,
                                       TComponentEx::ModuleResText(language, device), why);
}

std::string KindName(int kind) {
    switch (kind) {
        case kDeviceKindWaveOut:
            return "WaveOut";
        case kDeviceKindWaveIn:
            return "WaveIn";
        case kDeviceKindMixer:
            return "Mixer";
        case kDeviceKindAuxiliary:
            return "Auxiliary";
        default:
            return "";
    }
}

TAdvancedAudio::TAdvancedAudio(TComponent* owner, Clock& clock)
    : TComponentEx(owner),
      clock_(clock),
      loop_(platform::MessageLoop::current()),
      format_(std::make_unique<WaveFormatEx>()) {}

TAdvancedAudio::~TAdvancedAudio() {
    // Derived destructors close while their device calls still exist; this only cleans up
    // what a derived class left.
    Destroying();
    DestroyNotificationWindow();
}

void TAdvancedAudio::SetBackend(std::shared_ptr<sound::WaveBackend> backend) {
    if (IsOpen()) {
        return;
    }
    backend_ = std::move(backend);
    waveCalls_.reset();
}

WaveDeviceCalls& TAdvancedAudio::WaveCalls() {
    if (!waveCalls_) {
        waveCalls_ = std::make_unique<WaveDeviceCalls>(
            DeviceKind() == kDeviceKindWaveIn ? sound::WaveDirection::Capture
                                              : sound::WaveDirection::Playback,
            backend_, [this](const std::string& note) { Trace(note); });
    }
    return *waveCalls_;
}

int TAdvancedAudio::DeviceOpen(int DeviceId, const WaveFormatEx& Format, int, int) {
    return SetResult(WaveCalls().Open(DeviceId, Format, DeviceCallback(), Handle_));
}

int TAdvancedAudio::DeviceClose() {
    return SetResult(WaveCalls().Close(Handle_));
}

int TAdvancedAudio::PrepareHeader(sound::WaveHeader& Header) {
    return SetResult(WaveCalls().Prepare(Header));
}

int TAdvancedAudio::UnprepareHeader(sound::WaveHeader& Header) {
    return SetResult(WaveCalls().Unprepare(Header));
}

int TAdvancedAudio::DeviceReset() {
    return SetResult(WaveCalls().Reset());
}

int TAdvancedAudio::AddBuffer(sound::WaveHeader& Header) {
    return SetResult(WaveCalls().Add(Header));
}

int TAdvancedAudio::StartRecording() {
    return SetResult(WaveCalls().Start());
}

int TAdvancedAudio::StopRecording() {
    return SetResult(WaveCalls().Stop());
}

int TAdvancedAudio::GetNumDevs() {
    return WaveCalls().DeviceCount();
}

std::string TAdvancedAudio::GetErrorText(int Code) {
    return sound::waveErrorText(Code);
}

int TAdvancedAudio::GetDevCaps(int DeviceId, TAudioDeviceCaps& Caps) {
    return SetResult(WaveCalls().Caps(DeviceId, Caps));
}

bool TAdvancedAudio::GetDefaultDevice(int& DeviceId) {
    DeviceId = -1;
    return true;
}

void TAdvancedAudio::DeviceError(TComponent*, std::int32_t) {}

void TAdvancedAudio::DataRecorded(const std::uint8_t*, int) {}

bool TAdvancedAudio::DoBeforeOpen() {
    return true;
}

void TAdvancedAudio::DoAfterClose() {}

int TAdvancedAudio::SetResult(int Code) {
    lastResult_ = Code;
    // A device that keeps failing (its stream gone under a shortage: every buffer refused,
    // every new open of the call failing) says each failure once until it carries sound
    // again, not at every buffer or attempt.
    if (Code != 0 && !failureSaid(Code)) {
        DeviceError(this, Code);
    }
    return Code;
}

bool TAdvancedAudio::failureSaid(int Code) {
    if (Code > 0 && static_cast<std::size_t>(Code) < saidFailures_.size()) {
        const bool said = saidFailures_.test(static_cast<std::size_t>(Code));
        saidFailures_.set(static_cast<std::size_t>(Code));
        return said;
    }
    return false;  // a code outside the known range is said each time
}

bool TAdvancedAudio::DevicesAvailable() {
    return GetNumDevs() > 0;
}

bool TAdvancedAudio::HasDefaultDevice() {
    int deviceId = 0;
    if (!GetDefaultDevice(deviceId)) {
        return false;  // the mixer kind has none
    }
    // A question, not a device call: a missing default device is no error event.
    TAudioDeviceCaps caps;
    return WaveCalls().Caps(deviceId, caps) == 0;
}

std::string TAdvancedAudio::ErrorText(int Code) {
    return GetErrorText(Code);
}

bool TAdvancedAudio::GetDeviceName(int DeviceId, std::string& Name) {
    TAudioDeviceCaps caps;
    if (GetDevCaps(DeviceId, caps) != 0) {
        return false;
    }
    Name = caps.ProductName;
    return true;
}

int TAdvancedAudio::Open(int DeviceId, const WaveFormatEx& Format, int BufferSize,
                         int BufferCount) {
    if (IsOpen()) {
        return kAudioAlreadyOpen;
    }
    if (!DevicesAvailable()) {
        return kAudioNoDevice;
    }
    closing_ = false;
    CreateNotificationWindow();
    if (!DoBeforeOpen()) {
        DestroyNotificationWindow();
        return kAudioRefused;
    }
    const WaveFormatEx format = Format;  // the device gets a copy
    const int result = DeviceOpen(DeviceId, format, BufferSize, BufferCount);
    if (result != 0) {
        DoAfterClose();
        DestroyNotificationWindow();
        Trace("WaveStream.Open returned " + ErrorText(result));
        return result;
    }
    *format_ = format;
    SetupBuffers(BufferSize, BufferCount);
    deviceId_ = DeviceId;
    return 0;
}

int TAdvancedAudio::Close() {
    // Closing processes messages while it waits for the buffers; a handler that closes again
    // meanwhile leaves the rest to the Close already under way.
    if (!IsOpen() || closeUnderWay_) {
        return 0;
    }
    closeUnderWay_ = true;
    struct EndOfClose {
        bool& underWay;
        ~EndOfClose() { underWay = false; }
    } endOfClose{closeUnderWay_};
    FreeBuffers();
    const int result = DeviceClose();
    unreturned_.clear();  // the device has let go of everything now
    DoAfterClose();
    DestroyNotificationWindow();
    Handle_ = 0;
    deviceId_ = -1;
    return result;
}

void TAdvancedAudio::ResetBuffers() {
    SetupBuffers(bufferSize_, bufferCount_);
}

void TAdvancedAudio::SetupBuffers(int Size, int Count) {
    const int kind = DeviceKind();
    if (kind == kDeviceKindMixer || kind == kDeviceKindAuxiliary || !IsOpen()) {
        return;
    }
    AllocBuffers(Size, Count);
    if (kind == kDeviceKindWaveIn) {
        QueueAllBuffers();
    }
    DeviceStart();
}

void TAdvancedAudio::AllocBuffers(int Size, int Count) {
    FreeBuffers();
    bufferCount_ = std::clamp(Count, 1, kMaxBufferCount);
    bufferSize_ = std::clamp(Size, kMinBufferSize, kMaxBufferSize);
    ++generation_;
    buffers_.reserve(static_cast<std::size_t>(bufferCount_));
    for (int i = 0; i < bufferCount_; ++i) {
        auto buffer = std::make_unique<AudioBuffer>(bufferSize_);
        buffer->Header.data = buffer->Data.data();
        buffer->Header.bufferLength = static_cast<std::uint32_t>(bufferSize_);
        buffer->Header.user = &buffer->Tag;
        buffer->Tag.Owner = this;
        buffers_.push_back(std::move(buffer));
    }
}

void TAdvancedAudio::FreeBuffers() {
    if (buffers_.empty()) {
        return;
    }
    closing_ = true;
    DeviceStop();
    // A stream that is gone (closed when memory ran out under it) hands nothing back: the
    // close does not wait for it, which held the thread that carries the calls for the
    // whole time limit, and with it the end of the call.
    const bool streamGone = DeviceReset() == sound::kWaveInvalidHandle;
    // The returned buffers arrive through the notification target; other messages of this
    // thread run meanwhile. The wait is bounded: a device that keeps buffers does not hang
    // the program.
    const Millis deadline = clock_.deadlineAfter(CloseTimeoutMs);
    while (!streamGone && BuffersPending() >= 1 && loop_ != nullptr) {
        loop_->processMessages();
        if (BuffersPending() == 0 || clock_.nowMs() >= deadline) {
            break;
        }
        loop_->waitAndProcess(std::min<Millis>(deadline - clock_.nowMs(), 20));
    }
    ProcessDoneBuffers();  // what came back but was not handled yet
    if (const int pending = BuffersPending(); pending > 0) {
        Trace(KindName(DeviceKind()) + ": " + std::to_string(pending) +
              " buffers not returned by the device; they are released when it closes");
        for (auto& buffer : buffers_) {
            if (buffer->Header.flags != 0) {
                unreturned_.push_back(std::move(buffer));
            }
        }
    }
    buffers_.clear();
    ++generation_;
    bufferCount_ = 0;
    closing_ = false;
}

sound::WaveHeader& TAdvancedAudio::Header(int index) {
    return buffers_.at(static_cast<std::size_t>(index))->Header;
}

int TAdvancedAudio::QueueBuffer(sound::WaveHeader& Header) {
    auto& tag = *static_cast<TBufferTag*>(Header.user);
    tag.QueuedAt = tickCountOf(clock_.nowMs());
    tag.Sequence = ++queueSequence_;
    tag.Reserved = 0;
    tag.Owner = this;
    if (tag.Kind == kBufferIdle) {
        tag.Kind = kBufferData;
    }
    Header.flags = 0;
    Header.loops = 1;
    Header.bytesRecorded = 0;
    int result = PrepareHeader(Header);
    if (result == 0) {
        result = AddBuffer(Header);
        if (result != 0) {
            UnprepareHeader(Header);
        }
    }
    if (result != 0) {
        // A buffer that cannot be queued stays idle.
        Header.flags = 0;
        tag.Kind = kBufferIdle;
    }
    return result;
}

void TAdvancedAudio::QueueAllBuffers() {
    for (auto& buffer : buffers_) {
        QueueBuffer(buffer->Header);
    }
}

int TAdvancedAudio::FindFreeBuffer(bool highest) const {
    const int count = static_cast<int>(buffers_.size());
    for (int n = 0; n < count; ++n) {
        const int i = highest ? count - 1 - n : n;
        if (buffers_[static_cast<std::size_t>(i)]->Header.flags == 0) {
            return i;
        }
    }
    return -1;
}

int TAdvancedAudio::BuffersPending() const {
    return static_cast<int>(std::count_if(buffers_.begin(), buffers_.end(),
                                          [](const auto& b) { return b->Header.flags != 0; }));
}

int TAdvancedAudio::BytesPending() const {
    int bytes = 0;
    for (const auto& buffer : buffers_) {
        if (buffer->Header.flags != 0) {
            bytes += static_cast<int>(buffer->Header.bufferLength);
        }
    }
    return bytes;
}

int TAdvancedAudio::WholeFrames(int bytes) const {
    const int align = std::max<int>(format_->nBlockAlign, 1);
    return bytes - bytes % align;
}

int TAdvancedAudio::WriteBuffer(const std::uint8_t* Buffer, int Count) {
    if (!IsOpen() || closing_ || Count <= 0) {
        return 0;
    }
    const int take = WholeFrames(std::min(WholeFrames(Count), bufferSize_));
    const int index = FindFreeBuffer(false);
    if (take == 0 || index < 0) {
        return 0;
    }
    AudioBuffer& buffer = *buffers_[static_cast<std::size_t>(index)];
    buffer.Header.bufferLength = static_cast<std::uint32_t>(take);
    std::memcpy(buffer.Data.data(), Buffer, static_cast<std::size_t>(take));
    // Data that could not be queued was not taken.
    return QueueBuffer(buffer.Header) == 0 ? take : 0;
}

std::uint8_t TAdvancedAudio::SilenceByte() const {
    return format_->wBitsPerSample / 8 == 1 ? 0x7F : 0x00;
}

void TAdvancedAudio::KeepPrimed() {
    if (DeviceKind() != kDeviceKindWaveOut || !IsOpen() || closing_) {
        return;
    }
    const int step = 2 * std::max<int>(format_->nBlockAlign, 1);
    int deficit = kPrimeBytes - BytesPending();
    if (deficit <= 0) {
        return;
    }
    deficit = (deficit + step - 1) / step * step;
    const int parts = deficit >= kPrimeBytes ? 2 : 1;
    const int part = parts == 2 ? deficit / 2 : deficit;
    for (int n = 0; n < parts; ++n) {
        const int index = FindFreeBuffer(true);
        if (index < 0) {
            return;
        }
        AudioBuffer& buffer = *buffers_[static_cast<std::size_t>(index)];
        const int length = WholeFrames(std::min(bufferSize_, part));
        buffer.Header.bufferLength = static_cast<std::uint32_t>(length);
        buffer.Tag.Kind = kBufferSilence;
        std::memset(buffer.Data.data(), SilenceByte(), static_cast<std::size_t>(length));
        QueueBuffer(buffer.Header);
    }
}

void TAdvancedAudio::ProcessDoneBuffers() {
    const std::uint64_t generation = generation_;
    // Several buffers can be back before the message comes: recorded data goes on in the
    // order the device filled them, not in the order of the buffer array.
    std::vector<AudioBuffer*> done;
    for (const auto& buffer : buffers_) {
        if (buffer->Header.flags & sound::kWaveHeaderDone) {
            done.push_back(buffer.get());
        }
    }
    std::sort(done.begin(), done.end(), [](const AudioBuffer* a, const AudioBuffer* b) {
        return a->Tag.Sequence < b->Tag.Sequence;
    });
    // Buffers back from a device whose calls succeed: it carries sound, and a new failure is
    // news again. (A stream that died hands its buffers back too, after failed calls.)
    if (!done.empty() && !closing_ && lastResult_ == 0) {
        saidFailures_.reset();
    }
    for (AudioBuffer* buffer : done) {
        if (generation != generation_) {
            break;
        }
        const std::uint32_t flags = buffer->Header.flags;
        if (!(flags & sound::kWaveHeaderDone)) {
            continue;
        }
        if (flags & sound::kWaveHeaderPrepared) {
            UnprepareHeader(buffer->Header);
        }
        buffer->Header.flags = 0;
        buffer->Tag.Kind = kBufferIdle;
        if (closing_ || DeviceKind() != kDeviceKindWaveIn) {
            continue;
        }
        DataRecorded(buffer->Data.data(), static_cast<int>(buffer->Header.bytesRecorded));
        // The handler may have closed or reset the device: then the buffer is gone or no
        // longer ours to queue.
        if (generation == generation_ && !closing_ && IsOpen()) {
            QueueBuffer(buffer->Header);
        }
    }
    if (PrimeWithSilence && generation == generation_) {
        KeepPrimed();
    }
}

sound::WaveCallback TAdvancedAudio::DeviceCallback() {
    const platform::TargetHandle target = window_ ? window_->handle() : 0;
    const auto self = reinterpret_cast<platform::WParam>(this);
    return [target, self](sound::WaveEvent, sound::WaveHeader*) {
        platform::postMessage(target, kAdvAudioMessage, self, 0);
    };
}

void TAdvancedAudio::CreateNotificationWindow() {
    if (window_) {
        return;
    }
    if (loop_ == nullptr) {
        throw std::logic_error(ClassName() +
                               " needs a message loop on the thread that created it (create a "
                               "platform::MessageLoop first)");
    }
    window_ = std::make_unique<platform::MessageTarget>(
        *loop_, [this](const platform::Message& message) { return AdvAudioWndProc(message); },
        "AdvAudio");
}

void TAdvancedAudio::DestroyNotificationWindow() {
    window_.reset();
}

platform::LResult TAdvancedAudio::AdvAudioWndProc(const platform::Message& message) {
    switch (message.Msg) {
        case kAdvAudioMessage:
        case MM_WOM_DONE:
        case MM_WIM_DATA:
            ProcessDoneBuffers();
            return 0;
        default:
            return 0;
    }
}

}  // namespace korvane
