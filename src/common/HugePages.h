#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

// Asks for the whole 2 MB pages inside [data, data + bytes) to be backed by huge pages when
// first touched. For large arrays filled once (the lines of a pay period, the import file):
// setting up tens of megabytes one 4 KB page at a time costs more than filling them. Pages
// never touched still take no memory, but a huge page touched at all is resident as a whole,
// so advise only room that is sure to be filled or is large beside 2 MB. A hint: where the
// system declines it, nothing changes.
void AdviseHugePages(void* data, size_t bytes);

// Allocator for the large tables of one pass over a pay period's lines: a block of 1 MB or
// more starts on a 2 MB boundary and is backed by huge pages (a table of a few megabytes
// touched all over would otherwise take a 4 KB page fault every 512 entries), rounded up to
// whole huge pages; smaller blocks come from the usual heap.
template <typename T>
struct THugePageAllocator {
    using value_type = T;
    static constexpr size_t kHuge = size_t(2) << 20;
    static constexpr size_t kFrom = size_t(1) << 20;

    THugePageAllocator() = default;
    template <typename U>
    THugePageAllocator(const THugePageAllocator<U>&) {}

    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes < kFrom) return static_cast<T*>(::operator new(bytes));
        const size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
        void* block = std::aligned_alloc(kHuge, rounded);
        if (!block) throw std::bad_alloc();
        AdviseHugePages(block, rounded);
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t n) {
        if (n * sizeof(T) < kFrom)
            ::operator delete(block);
        else
            std::free(block);
    }
    template <typename U>
    bool operator==(const THugePageAllocator<U>&) const {
        return true;
    }
};
