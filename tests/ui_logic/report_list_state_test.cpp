/*
 * Tests ReportListState, a list model whose rows carry check, select and focus flags, per-cell
 * colours and a data value. Rows builds a two-column list of n rows named "row0", "row1" and so on
 * with a given check style. Each test then drives that list through state setters, user toggles,
 * deletes, colour calls and moves. It checks the results through counts and first-match queries.
 */
#include "ui/logic/report_list_state.h"

#include <gtest/gtest.h>
#include <string>

namespace velkarn {
namespace {

// Both columns exist before the items, so each row gets two text and two colour cells. The check
// style is set last, once the rows are there.
ReportListState Rows(int n, int checkStyle = kCheckNone) {
    ReportListState state;
    state.InsertColumn(0);
    state.InsertColumn(1);
    for (int i = 0; i < n; ++i) {
        state.InsertItem(i, "row" + std::to_string(i));
    }
    state.SetCheckStyle(checkStyle);
    return state;
}

TEST(ReportListState, SingleCheckLeavesOnlyTheClickedRowCheckedAndSelected) {
    ReportListState state = Rows(3, kCheckSingle);
    std::vector<int> changed;
    // The callback fires with a row index for each check change. {0, 0, 2} is the program checking
    // row 0, then the click unchecking row 0 and checking row 2.
    state.onCheckChanged = [&changed](int row) { changed.push_back(row); };
    EXPECT_TRUE(state.SetItemStates(0, kRsChecked));
    EXPECT_TRUE(state.UserToggledCheck(2, true));
    EXPECT_EQ(state.GetItemCount(kRsChecked), 1);
    EXPECT_EQ(state.GetFirstItem(kRsChecked, -1), 2);
    EXPECT_EQ(state.GetItemCount(kRsSelected), 1);
    // The click also moves selection and focus to the clicked row.
    EXPECT_EQ(state.GetFirstItem(kRsSelected | kRsFocused, -1), 2);
    EXPECT_EQ(changed, (std::vector<int>{0, 0, 2}));
    // Unchecking is allowed in single-check mode.
    EXPECT_TRUE(state.UserToggledCheck(2, false));
    EXPECT_EQ(state.GetFirstItem(kRsChecked, -1), -1);
}

TEST(ReportListState, CheckStylesDecideWhatAClickDoes) {
    ReportListState none = Rows(2, kCheckNone);
    // kCheckNone has no boxes, so neither a click nor the program can check a row.
    EXPECT_FALSE(none.UserToggledCheck(0, true));
    EXPECT_FALSE(none.SetItemStates(0, kRsChecked)); // no boxes to set

    ReportListState readOnly = Rows(2, kCheckReadOnly);
    EXPECT_FALSE(readOnly.UserToggledCheck(0, true));
    EXPECT_EQ(readOnly.GetItemCount(kRsChecked), 0);
    EXPECT_TRUE(readOnly.SetItemStates(1, kRsChecked)); // the program may still set it

    ReportListState normal = Rows(3, kCheckNormal);
    EXPECT_TRUE(normal.UserToggledCheck(0, true));
    EXPECT_TRUE(normal.UserToggledCheck(1, true));
    EXPECT_EQ(normal.GetItemCount(kRsChecked), 2);
    // A toggle to the state the row already has returns false.
    EXPECT_FALSE(normal.UserToggledCheck(1, true)); // no real change, nothing to report

    // Switching to single check unchecks every row.
    normal.SetCheckStyle(kCheckSingle);
    EXPECT_EQ(normal.GetItemCount(kRsChecked), 0);
}

TEST(ReportListState, QueriesByFlags) {
    ReportListState state = Rows(4, kCheckNormal);
    EXPECT_EQ(state.GetFirstItem(kRsChecked, -1), -1);
    state.SetItemStates(1, kRsChecked | kRsSelected);
    state.SetItemStates(3, kRsChecked);
    EXPECT_EQ(state.GetItemCount(kRsAny), 4);
    EXPECT_EQ(state.GetItemCount(kRsChecked), 2);
    // The flags in one query must all match. Checked and unselected fits only row 3.
    EXPECT_EQ(state.GetItemCount(kRsChecked | kRsUnselected), 1);
    // The second argument is the row to start after: -1 starts at row 0, and 3, the last row,
    // finds nothing.
    EXPECT_EQ(state.GetFirstItem(kRsChecked, 1), 3);
    EXPECT_EQ(state.GetFirstItem(kRsUnchecked, -1), 0);
    EXPECT_EQ(state.GetFirstItem(kRsAny, 3), -1);
    state.SetItemStates(2, kRsFocused);
    state.SetItemStates(0, kRsFocused);
    // Focusing row 0 takes the focus off row 2.
    EXPECT_EQ(state.GetItemCount(kRsFocused), 1); // one focused row at a time
    // Rows 1 and 3 were checked. Deleting them leaves row0 and row2, so row2 moves to index 1.
    EXPECT_EQ(state.DeleteItems(kRsChecked), 2);
    EXPECT_EQ(state.RowCount(), 2);
    EXPECT_EQ(state.Row(1).texts[0], "row2");
    EXPECT_EQ(state.DeleteItems(kRsAny), 2);
    // Once the list is empty, setting a state fails.
    EXPECT_FALSE(state.SetItemStates(0, kRsSelected));
}

TEST(ReportListState, DeleteWithSelectNext) {
    ReportListState only = Rows(1);
    // With selectNext, the row that takes the deleted index is selected. When the last row was
    // deleted, the one before it is selected instead, and nothing is selected when the list
    // empties. An index out of range returns false.
    EXPECT_TRUE(only.DeleteItem(0, true));
    EXPECT_EQ(only.RowCount(), 0);
    EXPECT_EQ(only.GetItemCount(kRsSelected), 0);

    ReportListState three = Rows(3);
    three.DeleteItem(1, true);
    EXPECT_EQ(three.GetFirstItem(kRsSelected, -1), 1); // the row after it, now at index 1
    EXPECT_EQ(three.Row(1).texts[0], "row2");
    three.DeleteItem(1, true);
    EXPECT_EQ(three.GetFirstItem(kRsSelected, -1), 0); // last row gone: the one before it
    EXPECT_FALSE(three.DeleteItem(5, true));
}

TEST(ReportListState, CellColoursForRowsAndColumns) {
    ReportListState state = Rows(3);
    // Row -1 sets the colour in that column of every row. A column past the last, 9 here, colours
    // every cell of that one row.
    state.SetItemBkColor(-1, 1, 0x0000FF);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(state.Row(row).colours[0], kDefaultCellColour);
        EXPECT_EQ(state.Row(row).colours[1], 0x0000FF);
    }
    state.SetItemBkColor(1, 9, 0x00FF00);
    EXPECT_EQ(state.Row(1).colours, (std::vector<int32_t>{0x00FF00, 0x00FF00}));
    EXPECT_EQ(state.Row(0).colours[0], kDefaultCellColour);
}

TEST(ReportListState, MovesKeepRowsWholeAndClampAtTheEnds) {
    ReportListState state = Rows(4, kCheckNormal);
    state.SetItemStates(0, kRsChecked);
    // The data value and check travel with the row. The moves return the row's new index, clamp at
    // both ends, and return -1 for a row out of range.
    state.Row(0).data = 42;
    EXPECT_EQ(state.MoveUp(0, 1), 0); // the top row stays at the top
    EXPECT_EQ(state.MoveDown(0, 2), 2);
    EXPECT_EQ(state.Row(2).texts[0], "row0");
    EXPECT_TRUE(state.Row(2).checked);
    EXPECT_EQ(state.Row(2).data, 42u);
    EXPECT_EQ(state.MoveToBottom(2), 3);
    EXPECT_EQ(state.MoveDown(3, 10), 3);
    // After the earlier moves, row0 is last. MoveToTop puts it at 0 and shifts the rest down,
    // restoring the original order.
    EXPECT_EQ(state.MoveToTop(3), 0);
    EXPECT_EQ(state.Row(0).texts[0], "row0");
    EXPECT_EQ(state.Row(1).texts[0], "row1");
    EXPECT_EQ(state.MoveUp(7, 1), -1);
}

} // namespace
} // namespace velkarn
