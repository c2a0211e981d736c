/*
 * Replaces the program's global operator new and delete with versions built on malloc,
 * aligned_alloc and free. The throwing forms go through two helpers that check a per-thread flag
 * before asking for memory. The deletes ignore that flag, so memory can still be released while
 * allocations are refused.
 */
#include "tests/support/allocation_refusal.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool refused = false;  // trivially destructible: no allocation of its own

void* allocate(std::size_t size) {
    if (refused) {
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like exhaustion here, so a zero size asks for
    // one byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (refused) {
        throw std::bad_alloc();
    }
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc takes a multiple of the alignment, so the size is rounded up: 100 at alignment
    // 64 gives 163 / 64 * 64 = 128.
    if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align)) {
        return memory;
    }
    throw std::bad_alloc();
}

}  // namespace

namespace korvane::testing {

void refuseAllocationsOnThisThread() {
    refused = true;
}

void allowAllocationsOnThisThread() {
    // A flag, not a count: one call undoes any number of refusals.
    refused = false;
}

}  // namespace korvane::testing

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
// Being noexcept, this cannot use allocate(), whose throw would terminate the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return refused ? nullptr : std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return refused ? nullptr : std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
// free() also takes aligned_alloc's memory, so the alignment is not needed.
void operator delete(void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
