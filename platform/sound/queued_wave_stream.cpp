#include "platform/sound/queued_wave_stream.h"

#include <new>

#include "platform/base/thread_start.h"

namespace korvane::platform::sound {

QueuedWaveStream::QueuedWaveStream(WaveDirection direction, const WaveFormat& format,
                                   WaveCallback callback)
    : direction_(direction), format_(format), callback_(std::move(callback)) {}

QueuedWaveStream::~QueuedWaveStream() {
    // A derived stream has closed already; this only guards against a forgotten close.
    if (service_.joinable()) {
        service_.join();
    }
}

bool QueuedWaveStream::startService() {
    try {
        service_ = startThread([this] { serveToTheEnd(); });
    } catch (const std::system_error&) {
        // Without its thread nothing would ever carry out a command: a close or a destructor
        // that waited for one would wait for ever.
        std::lock_guard lock(mutex_);
        closed_ = true;
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        serviceId_ = service_.get_id();
    }
    if (callback_) {
        callback_(WaveEvent::Opened, nullptr);
    }
    return true;
}

void QueuedWaveStream::serveToTheEnd() noexcept {
    try {
        serve();
    } catch (const std::exception&) {
        // Memory ran out under the service (or a callback threw): the stream ends as if
        // closed, and whoever waits for a command learns that it failed, instead of the
        // exception ending the whole program.
        std::lock_guard lock(mutex_);
        closed_ = true;
        if (!commandFinished_) {
            commandResult_ = kWaveError;
            commandFinished_ = true;
        }
        command_ = Command::None;
        commandDone_.notify_all();
    }
}

int QueuedWaveStream::prepare(WaveHeader& header) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return kWaveInvalidHandle;
    }
    if (header.data == nullptr && header.bufferLength != 0) {
        return kWaveInvalidParameter;
    }
    if (header.flags & kWaveHeaderInQueue) {
        return kWaveStillPlaying;
    }
    header.flags |= kWaveHeaderPrepared;
    return kWaveOk;
}

int QueuedWaveStream::unprepare(WaveHeader& header) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return kWaveInvalidHandle;
    }
    if (header.flags & kWaveHeaderInQueue) {
        return kWaveStillPlaying;
    }
    header.flags &= ~kWaveHeaderPrepared;
    return kWaveOk;
}

int QueuedWaveStream::add(WaveHeader& header) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return kWaveInvalidHandle;
    }
    const uint32_t flags = header.flags;
    if (!(flags & kWaveHeaderPrepared)) {
        return kWaveUnprepared;
    }
    if (flags & kWaveHeaderInQueue) {
        return kWaveStillPlaying;
    }
    if (header.bufferLength % format_.blockAlign != 0) {
        return kWaveInvalidParameter;
    }
    header.bytesRecorded = 0;
    try {
        queue_.push_back(&header);
    } catch (const std::bad_alloc&) {
        return kWaveNoMemory;
    }
    header.flags = (flags & ~kWaveHeaderDone) | kWaveHeaderInQueue;
    queuedLocked(header);
    wakeService();
    return kWaveOk;
}

int QueuedWaveStream::close() {
    const int result = runCommand(Command::Close);
    if (result != kWaveOk || !service_.joinable()) {
        return result;
    }
    service_.join();
    if (callback_) {
        callback_(WaveEvent::Closed, nullptr);
    }
    return kWaveOk;
}

int QueuedWaveStream::runCommand(Command command) {
    std::unique_lock lock(mutex_);
    if (closed_) {
        return kWaveInvalidHandle;
    }
    if (std::this_thread::get_id() == serviceId_) {
        return kWaveError;  // a callback calling back would wait for itself
    }
    commandDone_.wait(lock, [this] { return command_ == Command::None || closed_; });
    if (closed_) {
        return kWaveInvalidHandle;
    }
    if (command == Command::Close) {
        closed_ = true;
    }
    command_ = command;
    commandFinished_ = false;
    wakeService();
    commandDone_.wait(lock, [this] { return commandFinished_; });
    return commandResult_;
}

void QueuedWaveStream::finishCommand(int result) {
    command_ = Command::None;
    commandResult_ = result;
    commandFinished_ = true;
    commandDone_.notify_all();
}

void QueuedWaveStream::handBack(std::unique_lock<std::mutex>& lock, WaveHeader& header) {
    header.flags = (header.flags & ~kWaveHeaderInQueue) | kWaveHeaderDone;
    lock.unlock();
    if (callback_) {
        callback_(WaveEvent::Done, &header);
    }
    lock.lock();
}

void QueuedWaveStream::handBackAll(std::unique_lock<std::mutex>& lock, uint32_t frontBytes) {
    // One by one from the front, with no list of its own: this runs under a shortage of
    // memory too. Buffers that the callbacks add meanwhile go behind the ones handed back.
    for (std::size_t left = queue_.size(), i = 0; left > 0 && !queue_.empty(); --left, ++i) {
        WaveHeader* header = queue_.front();
        queue_.pop_front();
        header->bytesRecorded = i == 0 ? frontBytes : 0;
        handBack(lock, *header);
    }
}

}  // namespace korvane::platform::sound
