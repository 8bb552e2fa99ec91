/*
 * Converts what a key does between the two forms the program uses: a key-map area's entries and
 * the keyboard's image of 3-byte actions, one per key position. A position is tied to an entry
 * only through the default map: the default action at a position gives a key code, and KeyIndexOf
 * of that code gives the entry. EncodeKeyMap starts from the default image and rewrites only the
 * positions that have an entry. DecodeKeyMap resets the area and then fills in only the positions
 * whose action differs from the default. Media usages, function names and modifier codes live in
 * fixed tables that are handed out as spans.
 */
#include "model/key_assignment.h"

namespace velkarn {
namespace {

// Indexed by media index, in step with kMediaKeys. A media entry stores this index as its value,
// so reordering the table changes which usage a saved media assignment sends.
constexpr std::array<uint16_t, kMediaCount> kMediaUsages = {
    0x0183, 0x00CD, 0x00B7, 0x00B6, 0x00B5, 0x00EA, 0x00E9, 0x00E2, 0x0223,
    0x0227, 0x0226, 0x0224, 0x0225, 0x022A, 0x0221, 0x0194, 0x0192, 0x018A,
};

// Entry i is the key code whose name labels media index i, the same index as in kMediaUsages.
constexpr std::array<KeyCode, kMediaCount> kMediaKeys = {
    0x16D, 0x122, 0x124, 0x110, 0x119, 0x12E, 0x130, 0x120, 0x132,
    0x167, 0x168, 0x16A, 0x169, 0x166, 0x165, 0x16B, 0x121, 0x16C,
};

// Function index i maps to its language key. ActionOfEntry sends the index as p2 of a
// kMacroFunction action, and DecodeAction stores p2 back as the value.
constexpr std::array<const char*, kFunctionCount> kFunctionNames = {
    "FUNC_KEY_DESC1", "FUNC_KEY_DESC2",  "FUNC_KEY_DESC3",  "FUNC_KEY_DESC4",
    "FUNC_KEY_DESC5", "FUNC_KEY_DESC6",  "FUNC_KEY_DESC7",  "FUNC_KEY_DESC8",
    "FUNC_KEY_DESC9", "FUNC_KEY_DESC10", "FUNC_KEY_DESC11",
};

// Bit i of a modifier byte stands for kModifierCodes[i]. ModifierBitOf and ModifierCodeOfBits both
// go by position, so this order fixes the bits.
constexpr std::array<KeyCode, 8> kModifierCodes = {0x01D, 0x02A, 0x038, 0x15B, 0x11D, 0x036, 0x138, 0x15C};

// PositionKeyCode adds the G-key number to this base, so G-key number 1 gives 0x200.
constexpr KeyCode kGKeyPositionBase = 0x1FF;

// Modifiers are tested first, so a modifier code becomes a modifier-bit action and not a usage.
// For example, 0x02A sits at index 1 and gives {kActionKeyboard, kKeyModifier, 0x02}. Mouse
// buttons and wheel steps come next. Anything else becomes a usage action, and a code whose device
// form is not of the keyboard class gets usage 0.
KeyAction KeyActionOfCode(uint32_t code) {
    if (const uint8_t bit = ModifierBitOf(code))
        return {kActionKeyboard, kKeyModifier, bit};
    if (const uint8_t bit = MouseButtonBitOf(code))
        return {kActionMouse, kMouseButton, bit};
    if (code == kWheelUpCode)
        return {kActionMouse, kMouseWheel, kWheelUpStep};
    if (code == kWheelDownCode)
        return {kActionMouse, kMouseWheel, kWheelDownStep};
    const DeviceForm form = DeviceFormOf(code);
    return {kActionKeyboard, kKeyUsage, form.deviceClass == DeviceClass::Keyboard ? form.byte : uint8_t{0}};
}

// The entry a decoded mouse action gives: type 2 with the item's code; a
// combination the keyboard should not send keeps value 0.
KeyCode MouseCodeOf(KeyAction a) {
    if (a.p1 == kMouseButton) {
        switch (a.p2) {
        case 0x01:
            return kMouseLeftCode;
        case 0x02:
            return kMouseRightCode;
        case 0x04:
            return kMouseMiddleCode;
        default:
            return kNoKey;
        }
    }
    // A wheel step other than kWheelUpStep or kWheelDownStep falls through to kNoKey, the same as
    // an unknown p1.
    if (a.p1 == kMouseWheel) {
        if (a.p2 == kWheelUpStep)
            return kWheelUpCode;
        if (a.p2 == kWheelDownStep)
            return kWheelDownCode;
    }
    return kNoKey;
}

// The entry is set to disabled first, so every branch that finds nothing it can show leaves the
// key disabled and not at its default.
void DecodeAction(KeyAction a, KeyEntryView entry) {
    entry.SetType(kAssignDisabled);
    switch (a.kind) {
    case kActionMacro:
        if (a.p1 == kMacroPlay) {
            entry.SetType(kAssignMacro);
            // Slot n becomes macro id n + 1; slot 0, for example, gives id 1.
            entry.SetValue(a.p2 + 1u);
        } else if (a.p1 == kMacroStop) {
            entry.SetType(kAssignStopMacro);
        } else if (a.p1 == kMacroFunction) {
            entry.SetType(kAssignFunction);
            entry.SetValue(a.p2);
        }
        break;
    case kActionConsumer:
        // The usage is rebuilt with p1 as the low byte and p2 as the high byte. A usage that is
        // not in kMediaUsages leaves the key disabled.
        if (const int media = MediaIndexOfUsage(static_cast<uint16_t>(a.p1 | (a.p2 << 8))); media >= 0) {
            entry.SetType(kAssignMedia);
            entry.SetValue(static_cast<uint32_t>(media));
        }
        break;
    case kActionMouse:
        entry.SetType(kAssignKey);
        entry.SetValue(MouseCodeOf(a));
        break;
    case kActionKeyboard:
        if (a.p1 == kKeyUsage) {
            // The usage byte of a key action also finds the mouse and system
            // items, whose device bytes share the range; a key action does not
            // press those, so showing (and later downloading) one would
            // change what the key does.
            const KeyCode c = KeyCodeOfUsage(kUsagePageKeyboard, a.p2);
            if (c != kNoKey && DeviceFormOf(c).deviceClass == DeviceClass::Keyboard) {
                entry.SetType(kAssignKey);
                entry.SetValue(c);
            }
        } else if (a.p1 == kKeyModifier) {
            entry.SetType(kAssignKey);
            // Only the lowest set bit survives. For bits 0x06, bit 0x02 wins and gives
            // kModifierCodes[1], 0x02A.
            entry.SetValue(ModifierCodeOfBits(a.p2));
        }
        break;
    default:
        break; // nothing the dialogs can show: the key reads as disabled
    }
}

} // namespace

// Position k takes bytes 3k, 3k+1 and 3k+2; position 5, for example, reads bytes 15 to 17. The
// caller keeps 3 * position + 2 below kKeyMapImageSize.
KeyAction ActionAt(std::span<const uint8_t, kKeyMapImageSize> image, int position) {
    const size_t at = 3 * static_cast<size_t>(position);
    return {image[at], image[at + 1], image[at + 2]};
}

void PutActionAt(std::span<uint8_t, kKeyMapImageSize> image, int position, KeyAction action) {
    const size_t at = 3 * static_cast<size_t>(position);
    image[at] = action.kind;
    image[at + 1] = action.p1;
    image[at + 2] = action.p2;
}

std::span<const uint16_t, kMediaCount> MediaUsageTable() {
    return kMediaUsages;
}

std::span<const KeyCode, kMediaCount> MediaKeyTable() {
    return kMediaKeys;
}

// A linear scan that returns the first matching index. Usage 0x00CD, for example, gives 1.
int MediaIndexOfUsage(uint16_t usage) {
    for (int i = 0; i < kMediaCount; ++i) {
        if (kMediaUsages[i] == usage)
            return i;
    }
    return -1;
}

std::span<const char* const, kFunctionCount> FunctionNameTable() {
    return kFunctionNames;
}

std::span<const KeyCode, 8> ModifierCodes() {
    return kModifierCodes;
}

uint8_t ModifierBitOf(uint32_t code) {
    for (size_t i = 0; i < kModifierCodes.size(); ++i) {
        if (kModifierCodes[i] == code)
            return static_cast<uint8_t>(1u << i);
    }
    return 0;
}

// The scan starts at bit 0, so the lowest set bit decides. Bits 0 give kNoKey.
KeyCode ModifierCodeOfBits(uint8_t bits) {
    for (size_t i = 0; i < kModifierCodes.size(); ++i) {
        if (bits & (1u << i))
            return kModifierCodes[i];
    }
    return kNoKey;
}

uint8_t MouseButtonBitOf(uint32_t code) {
    switch (code) {
    case kMouseLeftCode:
        return 0x01;
    case kMouseRightCode:
        return 0x02;
    case kMouseMiddleCode:
        return 0x04;
    default:
        return 0;
    }
}

// The 16-bit usage serves only the consumer and system pages. For keyboard actions, only p2 is a
// usage, and any p1 other than kKeyUsage is read as modifier bits. A G-key action with a p1 other
// than kGKeyMarker gives kNoKey.
KeyCode PositionKeyCode(KeyAction a) {
    const auto usage = static_cast<uint16_t>(a.p1 | (a.p2 << 8));
    switch (a.kind) {
    case kActionMouse:
        return MouseCodeOf(a);
    case kActionKeyboard:
        if (a.p1 == kKeyUsage)
            return KeyCodeOfUsage(kUsagePageKeyboard, a.p2);
        return ModifierCodeOfBits(a.p2);
    case kActionConsumer:
        return KeyCodeOfUsage(kUsagePageConsumer, usage);
    case kActionSystem:
        return KeyCodeOfUsage(kUsagePageGenericDesktop, usage);
    case kActionGKey:
        return a.p1 == kGKeyMarker ? static_cast<KeyCode>(kGKeyPositionBase + a.p2) : kNoKey;
    default:
        return kNoKey;
    }
}

// A key whose entry index is kKeyMapEntryCount or higher counts as having no entry, so callers get
// either -1 or a usable index.
int EntryOfPosition(std::span<const uint8_t, kKeyMapImageSize> defaultMap, int position) {
    const KeyCode c = PositionKeyCode(ActionAt(defaultMap, position));
    if (c == kNoKey)
        return -1;
    const int index = KeyIndexOf(c);
    return index < kKeyMapEntryCount ? index : -1;
}

// Each call runs EntryOfPosition for all kKeyPositionCount positions. A negative index can never
// match, so it returns false at once.
bool EntryHasPosition(std::span<const uint8_t, kKeyMapImageSize> defaultMap, int entryIndex) {
    if (entryIndex < 0)
        return false;
    for (int k = 0; k < kKeyPositionCount; ++k) {
        if (EntryOfPosition(defaultMap, k) == entryIndex)
            return true;
    }
    return false;
}

// An empty lookup sends the macro at slot 0. The lookup result and the function index are both cut
// to their low 8 bits. Disabled and text entries give the all-zero action.
KeyAction ActionOfEntry(ConstKeyEntryView entry, KeyAction defaultAction,
                        const MacroPositionLookup& macroPositionOfId) {
    const uint32_t value = entry.Value();
    switch (entry.Type()) {
    case kAssignDisabled:
    case kAssignText:
        return {};
    case kAssignKey:
        return KeyActionOfCode(value);
    case kAssignMacro:
        return {kActionMacro, kMacroPlay,
                static_cast<uint8_t>(macroPositionOfId ? macroPositionOfId(value) : 0)};
    case kAssignStopMacro:
        return {kActionMacro, kMacroStop, 0};
    case kAssignMedia:
        // An index no media key has (a damaged file) leaves the key as it is
        // rather than sending a usage nobody chose.
        if (value >= kMediaCount)
            return defaultAction;
        // The usage is split low byte first into p1 and high byte into p2, the reverse of
        // DecodeAction.
        return {kActionConsumer, static_cast<uint8_t>(kMediaUsages[value] & 0xFF),
                static_cast<uint8_t>(kMediaUsages[value] >> 8)};
    case kAssignFunction:
        return {kActionMacro, kMacroFunction, static_cast<uint8_t>(value & 0xFF)};
    default: // default, program launch (the keyboard keeps the key), unknown types
        return defaultAction;
    }
}

void EncodeKeyMap(ConstKeyMapAreaView area, std::span<const uint8_t, kKeyMapImageSize> defaultMap,
                  const MacroPositionLookup& macroPositionOfId, std::span<uint8_t, kKeyMapImageSize> image) {
    // Copying the default map first means that every position without an entry, and every byte
    // past the positions, keeps the default.
    std::copy(defaultMap.begin(), defaultMap.end(), image.begin());
    for (int k = 0; k < kKeyPositionCount; ++k) {
        const int index = EntryOfPosition(defaultMap, k);
        if (index < 0)
            continue;
        PutActionAt(image, k, ActionOfEntry(area.Entry(index), ActionAt(defaultMap, k), macroPositionOfId));
    }
}

void DecodeKeyMap(std::span<const uint8_t, kKeyMapImageSize> image,
                  std::span<const uint8_t, kKeyMapImageSize> defaultMap, KeyMapAreaView area) {
    area.ResetToDefault();
    for (int k = 0; k < kKeyPositionCount; ++k) {
        const KeyAction a = ActionAt(image, k);
        const KeyAction d = ActionAt(defaultMap, k);
        // A position that matches its default action adds nothing, so its entry keeps the reset it
        // got from ResetToDefault.
        if (a == d)
            continue;
        const int index = KeyIndexOf(PositionKeyCode(d));
        // Entry index 0, and any index past the area's entries, is skipped, so no other entry is
        // written.
        if (index == 0 || index >= kKeyMapEntryCount)
            continue;
        DecodeAction(a, area.Entry(index));
    }
}

} // namespace velkarn
