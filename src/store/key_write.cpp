/*
 * Replaces the type, code and value of one key entry under the store lock, freeing the entry's
 * text slot first.
 */
#include "store/key_write.h"

#include "store/profile_store.h"

#include <mutex>

namespace velkarn {

bool WriteKeyEntry(ProfileStore& store, int area, int entryIndex, const EntryFields& fields) {
    std::lock_guard lock(store.StoreLock());
    const std::span<uint8_t> bytes = store.EntryOf(area, entryIndex);
    // Checked before the erase, so a rejected entry keeps its text slot.
    if (bytes.size() != kKeyEntrySize)
        return false;
    const int slot = TextSlotIndex(area, entryIndex);
    if (!store.Texts().Slot(slot).Empty())
        store.Texts().Erase(slot);
    const KeyEntryView entry(bytes.first<kKeyEntrySize>());
    entry.SetType(fields.type);
    entry.SetCode(fields.code);
    entry.SetValue(fields.value);
    return true;
}

} // namespace velkarn
