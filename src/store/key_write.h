// The one way an assignment reaches a key's entry in the profile store. The
// assignment dialog and velkarnctl both write through it, so a key assigned
// from either front ends up with the same bytes.
//
// Thread safety: takes the store lock itself (it is re-entrant, so callers
// that already hold it may call too).
#pragma once

#include "model/key_entry.h"

namespace velkarn {

class ProfileStore;

// Writes type, code and value of entry `entryIndex` of area `area` (0..3),
// after freeing the entry's text slot (the text total shrinks by its size):
// a program path or text block belongs to the assignment being replaced.
// The colour mark and the reserved word are kept: the mark in entry k is the
// lighting mark of the key in row k of the drawn keyboard, which is usually
// another key than the one being assigned. False, with nothing written, when
// the area or entry lies outside the block.
bool WriteKeyEntry(ProfileStore& store, int area, int entryIndex, const EntryFields& fields);

} // namespace velkarn
