// Names on velkarnctl's command line: the keys that can be given a new
// meaning (the nine G keys and the 104 keys of the drawn keyboard) and the
// actions they can be given, resolved the way the key table and the
// language file name them, without regard to case; and the lighting modes
// by code or by the mode box's name. Also the wording of an assignment,
// which is the window's tooltip (AssignmentText).
//
// Thread safety: functions read constant tables and the language file; the
// caller holds the store lock for anything that touches the store's bytes.
#pragma once

#include "model/key_entry.h"
#include "model/macro.h"
#include "store/profile_store.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkarn {

struct CtlKey {
    std::string label; // "G1".."G9" or the key's KeyName, as its tooltip starts
    int gKey = -1;     // 0..8 for G1..G9, else -1
    int entry = -1;    // entry index of a drawn key (G keys: per bank, EntryOfKey)
    uint16_t scanCode = 0;
};

// G1..G9, then the drawn keys in the key-button table's order.
std::vector<CtlKey> AssignableKeys();
// By its label, its caption or key-table names, or the legend the drawn
// keyboard prints on it. When a legend names several keys (Ctrl), nullopt
// and `why` (when given) lists them.
std::optional<CtlKey> FindAssignableKey(std::string_view name, std::string* why = nullptr);
// The key's entry in a key-map area while the G-key bank is `bank`.
int EntryOfKey(const CtlKey& key, int bank);

// A KeyEntry's meaning as velkarnctl writes it.
struct CtlAction {
    uint16_t type = 0;  // kAssign* of key_assignment.h
    uint32_t value = 0; // key code, macro id, media or function index
    uint8_t cycles = 0; // macros: how often the macro plays
};

struct ActionParse {
    std::optional<CtlAction> action;
    std::string error; // when there is no action: why, for the user
};

// "key:NAME", "media:NAME", "macro:NAME|ID", "function:N|NAME", "disabled",
// "default". Macros are looked up by name in `macros`, then by id.
ActionParse ParseAction(std::string_view text, std::span<const MacroRecord> macros);

// Writes the action into the key's entry of the profile's area through
// WriteKeyEntry, as the assignment dialog's Apply does: G-key entries keep
// their code field, a key given itself gets its default, a text the entry
// carried is dropped and the colour mark stays. Refuses any action but the
// default for a key that no position of the keyboard's default key map
// (DefaultKeyMap) stands for, since no download would carry it. Empty when
// written, else why not, for the user.
std::string AssignKey(ProfileStore& store, int profile, const CtlKey& key, const CtlAction& action);

// The tooltip of a key in a profile (the key's label alone when the store
// has no entry for it). The caller holds the store lock.
std::string KeyTooltip(ProfileStore& store, int profile, const CtlKey& key, bool* assigned = nullptr);

// Case-insensitive comparison for names, in every script (É matches é;
// '_' matches ' ').
bool SameName(std::string_view a, std::string_view b);

// The code a mode argument names: a decimal code or a mode name (the
// language file's [MODE] texts), among the keyboard's modes (ModeListOf).
// nullopt otherwise.
std::optional<int> FindMode(const std::string& text, std::span<const uint8_t> modes);

} // namespace velkarn
