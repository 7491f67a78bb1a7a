/*
 * Asks for huge pages only on the 2 MB-aligned pages lying wholly inside the range: its start is
 * rounded up and its end rounded down.
 */
#include "common/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

void AdviseHugePages(void* data, size_t bytes) {
    const uintptr_t huge = uintptr_t(2) << 20;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (begin + huge - 1) & ~(huge - 1);
    const uintptr_t last = (begin + bytes) & ~(huge - 1);
    if (data && last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
