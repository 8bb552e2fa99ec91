/*
 * Implements the macro tab's editing rules and the key recorder without any widget. MacroEditor
 * holds private copies of the macros and unpacks only the current one into m_actions, m_cycles and
 * m_selected: LoadCurrent fills them from the record and SaveCurrent writes them back. Select and
 * Add save the rows before changing the current macro, and every change of current macro ends in
 * LoadCurrent. Row edits therefore reach a record only through SaveCurrent, so Save must run
 * before the list is handed on. MacroRecorder turns key events into actions: OnKeyEvent may hold a
 * timed release in m_held, and Record applies the repeat and synthetic-press rules and times each
 * action from m_lastTick with the injected clock.
 */
#include "ui/logic/macro_editor.h"

#include "model/key_assignment.h"

#include <algorithm>
#include <charconv>

namespace velkarn {

namespace {

// Only A..Z are lowered; every other code unit, including non-ASCII letters, compares as it is.
char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// A case-folded prefix test; a text shorter than start never matches, which also keeps std::equal
// from reading past the end of text.
bool BeginsWith(std::u16string_view text, std::u16string_view start) {
    if (start.size() > text.size())
        return false;
    return std::equal(start.begin(), start.end(), text.begin(),
                      [](char16_t a, char16_t b) { return FoldAscii(a) == FoldAscii(b); });
}

// std::to_string yields only ASCII digits and '-', so widening each char to char16_t one by one
// keeps it unchanged, e.g. 12 becomes u"12".
std::u16string Decimal(int n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// A decimal number with optional sign and surrounding blanks; nothing for
// other text.
std::optional<long long> ReadDecimal(std::string_view text) {
    // Only spaces are trimmed, not tabs, so " 42 " reads as 42 and "\t42" reads as nothing.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // std::from_chars takes no leading '+', so it is dropped here; a '-' is left for from_chars to
    // read.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text, or text with no digit at its start, gives nothing. Characters after the digits
    // are ignored, so "12ab" reads as 12.
    if (text.empty() || end == text.data())
        return std::nullopt;
    // A number too large for long long becomes a value just outside the valid range on its own
    // side, so the callers' range checks still treat it as negative or too large.
    if (ec == std::errc::result_out_of_range)
        return text.front() == '-' ? -1 : static_cast<long long>(kMaxTypedMacroDelay) + 1;
    return value;
}

} // namespace

// Example: prefix u"Macro", counter 0, and the list holds "Macro10" and "macro2x". "Macro1" is
// taken because "Macro10" begins with it, "Macro2" is taken through case folding, and the result
// is "Macro3" with counter left at 3. The counter is never rolled back, so later calls go on from
// there.
std::u16string NextMacroName(std::span<const MacroRecord> list, std::u16string_view prefix, int& counter) {
    // Numbering starts again at prefix1 only when the list is empty.
    if (list.empty())
        counter = 0;
    for (;;) {
        ++counter;
        std::u16string candidate(prefix);
        candidate += Decimal(counter);
        const bool taken = std::any_of(list.begin(), list.end(),
                                       [&](const MacroRecord& m) { return BeginsWith(m.Name(), candidate); });
        if (!taken)
            return candidate;
    }
}

DelayEdit ParseDelayEdit(std::string_view text) {
    // Text that is no number becomes 0, which passes the range check, so it gives {0, false}.
    const long long value = ReadDecimal(text).value_or(0);
    if (value < 0 || value > static_cast<long long>(kMaxTypedMacroDelay))
        return {kMaxTypedMacroDelay, true};
    // The value is known to be non-negative here, so integer division rounds down: 1234 becomes
    // 1230 and 9 becomes 0.
    return {static_cast<uint32_t>(value / 10 * 10), false};
}

CycleEdit ParseCycleEdit(std::string_view text) {
    const std::optional<long long> value = ReadDecimal(text);
    // An empty field gives {1, false} so the user can go on typing; any other text that is no
    // number gives {1, true}, and the field is rewritten to 1.
    if (!value)
        return {1, !text.empty()};
    if (*value <= 0)
        return {1, true};
    if (*value > 255)
        return {255, true};
    // "007" shows as typed; the number is the same.
    return {static_cast<uint8_t>(*value), false};
}

// Checks every entry of every key-map area and stops at the first macro-type entry whose value
// equals id.
bool MacroInUse(std::span<uint8_t, kProfileBlockSize> block, uint16_t id) {
    // A macro is shared by every profile, so every area's keys count.
    for (int area = 0; area < kKeyMapAreaCount; ++area) {
        const KeyMapAreaView view = KeyMapAreaOf(block, area);
        for (int index = 0; index < kKeyMapEntryCount; ++index) {
            const KeyEntryView entry = view.Entry(index);
            if (entry.Type() == kAssignMacro && entry.Value() == id)
                return true;
        }
    }
    return false;
}

bool IsMediaKeyCode(uint32_t code) {
    static constexpr uint32_t kMedia[] = {0x120, 0x130, 0x12E, 0x124, 0x122, 0x119, 0x110, 0x16D, 0x132,
                                          0x167, 0x168, 0x16A, 0x169, 0x166, 0x165, 0x16B, 0x121, 0x16C};
    // A linear search of the fixed list.
    return std::find(std::begin(kMedia), std::end(kMedia), code) != std::end(kMedia);
}

// The current macro's id is matched against entryValue. Example: ids {5, 9} with entryValue 9 make
// index 1 current; entryValue 7 falls back to index 0; an empty table leaves -1.
void MacroEditor::Load(std::span<const MacroRecord> table, uint32_t entryValue) {
    m_macros.assign(table.begin(), table.end());
    for (MacroRecord& m : m_macros)
        m.SetNew(false);
    m_current = -1;
    if (!m_macros.empty()) {
        const auto it = std::find_if(m_macros.begin(), m_macros.end(),
                                     [entryValue](const MacroRecord& m) { return m.Id() == entryValue; });
        m_current = it == m_macros.end() ? 0 : static_cast<int>(it - m_macros.begin());
    }
    LoadCurrent();
    // The flag is reset last, so loading never counts as an edit.
    m_changed = false;
}

// Nothing is saved first: rows still open are dropped together with the list.
void MacroEditor::Clear() {
    m_macros.clear();
    m_current = -1;
    m_actions.clear();
    m_selected = -1;
    m_cycles = kNewMacroCycleCount;
    m_changed = false;
}

void MacroEditor::SelectAction(int row) {
    // A row out of range clears the selection instead of being clamped.
    m_selected = row >= 0 && row < static_cast<int>(m_actions.size()) ? row : -1;
}

void MacroEditor::SetCycles(uint8_t cycles) {
    // Setting the count it already holds does not mark a change.
    if (cycles != m_cycles)
        m_changed = true;
    m_cycles = cycles;
}

void MacroEditor::Select(int index) {
    // Picking the current index again does nothing, so its rows are not reloaded and the selection
    // is kept.
    if (index < -1 || index >= static_cast<int>(m_macros.size()) || index == m_current)
        return;
    // Without this step, edits of the current rows would be lost when LoadCurrent replaces them.
    SaveCurrent();
    m_current = index;
    LoadCurrent();
}

MacroEditor::AddResult MacroEditor::Add(std::u16string_view prefix, int& nameCounter) {
    // When the list is full this returns before NextMacroName, so the name counter does not move.
    if (static_cast<int>(m_macros.size()) >= kMaxMacros)
        return AddResult::kFull;
    MacroRecord record;
    // The name and the id are taken from the list before the push, so the new record is never
    // checked against itself.
    record.SetName(NextMacroName(m_macros, prefix, nameCounter));
    record.SetCycleCount(kNewMacroCycleCount);
    record.SetNew(true);
    record.SetId(NewMacroId(m_macros));
    // The old current macro's rows go back into their record before the new macro replaces them.
    SaveCurrent();
    m_macros.push_back(std::move(record));
    m_current = static_cast<int>(m_macros.size()) - 1;
    LoadCurrent();
    m_changed = true;
    return AddResult::kAdded;
}

void MacroEditor::Rename(std::u16string_view name) {
    if (m_current >= 0) {
        m_macros[static_cast<size_t>(m_current)].SetName(name);
    } else if (m_macros.empty()) {
        MacroRecord record;
        record.SetName(name);
        record.SetCycleCount(kNewMacroCycleCount);
        record.SetNew(true);
        record.SetId(NewMacroId(m_macros));
        m_macros.push_back(std::move(record));
        m_current = 0;
        LoadCurrent();
    } else {
        return;
    }
    m_changed = true;
}

bool MacroEditor::DeleteNeedsConfirm(std::span<uint8_t, kProfileBlockSize> block) const {
    if (m_current < 0)
        return false;
    const MacroRecord& m = m_macros[static_cast<size_t>(m_current)];
    // A macro still marked new skips the key scan and never needs confirmation.
    return !m.IsNew() && MacroInUse(block, m.Id());
}

bool MacroEditor::Delete() {
    if (m_current < 0)
        return false;
    // The deleted macro's rows are discarded without SaveCurrent.
    m_macros.erase(m_macros.begin() + m_current);
    // Example: with three macros, deleting index 2 makes index 1 current and deleting index 0
    // keeps index 0, now the former second macro.
    m_current = m_macros.empty() ? -1 : std::max(0, m_current - 1);
    LoadCurrent();
    m_changed = true;
    return true;
}

bool MacroEditor::InsertAction(MacroAction action, bool afterSelection, bool storedDelay) {
    if (m_current < 0 || static_cast<int>(m_actions.size()) >= kMaxMacroActions)
        return false;
    // Any state above release becomes a press, so rows only ever hold the two states that SetState
    // accepts.
    if (action.state > kMacroRelease)
        action.state = kMacroPress;
    // pos can be 0 only when there are no rows, since it is either selected + 1 or the row count.
    const size_t pos =
        afterSelection && m_selected >= 0 ? static_cast<size_t>(m_selected) + 1 : m_actions.size();
    // Example: delays [50, 30], row 0 selected, insert after it with delay 80: pos 1, the new row
    // takes 50 and row 0 gets 80, which gives [80, 50, 30].
    if (!storedDelay) {
        const uint32_t came = action.delay;
        if (pos == 0) {
            action.delay = 0;
        } else {
            action.delay = m_actions[pos - 1].delay;
            m_actions[pos - 1].delay = came;
        }
    }
    m_actions.insert(m_actions.begin() + static_cast<std::ptrdiff_t>(pos), action);
    m_selected = static_cast<int>(pos);
    // An insert with storedDelay leaves the change flag as it was.
    if (!storedDelay)
        m_changed = true;
    return true;
}

bool MacroEditor::DeleteAction() {
    if (m_selected < 0)
        return false;
    m_actions.erase(m_actions.begin() + m_selected);
    // The selection stays on the same index and moves up only when the last row went; with no rows
    // left it becomes -1.
    if (m_selected >= static_cast<int>(m_actions.size()))
        m_selected = static_cast<int>(m_actions.size()) - 1;
    m_changed = true;
    return true;
}

bool MacroEditor::ClearActions() {
    if (m_actions.empty())
        return false;
    m_actions.clear();
    m_selected = -1;
    m_changed = true;
    return true;
}

bool MacroEditor::MoveAction(MoveTarget target) {
    if (m_selected < 0)
        return false;
    // With a selection there is at least one row, so last is never negative here.
    const int last = static_cast<int>(m_actions.size()) - 1;
    int to = m_selected;
    switch (target) {
    case MoveTarget::kTop:
        to = 0;
        break;
    case MoveTarget::kUp:
        to = std::max(0, m_selected - 1);
        break;
    case MoveTarget::kDown:
        to = std::min(last, m_selected + 1);
        break;
    case MoveTarget::kBottom:
        to = last;
        break;
    }
    // A move that lands where it started, such as kUp on row 0, reports false and marks no change.
    if (to == m_selected)
        return false;
    const MacroAction moved = m_actions[static_cast<size_t>(m_selected)];
    // After the erase the list has last elements, and to never exceeds last, so the insert
    // position stays valid. Example: 4 rows, row 1 to kBottom: to is 3, and the insert at 3
    // appends.
    m_actions.erase(m_actions.begin() + m_selected);
    m_actions.insert(m_actions.begin() + to, moved);
    m_selected = to;
    m_changed = true;
    return true;
}

bool MacroEditor::SetKey(int row, uint16_t listCode) {
    if (row < 0 || row >= static_cast<int>(m_actions.size()) || listCode > kLastListCode)
        return false;
    const KeyCode key = KeyCodeOfListCode(listCode);
    // List code 0 maps to kNoKey and is accepted, which clears the row's key; any other code with
    // no key is refused.
    if (key == kNoKey && listCode != 0)
        return false;
    m_actions[static_cast<size_t>(row)].key = key;
    m_changed = true;
    return true;
}

bool MacroEditor::SetState(int row, uint16_t state) {
    if (row < 0 || row >= static_cast<int>(m_actions.size()) || state > kMacroRelease)
        return false;
    m_actions[static_cast<size_t>(row)].state = state;
    m_changed = true;
    return true;
}

bool MacroEditor::SetDelay(int row, uint32_t delay) {
    if (row < 0 || row >= static_cast<int>(m_actions.size()))
        return false;
    // Clamped first, then rounded down to tens: 1234 becomes 1230. Unlike ParseDelayEdit, nothing
    // reports the clamp.
    m_actions[static_cast<size_t>(row)].delay = std::min(delay, kMaxTypedMacroDelay) / 10 * 10;
    m_changed = true;
    return true;
}

const std::vector<MacroRecord>& MacroEditor::Save() {
    // The returned reference is the editor's own list, so later edits show through it.
    SaveCurrent();
    return m_macros;
}

void MacroEditor::Applied() {
    // Only the flags change; the rows and the current macro stay as they are.
    for (MacroRecord& m : m_macros)
        m.SetNew(false);
    m_changed = false;
}

void MacroEditor::SaveCurrent() {
    if (m_current < 0)
        return;
    MacroRecord& m = m_macros[static_cast<size_t>(m_current)];
    m.SetCycleCount(m_cycles);
    // The action count is set before the actions are written, so the record takes exactly the rows
    // held, even when there are fewer than before.
    m.SetActionCount(static_cast<int>(m_actions.size()));
    for (size_t i = 0; i < m_actions.size(); ++i)
        m.SetAction(static_cast<int>(i), m_actions[i]);
}

void MacroEditor::LoadCurrent() {
    // Any unsaved rows are dropped here, which is why callers that switch macros call SaveCurrent
    // first.
    m_actions.clear();
    m_selected = -1;
    if (m_current < 0) {
        m_cycles = kNewMacroCycleCount;
        return;
    }
    const MacroRecord& m = m_macros[static_cast<size_t>(m_current)];
    m_cycles = m.CycleCount();
    const int count = m.ActionCount();
    m_actions.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        MacroAction a = m.Action(i);
        // The same state clamp as InsertAction, so a record's stored states cannot reach the rows
        // unchecked.
        if (a.state > kMacroRelease)
            a.state = kMacroPress;
        m_actions.push_back(a);
    }
}

void MacroRecorder::Start() {
    m_recording = true;
    // The first recorded action's delay is measured from this moment.
    m_lastTick = m_clock();
    m_lastSuper = kNoKey;
    m_pressSeen.clear();
    m_held.reset();
}

void MacroRecorder::Stop() {
    m_recording = false;
    m_lastSuper = kNoKey;
    m_pressSeen.clear();
    // A release still held is discarded here without being recorded.
    m_held.reset();
}

MacroRecorder::Result MacroRecorder::OnKeyEvent(uint32_t virtualKey, uint32_t keyData, int delayMode,
                                                uint64_t eventTime) {
    Result result;
    // While not recording, the default result passes every event through and records nothing.
    if (!m_recording)
        return result;
    const KeyCode key = KeyCodeFromEvent(virtualKey, keyData);
    if (key == kNoKey || IsMediaKeyCode(key))
        return result;
    // From here on the event is swallowed even when it is then dropped as a repeat.
    result.verdict = CaptureVerdict::kSwallow;
    const bool release = (keyData & kKeyDataRelease) != 0;
    if (m_held) {
        // A release and a press of one key at the same instant of the window
        // system are an auto-repeat it could not mark as one: neither is kept.
        if (!release && eventTime != 0 && m_held->key == key && m_held->eventTime == eventTime) {
            m_held.reset();
            return result;
        }
        // The held release is recorded with its own arrival time, so it comes before this event's
        // action.
        result.actions = Flush().actions;
    }
    // A release without a window-system time cannot be paired, so it is recorded at once.
    if (release && eventTime != 0) {
        m_held = Held{virtualKey, keyData, delayMode, eventTime, key, m_clock()};
        return result;
    }
    const Result recorded = Record(virtualKey, keyData, delayMode, m_clock());
    result.actions.insert(result.actions.end(), recorded.actions.begin(), recorded.actions.end());
    return result;
}

MacroRecorder::Result MacroRecorder::Flush() {
    if (!m_held)
        return {};
    const Held held = *m_held;
    // The hold is cleared before recording, so a second Flush returns nothing.
    m_held.reset();
    return Record(held.virtualKey, held.keyData, held.delayMode, held.at);
}

MacroRecorder::Result MacroRecorder::Record(uint32_t virtualKey, uint32_t keyData, int delayMode,
                                            uint64_t now) {
    Result result;
    const KeyCode key = KeyCodeFromEvent(virtualKey, keyData);
    result.verdict = CaptureVerdict::kSwallow;
    // Releases are never dropped as repeats below; only presses are.
    const uint16_t state = (keyData & kKeyDataRelease) ? kMacroRelease : kMacroPress;
    const bool super = key == 0x15B || key == 0x15C;
    if (super) {
        // The Super keys come through the keyboard grab, whose repeats carry
        // no repeat bit: a second press without a release is one.
        if (state == kMacroPress) {
            // Example: press, press, release of the same Super key records the first press and the
            // release; the second press is dropped.
            const bool repeat = m_lastSuper == key;
            m_lastSuper = key;
            if (repeat)
                return result;
        } else {
            m_lastSuper = kNoKey;
        }
    } else if (state == kMacroPress && (keyData & kKeyDataRepeat)) {
        return result;
    }
    auto delayOf = [delayMode](uint64_t raw) {
        // delayMode 1 uses the measured milliseconds, capped to fit 32 bits; every other mode
        // gives kFixedRecordDelay.
        return delayMode == 1 ? static_cast<uint32_t>(std::min<uint64_t>(raw, UINT32_MAX))
                              : kFixedRecordDelay;
    };
    // Where the press of such a key does come (Linux delivers Print Screen's
    // press), it is recorded as it is; only a release without its press
    // gets one added.
    if (NeedsSyntheticPress(key)) {
        const auto down = std::find(m_pressSeen.begin(), m_pressSeen.end(), key);
        if (state == kMacroPress) {
            if (down == m_pressSeen.end())
                m_pressSeen.push_back(key);
        } else if (down != m_pressSeen.end()) {
            m_pressSeen.erase(down);
        } else {
            // The added press takes delayOf(kSyntheticPressDelay) and comes before the release in
            // the result, so in a mode other than 1 it waits the fixed delay.
            result.actions.push_back({delayOf(kSyntheticPressDelay), key, kMacroPress});
        }
    }
    // The delay is the time since the last recorded action, and m_lastTick moves only here, so
    // dropped repeats do not restart the interval. Example: in mode 1, a press recorded at 1000
    // and a release at 1120 give the release a delay of 120.
    result.actions.push_back({delayOf(now - m_lastTick), key, state});
    m_lastTick = now;
    return result;
}

} // namespace velkarn
