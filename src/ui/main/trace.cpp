/*
 * Writes timestamped lines to stderr, only when VELKARN_TRACE is exactly "1"; each line is built
 * whole, then written under one lock.
 */
#include "ui/main/trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace velkarn {

bool TraceEnabled() {
    // Read once per process, so later changes to the environment have no effect.
    static const bool enabled = [] {
        const char* v = std::getenv("VELKARN_TRACE");
        return v && std::strcmp(v, "1") == 0;
    }();
    return enabled;
}

std::string Hex(uint32_t value) {
    char text[16];
    // At least four hex digits, e.g. 0x28D1.
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

void Trace(std::string_view line) {
    if (!TraceEnabled())
        return;
    static std::mutex mutex;
    // Set on the first traced line, which therefore shows +0 ms.
    static const auto start = std::chrono::steady_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::string text = "velkarn-trace: ";
    text.append(line);
    text.append(" (+" + std::to_string(ms.count()) + " ms)\n");
    std::lock_guard lock(mutex);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace velkarn
