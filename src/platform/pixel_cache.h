// Decoded pictures kept on disk between starts. Decoding the main window's
// pictures is most of what its start does besides Qt's own set-up: about a
// millisecond per megabyte of pixels, and as much again for the fresh memory
// the pixels land in. A later start maps the pixels from the cache file
// instead: the kernel hands over the pages it already holds for the file,
// with nothing to decode, copy or clear.
//
// An entry is one file, named by its key, holding a fixed header and the rows
// of pixels. Entries are written whole (a temporary file renamed over the
// old one) and checked when found: a file of another version, with
// impossible dimensions or of the wrong length is not used. The cache is
// only ever a shortcut: whatever it refuses is decoded as before.
//
// Thread safety: a PixelCache keeps no state besides its folder; any thread,
// any number at once. A MappedPixels may be used and released on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace velkarn {

// What the pixels are; the format number is the caller's own (Qt's image
// format), kept and handed back as it is.
struct PixelLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerLine = 0;
    uint32_t format = 0;
    double pixelRatio = 1.0;

    uint64_t Bytes() const { return uint64_t{bytesPerLine} * height; }
};

// Pixels mapped from a cache file, read-only; the mapping goes with the last
// copy of Keep().
class MappedPixels {
public:
    const PixelLayout& Layout() const { return m_layout; }
    const uint8_t* Data() const { return m_data; }
    // Holds the mapping: pass it to whatever keeps using Data().
    std::shared_ptr<const void> Keep() const { return m_mapping; }

private:
    friend class PixelCache;
    PixelLayout m_layout;
    const uint8_t* m_data = nullptr;
    std::shared_ptr<const void> m_mapping;
};

class PixelCache {
public:
    // Entries live in folder, made (mode 0700) when the first is stored.
    explicit PixelCache(std::string folder);

    const std::string& Folder() const { return m_folder; }

    // The entry of key (letters, digits, '-' and '_' only; anything else is
    // never found), when there is a sound one.
    std::optional<MappedPixels> Find(const std::string& key) const;
    // Writes the entry of key: layout.Bytes() bytes of pixels. False when it
    // could not be written whole (the old entry, if any, then stays).
    bool Store(const std::string& key, const PixelLayout& layout, const uint8_t* pixels) const;
    // Removes every entry but those of keep: what another skin or screen
    // scale left behind.
    void KeepOnly(const std::set<std::string>& keep) const;

    // The largest picture an entry may hold, either way: far beyond any skin
    // picture at any scale.
    static constexpr uint32_t kMaxSide = 16384;

private:
    std::string m_folder;
};

} // namespace velkarn
