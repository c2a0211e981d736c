/*
 * Keeps a byte queue in one block, where 0 <= readPosition_ <= readableEnd_ <= fillLevel_ <=
 * capacity_. Write appends and moves the upper two marks, while Skip and DeliverData move the read
 * position towards them. Bytes between the readable end and the fill level exist only after a Seek
 * back, and another Seek can bring them back until the block is compacted or cleared. Public
 * operations take the component lock, and the private helpers expect it to be held.
 */
#include "audio/data_queue.h"

#include <algorithm>
#include <cstring>

namespace korvane {

TDataQueue::TDataQueue(TComponent* owner) : TComponentEx(owner) {
    Clear();
    // The capacity has to be set before the unread limit, which is cut down to it and would
    // otherwise become 0.
    SetCapacity(kDefaultCapacity);
    SetMaxUnreadData(kDefaultMaxUnreadData);
}

TDataQueue::~TDataQueue() {
    Destroying();
    SetCapacity(0);
}

void TDataQueue::clearLocked() {
    readPosition_ = readableEnd_ = fillLevel_ = 0;
    if (block_) {
        std::memset(block_.get(), 0, static_cast<std::size_t>(capacity_));
    }
}

void TDataQueue::Clear() {
    ComponentLock lock(*this);
    clearLocked();
}

int TDataQueue::Capacity() {
    ComponentLock lock(*this);
    return capacity_;
}

void TDataQueue::SetCapacity(int value) {
    ComponentLock lock(*this);
    block_.reset();
    capacity_ = 0;
    if (value > 0) {
        block_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(value));
        capacity_ = value;
    }
    // Clear takes the lock again while it is held here, so the component's lock must allow nested
    // entry by one thread.
    Clear();
}

int TDataQueue::MaxUnreadData() {
    ComponentLock lock(*this);
    return maxUnreadData_;
}

void TDataQueue::SetMaxUnreadData(int value) {
    ComponentLock lock(*this);
    value = std::min(value, capacity_);
    if (unread() > value) {
        skipLocked(unread() - value);
    }
    maxUnreadData_ = value;
}

int TDataQueue::skipLocked(int count) {
    // The lower bound turns a negative count into 0, so the read position never moves back.
    const int n = std::max(std::min(unread(), count), 0);
    readPosition_ = std::min(readPosition_ + n, fillLevel_);
    return n;
}

void TDataQueue::compact() {
    // The unread stretch moves to the front of the block; what lay behind the readable end
    // (only there after a Seek) is given up.
    const int u = unread();
    if (u > 0 && readPosition_ > 0) {
        std::memmove(block_.get(), block_.get() + readPosition_, static_cast<std::size_t>(u));
    }
    if (block_) {
        std::memset(block_.get() + u, 0, static_cast<std::size_t>(capacity_ - u));
    }
    readPosition_ = 0;
    readableEnd_ = fillLevel_ = u;
}

void TDataQueue::Write(const void* buffer, int count, int& written) {
    written = 0;
    ComponentLock lock(*this);
    const int n = std::min(count, maxUnreadData_);
    if (n <= 0) {
        return;
    }
    // Only the newest part of a write larger than the limit is kept.
    const auto* source = static_cast<const std::uint8_t*>(buffer) + (count - n);
    // With a limit of 10000, 8000 unread bytes and 3000 new ones, all 8000 go and only the 3000
    // remain.
    if (unread() + n > maxUnreadData_) {
        skipLocked(unread());
    }
    // In a block of 20000 filled to 18000 with 1000 bytes unread, a write of 5000 would end at
    // 23000, so the 1000 move to the front first.
    if (fillLevel_ + n > capacity_) {
        compact();
    }
    // Room can still be short when the capacity was reduced below the unread limit. Then only the
    // first m bytes of the kept part are stored, and written says so.
    const int m = std::min(n, capacity_ - fillLevel_);
    if (m > 0) {
        std::memcpy(block_.get() + readableEnd_, source, static_cast<std::size_t>(m));
        readableEnd_ += m;
        fillLevel_ += m;
        written = m;
        dataWritten_ = true;
    }
}

int TDataQueue::UnreadCount() {
    ComponentLock lock(*this);
    return unread();
}

const std::uint8_t* TDataQueue::ReadPointer() {
    ComponentLock lock(*this);
    return block_ ? block_.get() + readPosition_ : nullptr;
}

int TDataQueue::Skip(int count) {
    ComponentLock lock(*this);
    return skipLocked(count);
}

bool TDataQueue::DeliverData() {
    ComponentLock lock(*this);
    int used = 0;
    const int c = unread();
    if (c > 0 && OnDataAvailable) {
        OnDataAvailable(this, block_.get() + readPosition_, c, used);
        skipLocked(used);
    }
    return used > 0;
}

int TDataQueue::Seek(int offset, int origin) {
    ComponentLock lock(*this);
    long long end = readableEnd_;
    switch (origin) {
        case 0:
            end = offset;
            break;
        case 1:
            end = static_cast<long long>(readableEnd_) + offset;
            break;
        case 2:
            end = static_cast<long long>(readableEnd_) - offset;
            break;
        default:
            return 0;
    }
    // The sum is formed in long long, so a large offset cannot overflow before it is limited.
    readableEnd_ = static_cast<int>(std::clamp<long long>(end, readPosition_, fillLevel_));
    return 0;
}

bool TDataQueue::DataWritten() {
    ComponentLock lock(*this);
    return dataWritten_;
}

void TDataQueue::SetDataWritten(bool value) {
    ComponentLock lock(*this);
    dataWritten_ = value;
}

}  // namespace korvane
