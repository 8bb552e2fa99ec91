#include "platform/start_heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VELKARN_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELKARN_OWN_ALLOCATOR 1
#endif

namespace velkarn {
namespace {

#if defined(__GLIBC__) && !defined(VELKARN_OWN_ALLOCATOR)
long ThreadFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// The start's many small blocks come out of the prepared pages without a
// fault each, and settling gives the memory back.
TEST(StartHeap, PreparedPagesServeTheStartAndGoBackWhenSettled) {
    constexpr std::size_t kPrepared = std::size_t{12} << 20;
    constexpr std::size_t kBlock = 3000;
    constexpr int kBlocks = 2000; // about 6 MB, some 1,500 pages
    PrepareStartHeap(kPrepared);
    const long before = ThreadFaults();
    std::vector<char*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
        std::memset(blocks.back(), i, kBlock);
    }
    // A kernel without the filling call (before 5.14) faults them all.
    EXPECT_LT(ThreadFaults() - before, 150);
    for (char* block : blocks)
        std::free(block);
    const long held = ResidentKb();
    SettleStartHeap();
    EXPECT_GT(held - ResidentKb(), 8 * 1024) << "resident before settling " << held << " KB";

    // Once settled the heap is as usual: a large block is its own mapping
    // again, and freeing it returns it at once.
    const long beforeLarge = ResidentKb();
    char* large = static_cast<char*>(std::malloc(std::size_t{8} << 20));
    std::memset(large, 1, std::size_t{8} << 20);
    std::free(large);
    EXPECT_LT(ResidentKb() - beforeLarge, 1024);
}
#else
TEST(StartHeap, PreparedPagesServeTheStartAndGoBackWhenSettled) {
    // Still callable where the heap is another allocator's.
    PrepareStartHeap(std::size_t{1} << 20);
    SettleStartHeap();
    GTEST_SKIP() << "the main heap here is not glibc's";
}
#endif

} // namespace
} // namespace velkarn
