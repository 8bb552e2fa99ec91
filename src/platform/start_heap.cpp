#include "platform/start_heap.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace velkarn {
namespace {

#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23; // Linux 5.14
#endif

// glibc's starting values for both (it moves the mapping threshold up by
// itself only until a program sets one).
constexpr int kDefaultThreshold = 128 * 1024;
// The largest mapping threshold glibc takes on 64-bit systems.
constexpr int kLargestMmapThreshold = 32 * 1024 * 1024;

struct Prepared {
    void* at = nullptr;
    std::size_t length = 0;
};

Prepared& TheBlock() {
    static Prepared block;
    return block;
}

} // namespace

void PrepareStartHeap(std::size_t bytes) {
#ifdef __GLIBC__
    if (bytes == 0 || bytes >= static_cast<std::size_t>(kLargestMmapThreshold) || TheBlock().length != 0)
        return;
    // Blocks up to the largest threshold come from the heap, and what is
    // freed stays in it, until the start settles.
    if (::mallopt(M_MMAP_THRESHOLD, kLargestMmapThreshold) != 1 ||
        ::mallopt(M_TRIM_THRESHOLD, 2 * kLargestMmapThreshold) != 1)
        return;
    void* block = std::malloc(bytes);
    if (!block)
        return;
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<uintptr_t>(block) + page - 1) / page * page;
    const auto end = (reinterpret_cast<uintptr_t>(block) + bytes) / page * page;
    if (end > first) {
        void* at = reinterpret_cast<void*>(first);
        const std::size_t length = end - first;
        FillPages(at, length);
        TheBlock() = {at, length};
    }
    std::free(block);
#else
    (void)bytes;
#endif
}

void FillPages(void* at, std::size_t length) {
    ::madvise(at, length, MADV_HUGEPAGE);
    ::madvise(at, length, kPopulateWrite);
}

void SettleStartHeap() {
#ifdef __GLIBC__
    // No more 2 MB pages here: the kernel would otherwise gather the heap's
    // scattered small pages into whole large ones over time.
    if (Prepared& block = TheBlock(); block.length != 0) {
        ::madvise(block.at, block.length, MADV_NOHUGEPAGE);
        block = {};
    }
    ::mallopt(M_MMAP_THRESHOLD, kDefaultThreshold);
    ::mallopt(M_TRIM_THRESHOLD, kDefaultThreshold);
    ::malloc_trim(0);
#endif
}

} // namespace velkarn
