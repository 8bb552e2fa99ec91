/*
 * Keeps the widget-free rules of the key assignment dialog: which key events a capture takes, the
 * editing state behind the tabs, and how that state becomes an entry in the active profile's key
 * map. AssignmentState::Open resets the state from an existing entry. The tab, KB/Mou, clear, list
 * and key handlers then edit it and raise m_changed, and BuildEntry turns it into EntryFields that
 * ApplyEntry writes under the store lock. Helpers also place the dialog beside the key, find an
 * on-screen keyboard on PATH, choose the macro row to show, and keep the record-delay setting in
 * the profile file.
 */
#include "ui/logic/assignment_rules.h"

#include "app/localisation.h"
#include "app/settings_key.h"
#include "model/key_assignment.h"
#include "store/key_write.h"
#include "store/profile_store.h"
#include "ui/logic/dialog_ports.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <tuple>

namespace velkarn {

namespace {

// A mouse item's index is its position here; MouseItemOf and BuildEntry convert between index and
// code.
constexpr std::array<KeyCode, kMouseItemCount> kMouseItems = {kMouseLeftCode, kMouseRightCode,
                                                              kMouseMiddleCode, kWheelUpCode, kWheelDownCode};
// Language keys of the mouse items, in the same order as kMouseItems.
constexpr std::array<const char*, kMouseItemCount> kMouseTextKeys = {"B1", "B2", "B3", "B4", "B5"};

constexpr KeyCode kLeftWin = 0x15B;
constexpr KeyCode kRightWin = 0x15C;
constexpr KeyCode kApplication = 0x15D;
constexpr KeyCode kPrintScreenCode = 0x137;

// Looked for in this order; the first one installed is started.
constexpr std::array<const char*, 7> kOnScreenKeyboards = {
    "onboard", "florence", "squeekboard", "matchbox-keyboard", "kvkbd", "xvkbd", "cellwriter",
};

bool IsMediaKey(KeyCode code) {
    const auto media = MediaKeyTable();
    return std::find(media.begin(), media.end(), code) != media.end();
}

} // namespace

std::span<const KeyCode, kMouseItemCount> MouseItemCodes() {
    return kMouseItems;
}

// Gives -1 for any code that is not a mouse item.
int MouseItemOf(uint32_t code) {
    for (size_t i = 0; i < kMouseItems.size(); ++i) {
        if (kMouseItems[i] == code)
            return static_cast<int>(i);
    }
    return -1;
}

std::span<const char* const, kMouseItemCount> MouseItemTextKeys() {
    return kMouseTextKeys;
}

// Key, default, program, text and any other types all open on the single-key tab.
AssignmentTab TabOfType(uint16_t workingType) {
    switch (workingType) {
    case kAssignMacro:
        return AssignmentTab::kMacro;
    case kAssignMedia:
        return AssignmentTab::kMedia;
    case kAssignFunction:
        return AssignmentTab::kFunction;
    default:
        return AssignmentTab::kSingleKey;
    }
}

// Print Screen is offered in this list but is not one of the keys IsSystemCaptureKey takes on
// every event.
std::span<const KeyCode> DesktopKeptKeys() {
    static constexpr std::array<KeyCode, 4> kKept = {kLeftWin, kRightWin, kApplication, kPrintScreenCode};
    return kKept;
}

bool IsSystemCaptureKey(uint32_t code) {
    return code == kLeftWin || code == kRightWin || code == kApplication;
}

// The tests run in order. The Win and Application keys are captured on any event; no key and media
// keys pass on; mouse mode swallows the rest. Only then are releases and repeats swallowed. For
// example, a repeated A is swallowed, while a Print Screen release is captured.
CaptureResult CaptureKeyEvent(uint32_t virtualKey, uint32_t keyData, bool mouseMode) {
    const KeyCode key = KeyCodeFromEvent(virtualKey, keyData);
    if (IsSystemCaptureKey(key))
        return {CaptureVerdict::kCapture, key};
    if (key == kNoKey || IsMediaKey(key))
        return {CaptureVerdict::kPass, key};
    if (mouseMode)
        return {CaptureVerdict::kSwallow, key};
    // Print Screen comes only as a release where the keys are first seen by
    // the desktop, so its release counts; a held key repeats and counts once.
    const bool releaseOrRepeat = (keyData & (kKeyDataRelease | kKeyDataRepeat)) != 0;
    if (releaseOrRepeat && key != kPrintScreenCode)
        return {CaptureVerdict::kSwallow, key};
    return {CaptureVerdict::kCapture, key};
}

void AssignmentState::Open(std::optional<EntryFields> entry, int entryIndex, bool macroOnly) {
    *this = AssignmentState{};
    m_entry = entry.value_or(EntryFields{});
    m_entryIndex = entryIndex;
    m_macroOnly = macroOnly;
    // A macro-only dialog always edits a macro, whatever the entry's own type.
    m_workingType = macroOnly ? kAssignMacro : m_entry.type;
    switch (Tab()) {
    case AssignmentTab::kMedia:
        // A stored value past the list's end falls back to item 0.
        m_mediaItem = m_entry.value < kMediaCount ? static_cast<int>(m_entry.value) : 0;
        break;
    case AssignmentTab::kFunction:
        m_functionItem = m_entry.value < kFunctionCount ? static_cast<int>(m_entry.value) : 0;
        break;
    case AssignmentTab::kSingleKey:
        // Only a key assignment names a key; the value of a program, text or
        // disabled entry means nothing here, so the field starts empty.
        if (m_workingType == kAssignKey && m_entry.value <= 0xFFFF)
            m_capturedKey = static_cast<KeyCode>(m_entry.value);
        ShowSingleKeyChoice();
        break;
    case AssignmentTab::kMacro:
        break;
    }
    // Cleared last, because the setup above is not an edit.
    m_changed = false;
}

// A key entry holding a mouse code opens in mouse mode on that item; any other key opens in
// keyboard mode with item 0. Non-key types start with an empty field.
void AssignmentState::ShowSingleKeyChoice() {
    const int item = m_workingType == kAssignKey ? MouseItemOf(m_capturedKey) : -1;
    if (m_workingType != kAssignKey)
        m_capturedKey = kNoKey;
    m_mouseMode = item >= 0;
    m_mouseItem = item >= 0 ? item : 0;
}

// Returns true only when the working type actually changes; a macro-only dialog refuses every tab
// but macro. The single-key tab keeps a default type, so an entry that was cleared stays cleared.
// For example, media goes to kAssignKey.
bool AssignmentState::OnTabButton(AssignmentTab tab) {
    if (m_macroOnly && tab != AssignmentTab::kMacro)
        return false;
    uint16_t type = m_workingType;
    switch (tab) {
    case AssignmentTab::kSingleKey:
        if (type != kAssignKey && type != kAssignDefault)
            type = kAssignKey;
        break;
    case AssignmentTab::kMacro:
        type = kAssignMacro;
        break;
    case AssignmentTab::kMedia:
        type = kAssignMedia;
        break;
    case AssignmentTab::kFunction:
        type = kAssignFunction;
        break;
    }
    if (type == m_workingType)
        return false;
    m_workingType = type;
    m_changed = true;
    return true;
}

// Each choice below changes what Apply would write, so it counts as an
// edit like a tab change or a captured key: Apply lights up for it.

void AssignmentState::OnKb() {
    // A snapshot is taken so that m_changed rises only on a real difference.
    const auto before = std::tuple(m_capturedKey, m_mouseMode, m_workingType);
    // A mouse item is not a key the field could show: KB starts empty then.
    if (MouseItemOf(m_capturedKey) >= 0)
        m_capturedKey = kNoKey;
    m_mouseMode = false;
    m_workingType = kAssignKey;
    m_changed |= before != std::tuple(m_capturedKey, m_mouseMode, m_workingType);
}

void AssignmentState::OnMou() {
    // Counts as an edit only when coming from keyboard mode or from another type.
    m_changed |= !m_mouseMode || m_workingType != kAssignKey;
    m_mouseMode = true;
    m_workingType = kAssignKey;
}

// First switches to the single-key type, so clearing from the media tab ends as default. An entry
// that is already default, or a macro-only dialog, changes nothing.
void AssignmentState::OnClear() {
    OnTabButton(AssignmentTab::kSingleKey);
    if (m_workingType == kAssignKey) {
        m_capturedKey = kNoKey;
        m_workingType = kAssignDefault;
        m_mouseMode = false;
        m_changed = true;
    }
}

// Out-of-range picks are clamped: 7 becomes kMouseItemCount - 1, and -2 becomes 0.
void AssignmentState::SelectMouseItem(int item) {
    const int chosen = std::clamp(item, 0, kMouseItemCount - 1);
    m_changed |= chosen != m_mouseItem;
    m_mouseItem = chosen;
}

void AssignmentState::SelectMediaItem(int item) {
    const int chosen = std::clamp(item, 0, kMediaCount - 1);
    m_changed |= chosen != m_mediaItem;
    m_mediaItem = chosen;
}

void AssignmentState::SelectFunctionItem(int item) {
    const int chosen = std::clamp(item, 0, kFunctionCount - 1);
    m_changed |= chosen != m_functionItem;
    m_functionItem = chosen;
}

// Outside capture the event passes on unexamined. A captured key always turns the state into a
// keyboard key assignment.
CaptureResult AssignmentState::OnKeyEvent(uint32_t virtualKey, uint32_t keyData) {
    if (!Capturing())
        return {CaptureVerdict::kPass, kNoKey};
    const CaptureResult result = CaptureKeyEvent(virtualKey, keyData, m_mouseMode);
    if (result.verdict == CaptureVerdict::kCapture) {
        m_capturedKey = result.key;
        m_workingType = kAssignKey;
        m_mouseMode = false;
        m_changed = true;
    }
    return result;
}

// Only the desktop's kept keys are accepted; any other key, or a call outside capture, is ignored.
void AssignmentState::ChooseKeptKey(KeyCode key) {
    const auto kept = DesktopKeptKeys();
    if (!Capturing() || std::find(kept.begin(), kept.end(), key) == kept.end())
        return;
    m_capturedKey = key;
    m_workingType = kAssignKey;
    m_mouseMode = false;
    m_changed = true;
}

// The entry's code is gKeyCode unless a macro replaces it with its cycle count.
EntryFields AssignmentState::BuildEntry(std::optional<MacroChoice> macro, uint16_t gKeyCode) const {
    EntryFields e;
    e.type = m_workingType;
    e.code = gKeyCode;
    switch (m_workingType) {
    case kAssignKey:
        if (m_mouseMode) {
            // The clamp keeps the array index in range.
            e.value = kMouseItems[static_cast<size_t>(std::clamp(m_mouseItem, 0, kMouseItemCount - 1))];
        } else {
            e.value = m_capturedKey;
            // A key given its own meaning is simply the default again.
            if (m_capturedKey == kNoKey || KeyIndexOf(m_capturedKey) == m_entryIndex)
                e.type = kAssignDefault;
        }
        break;
    case kAssignMacro:
        if (!macro) {
            e.type = kAssignDefault;
        } else {
            e.value = macro->macroId;
            e.code = macro->cycles;
        }
        break;
    case kAssignMedia:
        e.value = static_cast<uint32_t>(m_mediaItem);
        break;
    case kAssignFunction:
        e.value = static_cast<uint32_t>(m_functionItem);
        break;
    default:
        // Disabled, program, stop-macro and text entries keep their type;
        // the value they pointed at is gone with the text.
        break;
    }
    return e;
}

namespace {

// Area and entry of the key in the block, or nothing when they leave it.
std::optional<std::pair<int, int>> EntryPlace(int profile, int entryIndex, int areaOffset) {
    // With profile 1 and offset 2 the area is 3, which is kept only if it is below
    // kKeyMapAreaCount.
    if (entryIndex < 0 || entryIndex >= kKeyMapEntryCount)
        return std::nullopt;
    if (profile < 0 || profile >= kOnboardProfileCount)
        return std::nullopt;
    const int area = profile + areaOffset;
    if (area < 0 || area >= kKeyMapAreaCount)
        return std::nullopt;
    return std::pair{area, entryIndex};
}

} // namespace

std::optional<EntryFields> ReadEntry(ProfileStore& store, int entryIndex, int areaOffset) {
    // Asked before the lock: the question may wait for the keyboard, and
    // nothing waits for the keyboard while it holds the store.
    const int profile = store.GetActiveProfile();
    std::lock_guard lock(store.StoreLock());
    const auto place = EntryPlace(profile, entryIndex, areaOffset);
    // An invalid place yields an empty span, which fails the size test below.
    const std::span<uint8_t> bytes =
        place ? store.EntryOf(place->first, place->second) : std::span<uint8_t>{};
    if (bytes.size() != kKeyEntrySize)
        return std::nullopt;
    // The fixed-extent view is built only after the size check has shown the span is exactly one
    // entry long.
    const ConstKeyEntryView view(std::span<const uint8_t, kKeyEntrySize>(bytes.data(), kKeyEntrySize));
    return EntryFields{view.Type(), view.Code(), view.Value()};
}

bool ApplyEntry(ProfileStore& store, int entryIndex, int areaOffset, const EntryFields& entry) {
    // Asked before the lock: the question may wait for the keyboard, and
    // nothing waits for the keyboard while it holds the store.
    const int profile = store.GetActiveProfile();
    std::lock_guard lock(store.StoreLock());
    const auto place = EntryPlace(profile, entryIndex, areaOffset);
    // False for a key outside the block or when WriteKeyEntry fails.
    return place && WriteKeyEntry(store, place->first, place->second, entry);
}

// Leading spaces are skipped and trailing text is ignored. For example, "  12x" gives 12, "0"
// gives 1 and "300" gives 255. "abc", "" and "+5" give 1; an overflowing number gives 255, or 1
// when it starts with '-'.
uint16_t ParseCycleCount(std::string_view field) {
    while (!field.empty() && field.front() == ' ')
        field.remove_prefix(1);
    long long n = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), n);
    if (error == std::errc::result_out_of_range)
        return field.starts_with('-') ? 1 : 255;
    if (error != std::errc() || end == field.data())
        return 1;
    return static_cast<uint16_t>(std::clamp<long long>(n, 1, 255));
}

// A macro-only dialog is centred on the screen. Otherwise the corners beside the key are tried in
// order: below right, above right, below left, above left. If none fits, below right is used
// anyway.
ScreenPoint DialogPosition(ScreenRect key, int width, int height, ScreenRect screen, bool macroOnly) {
    if (macroOnly)
        return {screen.x + (screen.w - width) / 2, screen.y + (screen.h - height) / 2};
    const bool fitsRight = key.Right() + width <= screen.Right();
    const bool fitsBelow = key.Bottom() + height <= screen.Bottom();
    const bool fitsAbove = key.y - height >= screen.y;
    const bool fitsLeft = key.x - width >= screen.x;
    const ScreenPoint bottomRight{key.Right(), key.Bottom()};
    if (fitsRight && fitsBelow)
        return bottomRight;
    if (fitsRight && fitsAbove)
        return {key.Right(), key.y - height};
    if (fitsLeft && fitsBelow)
        return {key.x - width, key.Bottom()};
    if (fitsLeft && fitsAbove)
        return {key.x - width, key.y - height};
    return bottomRight;
}

// The names in search order.
std::span<const char* const> OnScreenKeyboardNames() {
    return kOnScreenKeyboards;
}

std::string FindOnScreenKeyboard(std::string_view path,
                                 const std::function<bool(const std::string&)>& isExecutable) {
    // Each name is searched through every PATH folder before the next name is tried, so the name
    // order outranks the folder order.
    for (const char* name : kOnScreenKeyboards) {
        std::string_view rest = path;
        while (true) {
            const size_t colon = rest.find(':');
            const std::string_view folder = rest.substr(0, colon);
            // An empty PATH element means the current folder; a program that
            // follows the user's working folder is not one to start.
            if (!folder.empty() && folder.front() == '/') {
                std::string candidate(folder);
                // A folder given as "/usr/bin" and one given as "/usr/bin/" both lead to the same
                // candidate.
                if (candidate.back() != '/')
                    candidate += '/';
                candidate += name;
                if (isExecutable(candidate))
                    return candidate;
            }
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    // Empty when no listed keyboard is found.
    return {};
}

// At opening, the row whose id equals the entry value is chosen, else row 0, or -1 for an empty
// list. Later, nothing is returned unless firstTimeLater is set; then an entry value of 0 picks
// row 0, and anything else gives -1.
std::optional<int> MacroRowOnShow(std::span<const uint16_t> ids, uint32_t entryValue, bool atOpening,
                                  bool firstTimeLater) {
    const int count = static_cast<int>(ids.size());
    if (atOpening) {
        for (int i = 0; i < count; ++i) {
            if (ids[static_cast<size_t>(i)] == entryValue)
                return i;
        }
        return count > 0 ? 0 : -1;
    }
    if (!firstTimeLater)
        return std::nullopt;
    return entryValue == 0 && count > 0 ? 0 : -1;
}

int ReadDelayMode() {
    // The setting's name is the localised text of this key. Any stored value other than "1" reads
    // as 0.
    const std::string name = Text("MACRO_ACTION_RECORD_DELAY");
    return ReadProfileString(name, "0") == "1" ? 1 : 0;
}

void WriteDelayMode(int mode) {
    const std::string name = Text("MACRO_ACTION_RECORD_DELAY");
    // Any mode other than 1 is stored as "0".
    WriteProfileString(name, mode == 1 ? "1" : "0");
}

// A missing or unexpected stored value is rewritten in normal form: for example, "yes" is
// rewritten as "0" and 0 is returned.
int SyncDelayMode() {
    const std::string name = Text("MACRO_ACTION_RECORD_DELAY");
    const std::string stored = ReadProfileString(name, "");
    const int mode = stored == "1" ? 1 : 0;
    if (stored != "0" && stored != "1")
        WriteProfileString(name, mode == 1 ? "1" : "0");
    return mode;
}

} // namespace velkarn
