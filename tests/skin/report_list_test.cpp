/*
 * Tests for CReportCtrl that drive it through the code API and through its tree widget items, and
 * check that the control's own state, the widget and the owner stay in step. ListParent stands in
 * as the owner window and records each WindowMessageEvent it receives, so a test can count the
 * notifications. The tests read those records without running the event loop, so they expect each
 * notification to arrive at once. Edits go through StartEdit, Editor() and EndEdit, with the
 * validator and onBeginEdit/onEndEdit callbacks able to refuse.
 */
#include "qt_app.h"
#include "skin/report_ctrl.h"
#include "skin/window_message.h"

#include <QApplication>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace velkarn {
namespace {

// Records each WindowMessageEvent as a (message, wparam, lparam) tuple and marks it handled by
// returning true; every other event goes on to QWidget.
class ListParent : public QWidget {
public:
    std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> messages;

protected:
    bool event(QEvent* e) override {
        if (e->type() == WindowMessageEvent::EventType()) {
            auto* m = static_cast<WindowMessageEvent*>(e);
            messages.emplace_back(m->Message(), m->WParam(), m->LParam());
            return true;
        }
        return QWidget::event(e);
    }
};

TEST(ReportCtrl, CheckClickNotifiesAndMirrorsTheWidget) {
    test::App();
    ListParent parent;
    CReportCtrl list(&parent);
    list.InsertColumn(0, "Profile", 120);
    for (int i = 0; i < 3; ++i) {
        list.InsertItem(i, QStringLiteral("p%1").arg(i));
    }
    // The single-check style lets only one row stay ticked, so ticking row 2 below must clear row
    // 0.
    list.SetCheckboxStyle(kCheckSingle);
    list.SetItemStates(0, kRsChecked);
    int callbacks = 0;
    list.onCheckChanged = [&callbacks](CReportCtrl*, int) { ++callbacks; };
    // The user ticks row 2's box in the widget itself.
    list.topLevelItem(2)->setCheckState(0, Qt::Checked);
    // GetFirstItem reads the control's own state, so this proves that a tick made on the widget
    // item is copied back into it.
    EXPECT_EQ(list.GetFirstItem(kRsChecked), 2);
    EXPECT_EQ(list.topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(list.topLevelItem(2)->isSelected());
    // The one tick gives two callbacks, but the owner gets only one kReportCheckNotify, with the
    // ticked row (2) in wparam.
    EXPECT_EQ(callbacks, 2);
    ASSERT_EQ(parent.messages.size(), 1u);
    EXPECT_EQ(std::get<0>(parent.messages[0]), kReportCheckNotify);
    EXPECT_EQ(std::get<1>(parent.messages[0]), 2u);

    // Read-only boxes spring back.
    list.SetCheckboxStyle(kCheckReadOnly);
    // In read-only style the widget's tick is undone at once, and the message count stays at the
    // earlier 1.
    list.topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(list.topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(parent.messages.size(), 1u);
}

TEST(ReportCtrl, InPlaceEditValidatesAndReports) {
    test::App();
    ListParent parent;
    CReportCtrl list(&parent);
    list.InsertColumn(0, "Name", 100);
    list.InsertColumn(1, "Delay", 60);
    list.InsertItem(0, "Macro 1");
    list.SetItemText(0, 1, "10");
    // StartEdit refuses until SetEditable(true) is called.
    EXPECT_FALSE(list.StartEdit(0, 1)); // not editable yet
    list.SetEditable(true);
    // The validator accepts only text that toInt can parse, so "abc" fails: EndEdit(true) returns
    // false, the cell keeps "10" and no message is sent.
    list.validator = [](const QString& text, CReportCtrl*) {
        bool ok = false;
        text.toInt(&ok);
        return ok;
    };
    ASSERT_TRUE(list.StartEdit(0, 1));
    ASSERT_NE(list.Editor(), nullptr);
    EXPECT_TRUE(list.State().Row(0).selected);
    list.Editor()->setText("abc");
    EXPECT_FALSE(list.EndEdit(true));
    EXPECT_EQ(list.GetItemText(0, 1), "10");
    EXPECT_TRUE(parent.messages.empty());

    ASSERT_TRUE(list.StartEdit(0, 1));
    list.Editor()->setText("25");
    EXPECT_TRUE(list.EndEdit(true));
    EXPECT_EQ(list.GetItemText(0, 1), "25");
    EXPECT_EQ(list.topLevelItem(0)->text(1), "25");
    ASSERT_EQ(parent.messages.size(), 1u);
    // A saved edit notifies the owner with the row (0) in wparam and the column (1) in lparam.
    EXPECT_EQ(parent.messages[0], std::make_tuple(kReportEditNotify, uintptr_t{0}, intptr_t{1}));

    // A begin-edit callback may refuse.
    list.onBeginEdit = [](CReportCtrl*, int, int) { return false; };
    // Refused by onBeginEdit, StartEdit returns false and leaves no edit open.
    EXPECT_FALSE(list.StartEdit(0, 0));
    EXPECT_FALSE(list.IsEditing());
}

TEST(ReportCtrl, RowChangesCloseAnEditTheOwnerKeepsOpen) {
    test::App();
    // No parent here, so notifications are not checked.
    CReportCtrl list;
    list.InsertColumn(0, "Name", 100);
    list.SetEditable(true);
    // The owner refuses every end of edit; a row change must still not leave
    // the edit on a row that moved away under it, nor save the typed text.
    list.onEndEdit = [](CReportCtrl*, int, int) { return false; };
    const std::vector<std::pair<const char*, std::function<void(CReportCtrl&)>>> changes = {
        {"move up", [](CReportCtrl& l) { l.MoveUp(1); }},
        {"move to bottom", [](CReportCtrl& l) { l.MoveToBottom(1); }},
        {"insert before", [](CReportCtrl& l) { l.InsertItem(0, "new"); }},
        {"delete another row", [](CReportCtrl& l) { l.DeleteItem(0, false); }},
        {"delete this row", [](CReportCtrl& l) { l.DeleteItem(1, false); }},
        {"delete unchecked rows", [](CReportCtrl& l) { l.DeleteItems(kRsUnchecked); }},
    };
    // Each case rebuilds rows a0..a2, opens an edit on row 1 with typed text, then applies one
    // change. Unticked rows are all three here, so "delete unchecked rows" empties the list.
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        list.DeleteItems(kRsAny);
        for (int i = 0; i < 3; ++i)
            list.InsertItem(i, QStringLiteral("a%1").arg(i));
        ASSERT_TRUE(list.StartEdit(1, 0));
        list.Editor()->setText("typed");
        EXPECT_FALSE(list.EndEdit(true));
        EXPECT_TRUE(list.IsEditing()); // the owner's word holds while rows stay put
        change(list);
        // Whatever the owner said, the row change closes the editor and drops the typed text from
        // every row.
        EXPECT_FALSE(list.IsEditing());
        EXPECT_EQ(list.Editor(), nullptr);
        for (int row = 0; row < list.State().RowCount(); ++row)
            EXPECT_NE(list.GetItemText(row, 0), "typed");
    }
}

TEST(ReportCtrl, MovesAndColoursReachTheWidget) {
    test::App();
    CReportCtrl list;
    list.InsertColumn(0, "Action", 100);
    for (int i = 0; i < 3; ++i) {
        list.InsertItem(i, QStringLiteral("a%1").arg(i));
    }
    // MoveToBottom returns the row's new index: a0 goes from 0 to 2, giving a1, a2, a0.
    EXPECT_EQ(list.MoveToBottom(0), 2);
    EXPECT_EQ(list.topLevelItem(2)->text(0), "a0");
    // Row -1 reaches row 1 here. 0x0000FF arrives as pure red, so the lowest byte is read as red.
    list.SetItemBkColor(-1, 0, 0x0000FF);
    EXPECT_EQ(list.topLevelItem(1)->background(0).color(), QColor(255, 0, 0));
    // Passing true with the last row deleted leaves row 1, the new last row, selected.
    list.DeleteItem(2, true);
    EXPECT_EQ(list.topLevelItemCount(), 2);
    EXPECT_TRUE(list.topLevelItem(1)->isSelected());
}

} // namespace
} // namespace velkarn

namespace velkarn {
namespace {

TEST(ReportCtrl, EscapeDiscardsTheEdit) {
    test::App();
    CReportCtrl list;
    list.InsertColumn(0, "Name", 100);
    list.InsertItem(0, "Macro 1");
    list.SetEditable(true);
    // Shown so that the editor can receive the simulated key click.
    list.show();
    ASSERT_TRUE(list.StartEdit(0, 0));
    list.Editor()->setText("Changed");
    // Escape closes the edit without saving, so the cell keeps "Macro 1".
    QTest::keyClick(list.Editor(), Qt::Key_Escape);
    EXPECT_FALSE(list.IsEditing());
    EXPECT_EQ(list.GetItemText(0, 0), "Macro 1");
}

// The macro editor and the profile manager open one edit after another; the
// first editor's focus-out must not end the second edit.
TEST(ReportCtrl, StartingAnEditWhileAnotherIsOpenKeepsTheNewOne) {
    test::App();
    CReportCtrl list;
    list.InsertColumn(0, "Name", 100);
    list.InsertItem(0, "Macro 1");
    list.InsertItem(1, "Macro 2");
    list.SetEditable(true);
    list.show();
    // Waiting for the window to become active lets the first editor really hold focus, since its
    // focus-out is the case under test.
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    ASSERT_TRUE(list.StartEdit(0, 0));
    QApplication::processEvents();
    ASSERT_TRUE(list.Editor()->hasFocus());
    list.Editor()->setText("First");
    // Opening a second edit saves the first one's text into row 0, and the new editor starts with
    // row 1's text.
    ASSERT_TRUE(list.StartEdit(1, 0));
    // Two passes let the first editor's queued focus-out be delivered before the checks.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(list.IsEditing());
    EXPECT_EQ(list.GetItemText(0, 0), "First");
    ASSERT_NE(list.Editor(), nullptr);
    EXPECT_EQ(list.Editor()->text(), "Macro 2");
}

} // namespace
} // namespace velkarn
