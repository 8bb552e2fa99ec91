// Helpers shared by the fuzz targets: a property check that stops the run
// with a readable reason, a reader that takes a fuzz input apart field by
// field, and a private scratch folder for targets that must go through files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>

namespace velkarn::fuzz {

// A property that does not hold is a finding like a crash: abort, so that
// libFuzzer keeps the input, and say which property it was.
inline void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

// Takes a fuzz input apart front to back; once the bytes run out every read
// gives zeros, so a short input is still a complete (if dull) case.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_bytes(data, size) {}

    bool Empty() const { return m_pos >= m_bytes.size(); }
    size_t Left() const { return m_bytes.size() - m_pos; }

    uint8_t U8() { return Empty() ? 0 : m_bytes[m_pos++]; }
    // Low byte first; the two reads are sequenced on purpose.
    uint16_t U16() {
        const uint8_t low = U8();
        return static_cast<uint16_t>(low | (U8() << 8));
    }
    uint32_t U32() {
        const uint16_t low = U16();
        return low | (uint32_t{U16()} << 16);
    }
    bool Bool() { return (U8() & 1) != 0; }

    // Up to n bytes (fewer when the input ends).
    std::span<const uint8_t> Bytes(size_t n) {
        n = std::min(n, Left());
        const auto out = m_bytes.subspan(m_pos, n);
        m_pos += n;
        return out;
    }
    // A length-prefixed text of at most max bytes.
    std::string Text(size_t max = 255) {
        const auto bytes = Bytes(std::min<size_t>(U8(), max));
        return std::string(bytes.begin(), bytes.end());
    }
    // Everything that is left.
    std::span<const uint8_t> Rest() { return Bytes(Left()); }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
};

// A folder of our own, in memory when /dev/shm is there (the file-based
// targets write a file per input and sync it), removed at exit. HOME and the
// XDG folders point into it so nothing reaches the real configuration.
inline const std::string& ScratchFolder() {
    static const std::string folder = [] {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/velkarn-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            ::setenv(name, pattern.c_str(), 1);
        static std::string removeAtExit = pattern;
        std::atexit([] { std::filesystem::remove_all(removeAtExit); });
        return pattern;
    }();
    return folder;
}

inline void WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        std::abort();
    std::fclose(file);
}

} // namespace velkarn::fuzz
