#include "ctl/ctl_names.h"

#include "app/localisation.h"
#include "model/key_assignment.h"
#include "model/key_button_table.h"
#include "platform/utf.h"
#include "store/key_write.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cwctype>
#include <locale.h>

namespace velkarn {
namespace {

// Names fold through the case table of the C.UTF-8 locale, which knows
// every script the C library knows (É and é, Ж and ж), not only ASCII. A
// locale object of its own: the process's locale is left alone. Without
// that locale ASCII letters still fold.
locale_t FoldingLocale() {
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char32_t FoldChar(char32_t c) {
    if (c == U'_')
        return U' ';
    if (c >= U'A' && c <= U'Z')
        return c - U'A' + U'a';
    if (c < 0x80)
        return c;
    if (const locale_t locale = FoldingLocale())
        return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale));
    return c;
}

std::u32string Folded(std::string_view text) {
    std::u32string out;
    for (const char16_t unit : Utf8ToUtf16(text))
        out.push_back(unit); // surrogates stay as they are: they fold to themselves
    for (char32_t& c : out)
        c = FoldChar(c);
    return out;
}

bool IsMediaKey(KeyCode code) {
    const auto media = MediaKeyTable();
    return std::find(media.begin(), media.end(), code) != media.end();
}

// Codes `key:` accepts: what a key position can send as a key, a mouse
// button or a wheel step. Media keys have `media:`; function items and the
// system keys are nothing a key position sends as a key.
bool IsSendableKey(KeyCode code) {
    if (code == kWheelUpCode || code == kWheelDownCode || MouseButtonBitOf(code) != 0 ||
        ModifierBitOf(code) != 0)
        return true;
    if (IsMediaKey(code))
        return false;
    const DeviceForm form = DeviceFormOf(code);
    return form.deviceClass == DeviceClass::Keyboard && form.byte < 0xC0;
}

// The key table's names of a code: its language name and its legend.
bool NamesCode(KeyCode code, std::string_view name) {
    const KeyRecord& record = KeyRecordOf(code);
    if (*record.legend != '\0' && SameName(record.legend, name))
        return true;
    return *record.languageKey != '\0' && SameName(KeyName(code), name);
}

std::optional<KeyCode> FindSendableKey(std::string_view name) {
    for (int index = 0; index < kKeyTableSize; ++index) {
        const KeyCode code = KeyCodeOf(index);
        if (IsSendableKey(code) && NamesCode(code, name))
            return code;
    }
    // The mouse items also go by the names of the dialog's mouse list.
    constexpr std::pair<const char*, KeyCode> kMouseList[] = {
        {"B1", kMouseLeftCode}, {"B2", kMouseRightCode}, {"B3", kMouseMiddleCode},
        {"B4", kWheelUpCode},   {"B5", kWheelDownCode},
    };
    for (const auto& [textKey, code] : kMouseList) {
        if (SameName(Text(textKey), name))
            return code;
    }
    return std::nullopt;
}

std::optional<int> SmallNumber(std::string_view text) {
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

ActionParse Fail(std::string error) {
    return {std::nullopt, std::move(error)};
}

} // namespace

bool SameName(std::string_view a, std::string_view b) {
    return Folded(a) == Folded(b);
}

std::optional<int> FindMode(const std::string& text, std::span<const uint8_t> modes) {
    int number = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    const bool isNumber = ec == std::errc() && ptr == text.data() + text.size();
    for (const int code : modes) {
        if (isNumber ? code == number
                     : SameName(LoadModeText(std::to_string(code), GetLanguageIndex()), text))
            return code;
    }
    return std::nullopt;
}

std::vector<CtlKey> AssignableKeys() {
    std::vector<CtlKey> keys;
    for (int n = 0; n < kGKeyCount; ++n)
        keys.push_back({"G" + std::to_string(n + 1), n, -1, 0});
    for (const KeyButton& key : KeyButtonTable())
        keys.push_back({KeyName(key.scanCode), -1, key.entry, key.scanCode});
    return keys;
}

std::optional<CtlKey> FindAssignableKey(std::string_view name, std::string* why) {
    const std::vector<CtlKey> keys = AssignableKeys();
    for (const CtlKey& key : keys) {
        if (SameName(key.label, name))
            return key;
        if (key.gKey < 0) {
            const KeyButton* button = FindKeyButtonByEntry(key.entry);
            if ((button && SameName(button->caption, name)) || NamesCode(key.scanCode, name))
                return key;
        }
    }
    // What the drawn keyboard prints on the caps (PgUp, Del, Caps, a line of
    // a two-line legend) names a key too, when it names only one.
    std::vector<const CtlKey*> found;
    for (const CtlKey& key : keys) {
        const KeyButton* button = key.gKey < 0 ? FindKeyButtonByEntry(key.entry) : nullptr;
        if (!button)
            continue;
        const std::string legend = KeyLegend(*button);
        bool named = !legend.empty() && SameName(legend, name);
        for (size_t start = 0; !named && start < legend.size();) {
            const size_t end = std::min(legend.find('\n', start), legend.size());
            named = end > start && SameName(std::string_view(legend).substr(start, end - start), name);
            start = end + 1;
        }
        if (named)
            found.push_back(&key);
    }
    if (found.size() == 1)
        return *found.front();
    if (found.size() > 1 && why) {
        *why = "'" + std::string(name) + "' names more than one key:";
        for (const CtlKey* key : found)
            *why += " " + key->label + (key == found.back() ? "" : ",");
    }
    return std::nullopt;
}

int EntryOfKey(const CtlKey& key, int bank) {
    return key.gKey >= 0 ? GKeyEntry(key.gKey, bank == 1 ? 1 : 0) : key.entry;
}

ActionParse ParseAction(std::string_view text, std::span<const MacroRecord> macros) {
    if (SameName(text, "default"))
        return {CtlAction{kAssignDefault, 0, 0}, {}};
    if (SameName(text, "disabled") || SameName(text, "disable"))
        return {CtlAction{kAssignDisabled, 0, 0}, {}};
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return Fail("unknown action '" + std::string(text) +
                    "': use key:NAME, media:NAME, macro:NAME, function:N, disabled or default");
    const std::string_view kind = text.substr(0, colon);
    const std::string_view name = text.substr(colon + 1);
    if (name.empty())
        return Fail("the action '" + std::string(text) + "' names nothing after the colon");

    if (SameName(kind, "key")) {
        if (const auto code = FindSendableKey(name))
            return {CtlAction{kAssignKey, *code, 0}, {}};
        return Fail("there is no key '" + std::string(name) + "' to send");
    }
    if (SameName(kind, "media")) {
        const auto media = MediaKeyTable();
        for (int i = 0; i < kMediaCount; ++i) {
            if (NamesCode(media[static_cast<size_t>(i)], name))
                return {CtlAction{kAssignMedia, static_cast<uint32_t>(i), 0}, {}};
        }
        return Fail("there is no media key '" + std::string(name) + "'");
    }
    if (SameName(kind, "function")) {
        const auto names = FunctionNameTable();
        if (const auto n = SmallNumber(name)) {
            if (*n >= 1 && *n <= kFunctionCount)
                return {CtlAction{kAssignFunction, static_cast<uint32_t>(*n - 1), 0}, {}};
            return Fail("there is no function " + std::string(name) + ": the functions are 1 to " +
                        std::to_string(kFunctionCount));
        }
        for (int i = 0; i < kFunctionCount; ++i) {
            if (SameName(Text(names[static_cast<size_t>(i)]), name))
                return {CtlAction{kAssignFunction, static_cast<uint32_t>(i), 0}, {}};
        }
        return Fail("there is no function '" + std::string(name) + "'");
    }
    if (SameName(kind, "macro")) {
        const auto play = [](const MacroRecord& macro) {
            const uint8_t cycles = macro.CycleCount() > 0 ? macro.CycleCount() : kNewMacroCycleCount;
            return ActionParse{CtlAction{kAssignMacro, macro.Id(), cycles}, {}};
        };
        // A name wins over an id: a macro may well be called "2".
        for (const MacroRecord& macro : macros) {
            if (SameName(Utf16ToUtf8(macro.Name()), name))
                return play(macro);
        }
        if (const auto id = SmallNumber(name)) {
            for (const MacroRecord& macro : macros) {
                if (static_cast<int>(macro.Id()) == *id)
                    return play(macro);
            }
        }
        return Fail("there is no macro '" + std::string(name) + "' (see 'velkarnctl macros')");
    }
    return Fail("unknown kind of action '" + std::string(kind) + "': use key, media, macro or function");
}

std::string AssignKey(ProfileStore& store, int profile, const CtlKey& key, const CtlAction& action) {
    std::lock_guard lock(store.StoreLock());
    const int entryIndex = EntryOfKey(key, store.GKeyBank());
    EntryFields fields{action.type, GKeyCodeOfEntry(entryIndex), 0};
    // A key given itself is its default, as in the assignment dialog.
    if (fields.type == kAssignKey && KeyIndexOf(action.value) == entryIndex)
        fields.type = kAssignDefault;
    if (fields.type != kAssignDefault && fields.type != kAssignDisabled)
        fields.value = action.value;
    if (fields.type == kAssignMacro)
        fields.code = action.cycles;
    // Apply would report success while the keyboard never hears of the
    // assignment: a download sends only the entries the keyboard's default
    // map has a position for. Giving such a key its default is harmless.
    if (fields.type != kAssignDefault && !EntryHasPosition(DefaultKeyMap().Get(), entryIndex))
        return key.label +
               " has no place in the keyboard's key map: the keyboard cannot give it another meaning";
    if (!WriteKeyEntry(store, profile, entryIndex, fields))
        return "the profile store has no entry for " + key.label;
    return {};
}

std::string KeyTooltip(ProfileStore& store, int profile, const CtlKey& key, bool* assigned) {
    std::lock_guard lock(store.StoreLock());
    const auto bytes = store.EntryOf(profile, EntryOfKey(key, store.GKeyBank()));
    if (bytes.empty()) {
        if (assigned)
            *assigned = false;
        return key.label;
    }
    const auto macros = std::span<const MacroRecord>(store.Macros());
    const AssignmentCaption caption = AssignmentText(
        key.label, ConstKeyEntryView(std::span<const uint8_t, kKeyEntrySize>(bytes.data(), kKeyEntrySize)),
        [macros](uint32_t id) { return MacroNameOfId(macros, id); });
    if (assigned)
        *assigned = caption.assigned;
    return caption.text;
}

} // namespace velkarn
