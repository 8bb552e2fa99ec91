// The macro tab's editor without a widget: the dialog's private copies of the
// macros, the current macro's action rows, and the rules of every edit
// (naming, the macro limit, the delay rule of inserted actions, moves, cell
// edits, the cycle count), plus the recorder that turns key events into
// actions with delays from an injected clock.
//
// The tab's widgets show MacroEditor's state and forward input to it; nothing
// reaches the store before the dialog's Apply hands Save() to
// ReconcileMacroReferences.
//
// Thread safety: UI thread only; no shared state except the name counter the
// caller owns.
#pragma once

#include "model/key_entry.h"
#include "model/macro.h"
#include "ui/logic/assignment_rules.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkarn {

constexpr uint32_t kFixedRecordDelay = 50;
// Raw delay of the press recording adds before a key that sends none.
constexpr uint32_t kSyntheticPressDelay = 2;

enum class MoveTarget : int { kTop = 0, kUp = 1, kDown = 2, kBottom = 3 };

// The next free name for a new macro: prefix followed by the counter plus one,
// skipping every number that some macro's name begins with (letters compared
// without regard to ASCII case). counter is the process's name counter; it is
// reset to 0 when the list is empty. No waiting between candidates.
std::u16string NextMacroName(std::span<const MacroRecord> list, std::u16string_view prefix, int& counter);

// A typed delay: a decimal number, rounded down to tens; above
// kMaxTypedMacroDelay (or negative) it becomes that maximum and tooLarge
// asks for the message. Text that is no number reads as 0.
struct DelayEdit {
    uint32_t delay = 0;
    bool tooLarge = false;
    bool operator==(const DelayEdit&) const = default;
};
DelayEdit ParseDelayEdit(std::string_view text);

// The cycle-count field after a change: 0 or less becomes 1, above 255
// becomes 255; rewrite says the field must show value instead of what was
// typed. An empty field is left alone while the user types (value 1).
struct CycleEdit {
    uint8_t value = 1;
    bool rewrite = false;
    bool operator==(const CycleEdit&) const = default;
};
CycleEdit ParseCycleEdit(std::string_view text);

// True when a type-4 key entry of any key-map area of the block refers to id.
bool MacroInUse(std::span<uint8_t, kProfileBlockSize> block, uint16_t id);

// The 18 media key codes recording lets through to the desktop.
bool IsMediaKeyCode(uint32_t code);

class MacroEditor {
public:
    // LoadMacroList: copies of the table with their new flags cleared; the
    // current macro is the one entryValue names (the first when none does).
    void Load(std::span<const MacroRecord> table, uint32_t entryValue);
    void Clear();

    const std::vector<MacroRecord>& Macros() const { return m_macros; }
    int Current() const { return m_current; }
    // The current macro's rows; cycle count as the field holds it.
    const std::vector<MacroAction>& Actions() const { return m_actions; }
    int SelectedAction() const { return m_selected; }
    void SelectAction(int row);
    uint8_t Cycles() const { return m_cycles; }
    void SetCycles(uint8_t cycles);
    bool Changed() const { return m_changed; }
    void ClearChanged() { m_changed = false; }

    // SelectMacro: the rows go back into the current record, then index
    // becomes current and its rows are loaded (-1: none).
    void Select(int index);

    enum class AddResult { kAdded, kFull };
    // AddMacro: a new, empty macro named by NextMacroName at the end of the
    // list, made current. kFull (nothing added) with kMaxMacros macros.
    AddResult Add(std::u16string_view prefix, int& nameCounter);
    // RenameMacro: renames the current macro (cut to what a record holds);
    // with an empty list, creates a macro of that name and makes it current.
    void Rename(std::u16string_view name);
    // DeleteMacro: removes the current macro; the previous one (or the new
    // first) becomes current. False when there is no current macro.
    bool Delete();
    // The current macro must be confirmed before Delete: it is not new and
    // a key refers to it.
    bool DeleteNeedsConfirm(std::span<uint8_t, kProfileBlockSize> block) const;

    // InsertAction. afterSelection: after the selected row (else at the end);
    // storedDelay: keep the action's delay as it is (loading); otherwise the
    // delay rule: the new row takes over the delay of the row before it, which
    // gets the new action's delay (0 at the top). The new row is selected.
    // False (nothing inserted) with no current macro or kMaxMacroActions rows.
    bool InsertAction(MacroAction action, bool afterSelection, bool storedDelay);
    bool DeleteAction();
    bool ClearActions();
    bool MoveAction(MoveTarget target);
    // Cell edits of row: key by list code 0..kLastListCode, state 0/1, delay.
    bool SetKey(int row, uint16_t listCode);
    bool SetState(int row, uint16_t state);
    bool SetDelay(int row, uint32_t delay);

    // SaveMacro of the current macro, then the whole list as Apply hands it
    // to ReconcileMacroReferences.
    const std::vector<MacroRecord>& Save();
    // After Apply: the list's new flags are cleared.
    void Applied();

private:
    void SaveCurrent();
    void LoadCurrent();

    std::vector<MacroRecord> m_macros;
    int m_current = -1;
    std::vector<MacroAction> m_actions;
    int m_selected = -1;
    uint8_t m_cycles = kNewMacroCycleCount;
    bool m_changed = false;
};

// Recording: key events (as the dialog's filter builds them) in, actions
// out. Delays come from the injected monotonic clock in ms.
class MacroRecorder {
public:
    using Clock = std::function<uint64_t()>;
    explicit MacroRecorder(Clock clock) : m_clock(std::move(clock)) {}

    void Start();
    void Stop();
    bool Recording() const { return m_recording; }

    struct Result {
        CaptureVerdict verdict = CaptureVerdict::kPass; // kPass or kSwallow
        std::vector<MacroAction> actions;               // to insert in order
    };
    // One key event while recording. delayMode 0: every action waits 50 ms;
    // 1: the measured time. Media keys and events without a key pass; an
    // auto-repeat (for the Super keys: a second press without a release) is
    // swallowed unrecorded. A key whose press may not come as an event
    // (NeedsSyntheticPress) gets one added before a release that came alone.
    // eventTime: the window system's time of the event (0: unknown). A
    // release with a time is held back until the next event or Flush: the
    // window system may hand on an auto-repeat as an unmarked release and
    // press of the same time, and the pair is dropped.
    Result OnKeyEvent(uint32_t virtualKey, uint32_t keyData, int delayMode, uint64_t eventTime = 0);
    // The release held back, recorded with the time it came; call before
    // stopping and shortly after a release.
    Result Flush();
    bool HoldsRelease() const { return m_held.has_value(); }

private:
    struct Held {
        uint32_t virtualKey;
        uint32_t keyData;
        int delayMode;
        uint64_t eventTime;
        KeyCode key;
        uint64_t at;
    };
    Result Record(uint32_t virtualKey, uint32_t keyData, int delayMode, uint64_t now);

    Clock m_clock;
    bool m_recording = false;
    uint64_t m_lastTick = 0;
    KeyCode m_lastSuper = kNoKey;
    // Keys of NeedsSyntheticPress whose press was recorded and not yet released.
    std::vector<KeyCode> m_pressSeen;
    std::optional<Held> m_held;
};

} // namespace velkarn
