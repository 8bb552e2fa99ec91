/*
 * Builds and runs the macro editor page of the assignment dialog: a macro list whose name can be
 * typed over, a table of the chosen macro's key actions, buttons to add, delete, record, clear and
 * move, a cycle count field and a delay-recording box. The widgets only display a MacroEditor;
 * each change goes to the editor first and the widgets are refilled from it, with m_guard keeping
 * those refills from feeding their own signals back. LoadMacros copies the store's macros into the
 * editor, Shown picks the row, ApplyMacros writes the list back under the store lock and reports
 * the chosen macro, and Close empties the editor. While recording, RecordKeyEvent passes key
 * events to a MacroRecorder, the capture callback asking the dialog for the keyboard.
 */
#include "ui/dialogs/macro_tab.h"

#include "app/localisation.h"
#include "app/prompts.h"
#include "model/macro.h"
#include "platform/utf.h"
#include "skin/base_dialog.h"
#include "skin/png_button.h"
#include "ui/dialogs/dialog_style.h"
#include "ui/logic/assignment_controls.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <mutex>

namespace velkarn {

namespace {
// The skin section in which every control of this page is placed.
constexpr const char* kSection = "BUTTONINFO";
// How long a recorded release waits for a press of the same instant (the
// other half of an unmarked auto-repeat) before it is shown.
constexpr int kReleaseHoldMs = 100;

// New macro names count on for as long as the program runs.
int g_nameCounter = 0;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Any state other than kMacroRelease shows as a press (down arrow); releases get an indented up
// arrow.
QString StateText(uint16_t state) {
    return state == kMacroRelease ? QStringLiteral("  \u2191") : QStringLiteral("\u2193");
}

// Replaces every %d of a localised format with n: "max %d" with n = 40 gives "max 40".
QString WithNumber(const std::string& format, int n) {
    return Q(format).replace(QStringLiteral("%d"), QString::number(n));
}

// Default recording clock; the steady clock cannot jump with a wall-clock change, so the delays
// measured between recorded events are not distorted by one.
uint64_t SteadyMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// An image button like every other button of the dialog; captioned ones
// draw their text over the skin's blank button, the move buttons show the
// arrow the skin draws.
CPngButton* MakeButton(QWidget* parent, int id, bool captioned) {
    auto* b = new CPngButton(parent);
    b->setObjectName(QString::number(id));
    // Clicks leave the keyboard focus where it was, so keys typed afterwards still reach the
    // focused field.
    b->setFocusPolicy(Qt::NoFocus);
    if (captioned)
        StyleDialogCaption(b);
    return b;
}
} // namespace

// The action list's rows read straight from the editor: a macro of 2000
// actions shows at once, the texts being made only for the rows painted.
class ActionModel final : public QAbstractTableModel {
public:
    // Holds a reference to the editor, so it must not outlive it; since rowCount reads the editor
    // directly, Reset must follow any change in the number of actions.
    ActionModel(const MacroEditor& editor, QObject* parent) : QAbstractTableModel(parent), m_editor(editor) {}
    // Set by MacroTab; while unset, setData refuses every edit.
    std::function<void(int row, const QString& text)> delayEdited;
    // Column captions filled by Localise; sections past its size fall back to Qt's default header.
    QStringList headers;

    // Nothing happens between begin and end because the editor has already changed; the views
    // simply re-read every row.
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    // Repaints all three columns of one row after the editor changed it in place.
    void RowChanged(int row) { emit dataChanged(index(row, 0), index(row, 2)); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_editor.Actions().size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    // Every cell is grey; column 0 is the key name, 1 the press or release arrow, 2 the delay.
    // EditRole gives the same text, so the delay editor opens with the number shown.
    QVariant data(const QModelIndex& index, int role) const override {
        // Rows past the editor's end give nothing, in case a view asks before a Reset has caught
        // up.
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        if (role == Qt::ForegroundRole)
            return QColor(Qt::gray);
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        const MacroAction& a = m_editor.Actions()[static_cast<size_t>(index.row())];
        switch (index.column()) {
        case 0:
            return Q(KeyName(a.key));
        case 1:
            return StateText(a.state);
        default:
            return QString::number(a.delay);
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < headers.size())
            return headers[section];
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // Only the delay column is editable, and since the view has no edit triggers, editing starts
    // only through EditCell.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        return index.column() == 2 ? f | Qt::ItemIsEditable : f;
    }
    // Nothing is stored here: the text goes to delayEdited, which parses and stores it, and true
    // is reported whatever it decides.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::EditRole || index.column() != 2 || !delayEdited)
            return false;
        delayEdited(index.row(), value.toString());
        return true;
    }

private:
    const MacroEditor& m_editor;
};

// Every widget is a child of the dialog, not of this object, so the dialog owns and deletes them;
// the tab starts hidden. Without a clock the recorder falls back to SteadyMs.
MacroTab::MacroTab(QWidget* dialog, ProfileStore& store, Prompts& prompts, std::function<bool(bool)> capture,
                   MacroRecorder::Clock clock)
    : QObject(dialog), m_dialog(dialog), m_store(store), m_prompts(prompts), m_capture(std::move(capture)),
      m_recorder(clock ? std::move(clock) : MacroRecorder::Clock(SteadyMs)) {
    m_nameLabel = MakeDialogLabel(dialog, 1200);
    m_list = new QComboBox(dialog);
    m_list->setObjectName(QStringLiteral("1126"));
    m_list->setEditable(true);
    // Typed names rename the current macro through textEdited, so the box must not insert them as
    // new items; names stop at 260 characters.
    m_list->setInsertPolicy(QComboBox::NoInsert);
    m_list->lineEdit()->setMaxLength(260);
    m_add = MakeButton(dialog, composite::kMacroAdd, true);
    m_delete = MakeButton(dialog, composite::kMacroDelete, true);
    m_actions = new QTableView(dialog);
    // Built on m_editor, which is a member and already exists at this point; the model is owned by
    // this tab.
    m_model = new ActionModel(m_editor, this);
    m_model->delayEdited = [this](int row, const QString& text) { DelayEdited(row, text); };
    m_actions->setModel(m_model);
    m_actions->setObjectName(QString::number(composite::kActionList));
    m_actions->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_actions->setSelectionMode(QAbstractItemView::SingleSelection);
    // Double clicks go to EditCell instead, which picks the right editor for each column.
    m_actions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_actions->verticalHeader()->hide();
    m_actions->verticalHeader()->setDefaultSectionSize(20);
    m_actions->horizontalHeader()->setStretchLastSection(true);
    m_record = MakeButton(dialog, 1020, true);
    m_record->setCheckable(true);
    m_deleteAction = MakeButton(dialog, 1021, true);
    m_clear = MakeButton(dialog, 1022, true);
    m_top = MakeButton(dialog, 1023, false);
    m_up = MakeButton(dialog, 1024, false);
    m_down = MakeButton(dialog, 1025, false);
    m_bottom = MakeButton(dialog, 1026, false);
    m_cyclesLabel = MakeDialogLabel(dialog, 1130);
    m_cycles = new QLineEdit(dialog);
    m_cycles->setObjectName(QStringLiteral("1125"));
    // Only whole numbers from 0 to 999 are accepted in the cycle count.
    m_cycles->setValidator(new QIntValidator(0, 999, m_cycles));
    m_delays = new QCheckBox(dialog);
    m_delays->setObjectName(QStringLiteral("1027"));
    m_delaysLabel = MakeDialogLabel(dialog, 1133);
    for (QWidget* w : std::initializer_list<QWidget*>{m_list, m_actions, m_cycles, m_delays})
        StyleDialogField(w);

    // Choosing another macro selects it in the editor and refills the action table; the guard
    // skips changes made by the code's own refills, and an emptied list's -1 is ignored.
    connect(m_list, &QComboBox::currentIndexChanged, this, [this](int row) {
        if (m_guard || row < 0)
            return;
        m_editor.Select(row);
        ShowActions();
    });
    // When no macro was current, a typed name makes the editor create one, so the whole list is
    // rebuilt and its actions shown; otherwise only the current item's text changes. The editor
    // may alter the typed name, so the field is rewritten with the stored one whenever they
    // differ, all under the guard so the rebuild selects nothing back.
    connect(m_list->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        const bool created = m_editor.Current() < 0;
        m_editor.Rename(Utf8ToUtf16(text.toStdString()));
        // Still no current macro: the editor made nothing of this text, so nothing is shown or
        // reported.
        if (m_editor.Current() < 0)
            return;
        const QString stored =
            Q(Utf16ToUtf8(m_editor.Macros()[static_cast<size_t>(m_editor.Current())].Name()));
        m_guard = true;
        if (created) {
            ShowMacroList();
        } else {
            m_list->setItemText(m_editor.Current(), stored);
        }
        if (m_list->lineEdit()->text() != stored)
            m_list->lineEdit()->setText(stored);
        m_guard = false;
        if (created)
            ShowActions();
        Edited();
    });
    connect(m_add, &QAbstractButton::clicked, this, [this] { AddMacro(); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] { DeleteMacro(); });
    connect(m_record, &QAbstractButton::clicked, this, [this] { ToggleRecording(); });
    connect(m_deleteAction, &QAbstractButton::clicked, this, [this] { DeleteAction(); });
    connect(m_clear, &QAbstractButton::clicked, this, [this] { ClearActions(); });
    connect(m_top, &QAbstractButton::clicked, this, [this] { MoveAction(MoveTarget::kTop); });
    connect(m_up, &QAbstractButton::clicked, this, [this] { MoveAction(MoveTarget::kUp); });
    connect(m_down, &QAbstractButton::clicked, this, [this] { MoveAction(MoveTarget::kDown); });
    connect(m_bottom, &QAbstractButton::clicked, this, [this] { MoveAction(MoveTarget::kBottom); });
    // The table's current row becomes the editor's selected action, except while the code itself
    // sets the row.
    connect(m_actions->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!m_guard)
                    m_editor.SelectAction(current.row());
            });
    connect(m_actions, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { EditCell(index.row(), index.column()); });
    connect(m_cycles, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_guard)
            CyclesEdited(text);
    });
    // The delay mode is passed to WriteDelayMode at every toggle, not only on Apply.
    connect(m_delays, &QCheckBox::toggled, this, [](bool on) { WriteDelayMode(on ? 1 : 0); });
    SetVisible(false);
}

void MacroTab::Skin(const std::string& ini) {
    PlaceControl(m_nameLabel, ini, kSection, "MARCO_NAME_SETTING");
    PlaceControl(m_list, ini, kSection, "FUNC_MACRO_LIST");
    PlaceControl(m_actions, ini, kSection, "FUNC_MACRO_LIST2");
    PlaceControl(m_cyclesLabel, ini, kSection, "FUNC_MACRO_CYCLES_PROMPT");
    PlaceControl(m_cycles, ini, kSection, "FUNC_MACRO_CYCLES");
    PlaceControl(m_delays, ini, kSection, "FUNC_MACRO_RECORD_DELAY");
    PlaceControl(m_delaysLabel, ini, kSection, "FUNC_MACRO_RECORD_DELAY2");
    // The buttons are placed with their looks (SkinButtons), once the
    // pictures are loaded; until then they sit at their places undrawn.
    for (const auto& [button, key] : Buttons())
        PlaceControl(button, ini, kSection, key);
    // Column widths follow the table's placed width: at 400 px the key column gets 180 and the
    // state column 80, the delay column stretching over the rest.
    const int width = m_actions->width();
    m_actions->setColumnWidth(0, width * 45 / 100);
    m_actions->setColumnWidth(1, width * 20 / 100);
}

// Each button is given four pictures plus an extra look: the third picture for the record button,
// so SetExtra can show it pressed, the second for the others.
void MacroTab::SkinButtons(const std::string& ini, const StatePictureSet& pictures) {
    const auto& p = pictures.pictures;
    // The record button keeps the pressed look (the extra look) while it records.
    for (const auto& [button, key] : Buttons())
        PlaceImageButton(button, ini, kSection, key, p[0], p[1], p[2], p[3],
                         button == m_record ? p[2] : p[1]);
    // With the looks set, the buttons get their enabled state for the current macro.
    EnableButtons();
}

// Each button with its skin key, in one list that both Skin and SkinButtons walk, so the two
// placements match.
std::array<std::pair<CPngButton*, const char*>, 9> MacroTab::Buttons() const {
    return {{{m_add, "FUNC_MACRO_ADD"},
             {m_delete, "FUNC_MACRO_DELETE"},
             {m_record, "FUNC_MACRO_RECORD"},
             {m_deleteAction, "FUNC_MACRO_DELETE2"},
             {m_clear, "FUNC_MACRO_CLEAR"},
             {m_top, "FUNC_MACRO_UP_TOP"},
             {m_up, "FUNC_MACRO_UP"},
             {m_down, "FUNC_MACRO_DOWN"},
             {m_bottom, "FUNC_MACRO_DOWN_BOTTOM"}}};
}

void MacroTab::SetVisible(bool visible) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_nameLabel, m_list, m_add, m_delete, m_actions, m_record, m_deleteAction, m_clear, m_top, m_up,
             m_down, m_bottom, m_cyclesLabel, m_cycles, m_delays, m_delaysLabel})
        w->setVisible(visible);
}

void MacroTab::LoadMacros() {
    // The setting is written back at once, so a stray stored value is
    // replaced by the one the box shows.
    {
        // The box is set with its signals blocked, so loading does not send the synced value
        // through WriteDelayMode a second time.
        const QSignalBlocker block(m_delays);
        m_delays->setChecked(SyncDelayMode() == 1);
    }
    {
        // The store's macros are read under its lock.
        std::lock_guard lock(m_store.StoreLock());
        m_editor.Load(m_store.Macros(), 0);
    }
    // From here on ApplyMacros may write the editor's list back to the store.
    m_loaded = true;
    // The selection is made when the tab is first shown (Shown).
    m_editor.Select(-1);
    ShowMacroList();
    ShowActions();
}

// MacroRowOnShow decides from the macro ids, the key's entry value and whether the dialog is
// opening or the tab is switched to; when it gives no row, the list and table stay as they are.
void MacroTab::Shown(bool atOpening, uint32_t entryValue) {
    std::vector<uint16_t> ids;
    for (const MacroRecord& m : m_editor.Macros())
        ids.push_back(m.Id());
    const std::optional<int> row = MacroRowOnShow(ids, entryValue, atOpening, !atOpening);
    if (!row)
        return;
    m_editor.Select(*row);
    m_guard = true;
    m_list->setCurrentIndex(*row);
    m_guard = false;
    ShowActions();
}

// Rebuilds the box from the editor and selects its current macro (-1 leaves it blank); the earlier
// guard is restored rather than cleared, so this can run inside another guarded update.
void MacroTab::ShowMacroList() {
    const bool wasGuarded = m_guard;
    m_guard = true;
    m_list->clear();
    for (const MacroRecord& m : m_editor.Macros())
        m_list->addItem(Q(Utf16ToUtf8(m.Name())));
    m_list->setCurrentIndex(m_editor.Current());
    m_guard = wasGuarded;
}

// The model reset loses the table's selection, so the editor's selected action is selected again;
// the cycle count is written under the guard so its textChanged does not write it back.
void MacroTab::ShowActions() {
    m_guard = true;
    m_model->Reset();
    if (m_editor.SelectedAction() >= 0)
        SelectRow(m_editor.SelectedAction());
    m_cycles->setText(QString::number(m_editor.Cycles()));
    m_guard = false;
    EnableButtons();
    Edited();
}

// Tells the dialog something may have changed; without a callback nothing happens.
void MacroTab::Edited() {
    if (m_edited)
        m_edited();
}

void MacroTab::ShowRow(int row) {
    m_model->RowChanged(row);
    Edited();
}

void MacroTab::SelectRow(int row) {
    const bool wasGuarded = m_guard;
    m_guard = true;
    const QModelIndex index = m_model->index(row, 0);
    m_actions->setCurrentIndex(index);
    m_actions->scrollTo(index);
    m_guard = wasGuarded;
}

// Action buttons need a current macro; while recording, macros cannot be added, deleted or
// switched, keeping every recorded key in one macro.
void MacroTab::EnableButtons() {
    const bool current = m_editor.Current() >= 0;
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_record, m_deleteAction, m_clear, m_top, m_up, m_down, m_bottom})
        w->setEnabled(current);
    const bool recording = Recording();
    m_add->setEnabled(!recording);
    m_delete->setEnabled(!recording);
    m_list->setEnabled(!recording);
}

void MacroTab::ToggleRecording() {
    if (Recording()) {
        // Actions still held back waiting for a repeat's press are inserted first, so the last
        // release is not lost when the recorder stops.
        FlushRecorded();
        m_recorder.Stop();
        if (m_capture)
            m_capture(false);
    } else {
        // Recording only goes on when the capture callback exists and reports the keyboard taken.
        m_recorder.Start();
        if (!m_capture || !m_capture(true)) {
            // Without the grab no key would arrive: say so instead of
            // showing a recording that records nothing.
            m_recorder.Stop();
            if (m_capture)
                m_capture(false);
            m_record->setChecked(false);
            m_prompts.Error(LoadText("MACRO_ERR_RECORD", m_languageIndex));
        }
    }
    const bool on = Recording();
    m_record->setChecked(on);
    // Shows the pressed extra look only while recording.
    m_record->SetExtra(on, true);
    m_record->setText(Q(LoadText(on ? "MACRO_ACTION_STOP_RECORD" : "MACRO_ACTION_RECORD", m_languageIndex)));
    EnableButtons();
}

// Does nothing unless recording; otherwise ends it exactly as the button does, releasing the
// capture.
void MacroTab::StopRecording() {
    if (Recording())
        ToggleRecording();
}

// The check box's delay mode is read at each event; each action the recorder completes is inserted
// at once, and its verdict is handed back to the caller.
CaptureVerdict MacroTab::RecordKeyEvent(uint32_t virtualKey, uint32_t keyData, uint64_t eventTime) {
    MacroRecorder::Result r =
        m_recorder.OnKeyEvent(virtualKey, keyData, m_delays->isChecked() ? 1 : 0, eventTime);
    for (const MacroAction& a : r.actions)
        InsertRecorded(a);
    // A release waits for the press that would make it half of a repeat;
    // when none follows at once, it is shown.
    if (m_recorder.HoldsRelease())
        QTimer::singleShot(kReleaseHoldMs, this, [this] { FlushRecorded(); });
    return r.verdict;
}

void MacroTab::FlushRecorded() {
    for (const MacroAction& a : m_recorder.Flush().actions)
        InsertRecorded(a);
}

// Where the action goes is left to the editor; on refusal nothing changes. The table is refilled
// under the guard and the editor's new selected row selected and scrolled into view.
void MacroTab::InsertRecorded(const MacroAction& action) {
    if (!m_editor.InsertAction(action, true, false))
        return;
    const int row = m_editor.SelectedAction();
    m_guard = true;
    m_model->Reset();
    m_guard = false;
    SelectRow(row);
    Edited();
}

// New names come from the localised prefix and the shared counter; a full list only warns, giving
// kMaxMacros as the limit.
void MacroTab::AddMacro() {
    if (m_editor.Add(Utf8ToUtf16(LoadText("MACRO_NEW_PREFIX", m_languageIndex)), g_nameCounter) ==
        MacroEditor::AddResult::kFull) {
        m_prompts.Warning(WithNumber(LoadText("MACRO_ERR_MAX", m_languageIndex), kMaxMacros).toStdString());
        return;
    }
    ShowMacroList();
    ShowActions();
}

void MacroTab::DeleteMacro() {
    if (m_editor.Current() < 0)
        return;
    // The editor is asked, under the store lock, whether the profile uses this macro; without a
    // profile block it is deleted without asking.
    bool ask = false;
    {
        std::lock_guard lock(m_store.StoreLock());
        if (ProfileBlock* block = m_store.Block())
            ask = m_editor.DeleteNeedsConfirm(block->Bytes());
    }
    if (ask && !m_prompts.YesNo(LoadText("MACRO_DELETE_CONFIRM_OF_KEYS", m_languageIndex)))
        return;
    m_editor.Delete();
    ShowMacroList();
    ShowActions();
}

void MacroTab::DeleteAction() {
    if (m_editor.DeleteAction())
        ShowActions();
}

void MacroTab::ClearActions() {
    // An empty action list returns before any question is asked.
    if (m_editor.Actions().empty())
        return;
    if (!m_prompts.YesNo(LoadText("MACRO_ACTION_CLEAR_CONFIRM", m_languageIndex)))
        return;
    m_editor.ClearActions();
    ShowActions();
}

void MacroTab::MoveAction(MoveTarget target) {
    // The table is refilled only when the editor actually moved the action.
    if (m_editor.MoveAction(target))
        ShowActions();
}

// Rows outside the action list are ignored. The delay opens Qt's in-place editor after recording
// stops, so no recorded key lands in it; key and state get a combo box laid over the cell and
// opened at once, whose choice goes to the editor before the box is taken off the cell.
void MacroTab::EditCell(int row, int column) {
    if (row < 0 || row >= static_cast<int>(m_editor.Actions().size()))
        return;
    const MacroAction action = m_editor.Actions()[static_cast<size_t>(row)];
    if (column == 2) {
        StopRecording();
        m_actions->edit(m_model->index(row, 2));
        return;
    }
    if (column != 0 && column != 1) {
        m_prompts.Warning(LoadText("MACRO_ACTION_ERR_MODIFY", m_languageIndex));
        return;
    }
    auto* box = new QComboBox(m_actions);
    if (column == 0) {
        for (uint16_t code = 0; code <= kLastListCode; ++code)
            box->addItem(Q(ListName(code)));
        // Keys whose list code is past kLastListCode show no selection.
        box->setCurrentIndex(ListCodeOf(action.key) <= kLastListCode ? ListCodeOf(action.key) : -1);
    } else {
        box->addItems({StateText(kMacroPress), StateText(kMacroRelease)});
        box->setCurrentIndex(action.state);
    }
    // The chosen row is written as the list code for column 0 and as the state for column 1.
    connect(box, &QComboBox::activated, this, [this, box, row, column](int index) {
        if (column == 0)
            m_editor.SetKey(row, static_cast<uint16_t>(index));
        else
            m_editor.SetState(row, static_cast<uint16_t>(index));
        m_actions->setIndexWidget(m_model->index(row, column), nullptr);
        m_guard = true;
        ShowRow(row);
        m_guard = false;
        (void)box;
    });
    m_actions->setIndexWidget(m_model->index(row, column), box);
    box->showPopup();
}

// A too-large delay only warns with kMaxTypedMacroDelay; whatever delay ParseDelayEdit returns is
// still stored and the row repainted.
void MacroTab::DelayEdited(int row, const QString& text) {
    const DelayEdit edit = ParseDelayEdit(text.toStdString());
    if (edit.tooLarge)
        m_prompts.Warning(WithNumber(LoadText("MACRO_ACTION_ERR_DELAY_MAX", m_languageIndex),
                                     static_cast<int>(kMaxTypedMacroDelay))
                              .toStdString());
    m_editor.SetDelay(row, edit.delay);
    m_guard = true;
    ShowRow(row);
    m_guard = false;
}

// When the parse changed what was typed, the field is set to the value, which raises textChanged
// once more with that number.
void MacroTab::CyclesEdited(const QString& text) {
    const CycleEdit edit = ParseCycleEdit(text.toStdString());
    m_editor.SetCycles(edit.value);
    if (edit.rewrite)
        m_cycles->setText(QString::number(edit.value));
    Edited();
}

// Returns the current macro's id (0 when none is current) and its cycle count for the key, or
// nothing when the tab was not loaded or no macros are left.
std::optional<MacroChoice> MacroTab::ApplyMacros() {
    StopRecording();
    // An open in-place edit commits when it loses the focus.
    if (QWidget* focus = QApplication::focusWidget();
        focus && focus != m_actions && m_actions->isAncestorOf(focus))
        m_actions->setFocus();
    // The commit may show a message box, in whose event loop a keyboard
    // removal can close the dialog: the emptied list would then replace
    // the store's macros and reset every key that plays one.
    if (!m_loaded)
        return std::nullopt;
    const std::vector<MacroRecord>& list = m_editor.Save();
    {
        std::lock_guard lock(m_store.StoreLock());
        KeyViewSink* view = m_store.KeyView();
        bool changedKeys = false;
        // With a profile block, ReconcileMacroReferences is given the block, the store's macros
        // and the new list, and reports changed keys through enableApply; without one the list is
        // copied in and every macro marked as not new.
        if (ProfileBlock* block = m_store.Block()) {
            MacroReconcileCallbacks callbacks;
            callbacks.enableApply = [&changedKeys] { changedKeys = true; };
            ReconcileMacroReferences(block->Bytes(), m_store.Macros(), list, callbacks);
        } else {
            m_store.Macros() = list;
            for (MacroRecord& m : m_store.Macros())
                m.SetNew(false);
        }
        // The key view is refreshed and Apply marked pending only when keys or macros changed.
        if (view && (changedKeys || m_editor.Changed())) {
            view->RefreshKeyButtons();
            view->SetApplyPending(true);
        }
    }
    m_editor.Applied();
    if (m_editor.Macros().empty())
        return std::nullopt;
    MacroChoice choice;
    const int current = m_editor.Current();
    choice.macroId = current >= 0 ? m_editor.Macros()[static_cast<size_t>(current)].Id() : 0;
    choice.cycles = m_editor.Cycles();
    // The field shows the cycle count exactly as it is returned for the key.
    m_cycles->setText(QString::number(choice.cycles));
    return choice;
}

// Clearing m_loaded first makes any later ApplyMacros write nothing until LoadMacros runs again.
void MacroTab::Close() {
    m_loaded = false;
    StopRecording();
    m_editor.Clear();
    m_guard = true;
    m_list->clear();
    m_model->Reset();
    m_guard = false;
}

// Keeps the language for texts made later (prompts, the record caption, new names) and sets every
// caption, tooltip and column header.
void MacroTab::Localise(int languageIndex) {
    m_languageIndex = languageIndex;
    m_nameLabel->setText(Q(LoadText("MACRO_NAME_SETTING", languageIndex)));
    m_cyclesLabel->setText(Q(LoadText("MACRO_CYCLES", languageIndex)));
    m_delaysLabel->setText(Q(LoadText("RECORD_DELAY", languageIndex)));
    m_add->setText(Q(LoadText("PROFILE_ADD", languageIndex)));
    m_delete->setText(Q(LoadText("PROFILE_DELETE", languageIndex)));
    m_record->setText(Q(LoadText(Recording() ? "MACRO_ACTION_STOP_RECORD" : "A_RECORD", languageIndex)));
    m_deleteAction->setText(Q(LoadText("A_DELETE", languageIndex)));
    m_clear->setText(Q(LoadText("A_CLEAR", languageIndex)));
    const std::pair<CPngButton*, const char*> tooltips[] = {
        {m_deleteAction, "A_DELETE"}, {m_clear, "A_CLEAR"},  {m_top, "A_TOP"}, {m_up, "A_UP"},
        {m_down, "A_DOWN"},           {m_bottom, "A_BOTTOM"}};
    for (const auto& [button, key] : tooltips)
        button->SetTooltipText(Q(LoadText(key, languageIndex)), true);
    m_model->headers = QStringList({Q(LoadText("MACRO_COLUMN_KEY", languageIndex)),
                                    Q(LoadText("MACRO_ACTION_TISHI", languageIndex)),
                                    Q(LoadText("MACRO_DELAY_MS", languageIndex))});
    // The view repaints its headers only when told they changed.
    emit m_model->headerDataChanged(Qt::Horizontal, 0, 2);
}

} // namespace velkarn
