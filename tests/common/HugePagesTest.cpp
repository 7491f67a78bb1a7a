// Large tables on huge pages: blocks from 1 MB on are 2 MB aligned, smaller ones come from the
// heap, and a table growing across that size frees each block the way it was taken.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/HugePages.h"

namespace {

TEST(HugePagesTest, TablesGrowAcrossTheHugeSizeAndKeepTheirValues) {
    std::vector<uint64_t, THugePageAllocator<uint64_t>> table;
    for (uint64_t i = 0; i < 600000; ++i) table.push_back(i * 7);  // 4.8 MB, grown by steps
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table.data()) % (2u << 20), 0u);
    for (uint64_t i = 0; i < table.size(); i += 997) ASSERT_EQ(table[i], i * 7);
    table.resize(10);
    table.shrink_to_fit();  // back to a heap block
    EXPECT_EQ(table.back(), 63u);
    std::vector<uint64_t, THugePageAllocator<uint64_t>> edge((1u << 20) / 8, 1), below(1000, 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(edge.data()) % (2u << 20), 0u);
    EXPECT_EQ(edge.back() + below.back(), 3u);
}

}  // namespace
