/*
 * Plays or records lent buffers on a service thread, timing them against a shared clock. serve()
 * works in rounds: a pending command goes first, then the front buffer is scheduled, awaited,
 * moved through transfer() and handed back. When a manual clock advances, catchUp() blocks the
 * advancing thread until the service thread reports that nothing more is due. Queue, schedule and
 * progress are shared between these threads under mutex_.
 */
#include "platform/sound/virtual/virtual_stream.h"

#include <algorithm>

namespace korvane::platform::sound {

std::unique_ptr<VirtualWaveStream> VirtualWaveStream::open(WaveDirection direction,
                                                           const WaveFormat& format,
                                                           WaveCallback callback,
                                                           std::shared_ptr<VirtualClock> clock,
                                                           std::shared_ptr<SampleSink> sink,
                                                           std::shared_ptr<SampleSource> source) {
    std::unique_ptr<VirtualWaveStream> stream(
        new VirtualWaveStream(direction, format, std::move(callback), std::move(clock),
                              std::move(sink), std::move(source)));
    stream->clock_->attach(stream.get());
    if (!stream->startService()) {
        // No service will ever catch up with the clock: an advance does not wait for it.
        std::lock_guard lock(stream->mutex_);
        // An advance waiting in catchUp() holds the clock's followersMutex_, which detach() needs
        // when the stream is destroyed on return. Without finished_ the two would block each
        // other.
        stream->finished_ = true;
        stream->caughtUp_.notify_all();
        return nullptr;
    }
    return stream;
}

VirtualWaveStream::VirtualWaveStream(WaveDirection direction, const WaveFormat& format,
                                     WaveCallback callback, std::shared_ptr<VirtualClock> clock,
                                     std::shared_ptr<SampleSink> sink,
                                     std::shared_ptr<SampleSource> source)
    : QueuedWaveStream(direction, format, std::move(callback)),
      clock_(std::move(clock)),
      sink_(std::move(sink)),
      source_(std::move(source)) {}

VirtualWaveStream::~VirtualWaveStream() {
    // Closing happens here because serve() uses members of this class, which are gone by the time
    // a base destructor runs. Detaching then waits for an advance in progress, so the clock is not
    // left calling a destroyed follower.
    close();
    clock_->detach(this);
}

void VirtualWaveStream::queuedLocked(WaveHeader&) {
    queuedAtUs_.push_back(clock_->nowUs());
}

// The wait releases mutex_ so that the service thread can run. A finished stream counts as caught
// up, since it will report no further time.
void VirtualWaveStream::catchUp(uint64_t nowUs) {
    std::unique_lock lock(mutex_);
    wake_.notify_all();
    caughtUp_.wait(lock, [&] { return finished_ || caughtUpToUs_ >= nowUs; });
}

void VirtualWaveStream::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // One reading of the clock per round: deciding with one reading and reporting
        // another as caught up would let advance() return before a buffer it made due.
        const uint64_t now = clock_->nowUs();
        if (command_ != Command::None) {
            if (!carryOutCommand(lock)) {
                break;
            }
            continue;
        }
        const bool working =
            !queue_.empty() && (direction_ == WaveDirection::Playback || recording_);
        if (!working) {
            waitForWork(lock, now);
            continue;
        }
        WaveHeader& front = *queue_.front();
        // A buffer is scheduled once, so later wake-ups do not shift it. It starts when the
        // previous one ends or when it was queued, whichever is later. With 100000 us of audio and
        // positionUs_ at 100000, one queued at 20000 runs from 100000 to 200000; one queued at
        // 250000, after a gap, runs to 350000.
        if (!frontScheduled_) {
            frontStartUs_ = std::max(positionUs_, queuedAtUs_.front());
            frontDueUs_ = frontStartUs_ + bytesToMicroseconds(format_, front.bufferLength);
            frontScheduled_ = true;
        }
        if (!isDue(frontDueUs_, now)) {
            waitUntilDue(lock, frontDueUs_, now);
            continue;
        }
        // The position moves to the due time, not to now, so late wake-ups do not add up. If a
        // manual clock jumps 300000 us over three queued buffers of 100000 each, three rounds
        // return them all before the thread reports itself caught up.
        positionUs_ = frontDueUs_;
        frontScheduled_ = false;
        queue_.pop_front();
        queuedAtUs_.pop_front();
        transfer(front, front.bufferLength);
        handBack(lock, front);
    }
    finished_ = true;
    caughtUp_.notify_all();
}

bool VirtualWaveStream::carryOutCommand(std::unique_lock<std::mutex>& lock) {
    const Command command = command_;
    switch (command) {
        case Command::Start:
            // A repeated Start changes nothing. The first sets the position to now, so buffers
            // queued earlier begin filling only from here.
            if (direction_ == WaveDirection::Capture && !recording_) {
                recording_ = true;
                positionUs_ = clock_->nowUs();
            }
            break;
        case Command::Stop:
            if (direction_ == WaveDirection::Capture && recording_) {
                // Must come before recording_ is cleared: returnBuffers() fills the front buffer's
                // partial content only while it is set.
                returnBuffers(lock, false);
                recording_ = false;
            }
            break;
        case Command::Reset:
        case Command::Close:
            returnBuffers(lock, true);
            recording_ = false;
            positionUs_ = clock_->nowUs();
            break;
        case Command::None:
            break;
    }
    finishCommand(kWaveOk);
    return command != Command::Close;
}

void VirtualWaveStream::returnBuffers(std::unique_lock<std::mutex>& lock, bool all) {
    uint32_t frontBytes = 0;
    if (!queue_.empty() && direction_ == WaveDirection::Capture && recording_) {
        frontBytes = bytesElapsedInFront();
        transfer(*queue_.front(), frontBytes);
    }
    // Cleared only after bytesElapsedInFront() has used the schedule; the next front buffer then
    // gets a fresh one.
    frontScheduled_ = false;
    if (all) {
        queuedAtUs_.clear();
        handBackAll(lock, frontBytes);
    } else if (!queue_.empty()) {
        WaveHeader& front = *queue_.front();
        queue_.pop_front();
        queuedAtUs_.pop_front();
        handBack(lock, front);
    }
}

uint32_t VirtualWaveStream::bytesElapsedInFront() const {
    if (!frontScheduled_ || clock_->pacing() == VirtualPacing::Instant) {
        return 0;
    }
    const uint64_t now = clock_->nowUs();
    const uint64_t elapsedUs = now > frontStartUs_ ? now - frontStartUs_ : 0;
    // Rounds down to whole frames: at 44100 Hz with a block align of 4, 25000 us give 1102 frames,
    // so 4408 bytes. The cap below covers a service thread that wakes after the buffer's end.
    const uint64_t frames = elapsedUs * format_.samplesPerSec / 1000000;
    const uint64_t bytes = frames * format_.blockAlign;
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, queue_.front()->bufferLength));
}

// Runs with mutex_ held, so a slow sink or source also delays catchUp().
void VirtualWaveStream::transfer(WaveHeader& header, uint32_t bytes) {
    if (direction_ == WaveDirection::Playback) {
        if (sink_) {
            sink_->write(header.data, bytes);
        }
        return;
    }
    if (source_) {
        source_->read(header.data, bytes, format_);
    }
    header.bytesRecorded = bytes;
}

bool VirtualWaveStream::isDue(uint64_t dueUs, uint64_t nowUs) const {
    return clock_->pacing() == VirtualPacing::Instant || nowUs >= dueUs;
}

void VirtualWaveStream::waitUntilDue(std::unique_lock<std::mutex>& lock, uint64_t dueUs,
                                     uint64_t nowUs) {
    // No progress is reported here, because advance() ignores a RealTime clock. Waking early is
    // harmless: serve() checks the due time again.
    if (clock_->pacing() == VirtualPacing::RealTime) {
        wake_.wait_until(lock, clock_->realTimeOf(dueUs));
        return;
    }
    waitForWork(lock, nowUs);
}

// Report and sleep happen under one hold of mutex_, so a catchUp() cannot slip its wake-up in
// between. The wait has no condition because serve() re-examines everything after each wake.
void VirtualWaveStream::waitForWork(std::unique_lock<std::mutex>& lock, uint64_t nowUs) {
    caughtUpToUs_ = nowUs;
    caughtUp_.notify_all();
    wake_.wait(lock);
}

}  // namespace korvane::platform::sound
