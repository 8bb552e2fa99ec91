/*
 * CReportCtrl shows a list model held in m_state (per-row texts, cell colours, check, selection,
 * focus and data) through a QTreeWidget. Every change goes to m_state first, and then SyncRow or
 * SyncAll copy it into the tree items. m_syncing is set during those copies, so the itemChanged
 * and itemSelectionChanged handlers ignore the echoes. User check clicks and selection changes
 * flow back into m_state. One in-place QLineEdit edit at a time is tracked by m_editRow and
 * m_editColumn; changes to rows or columns close it first. Edits and checks are reported to the
 * parent widget as window messages.
 */
#include "skin/report_ctrl.h"

#include "skin/color_controls.h"
#include "skin/window_message.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace velkarn {

CReportCtrl::CReportCtrl(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false); // lists of this program are never sorted by a header click
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setColumnCount(0);
    setHeaderLabels({});
    // The state calls this for a row whose check changed: the row is redrawn first, then the
    // owner's callback runs.
    m_state.onCheckChanged = [this](int row) {
        SyncRow(row);
        if (onCheckChanged) {
            onCheckChanged(this, row);
        }
    };
    connect(this, &QTreeWidget::itemChanged, this, &CReportCtrl::OnItemChanged);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &CReportCtrl::OnSelectionChanged);
}

int CReportCtrl::InsertColumn(int index, const QString& heading, int width) {
    // Any open edit is committed before the columns shift under the editor.
    EndEdit(true);
    // An index past the end appends. For example, index 9 with 3 columns becomes 3.
    index = std::clamp(index, 0, m_state.ColumnCount());
    m_state.InsertColumn(index);
    // setHeaderLabels replaces every heading, so the current ones are read back and the new one is
    // inserted among them.
    QStringList headings;
    for (int c = 0; c < columnCount(); ++c) {
        headings << headerItem()->text(c);
    }
    headings.insert(index, heading);
    setColumnCount(m_state.ColumnCount());
    setHeaderLabels(headings);
    setColumnWidth(index, width);
    SyncAll();
    return index;
}

int CReportCtrl::InsertItem(int index, const QString& text) {
    // Rows are about to move, so an open edit is committed and closed.
    CloseEditBeforeRowChange(true);
    const int row = m_state.InsertItem(index, text.toStdString());
    // Inserting an item can raise itemChanged; m_syncing makes OnItemChanged ignore it.
    m_syncing = true;
    insertTopLevelItem(row, new QTreeWidgetItem());
    m_syncing = false;
    // The state returns the row actually used, which may differ from the index that was asked for.
    SyncRow(row);
    return row;
}

bool CReportCtrl::SetItemText(int row, int column, const QString& text) {
    EndEdit(true);
    if (!m_state.SetItemText(row, column, text.toStdString())) {
        return false;
    }
    SyncRow(row);
    return true;
}

QString CReportCtrl::GetItemText(int row, int column) const {
    // An invalid row or column gives an empty string rather than failing.
    if (!m_state.ValidRow(row) || column < 0 ||
        static_cast<size_t>(column) >= m_state.Row(row).texts.size()) {
        return {};
    }
    return QString::fromStdString(m_state.Row(row).texts[static_cast<size_t>(column)]);
}

bool CReportCtrl::DeleteItem(int row, bool selectNext) {
    // An edit of another row is kept; an edit of this row goes with it.
    CloseEditBeforeRowChange(m_editRow != row);
    if (!m_state.DeleteItem(row, selectNext)) {
        return false;
    }
    m_syncing = true;
    // takeTopLevelItem only removes the item; delete frees it.
    delete takeTopLevelItem(row);
    m_syncing = false;
    // Every row is synced, because the later rows have shifted up and the selection may have moved
    // to the next row.
    SyncAll();
    return true;
}

int CReportCtrl::DeleteItems(unsigned states) {
    CloseEditBeforeRowChange(false);
    // Painting is held off while the tree is emptied and refilled with one blank item per
    // remaining row; SyncAll then fills them.
    setUpdatesEnabled(false);
    const int deleted = m_state.DeleteItems(states);
    m_syncing = true;
    clear();
    for (int row = 0; row < m_state.RowCount(); ++row) {
        addTopLevelItem(new QTreeWidgetItem());
    }
    m_syncing = false;
    SyncAll();
    setUpdatesEnabled(true);
    return deleted;
}

bool CReportCtrl::SetItemStates(int row, unsigned states) {
    const bool ok = m_state.SetItemStates(row, states);
    if (m_state.ValidRow(row)) {
        // Every row is synced whenever the row is valid, even when the state reports false.
        SyncAll();
    }
    return ok;
}

void CReportCtrl::SetItemData(int row, uintptr_t value) {
    if (m_state.ValidRow(row)) {
        // Data lives only in the state; an invalid row is ignored, and GetItemData then gives 0.
        m_state.Row(row).data = value;
    }
}

uintptr_t CReportCtrl::GetItemData(int row) const {
    return m_state.ValidRow(row) ? m_state.Row(row).data : 0;
}

void CReportCtrl::SetCheckboxStyle(int style) {
    EndEdit(true);
    m_state.SetCheckStyle(style);
    SyncAll();
}

void CReportCtrl::SetEditable(bool editable) {
    if (!editable) {
        // Switching editing off commits an open edit; switching it on changes nothing else.
        EndEdit(true);
    }
    m_editable = editable;
}

void CReportCtrl::SetGridLines(bool on) {
    setStyleSheet(on ? QStringLiteral("QTreeView::item { border-right: 1px solid palette(mid); "
                                      "border-bottom: 1px solid palette(mid); }")
                     : QString());
}

void CReportCtrl::SetHeaderClickable(bool clickable) {
    header()->setSectionsClickable(clickable);
}

void CReportCtrl::SetItemBkColor(int row, int column, int32_t colour, bool redraw) {
    m_state.SetItemBkColor(row, column, colour);
    // Without redraw the tree keeps showing the old colour until the next sync.
    if (redraw) {
        SyncAll();
    }
}

// Commits and closes any edit, lets the state move the rows, syncs every row, and returns the row
// the state reports.
int CReportCtrl::MoveRows(const std::function<int()>& move) {
    CloseEditBeforeRowChange(true);
    const int target = move();
    SyncAll();
    return target;
}

int CReportCtrl::MoveUp(int row, int n) {
    return MoveRows([&] { return m_state.MoveUp(row, n); });
}

int CReportCtrl::MoveDown(int row, int n) {
    return MoveRows([&] { return m_state.MoveDown(row, n); });
}

int CReportCtrl::MoveToTop(int row) {
    return MoveRows([&] { return m_state.MoveToTop(row); });
}

int CReportCtrl::MoveToBottom(int row) {
    return MoveRows([&] { return m_state.MoveToBottom(row); });
}

bool CReportCtrl::StartEdit(int row, int column) {
    // Refused when editing is off or the cell is outside the list.
    if (!m_editable || !m_state.ValidRow(row) || column < 0 || column >= m_state.ColumnCount()) {
        return false;
    }
    EndEdit(true);
    // The edited row becomes the only selected and focused row.
    for (int i = 0; i < m_state.RowCount(); ++i) {
        m_state.Row(i).selected = (i == row);
        m_state.Row(i).focused = (i == row);
    }
    SyncAll();
    // onBeginEdit can refuse the edit; the selection has already changed by then.
    if (onBeginEdit && !onBeginEdit(this, row, column)) {
        return false;
    }
    m_editRow = row;
    m_editColumn = column;
    // The editor is a child of the viewport, placed over the cell. Return commits it, and the
    // event filter handles Escape and focus loss.
    m_editor = new QLineEdit(viewport());
    m_editor->setText(GetItemText(row, column));
    m_editor->setGeometry(visualRect(indexFromItem(topLevelItem(row), column)));
    m_editor->show();
    m_editor->setFocus();
    m_editor->selectAll();
    connect(m_editor, &QLineEdit::returnPressed, this, [this] { EndEdit(true); });
    m_editor->installEventFilter(this);
    return true;
}

void CReportCtrl::CloseEditBeforeRowChange(bool commit) {
    EndEdit(commit);
    // EndEdit leaves the edit open when onEndEdit refuses; here it is dropped anyway, so no editor
    // is left on a row that moves.
    if (m_editRow >= 0) {
        DropEdit();
    }
}

void CReportCtrl::DropEdit() {
    m_editRow = -1;
    m_editColumn = -1;
    if (m_editor) {
        m_editor->hide();
        m_editor->deleteLater();
        m_editor = nullptr;
    }
}

bool CReportCtrl::EndEdit(bool commit) {
    if (m_editRow < 0) {
        return false;
    }
    const int row = m_editRow;
    const int column = m_editColumn;
    // The text is read before DropEdit clears m_editor.
    const QString text = m_editor ? m_editor->text() : QString();
    // A refusal leaves the editor and both edit indices as they are.
    if (onEndEdit && !onEndEdit(this, row, column)) {
        return false; // the owner keeps the edit open
    }
    DropEdit();
    // Once the edit is closed, cancelling or leaving the text unchanged stores nothing.
    if (!commit || text == GetItemText(row, column)) {
        return false;
    }
    // A rejected text is discarded; the editor is already gone.
    if (validator && !validator(text, this)) {
        return false;
    }
    m_state.SetItemText(row, column, text.toStdString());
    SyncRow(row);
    Notify(kReportEditNotify, row, column);
    return true;
}

bool CReportCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (m_editor && watched == m_editor) {
        // Escape cancels the edit, and the key is consumed.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            EndEdit(false);
            return true;
        }
        if (event->type() == QEvent::FocusOut) {
            // Clicking elsewhere keeps what was typed, as leaving a field does
            // everywhere else. Only this editor's edit ends: when the focus left
            // because another edit started, that one stays open.
            QMetaObject::invokeMethod(
                this,
                [this, editor = QPointer<QLineEdit>(m_editor)] {
                    // The QPointer becomes null if the editor was deleted, and the comparison
                    // fails if another editor has replaced it.
                    if (editor && editor == m_editor)
                        EndEdit(true);
                },
                Qt::QueuedConnection);
        }
    }
    return QTreeWidget::eventFilter(watched, event);
}

void CReportCtrl::OnUserCheckClick(int row, bool wantChecked) {
    // The state decides whether the change is allowed. When it is, every row is synced and the
    // parent is told.
    if (m_state.UserToggledCheck(row, wantChecked)) {
        SyncAll();
        Notify(kReportCheckNotify, row, 0);
    } else {
        SyncRow(row); // a refused change puts the box back
    }
}

void CReportCtrl::Notify(uint32_t message, int row, int column) {
    if (QWidget* parent = parentWidget()) {
        // The row goes as the message's first value and the column as its second; without a parent
        // widget nothing is sent.
        SendWindowMessage(parent, message, static_cast<uintptr_t>(row), column);
    }
}

void CReportCtrl::SyncRow(int row) {
    QTreeWidgetItem* item = topLevelItem(row);
    // A missing item or state row leaves the tree untouched.
    if (!item || !m_state.ValidRow(row)) {
        return;
    }
    const ReportRow& r = m_state.Row(row);
    m_syncing = true;
    for (size_t c = 0; c < r.texts.size(); ++c) {
        const int column = static_cast<int>(c);
        item->setText(column, QString::fromStdString(r.texts[c]));
        // The default colour uses an empty brush, so the view paints its own background.
        item->setBackground(column, r.colours[c] == kDefaultCellColour
                                        ? QBrush()
                                        : QBrush(FromColorRef(static_cast<uint32_t>(r.colours[c]))));
    }
    if (m_state.CheckStyle() == kCheckNone) {
        // Clearing the role removes the box entirely, rather than showing it unchecked.
        item->setData(0, Qt::CheckStateRole, QVariant());
    } else {
        item->setCheckState(0, r.checked ? Qt::Checked : Qt::Unchecked);
    }
    item->setSelected(r.selected);
    if (r.focused) {
        // NoUpdate makes the item current without changing the selection set above.
        setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
    m_syncing = false;
}

void CReportCtrl::SyncAll() {
    for (int row = 0; row < m_state.RowCount(); ++row) {
        SyncRow(row);
    }
}

void CReportCtrl::OnItemChanged(QTreeWidgetItem* item, int column) {
    // Syncing echoes are ignored. So are other columns, since only column 0 has the box, and lists
    // without checkboxes.
    if (m_syncing || column != 0 || m_state.CheckStyle() == kCheckNone) {
        return;
    }
    const int row = indexOfTopLevelItem(item);
    OnUserCheckClick(row, item->checkState(0) == Qt::Checked);
}

void CReportCtrl::OnSelectionChanged() {
    if (m_syncing) {
        return;
    }
    for (int row = 0; row < m_state.RowCount(); ++row) {
        // Copies Qt's selection and current item back into the state for every row.
        m_state.Row(row).selected = topLevelItem(row)->isSelected();
        m_state.Row(row).focused = currentItem() == topLevelItem(row);
    }
}

} // namespace velkarn
