// Feeds the key-map decoder what a keyboard could send: any 512-byte key map
// image, read against the built-in default map or against a default map that
// came from the keyboard as well (first input byte odd: the next 512 bytes).
//   - Decoding is stable: what a decoded map downloads reads back as the same
//     download, and from then on nothing changes. The one allowed change: a
//     mouse or modifier action the entries cannot name decodes as a key
//     assignment without a key, which downloads as "no key" and reads back
//     as a disabled key, which downloads as an empty action; both do nothing.
//   - Nothing the dialogs can show is lost: a position whose key has an entry
//     of its own and whose action is one the entries can express exactly
//     (a key usage, a mouse button or wheel step, a media key, a macro of the
//     table, stop-macro, a function) comes back byte for byte, and a position
//     left at its default stays at its default. Any other action comes back
//     as itself, as nothing, or as one of the reductions the entries make
//     on purpose; never as another action.
#include "fuzz_support.h"

#include "model/key_assignment.h"

#include <array>

using namespace velkarn;
using velkarn::fuzz::Check;

namespace {

constexpr int kMacrosInTable = 100;

// A table as DecodeMacros leaves it: ids 1..100 at positions 0..99.
int MacroPosition(uint32_t id) {
    return id >= 1 && id <= kMacrosInTable ? static_cast<int>(id - 1) : 0;
}

bool SingleBit(uint8_t b) {
    return b != 0 && (b & (b - 1)) == 0;
}

bool ExactlyExpressible(KeyAction a) {
    switch (a.kind) {
    case kActionKeyboard:
        if (a.p1 == kKeyModifier)
            return SingleBit(a.p2);
        if (a.p1 == kKeyUsage) {
            // Usages of the modifier keys come back in their modifier form.
            const KeyCode c = KeyCodeOfUsage(kUsagePageKeyboard, a.p2);
            return c != kNoKey && ModifierBitOf(c) == 0 && DeviceFormOf(c).deviceClass == DeviceClass::Keyboard;
        }
        return false;
    case kActionMouse:
        return (a.p1 == kMouseButton && (a.p2 == 0x01 || a.p2 == 0x02 || a.p2 == 0x04)) ||
               (a.p1 == kMouseWheel && (a.p2 == kWheelUpStep || a.p2 == kWheelDownStep));
    case kActionConsumer:
        return MediaIndexOfUsage(static_cast<uint16_t>(a.p1 | (a.p2 << 8))) >= 0;
    case kActionMacro:
        return (a.p1 == kMacroPlay && a.p2 < kMacrosInTable) || (a.p1 == kMacroStop && a.p2 == 0) ||
               a.p1 == kMacroFunction;
    default:
        return false;
    }
}

bool DoesNothing(KeyAction a) {
    return a == KeyAction{} || a == KeyAction{kActionKeyboard, kKeyUsage, 0};
}

// What an action the entries cannot express may come back as: nothing, or
// the reductions the entries make on purpose (a macro slot beyond the table
// plays the first macro, several modifiers keep the lowest, a modifier's key
// usage becomes its modifier bit, stop-macro drops its unused byte).
bool AllowedReduction(KeyAction a, KeyAction out) {
    if (DoesNothing(out))
        return true;
    if (a.kind == kActionMacro && a.p1 == kMacroPlay)
        return out == KeyAction{kActionMacro, kMacroPlay, 0};
    if (a.kind == kActionMacro && a.p1 == kMacroStop)
        return out == KeyAction{kActionMacro, kMacroStop, 0};
    if (a.kind == kActionKeyboard && a.p1 == kKeyUsage && a.p2 >= 0xE0 && a.p2 <= 0xE7)
        return out == KeyAction{kActionKeyboard, kKeyModifier, static_cast<uint8_t>(1u << (a.p2 - 0xE0))};
    if (a.kind == kActionKeyboard && a.p1 == kKeyModifier)
        return out == KeyAction{kActionKeyboard, kKeyModifier, static_cast<uint8_t>(a.p2 & -a.p2)};
    return false;
}

using Area = std::array<uint8_t, kKeyMapAreaSize>;

Area Decode(const KeyMapImage& image, const KeyMapImage& defaults) {
    Area area{};
    DecodeKeyMap(image, defaults, KeyMapAreaView(area));
    return area;
}

KeyMapImage Encode(const Area& area, const KeyMapImage& defaults) {
    KeyMapImage image{};
    EncodeKeyMap(ConstKeyMapAreaView(area), defaults, MacroPosition, image);
    return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    KeyMapImage defaults = BuiltinDefaultKeyMap();
    if (in.U8() & 1) {
        const auto bytes = in.Bytes(kKeyMapImageSize);
        std::copy(bytes.begin(), bytes.end(), defaults.begin());
    }
    KeyMapImage image = defaults;
    const auto bytes = in.Bytes(kKeyMapImageSize);
    std::copy(bytes.begin(), bytes.end(), image.begin());

    const KeyMapImage again = Encode(Decode(image, defaults), defaults);
    const Area second = Decode(again, defaults);
    const KeyMapImage settled = Encode(second, defaults);
    for (int k = 0; k < kKeyPositionCount; ++k) {
        const KeyAction before = ActionAt(again, k);
        const KeyAction after = ActionAt(settled, k);
        Check(after == before || (before == KeyAction{kActionKeyboard, kKeyUsage, 0} && after == KeyAction{}),
              "what is downloaded reads back as the same download");
    }
    Check(Decode(settled, defaults) == second, "a settled key map decodes the same way again");
    Check(Encode(Decode(settled, defaults), defaults) == settled, "a settled key map encodes the same way again");

    // Which positions share an entry: the last one decoded wins, so only a
    // position with an entry of its own can be judged on its own.
    std::array<int, 2 * kKeyMapEntryCount> positionsOfIndex{};
    for (int k = 0; k < kKeyPositionCount; ++k)
        ++positionsOfIndex[static_cast<size_t>(KeyIndexOf(PositionKeyCode(ActionAt(defaults, k))))];
    for (int k = 0; k < kKeyPositionCount; ++k) {
        const KeyAction d = ActionAt(defaults, k);
        const KeyAction a = ActionAt(image, k);
        const int index = KeyIndexOf(PositionKeyCode(d));
        if (index <= 0 || index >= kKeyMapEntryCount || positionsOfIndex[static_cast<size_t>(index)] != 1)
            continue;
        const KeyAction out = ActionAt(again, k);
        if (a == d || ExactlyExpressible(a))
            Check(out == a, "an action the entries express comes back unchanged");
        else
            Check(out == a || AllowedReduction(a, out), "no action comes back as another one");
    }
    return 0;
}
