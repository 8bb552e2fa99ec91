/*
 * Holds the report list's rows, column count and check style, and applies the list's rules to
 * them. Every check change goes through SetChecked, which fires onCheckChanged, including the
 * unchecks that UncheckAllBut makes for the single-check style. Matches requires every requested
 * flag. SetItemStates and UserToggledCheck are the two paths that set checks, and the latter also
 * moves selection and focus.
 */
#include "ui/logic/report_list_state.h"

#include <algorithm>

namespace velkarn {

void ReportListState::SetCheckStyle(int style) {
    m_checkStyle = style;
    // Switching to single-check clears every box instead of keeping one, and each cleared row is
    // reported.
    if (style == kCheckSingle) {
        for (int row = 0; row < RowCount(); ++row) {
            if (m_rows[static_cast<size_t>(row)].checked) {
                SetChecked(row, false);
            }
        }
    }
}

void ReportListState::InsertColumn(int index) {
    // Clamping makes an out-of-range index append or prepend, and existing rows get an empty,
    // default-coloured cell at that index.
    index = std::clamp(index, 0, m_columns);
    ++m_columns;
    for (ReportRow& row : m_rows) {
        row.texts.insert(row.texts.begin() + index, std::string());
        row.colours.insert(row.colours.begin() + index, kDefaultCellColour);
    }
}

int ReportListState::InsertItem(int index, std::string text) {
    index = std::clamp(index, 0, RowCount());
    ReportRow row;
    // Every row gets at least one cell even with no columns, so texts[0] below exists.
    row.texts.assign(static_cast<size_t>(std::max(m_columns, 1)), std::string());
    row.colours.assign(row.texts.size(), kDefaultCellColour);
    row.texts[0] = std::move(text);
    m_rows.insert(m_rows.begin() + index, std::move(row));
    return index;
}

bool ReportListState::SetItemText(int row, int column, std::string text) {
    if (!ValidRow(row) || column < 0) {
        return false;
    }
    ReportRow& r = m_rows[static_cast<size_t>(row)];
    // A column beyond the row's own cells is refused, and the row does not grow.
    if (static_cast<size_t>(column) >= r.texts.size()) {
        return false;
    }
    r.texts[static_cast<size_t>(column)] = std::move(text);
    return true;
}

bool ReportListState::DeleteItem(int row, bool selectNext) {
    if (!ValidRow(row)) {
        return false;
    }
    if (selectNext) {
        // The next row is picked in indices from before the erase. Deleting row 1 of 3 marks old
        // row 2, which then becomes row 1. Deleting the last row marks the one before it. With a
        // single row, next is -1 and no row stays selected.
        const int next = row + 1 < RowCount() ? row + 1 : row - 1;
        for (int i = 0; i < RowCount(); ++i) {
            m_rows[static_cast<size_t>(i)].selected = (i == next);
        }
    }
    m_rows.erase(m_rows.begin() + row);
    return true;
}

int ReportListState::DeleteItems(unsigned states) {
    int deleted = 0;
    // Walking from the end means an erase never shifts rows that are still to be tested.
    for (int row = RowCount() - 1; row >= 0; --row) {
        if (Matches(row, states)) {
            m_rows.erase(m_rows.begin() + row);
            ++deleted;
        }
    }
    return deleted;
}

bool ReportListState::Matches(int row, unsigned states) const {
    if (!ValidRow(row)) {
        return false;
    }
    if (states & kRsAny) {
        return true;
    }
    const ReportRow& r = m_rows[static_cast<size_t>(row)];
    // A contradictory pair, such as selected plus unselected, matches no row.
    if (((states & kRsSelected) && !r.selected) || ((states & kRsUnselected) && r.selected)) {
        return false;
    }
    if (((states & kRsChecked) && !r.checked) || ((states & kRsUnchecked) && r.checked)) {
        return false;
    }
    if (((states & kRsFocused) && !r.focused) || ((states & kRsUnfocused) && r.focused)) {
        return false;
    }
    return true;
}

int ReportListState::GetItemCount(unsigned states) const {
    int count = 0;
    for (int row = 0; row < RowCount(); ++row) {
        count += Matches(row, states) ? 1 : 0;
    }
    return count;
}

int ReportListState::GetFirstItem(unsigned states, int after) const {
    for (int row = std::max(after + 1, 0); row < RowCount(); ++row) {
        if (Matches(row, states)) {
            return row;
        }
    }
    return -1;
}

void ReportListState::UncheckAllBut(int row) {
    for (int other = 0; other < RowCount(); ++other) {
        if (other != row && m_rows[static_cast<size_t>(other)].checked) {
            SetChecked(other, false);
        }
    }
}

void ReportListState::SetChecked(int row, bool checked) {
    m_rows[static_cast<size_t>(row)].checked = checked;
    if (onCheckChanged) {
        onCheckChanged(row);
    }
}

bool ReportListState::SetItemStates(int row, unsigned states) {
    if (!ValidRow(row)) {
        return false;
    }
    bool ok = true;
    ReportRow& r = m_rows[static_cast<size_t>(row)];
    if (states & kRsSelected) {
        r.selected = true;
    }
    if (states & kRsUnselected) {
        r.selected = false;
    }
    // With kCheckNone no box changes and false is returned, yet the other flags still apply. When
    // both check flags are given, checked wins.
    if (states & (kRsChecked | kRsUnchecked)) {
        if (m_checkStyle == kCheckNone) {
            ok = false; // no boxes to set
        } else if (states & kRsChecked) {
            if (m_checkStyle == kCheckSingle) {
                UncheckAllBut(row);
            }
            SetChecked(row, true);
        } else {
            SetChecked(row, false);
        }
    }
    if (states & kRsFocused) {
        // Focus is exclusive, so every other row loses it first.
        for (ReportRow& other : m_rows) {
            other.focused = false;
        }
        r.focused = true;
    }
    if (states & kRsUnfocused) {
        r.focused = false;
    }
    return ok;
}

void ReportListState::SetItemBkColor(int row, int column, int32_t colour) {
    for (int i = 0; i < RowCount(); ++i) {
        // An invalid row selects every row, and an invalid column selects every cell. Row 1 with
        // column 5 on three-column rows colours all three cells of row 1.
        if (ValidRow(row) && i != row) {
            continue;
        }
        ReportRow& r = m_rows[static_cast<size_t>(i)];
        for (size_t c = 0; c < r.colours.size(); ++c) {
            if (column >= 0 && static_cast<size_t>(column) < r.colours.size() &&
                c != static_cast<size_t>(column)) {
                continue;
            }
            r.colours[c] = colour;
        }
    }
}

int ReportListState::MoveTo(int row, int target) {
    if (!ValidRow(row)) {
        return -1;
    }
    // For example, MoveUp(0, 2) clamps to 0 and returns 0 unchanged.
    target = std::clamp(target, 0, RowCount() - 1);
    if (target == row) {
        return row;
    }
    // Because the erase shifts the later rows up first, the insert leaves the row exactly at
    // target: moving row 0 to 2 in four rows gives the order 1, 2, 0, 3.
    ReportRow moved = std::move(m_rows[static_cast<size_t>(row)]);
    m_rows.erase(m_rows.begin() + row);
    m_rows.insert(m_rows.begin() + target, std::move(moved));
    return target;
}

bool ReportListState::UserToggledCheck(int row, bool wantChecked) {
    if (!ValidRow(row) || m_checkStyle == kCheckNone ||
        m_rows[static_cast<size_t>(row)].checked == wantChecked) {
        return false;
    }
    if (m_checkStyle == kCheckReadOnly) {
        return false; // the box keeps its previous state
    }
    if (m_checkStyle == kCheckSingle && wantChecked) {
        UncheckAllBut(row);
    }
    SetChecked(row, wantChecked);
    // A change that stands also makes the clicked row the only selected and focused row.
    for (int i = 0; i < RowCount(); ++i) {
        m_rows[static_cast<size_t>(i)].selected = (i == row);
        m_rows[static_cast<size_t>(i)].focused = (i == row);
    }
    return true;
}

} // namespace velkarn
