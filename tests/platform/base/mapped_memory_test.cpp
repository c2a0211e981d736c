// Large blocks straight from the kernel: aligned to the huge page size, zeroed, writable to
// their last byte, owned by one object at a time; huge pages are asked for only in whole
// huge pages within the bytes named (a partly used one would take its 2 MB all the same).
#include "platform/base/mapped_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>

namespace korvane::platform {
namespace {

constexpr std::size_t kHuge = MappedMemory::kHugePageBytes;

bool systemGivesHugePages() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    return std::getline(setting, line) && line.find("[never]") == std::string::npos;
}

TEST(MappedMemory, ABlockIsAlignedZeroedWritableAndMovesItsOwnership) {
    const std::size_t bytes = 2 * kHuge + 12345;  // no multiple of a page
    MappedMemory block(bytes);
    ASSERT_NE(block.data(), nullptr);
    EXPECT_EQ(block.size(), bytes);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % kHuge, 0u);
    for (std::size_t at : {std::size_t{0}, kHuge, bytes - 1}) {
        EXPECT_EQ(block.data()[at], std::byte{0}) << at;
        block.data()[at] = std::byte{0x5A};
    }

    MappedMemory moved(std::move(block));
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(block.size(), 0u);
    EXPECT_EQ(moved.data()[bytes - 1], std::byte{0x5A});
    MappedMemory assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.data()[kHuge], std::byte{0x5A});
    EXPECT_EQ(MappedMemory(0).data(), nullptr);
}

TEST(MappedMemory, HugePagesAreAskedForOnlyInWholeHugePagesOfTheBytesNamed) {
    if (!systemGivesHugePages()) {
        GTEST_SKIP() << "transparent huge pages are switched off on this machine";
    }
    struct Case {
        std::size_t block;
        std::size_t certain;
        std::size_t advised;
    };
    const Case cases[] = {
        {3 * kHuge, kHuge - 1, 0},                // less than one huge page: none
        {3 * kHuge, kHuge + 1, kHuge},            // the part beyond the last whole one is left
        {3 * kHuge, 2 * kHuge, 2 * kHuge},        // exactly two
        {2 * kHuge + 100, 5 * kHuge, 2 * kHuge},  // no more than the block holds
    };
    for (const Case& c : cases) {
        MappedMemory block(c.block);
        EXPECT_EQ(block.AdviseHugePages(c.certain), c.advised) << c.block << " " << c.certain;
    }
}

}  // namespace
}  // namespace korvane::platform
