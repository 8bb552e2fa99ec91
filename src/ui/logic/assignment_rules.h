// The rules of the key assignment dialog that need no widget: which tab a
// working type shows, what the tab, KB/MOU and clear buttons do to the
// dialog's state, which key events the capture takes, swallows or passes,
// the entry Apply builds and how it is written into the store, where the
// dialog opens beside its key, and where the on-screen keyboard program is.
//
// AssignmentState is the dialog's working copy between opening and closing;
// the Qt dialog shows it and forwards input to it. Nothing reaches the store
// before ApplyEntry.
//
// Thread safety: AssignmentState and the pure functions belong to the UI
// thread (they keep no shared state). ReadEntry and ApplyEntry take the store
// lock themselves.
#pragma once

#include "model/key_entry.h"
#include "model/key_table.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velkarn {

class ProfileStore;

enum class AssignmentTab : int { kSingleKey = 0, kMacro = 1, kMedia = 2, kFunction = 3 };

// The mouse list's items in list order: left, right, middle, wheel up, wheel down.
constexpr int kMouseItemCount = 5;
std::span<const KeyCode, kMouseItemCount> MouseItemCodes();
// List position of a mouse item's key code; -1 for any other code.
int MouseItemOf(uint32_t code);
// Language keys of the mouse list ("B1".."B5").
std::span<const char* const, kMouseItemCount> MouseItemTextKeys();

// The tab that shows a working type: 4 macro, 7 multimedia, 8 function, any
// other (0, 1, 2, 3, 5, 6 and stray values) the single-key tab.
AssignmentTab TabOfType(uint16_t workingType);

// What the capture does with one key event.
enum class CaptureVerdict : int {
    kPass = 0,    // the event goes on to the widgets as if there were no capture
    kSwallow = 1, // the event ends here, nothing changes
    kCapture = 2, // the event ends here and its key becomes the captured key
};

struct CaptureResult {
    CaptureVerdict verdict = CaptureVerdict::kPass;
    KeyCode key = kNoKey;
};

// The Super keys and the Menu key: taken whatever the KB/MOU choice, on
// every event, so the desktop never sees them while the dialog captures.
bool IsSystemCaptureKey(uint32_t code);

// The keys a desktop keeps for its own shortcuts (Super, Menu, Print
// Screen): where the window system cannot pass them to the dialog, the dialog
// offers them in a list instead.
std::span<const KeyCode> DesktopKeptKeys();

// One key event (virtual key and key-message data, see key_event.h) while
// the single-key tab captures. mouseMode: MOU is selected.
CaptureResult CaptureKeyEvent(uint32_t virtualKey, uint32_t keyData, bool mouseMode);

// What the macro tab answers when Apply asks for its part: the id of the
// chosen macro (0: none chosen) and the cycle count field's number; nothing
// when the macro list is empty.
struct MacroChoice {
    uint32_t macroId = 0;
    uint16_t cycles = 1;
};

// The dialog's working copy of one key's assignment.
class AssignmentState {
public:
    // Opening: the entry as read (nothing while the keyboard's active profile
    // is unknown, which reads as an unassigned key), the entry index (a key's
    // KeyIndexOf, 256.. for the G keys) and macro-only (G9, the macro button).
    void Open(std::optional<EntryFields> entry, int entryIndex, bool macroOnly);

    // A tab button; true when the working type changed (the tab is then
    // shown again and the changed flag is set).
    bool OnTabButton(AssignmentTab tab);
    void OnKb();
    void OnMou();
    // The clear button: the single-key tab's command, then an empty KB choice
    // when the working type is 2.
    void OnClear();
    void SelectMouseItem(int item);
    void SelectMediaItem(int item);
    void SelectFunctionItem(int item);
    // A key event while the single-key tab captures; the verdict says what to
    // do with the event. A capture switches to KB mode: the field shows the
    // key, and Apply applies what the field shows.
    CaptureResult OnKeyEvent(uint32_t virtualKey, uint32_t keyData);
    // A key picked from DesktopKeptKeys' list: taken as if it had been pressed.
    // Anything else, or outside the single-key tab, changes nothing.
    void ChooseKeptKey(KeyCode key);

    // Apply's new entry. macro: the macro tab's part (nothing: empty list).
    // gKeyCode: the entry's G-key code (0 for ordinary keys).
    EntryFields BuildEntry(std::optional<MacroChoice> macro, uint16_t gKeyCode) const;

    AssignmentTab Tab() const { return TabOfType(m_workingType); }
    uint16_t WorkingType() const { return m_workingType; }
    KeyCode CapturedKey() const { return m_capturedKey; }
    bool MouseMode() const { return m_mouseMode; }
    int MouseItem() const { return m_mouseItem; }
    int MediaItem() const { return m_mediaItem; }
    int FunctionItem() const { return m_functionItem; }
    bool MacroOnly() const { return m_macroOnly; }
    int EntryIndex() const { return m_entryIndex; }
    const EntryFields& Entry() const { return m_entry; }
    bool Changed() const { return m_changed; }
    void ClearChanged() { m_changed = false; }
    // The key the field names; 0 leaves it empty.
    KeyCode FieldKey() const { return m_mouseMode ? kNoKey : m_capturedKey; }
    // True while the single-key tab is shown: the capture runs only then.
    bool Capturing() const { return Tab() == AssignmentTab::kSingleKey; }

private:
    void ShowSingleKeyChoice();

    EntryFields m_entry;
    int m_entryIndex = 0;
    bool m_macroOnly = false;
    uint16_t m_workingType = 0;
    KeyCode m_capturedKey = kNoKey;
    bool m_mouseMode = false;
    int m_mouseItem = 0;
    int m_mediaItem = 0;
    int m_functionItem = 0;
    bool m_changed = false;
};

// The key's entry in the active profile's area, read under the store lock;
// nothing while the active profile is unknown or the index is out of range.
std::optional<EntryFields> ReadEntry(ProfileStore& store, int entryIndex, int areaOffset = 0);

// Writes the key's entry in the active profile's area with WriteKeyEntry
// (store/key_write.h): the text slot is freed, the colour mark kept. False
// (nothing written) while the active profile is unknown or the entry lies
// outside the block.
bool ApplyEntry(ProfileStore& store, int entryIndex, int areaOffset, const EntryFields& entry);

// The cycle count field read as a decimal number: 1..255 as typed; an empty
// or unreadable field gives 1, more than 255 gives 255 (the macro keeps its
// count in one byte).
uint16_t ParseCycleCount(std::string_view field);

// Where the dialog's top-left corner goes. All rectangles in screen pixels.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int Right() const { return x + w; }
    int Bottom() const { return y + h; }
    bool operator==(const ScreenRect&) const = default;
};
struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};
// Macro-only dialogs are centred on the screen. Others go to the key's
// bottom-right corner; when they do not fit there: above on the right, else
// left and below, else left and above; else the bottom-right corner anyway.
ScreenPoint DialogPosition(ScreenRect key, int width, int height, ScreenRect screen, bool macroOnly);

// The desktop's on-screen keyboard programs, looked for by name.
std::span<const char* const> OnScreenKeyboardNames();
// The first of them that is an executable file in a folder of path (a
// PATH-style list); empty when none is installed. isExecutable is asked
// about each candidate path.
std::string FindOnScreenKeyboard(std::string_view path,
                                 const std::function<bool(const std::string&)>& isExecutable);

// The record-delays setting of macro recording: 0 (fixed delays) or 1
// (measured). Stored under the language text of "MACRO_ACTION_RECORD_DELAY"
// in section "PROFILES"; anything but "1" reads as 0.
int ReadDelayMode();
void WriteDelayMode(int mode);
// Reads the setting and writes it back as it reads (a missing or stray
// value becomes "0"); the file is rewritten only when that changes it.
int SyncDelayMode();

} // namespace velkarn
