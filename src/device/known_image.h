// What the keyboard's key-map banks and macro area hold, as far as this
// process knows for certain: the bytes it read from them or wrote to them
// since the keyboard arrived. A download sends only the 56-byte chunks whose
// bytes differ from these or are not known, so a one-key change costs one
// report instead of the whole key map and macro area.
//
// One image per keyboard link, kept with the device state: the port over
// the device link notes every read and write of the two areas, and forgets
// everything at the first sign that the keyboard may hold something else (a
// failed or cut-short read or write, a failed BeginUpdate or EndUpdate); the
// presence worker forgets it at every arrival and removal. Whatever is
// forgotten is written whole by the next download.
//
// Thread safety: every member may be called from any thread (one mutex).
#pragma once

#include "device/commands.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace velkarn {

class KnownKeyboardImage {
public:
    // The two areas a download writes, addressed as the reports address
    // them: the three key maps as one area (bank b at b x 512), the macro
    // area from 0.
    enum class Area { kKeyMaps = 0, kMacroArea = 1 };

    // For a write of `bytes` at `base`, the chunks (cut as the write cuts
    // them) that hold a byte the keyboard is not known to hold.
    ChunkMask ChangedChunks(Area area, size_t base, std::span<const uint8_t> bytes) const;

    // The keyboard holds `bytes` at `base` (read back or written whole).
    void Note(Area area, size_t base, std::span<const uint8_t> bytes);
    // The flagged chunks of a write of `bytes` at `base` reached the keyboard.
    void NoteChunks(Area area, size_t base, std::span<const uint8_t> bytes, const ChunkMask& sent);
    // Nothing is known any more.
    void Forget();

private:
    struct Memory {
        std::vector<uint8_t> bytes;
        std::vector<bool> known;
    };
    void NoteLocked(Memory& memory, size_t base, std::span<const uint8_t> bytes);

    mutable std::mutex m_mutex;
    std::array<Memory, 2> m_areas;
};

} // namespace velkarn
