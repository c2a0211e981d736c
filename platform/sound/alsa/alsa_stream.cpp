/*
 * Moves lent buffers between queue_ and one ALSA PCM on a service thread. serve() loops with
 * mutex_ held and looks at a pending command before any audio; each round moves at most one
 * period, so commands are soon seen. Callers append to queue_ or set command_ and then wake the
 * thread through an eventfd. The service thread alone removes entries, so a header stays valid
 * while the mutex is released. Written playback buffers stay at the front of queue_ until the
 * device's delay shows them played.
 */
#include "platform/sound/alsa/alsa_stream.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace korvane::platform::sound {

namespace {

constexpr unsigned kPeriodUs = 20000;
constexpr unsigned kBufferUs = 60000;

}  // namespace

int AlsaWaveStream::open(const std::string& pcmName, WaveDirection direction,
                         const WaveFormat& format, WaveCallback callback,
                         std::unique_ptr<WaveStream>& stream) {
    PcmHandle pcm;
    if (const int result = openPcm(pcmName, direction, pcm); result != kWaveOk) {
        return result;
    }
    snd_pcm_uframes_t periodFrames = 0;
    if (const int result = configurePcm(pcm.get(), format, kPeriodUs, kBufferUs, periodFrames);
        result != kWaveOk) {
        return result;
    }
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        return kWaveNoMemory;
    }
    // The stream owns the PCM and the descriptor from here on. A period of 0 is raised to 1, since
    // framesToTransfer would otherwise give 0 for ever and serve() would spin.
    std::unique_ptr<AlsaWaveStream> opened(
        new AlsaWaveStream(std::move(pcm), wakeFd, std::max<snd_pcm_uframes_t>(periodFrames, 1),
                           direction, format, std::move(callback)));
    if (!opened->startService()) {
        return kWaveNoMemory;  // the device goes with the stream
    }
    stream = std::move(opened);
    return kWaveOk;
}

AlsaWaveStream::AlsaWaveStream(PcmHandle pcm, int wakeFd, snd_pcm_uframes_t periodFrames,
                               WaveDirection direction, const WaveFormat& format,
                               WaveCallback callback)
    : QueuedWaveStream(direction, format, std::move(callback)),
      pcm_(std::move(pcm)),
      wakeFd_(wakeFd),
      periodFrames_(periodFrames) {}

snd_pcm_uframes_t AlsaWaveStream::framesToTransfer(const WaveHeader& header) const {
    // add() admits only whole frames, so nothing is lost in the division. With blockAlign 4 and
    // periods of 960 frames, a buffer of 4096 bytes goes as 960 frames and then, at offset_ 3840,
    // the last 64.
    const snd_pcm_uframes_t left = (header.bufferLength - offset_) / format_.blockAlign;
    return std::min(left, periodFrames_);
}

AlsaWaveStream::~AlsaWaveStream() {
    // The thread has to end before the descriptor and the PCM go, because it polls the one and
    // uses the other.
    close();
    ::close(wakeFd_);
}

void AlsaWaveStream::wakeService() {
    const uint64_t one = 1;
    // The eventfd keeps its count until it is read, so a wake sent before the thread reaches poll
    // is not lost, and several wakes merge into one.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void AlsaWaveStream::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (command_ != Command::None) {
            if (!carryOutCommand(lock)) {
                return;
            }
            continue;
        }
        if (failed_) {
            // A buffer added after the failure wakes the thread and comes back here; failed_ is
            // never cleared.
            handBackAll(lock, 0);
            waitForEvents(lock, false, -1);
            continue;
        }
        if (direction_ == WaveDirection::Playback) {
            playSome(lock);
        } else {
            recordSome(lock);
        }
    }
}

bool AlsaWaveStream::carryOutCommand(std::unique_lock<std::mutex>& lock) {
    // A copy, because finishCommand sets command_ back to None. Until then other callers wait in
    // runCommand, even while handBack has released the mutex.
    const Command command = command_;
    int result = kWaveOk;
    switch (command) {
        case Command::Start:
            if (direction_ == WaveDirection::Capture && !recording_ && !failed_) {
                // The drop of an earlier Stop leaves the PCM in its setup state, from which it
                // cannot start.
                if (snd_pcm_state(pcm_.get()) != SND_PCM_STATE_PREPARED) {
                    snd_pcm_prepare(pcm_.get());
                }
                const int error = snd_pcm_start(pcm_.get());
                result = waveResultOfAlsaError(error);
                recording_ = error == 0;
            }
            break;
        case Command::Stop:
            if (direction_ == WaveDirection::Capture && recording_) {
                snd_pcm_drop(pcm_.get());
                recording_ = false;
                // Only the buffer being filled goes back, with the bytes it has so far; the others
                // stay queued for the next Start.
                if (!queue_.empty()) {
                    WaveHeader& front = *queue_.front();
                    queue_.pop_front();
                    front.bytesRecorded = offset_;
                    offset_ = 0;
                    handBack(lock, front);
                }
            }
            break;
        case Command::Reset:
        case Command::Close:
            dropEverything(lock);
            break;
        case Command::None:
            break;
    }
    finishCommand(result);
    return command != Command::Close;
}

void AlsaWaveStream::dropEverything(std::unique_lock<std::mutex>& lock) {
    snd_pcm_drop(pcm_.get());
    snd_pcm_prepare(pcm_.get());
    recording_ = false;
    // Read before offset_ is cleared, so that a partly filled recording buffer reports its bytes.
    const uint32_t frontBytes = direction_ == WaveDirection::Capture ? offset_ : 0;
    written_ = 0;
    endFrames_.clear();
    offset_ = 0;
    framesWritten_ = 0;
    handBackAll(lock, frontBytes);
}

void AlsaWaveStream::playSome(std::unique_lock<std::mutex>& lock) {
    handBackPlayed(lock);
    if (written_ < queue_.size()) {
        WaveHeader& next = *queue_[written_];
        const snd_pcm_sframes_t done = transfer(lock, next);
        // transfer may have handed buffers back through recover, so next is not touched after a
        // negative result.
        if (done < 0) {
            return;
        }
        offset_ += static_cast<uint32_t>(done) * format_.blockAlign;
        framesWritten_ += static_cast<uint64_t>(done);
        // A buffer of length 0 passes at once and gets the same end position as the one before it,
        // so it comes back in order.
        if (offset_ >= next.bufferLength) {
            endFrames_.push_back(framesWritten_);
            ++written_;
            offset_ = 0;
        }
        return;
    }
    if (written_ == 0) {
        waitForEvents(lock, false, -1);
        return;
    }
    // Everything is at the device: make sure it plays even below the start threshold, and
    // come back when the next buffer should have been played.
    if (snd_pcm_state(pcm_.get()) == SND_PCM_STATE_PREPARED) {
        snd_pcm_start(pcm_.get());
    }
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_.get(), &delay) < 0) {
        delay = 0;
    }
    // The clamps keep a negative delay from counting as extra frames played and the unsigned
    // difference from wrapping below 0.
    const uint64_t played =
        framesWritten_ - std::min<uint64_t>(framesWritten_, std::max<snd_pcm_sframes_t>(delay, 0));
    const uint64_t framesLeft = endFrames_.front() > played ? endFrames_.front() - played : 0;
    // 882 frames left at 44100 Hz give 20 ms, plus 1 so that less than a millisecond does not
    // become a zero timeout and a busy loop. A new buffer or a command ends the wait sooner.
    const auto waitMs = static_cast<int>(framesLeft * 1000 / format_.samplesPerSec) + 1;
    waitForEvents(lock, false, std::min(waitMs, 100));
}

void AlsaWaveStream::handBackPlayed(std::unique_lock<std::mutex>& lock) {
    if (written_ == 0) {
        return;
    }
    // In a state not named below, or when the delay cannot be read, everything written counts as
    // played.
    uint64_t played = framesWritten_;
    const snd_pcm_state_t state = snd_pcm_state(pcm_.get());
    if (state == SND_PCM_STATE_RUNNING || state == SND_PCM_STATE_PREPARED ||
        state == SND_PCM_STATE_DRAINING) {
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm_.get(), &delay) == 0 && delay > 0) {
            played -= std::min<uint64_t>(played, static_cast<uint64_t>(delay));
        }
    } else if (state == SND_PCM_STATE_XRUN) {
        // The device ran dry: all it had is gone; start afresh with the next write.
        snd_pcm_prepare(pcm_.get());
        framesWritten_ = 0;
        std::fill(endFrames_.begin(), endFrames_.end(), 0);
        played = 0;
    }
    // With ends at 1000, 2000 and 3000, 3000 frames written and a delay of 800, played is 2200 and
    // the first two go back. endFrames_ holds one entry for each of the written_ buffers.
    while (written_ > 0 && endFrames_.front() <= played) {
        WaveHeader& header = *queue_.front();
        queue_.pop_front();
        endFrames_.pop_front();
        --written_;
        handBack(lock, header);
    }
}

void AlsaWaveStream::recordSome(std::unique_lock<std::mutex>& lock) {
    if (!recording_ || queue_.empty()) {
        waitForEvents(lock, false, -1);
        return;
    }
    WaveHeader& front = *queue_.front();
    const snd_pcm_sframes_t done = transfer(lock, front);
    if (done < 0) {
        return;
    }
    offset_ += static_cast<uint32_t>(done) * format_.blockAlign;
    if (offset_ >= front.bufferLength) {
        queue_.pop_front();
        front.bytesRecorded = offset_;
        offset_ = 0;
        handBack(lock, front);
    }
}

snd_pcm_sframes_t AlsaWaveStream::transfer(std::unique_lock<std::mutex>& lock, WaveHeader& header) {
    uint8_t* at = header.data + offset_;
    const snd_pcm_uframes_t frames = framesToTransfer(header);
    if (frames == 0) {
        return 0;
    }
    lock.unlock();
    const snd_pcm_sframes_t done = direction_ == WaveDirection::Playback
                                       ? snd_pcm_writei(pcm_.get(), at, frames)
                                       : snd_pcm_readi(pcm_.get(), at, frames);
    lock.lock();
    if (done == -EAGAIN) {
        waitForEvents(lock, true, 100);
        return -1;
    }
    if (done < 0) {
        recover(lock, static_cast<int>(done));
        // Recovery from an overrun leaves the PCM prepared, not running. offset_ is kept, so the
        // buffer goes on filling where it was.
        if (direction_ == WaveDirection::Capture && !failed_) {
            snd_pcm_start(pcm_.get());
        }
        return -1;
    }
    return done;
}

void AlsaWaveStream::recover(std::unique_lock<std::mutex>& lock, int error) {
    if (snd_pcm_recover(pcm_.get(), error, 1) == 0) {
        if (direction_ == WaveDirection::Playback) {
            // Whatever the device held before the underrun has been played or lost.
            framesWritten_ = 0;
            std::fill(endFrames_.begin(), endFrames_.end(), 0);
            // offset_ stays as it is: a partly written buffer goes on with its remaining frames,
            // now counted from 0.
            handBackPlayed(lock);
        }
        return;
    }
    failed_ = true;
    dropEverything(lock);
}

void AlsaWaveStream::waitForEvents(std::unique_lock<std::mutex>& lock, bool withDevice,
                                   int timeoutMs) {
    std::vector<pollfd> fds(1);
    fds[0] = {wakeFd_, POLLIN, 0};
    if (withDevice) {
        const int count = snd_pcm_poll_descriptors_count(pcm_.get());
        if (count > 0) {
            fds.resize(1 + static_cast<size_t>(count));
            snd_pcm_poll_descriptors(pcm_.get(), fds.data() + 1, static_cast<unsigned>(count));
        }
    }
    lock.unlock();
    // Reading sets the counter back to 0; otherwise the next poll would return at once. Device
    // events are not examined, as the next transfer shows whether the PCM is ready.
    if (::poll(fds.data(), fds.size(), timeoutMs) > 0 && (fds[0].revents & POLLIN)) {
        uint64_t counter = 0;
        [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &counter, sizeof counter);
    }
    lock.lock();
}

}  // namespace korvane::platform::sound
