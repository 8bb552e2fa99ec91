/*
 * Keeps the profile block, macros and texts in memory and talks to the keyboard through a port. It
 * caches the active profile, mirrors the keyboard's status and lighting records, switches profiles
 * and resets a profile's keys. A shared group counter, m_groups, decides whether lighting records
 * read ahead may be reused: a refresh takes them only when the read-ahead's group comes directly
 * before its own. Block edits and view refreshes happen under m_storeLock, and keyboard questions
 * are asked before that lock is taken.
 */
#include "store/profile_store.h"

#include "model/key_button_table.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <utility>

namespace velkarn {

ProfileStore::ProfileStore(KeyboardPort& port)
    : m_devicePort(port), m_port(&port), m_block(MakeDefaultBlock(0)),
      m_texts(std::make_unique<TextTable>()) {}

// Maps a profile and an area-local index to a flat entry: profile 1, entry 5 gives entry
// kEntriesPerArea + 5. It returns an empty span when there is no block or an index is out of
// range, so a caller's fill then changes nothing.
std::span<uint8_t> ProfileStore::EntryOf(int profile, int entryIndex) {
    if (!m_block || profile < 0 || profile >= kKeyMapAreaCount || entryIndex < 0 ||
        entryIndex >= kEntriesPerArea)
        return {};
    return m_block->EntryBytes(profile * kEntriesPerArea + entryIndex);
}

void ProfileStore::FreeMacros() {
    m_macros.clear();
    m_macros.shrink_to_fit();
}

// Replaces any existing block and always reports 1.
int ProfileStore::NewBlock(uint8_t headerByte30) {
    m_block = MakeDefaultBlock(headerByte30);
    return 1;
}

// Writes a default block to path without touching the store; 1 on a completed atomic write, 0
// otherwise.
int ProfileStore::NewBlockFile(const std::string& path, uint8_t headerByte30) {
    const auto block = MakeDefaultBlock(headerByte30);
    return WriteFileAtomically(path, std::span<const uint8_t>(block->Bytes())) ? 1 : 0;
}

// Leaves the store without a block; callers follow with SetBlock or NewBlock.
void ProfileStore::Empty() {
    ClearTexts();
    FreeMacros();
    FreeBlock();
}

// A cache value of -1 means unknown. A failed read or an out-of-range profile returns -1 without
// caching, so the next call asks the keyboard again.
int ProfileStore::GetActiveProfile() {
    const int cached = m_port->ActiveProfileCache();
    if (cached != -1)
        return cached;
    std::array<uint8_t, kDeviceStatusSize> status{};
    if (m_port->ReadStatus(status) != 1)
        return -1;
    // Only the three onboard profiles have a key-map area and a bank; a
    // keyboard that names another is not believed.
    const int profile = status[kStatusActiveProfile];
    if (profile >= kOnboardProfileCount)
        return -1;
    m_port->SetActiveProfileCache(profile);
    return profile;
}

// When the status read fails, no lighting record is read and statusRead stays false. A record
// whose own read fails stays empty, and the other records are still kept.
ProfileStore::LightingReads ProfileStore::ReadLightingRecords() {
    LightingReads reads;
    if (m_port->ReadStatus(reads.status) != 1)
        return reads;
    reads.statusRead = true;
    m_port->BeginUpdate();
    for (int p = 0; p < kOnboardProfileCount; ++p) {
        std::array<uint8_t, kReportDataSize> chunk{};
        // A record is 42 bytes; each read brings a whole report's worth.
        if (m_port->ReadLightingTable(chunk, static_cast<int>(kReportDataSize),
                                      p * static_cast<int>(LightingRecord::kSize)) == 1) {
            auto& record = reads.records[static_cast<size_t>(p)].emplace();
            std::copy_n(chunk.begin(), LightingRecord::kSize, record.begin());
        }
    }
    m_port->EndUpdate();
    return reads;
}

bool ProfileStore::RefreshLightingMirror() {
    // If a read-ahead took group 5, this refresh takes 6 and reuses it. If another group took 6
    // first, this one takes 7 and reads afresh.
    const uint64_t group = m_groups.fetch_add(1) + 1;
    bool read = false;
    auto refresh = [&] {
        // What was read ahead counts only when no group came between.
        std::optional<LightingReads> ahead = std::exchange(m_ahead, std::nullopt);
        const LightingReads reads =
            ahead && m_aheadGroup + 1 == group ? *std::move(ahead) : ReadLightingRecords();
        if (!reads.statusRead)
            return;
        read = true;
        m_status.bytes = reads.status;
        for (size_t p = 0; p < reads.records.size(); ++p) {
            if (reads.records[p])
                std::copy(reads.records[p]->begin(), reads.records[p]->end(), m_lighting[p].bytes.begin());
            // Marks which profiles hold fresh lighting data; a profile whose read failed keeps its
            // old bytes but loses the mark.
            m_lightingRead[p] = reads.records[p].has_value();
        }
    };
    if (m_groupRunner)
        m_groupRunner(refresh);
    else
        refresh();
    return read;
}

void ProfileStore::ReadLightingAhead() {
    const uint64_t group = m_groups.fetch_add(1) + 1;
    auto readAhead = [this, group] {
        m_ahead = ReadLightingRecords();
        m_aheadGroup = group;
    };
    // Only behind the session's queue: run here, on the thread that saw the
    // keyboard arrive, it could meet another thread's group.
    if (m_groupPoster)
        m_groupPoster(readAhead);
}

// Returns 0 for an index outside the onboard profiles, otherwise the port's result. The observer
// runs only on success, after the group has finished.
int ProfileStore::SwitchActiveProfile(int index) {
    if (index < 0 || index >= kOnboardProfileCount)
        return 0;
    int result = 0;
    RunGroup([&] {
        std::array<uint8_t, kDeviceStatusSize> status{};
        result = m_port->ReadStatus(status);
        if (result != 1)
            return;
        status[kStatusActiveProfile] = static_cast<uint8_t>(index);
        result = m_port->WriteStatus(status);
        // A write the keyboard did not confirm leaves its profile unknown.
        m_port->SetActiveProfileCache(result == 1 ? index : -1);
        if (result != 1)
            return;
        m_status.bytes = status;
        SetSelectedProfile(index);
    });
    if (result == 1 && m_activeObserver)
        m_activeObserver(index);
    return result;
}

void ProfileStore::SetSelectedProfile(int profile) {
    if (profile >= 0 && profile < kOnboardProfileCount)
        m_selectedProfile.store(profile);
}

void ProfileStore::ResetCurrentProfileKeys() {
    // Asked before the lock: the question may wait for the keyboard, and
    // nothing waits for the keyboard while it holds the store.
    const int profile = GetActiveProfile();
    std::lock_guard lock(m_storeLock);
    if (profile < 0 || !m_block)
        return;
    // A GKeyBank value of 1 selects bank 1; any other value selects bank 0.
    const int bank = GKeyBank() == 1 ? 1 : 0;
    for (int n = 0; n < kGKeyCount; ++n) {
        const auto entry = EntryOf(profile, GKeyEntry(n, bank));
        std::fill(entry.begin(), entry.end(), uint8_t{0});
    }
    for (const KeyButton& key : KeyButtonTable()) {
        const auto entry = EntryOf(profile, key.entry);
        std::fill(entry.begin(), entry.end(), uint8_t{0});
    }
    if (m_view) {
        m_view->RefreshKeyButtons();
        m_view->SetApplyPending(true);
    }
}

ProfileStore& GlobalProfileStore() {
    static ProfileStore store;
    return store;
}

} // namespace velkarn
