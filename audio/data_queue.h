#pragma once
// TDataQueue: the byte queue through which voice data passes between a producer that must
// never block (the CAPI receive path, the sound card) and a consumer at its own pace (the
// sound handler, a recorder).
//
// The unread bytes always lie in one contiguous stretch of one block, so a reader gets a
// single pointer to all of them; when the end of the block is reached the unread stretch
// moves to the front. When the consumer falls behind, the old unread data is dropped so
// that what is played stays fresh. Every operation holds the component's lock; a sequence
// ReadPointer ... Skip is atomic only inside the caller's own Lock/Unlock bracket.

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/component.h"

namespace korvane {

class TDataQueue : public TComponentEx {
  public:
    // (Sender, first unread byte, unread count, bytes the handler consumed).
    using TDataAvailableEvent =
        std::function<void(TDataQueue* sender, const std::uint8_t* buffer, int count, int& used)>;

    static constexpr int kDefaultCapacity = 20000;
    static constexpr int kDefaultMaxUnreadData = 10000;

    explicit TDataQueue(TComponent* owner = nullptr);
    ~TDataQueue() override;

    // Forgets all data; the block (when there is one) is zero-filled.
    virtual void Clear();

    int Capacity();
    // A new block of value bytes (none for value <= 0); all data is lost.
    void SetCapacity(int value);
    int MaxUnreadData();
    // At most Capacity; when more is unread, the oldest bytes are skipped. A later change
    // of Capacity does not clamp it again.
    void SetMaxUnreadData(int value);

    // Appends the newest MaxUnreadData bytes of buffer. When they do not fit beside the
    // unread data within MaxUnreadData, all unread data is dropped first. written is the
    // number of bytes stored.
    void Write(const void* buffer, int count, int& written);

    int UnreadCount();
    // The first unread byte, valid until the next Write, Clear or change of Capacity;
    // nullptr while there is no block.
    const std::uint8_t* ReadPointer();
    // Consumes up to count unread bytes (none for a negative count); returns how many.
    int Skip(int count);
    // Hands all unread data to OnDataAvailable (inside the lock) and skips what it used.
    // True when the handler consumed at least one byte.
    bool DeliverData();
    // Moves the readable end: origin 0 to offset, 1 by offset, 2 back by offset. The end
    // stays between the first unread byte and the last byte written. Returns 0.
    int Seek(int offset, int origin);

    // Set by Write whenever bytes were appended; consumers clear it.
    bool DataWritten();
    void SetDataWritten(bool value);

    TDataAvailableEvent OnDataAvailable;

  private:
    int unread() const { return readableEnd_ - readPosition_; }
    int skipLocked(int count);
    void clearLocked();
    void compact();

    std::unique_ptr<std::uint8_t[]> block_;
    int readableEnd_ = 0;
    int fillLevel_ = 0;
    int capacity_ = 0;
    int readPosition_ = 0;
    int maxUnreadData_ = 0;
    bool dataWritten_ = false;
};

}  // namespace korvane
