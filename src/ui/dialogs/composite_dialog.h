// Velkarn_DlgComposite: the dialog in which the user gives one key, or one
// G key, a new meaning: another key (caught by pressing it) or a mouse item,
// a macro, a media key or a function item. The keyboard view opens it
// modally through AssignmentDialog; for G9 and the macro button it is the
// macro editor only.
//
// The rules live in ui/logic/assignment_rules.h (AssignmentState); this class
// shows that state, forwards input to it and writes the result into the
// store on Apply. While the single-key tab is shown it captures the keyboard:
// an application event filter takes the key events, and a keyboard grab on the
// dialog (X11) or the compositor's shortcut inhibition (Wayland) brings it the
// Super and Menu keys before the desktop acts on them.
//
// Thread safety: UI thread only. The store is read and written under its lock.
#pragma once

#include "skin/base_dialog.h"
#include "skin/shortcuts_inhibitor.h"
#include "store/profile_store.h"
#include "ui/logic/assignment_controls.h"
#include "ui/logic/dialog_ports.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace velkarn {

class CPngButton;
class MacroTab;
class Prompts;

// What the dialog reaches outside itself; tests replace what they watch.
struct CompositeOptions {
    // The installed on-screen keyboard program, empty when there is none.
    // Null: looked for on PATH when the dialog is made.
    std::function<std::string()> findOnScreenKeyboard;
    // Starts a program; false when it could not. Null: started detached.
    std::function<bool(const std::string&)> startProgram;
    // The macro editor's message boxes. Null: Qt message boxes over the dialog.
    Prompts* prompts = nullptr;
    // Monotonic ms for the delays of macro recording. Null: the steady clock.
    std::function<uint64_t()> recordClock;
};

class Velkarn_DlgComposite final : public CBaseDialog, public AssignmentDialog {
    Q_OBJECT
public:
    Velkarn_DlgComposite(QWidget* parent, ProfileStore& store, CompositeOptions options = {});
    ~Velkarn_DlgComposite() override;

    // AssignmentDialog: SetTarget from the click, then the dialog runs
    // modally until OK, Cancel or the close box.
    void Run(const KeyTarget& target) override;
    bool IsOpen() const override { return m_open; }
    void CloseIfOpen() override;
    void Relocalise(int languageIndex) override;

    // The key to edit: its button's control id, its entry index (KeyIndexOf
    // of its code, 256.. for G keys), an area offset (entries move by 512 x
    // offset; the keyboard view gives 0) and whether only macros may be chosen.
    void SetTarget(int controlId, int entryIndex, int areaOffset, bool macroOnly);
    // Opens the dialog for the target without entering its loop (Run does
    // both; tests and the benchmark drive it from outside). False when the
    // skin could not be loaded.
    bool Open(const KeyTarget& target);
    bool OnInitDialog() override;
    // Makes the controls ahead of the first opening; the dialog does it by
    // itself shortly after it is made. Its skin pictures are decoded at the
    // first opening (some 15 ms): held from the start they cost megabytes
    // for a dialog many users never open.
    void PreloadControls();

    void OnCommand(int id);
    // Writes the choice into the store; false when nothing could be written
    // (the dialog was closed meanwhile, or the keyboard's active profile is
    // unknown, which is said), and OK then keeps the dialog open.
    bool Apply();
    void OnOK() override;
    void OnCancel() override;

    const AssignmentState& State() const { return m_state; }
    CPngButton* Button(int id) const;
    QLabel* Label(int id) const;
    QLineEdit* KeyField() const { return m_keyField; }
    // Shown on the single-key page where the desktop keeps its shortcuts.
    QLabel* GrabNotice() const { return m_grabNotice; }
    QComboBox* KeptKeyList() const { return m_keptKeys; }
    QCheckBox* KbBox() const { return m_kb; }
    QCheckBox* MouBox() const { return m_mou; }
    QComboBox* MouseList() const { return m_mouseList; }
    QComboBox* MediaList() const { return m_mediaList; }
    QComboBox* FunctionList() const { return m_functionList; }
    MacroTab& Macros() const { return *m_macroTab; }
    bool Capturing() const { return m_capturing; }
    // The window system gives the dialog the whole keyboard (desktop
    // shortcuts included) while it captures: the X11 grab is held, or the
    // Wayland compositor has been asked to pass its shortcuts on.
    bool GrabHeld() const { return m_grabHeld; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override { OnCancel(); }
    void accept() override { OnOK(); }

private:
    bool LoadPictures(QSize window);
    void CreateControls();
    void SkinForTarget();
    void FillLists(int languageIndex);
    void Localise(int languageIndex);
    void RunCommand(int id);
    // Apply is enabled only while the dialog holds a change it has not applied.
    void ShowChanged();
    void ShowTab(bool atOpening);
    void ShowSingleKeyChoice();
    void StartCapture();
    void StopCapture();
    void TryGrab();
    void Position();
    void ClosingSteps();
    const StatePictureSet& Pictures(CompositePictures set) const;

    ProfileStore& m_store;
    CompositeOptions m_opts;
    AssignmentState m_state;
    int m_controlId = 0;
    int m_entryIndex = 0;
    int m_areaOffset = 0;
    bool m_macroOnly = false;
    bool m_open = false;
    bool m_capturing = false;
    bool m_grabHeld = false;
    QTimer* m_grabRetry = nullptr;
    ShortcutsInhibitor m_inhibitor;
    bool m_macroShown = false;
    std::string m_onScreenKeyboard;

    std::array<StatePictureSet, 5> m_pictures;
    bool m_controlsMade = false;
    std::map<int, CPngButton*> m_buttons;
    std::map<int, QLabel*> m_labels;
    QLineEdit* m_keyField = nullptr;
    QLabel* m_grabNotice = nullptr;
    QComboBox* m_keptKeys = nullptr;
    QCheckBox* m_kb = nullptr;
    QCheckBox* m_mou = nullptr;
    QComboBox* m_mouseList = nullptr;
    QComboBox* m_mediaList = nullptr;
    QComboBox* m_functionList = nullptr;
    MacroTab* m_macroTab = nullptr;
    std::unique_ptr<Prompts> m_ownPrompts;
};

} // namespace velkarn
