/*
 * Keeps, for each area, a copy of the keyboard's bytes with a known flag per byte, all behind one
 * mutex. ChangedChunks compares a planned write with that copy to build the chunk mask, Note and
 * NoteChunks record what was sent, and Forget drops everything.
 */
#include "device/known_image.h"

#include <algorithm>

namespace velkarn {

ChunkMask KnownKeyboardImage::ChangedChunks(Area area, size_t base, std::span<const uint8_t> bytes) const {
    std::lock_guard lock(m_mutex);
    const Memory& memory = m_areas[static_cast<size_t>(area)];
    ChunkMask changed(ChunkCount(bytes.size()), false);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const size_t at = base + i;
        // A byte past the copy, not known, or different marks its chunk. i then jumps to the
        // chunk's last index, so a change at i = 60 marks chunk 1 and the loop goes on at 112.
        if (at >= memory.known.size() || !memory.known[at] || memory.bytes[at] != bytes[i]) {
            changed[i / kReportDataSize] = true;
            // The rest of this chunk goes with it anyway.
            i = (i / kReportDataSize + 1) * kReportDataSize - 1;
        }
    }
    return changed;
}

void KnownKeyboardImage::NoteLocked(Memory& memory, size_t base, std::span<const uint8_t> bytes) {
    const size_t end = base + bytes.size();
    // Both vectors grow to cover the write; any gap left before base stays unknown.
    if (memory.bytes.size() < end) {
        memory.bytes.resize(end, 0);
        memory.known.resize(end, false);
    }
    std::copy(bytes.begin(), bytes.end(), memory.bytes.begin() + static_cast<std::ptrdiff_t>(base));
    std::fill(memory.known.begin() + static_cast<std::ptrdiff_t>(base),
              memory.known.begin() + static_cast<std::ptrdiff_t>(end), true);
}

void KnownKeyboardImage::Note(Area area, size_t base, std::span<const uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    NoteLocked(m_areas[static_cast<size_t>(area)], base, bytes);
}

void KnownKeyboardImage::NoteChunks(Area area, size_t base, std::span<const uint8_t> bytes,
                                    const ChunkMask& sent) {
    std::lock_guard lock(m_mutex);
    Memory& memory = m_areas[static_cast<size_t>(area)];
    // Only flagged chunks are recorded, the last one cut to the bytes that remain; flags past the
    // end of the bytes are ignored.
    for (size_t c = 0; c < sent.size() && c * kReportDataSize < bytes.size(); ++c) {
        if (sent[c])
            NoteLocked(memory, base + c * kReportDataSize,
                       bytes.subspan(c * kReportDataSize)
                           .first(std::min(kReportDataSize, bytes.size() - c * kReportDataSize)));
    }
}

void KnownKeyboardImage::Forget() {
    std::lock_guard lock(m_mutex);
    for (Memory& memory : m_areas)
        memory = Memory{};
}

} // namespace velkarn
