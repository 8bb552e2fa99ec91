#include "platform/pixel_cache.h"

#include "platform/atomic_file.h"
#include "platform/paths.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velkarn {
namespace {

constexpr std::array<char, 8> kMagic{'V', 'K', 'P', 'I', 'X', 'E', 'L', '1'};
// The pixels start on a page of their own: they are mapped, and rows of
// 4-byte pixels want at least that alignment.
constexpr size_t kHeaderSize = 4096;
constexpr const char* kSuffix = ".pixels";

struct Header {
    std::array<char, 8> magic;
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerLine;
    uint32_t format;
    double pixelRatio;
    uint64_t pixelBytes;
};

bool SoundKey(const std::string& key) {
    if (key.empty() || key.size() > 128)
        return false;
    for (const char c : key) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool SoundLayout(const PixelLayout& layout) {
    if (layout.width == 0 || layout.height == 0 || layout.width > PixelCache::kMaxSide ||
        layout.height > PixelCache::kMaxSide)
        return false;
    // At least one byte a pixel, at most 16 (any Qt format), rows of whole
    // 4-byte words padded by no more than a few of them.
    if (layout.bytesPerLine < layout.width || layout.bytesPerLine % 4 != 0 ||
        uint64_t{layout.bytesPerLine} > uint64_t{layout.width} * 16 + 64)
        return false;
    if (layout.Bytes() > SIZE_MAX - kHeaderSize)
        return false;
    return layout.pixelRatio > 0 && layout.pixelRatio <= 16;
}

} // namespace

PixelCache::PixelCache(std::string folder) : m_folder(std::move(folder)) {}

std::optional<MappedPixels> PixelCache::Find(const std::string& key) const {
    if (m_folder.empty() || !SoundKey(key))
        return std::nullopt;
    const std::string path = JoinPath(m_folder, key + kSuffix);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    Header header{};
    const bool headed = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                        ::pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    const PixelLayout layout{header.width, header.height, header.bytesPerLine, header.format,
                             header.pixelRatio};
    if (!headed || header.magic != kMagic || !SoundLayout(layout) || header.pixelBytes != layout.Bytes() ||
        static_cast<uint64_t>(st.st_size) != kHeaderSize + layout.Bytes()) {
        ::close(fd);
        return std::nullopt;
    }
    const auto length = static_cast<size_t>(st.st_size);
    // Mapped in one call: the pages the kernel holds for the file are taken
    // as they are, without a fault each.
    void* base = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (base == MAP_FAILED)
        return std::nullopt;
    MappedPixels pixels;
    pixels.m_layout = layout;
    pixels.m_data = static_cast<const uint8_t*>(base) + kHeaderSize;
    pixels.m_mapping = std::shared_ptr<const void>(
        base, [length](const void* at) { ::munmap(const_cast<void*>(at), length); });
    return pixels;
}

bool PixelCache::Store(const std::string& key, const PixelLayout& layout, const uint8_t* pixels) const {
    if (m_folder.empty() || !SoundKey(key) || !SoundLayout(layout) || !pixels || !MakeFolders(m_folder, 0700))
        return false;
    const std::string path = JoinPath(m_folder, key + kSuffix);
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    std::array<uint8_t, kHeaderSize> head{};
    const Header header{kMagic,        layout.width,      layout.height, layout.bytesPerLine,
                        layout.format, layout.pixelRatio, layout.Bytes()};
    std::memcpy(head.data(), &header, sizeof header);
    // Flushed before the rename: after a crash the name holds the old entry
    // or the whole new one, never a header over missing pixels.
    const bool written = WriteAllTo(fd, head) == 0 &&
                         WriteAllTo(fd, {pixels, static_cast<size_t>(layout.Bytes())}) == 0 &&
                         ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

void PixelCache::KeepOnly(const std::set<std::string>& keep) const {
    DIR* dir = m_folder.empty() ? nullptr : ::opendir(m_folder.c_str());
    if (!dir)
        return;
    const std::string suffix = kSuffix;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Entries, and what a writer that died left of one (name.pixels.XXXXXX).
        const size_t at = name.find(suffix);
        if (at == std::string::npos || at == 0)
            continue;
        const bool whole = at + suffix.size() == name.size();
        if (whole && keep.count(name.substr(0, at)))
            continue;
        ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
}

} // namespace velkarn
