// The macro tab of the key assignment dialog: the macro editor. Its controls
// live on the dialog and are shown only while the tab is. The tab shows a
// MacroEditor (ui/logic/macro_editor.h) and forwards input to it; recording
// takes its key events from the dialog's capture (the dialog's event filter
// and keyboard grab), switched on and off through the capture hook.
//
// Thread safety: UI thread only. The store's macros are read and replaced
// under the store lock.
#pragma once

#include "store/profile_store.h"
#include "ui/logic/dialog_ports.h"
#include "ui/logic/macro_editor.h"

#include <QObject>
#include <array>
#include <functional>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QWidget;

namespace velkarn {

class CPngButton;
class Prompts;
struct StatePictureSet;
class ActionModel;

class MacroTab final : public QObject, public MacroTabHooks {
    Q_OBJECT
public:
    // capture(on): the dialog starts or stops its capture for recording;
    // false when the keyboard could not be grabbed. clock: monotonic ms.
    MacroTab(QWidget* dialog, ProfileStore& store, Prompts& prompts, std::function<bool(bool)> capture,
             MacroRecorder::Clock clock = {});

    // Called after every edit the tab shows (the dialog enables its Apply).
    void SetEditedHook(std::function<void()> edited) { m_edited = std::move(edited); }
    // Places the tab's controls from the dialog's skin file.
    void Skin(const std::string& ini);
    // Gives the tab's image buttons their looks, cut from the macro tab's
    // state pictures at their places in the skin file.
    void SkinButtons(const std::string& ini, const StatePictureSet& pictures);
    void SetVisible(bool visible);

    void LoadMacros() override;
    void Shown(bool atOpening, uint32_t entryValue) override;
    void StopRecording() override;
    std::optional<MacroChoice> ApplyMacros() override;
    void Close() override;
    void Localise(int languageIndex) override;

    void ToggleRecording();
    bool Recording() const { return m_recorder.Recording(); }
    // A key event the dialog's capture took while recording; the verdict
    // says whether the event ends there.
    // eventTime: the event's time from the window system (0: unknown).
    CaptureVerdict RecordKeyEvent(uint32_t virtualKey, uint32_t keyData, uint64_t eventTime = 0);

    void AddMacro();
    void DeleteMacro();
    void DeleteAction();
    void ClearActions();
    void MoveAction(MoveTarget target);
    // In-place editing of a cell of the action list.
    void EditCell(int row, int column);

    const MacroEditor& Editor() const { return m_editor; }
    bool Changed() const { return m_editor.Changed(); }
    QComboBox* MacroList() const { return m_list; }
    QTableView* ActionList() const { return m_actions; }
    QLineEdit* Cycles() const { return m_cycles; }
    QCheckBox* RecordDelays() const { return m_delays; }
    CPngButton* RecordButton() const { return m_record; }

private:
    // The image buttons with their skin keys.
    std::array<std::pair<CPngButton*, const char*>, 9> Buttons() const;
    void ShowMacroList();
    void ShowActions();
    void ShowRow(int row);
    void InsertRecorded(const MacroAction& action);
    void FlushRecorded();
    void SelectRow(int row);
    void EnableButtons();
    void CyclesEdited(const QString& text);
    void Edited();
    void DelayEdited(int row, const QString& text);

    QWidget* m_dialog;
    ProfileStore& m_store;
    Prompts& m_prompts;
    std::function<bool(bool)> m_capture;
    std::function<void()> m_edited;
    MacroEditor m_editor;
    MacroRecorder m_recorder;
    int m_languageIndex = 0;
    // Between LoadMacros and Close: the editor holds the dialog's copies.
    bool m_loaded = false;
    // Set while the tab itself changes the list box or the action list, so
    // their change handlers do nothing then.
    bool m_guard = false;

    QLabel* m_nameLabel = nullptr;
    QComboBox* m_list = nullptr;
    CPngButton* m_add = nullptr;
    CPngButton* m_delete = nullptr;
    QTableView* m_actions = nullptr;
    ActionModel* m_model = nullptr;
    CPngButton* m_record = nullptr;
    CPngButton* m_deleteAction = nullptr;
    CPngButton* m_clear = nullptr;
    CPngButton* m_top = nullptr;
    CPngButton* m_up = nullptr;
    CPngButton* m_down = nullptr;
    CPngButton* m_bottom = nullptr;
    QLabel* m_cyclesLabel = nullptr;
    QLineEdit* m_cycles = nullptr;
    QCheckBox* m_delays = nullptr;
    QLabel* m_delaysLabel = nullptr;
};

} // namespace velkarn
