/*
 * Exercises the tray icon, the hyperlink control and the Qt file prompts, each widget test first
 * setting up the shared application with test::App(). The tray tests give CTrayIcon an icon loader
 * and a command callback that records which menu command ids reach the caller, and rename the
 * items through the menu callback before the menu is built. The hyperlink tests swap in openers
 * that return a status code, and catch the shown messages with ScriptedPrompts. The file dialog
 * test closes each modal dialog from a zero-delay timer so that the prompt call returns.
 */
#include "app/prompts.h"
#include "qt_app.h"
#include "skin/hyper_link.h"
#include "skin/prompts.h"
#include "skin/tray_icon.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

namespace velkarn {
namespace {

TEST(TrayIcon, MenuTextsComeFromTheCallbackAndTheFirstItemIsTheDefault) {
    test::App();
    CTrayIcon tray;
    std::vector<int> commands;
    // The loader gives an empty icon for any id, so no icon resources are needed.
    tray.SetIconLoader([](int) { return QIcon(); });
    const bool shown = tray.Create("Keyboard", 128, {{32771, "Open"}, {32773, "About"}, {32774, "Exit"}},
                                   [&commands](int command) { commands.push_back(command); });
    // Without a tray (as offscreen) Create says so, yet the icon is made so
    // that it shows once a tray comes up.
    EXPECT_EQ(shown, tray.TrayAvailable());
    EXPECT_TRUE(tray.IsPresent());
    EXPECT_TRUE(tray.SetIcon(141));
    tray.SetMenuCallback([](std::vector<TrayMenuItem>& items) {
        items[0].text = "Show window";
        items[1].text = "About Velkarn";
        items[2].text = "Quit";
    });
    QMenu* menu = tray.PrepareMenu();
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Show window");
    EXPECT_EQ(actions[1]->text(), "About Velkarn");
    EXPECT_EQ(actions[2]->text(), "Quit");
    // The first item becomes the menu's default action and is drawn bold; the others are not.
    EXPECT_EQ(menu->defaultAction(), actions[0]);
    EXPECT_TRUE(actions[0]->font().bold());
    EXPECT_FALSE(actions[2]->font().bold());
    // Preparing again (the next right click) does not pile up items.
    const QList<QAction*> again = tray.PrepareMenu()->actions();
    ASSERT_EQ(again.size(), 3);

    again[2]->trigger();
    tray.OnDoubleClick();
    // Triggering the third action sends its id 32774, then the double click sends the first item's
    // id 32771.
    EXPECT_EQ(commands, (std::vector<int>{32774, 32771}));
    // A single click opens as a double click does; the context menu's own
    // activation and a middle click run nothing.
    commands.clear();
    tray.OnActivated(QSystemTrayIcon::Trigger);
    tray.OnActivated(QSystemTrayIcon::Context);
    tray.OnActivated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(commands, (std::vector<int>{32771}));
}

TEST(TrayIcon, OperationsOnAnAbsentIconFail) {
    test::App();
    CTrayIcon tray;
    // No Create was called, so there is no icon and each operation reports false.
    EXPECT_FALSE(tray.SetIcon(141));
    EXPECT_FALSE(tray.Hide());
    EXPECT_FALSE(tray.Show());
    EXPECT_FALSE(tray.Remove());
}

using test::ScriptedPrompts;

TEST(HyperLink, EmptyAddressTakesTheText) {
    test::App();
    // Only text is given, so it also serves as the address and the tooltip.
    CHyperLink link("https://velkarn.example");
    EXPECT_EQ(link.GetURL(), "https://velkarn.example");
    EXPECT_EQ(link.toolTip(), "https://velkarn.example");
    EXPECT_EQ(link.CurrentColour(), QColor(0x00, 0x00, 0xEE)); // 0xEE0000 with red in the low byte
}

TEST(HyperLink, FailedOpenExplainsAndKeepsTheColourSuccessTurnsVisited) {
    test::App();
    ScriptedPrompts prompts;
    CHyperLink link("Support");
    link.SetURL("https://velkarn.example/support");
    link.SetPrompts(&prompts);
    std::vector<QString> opened;
    link.SetOpener([&opened](const QString& address) {
        opened.push_back(address);
        // A result of 2 makes Open fail, and the box carries the file-not-found text checked
        // below.
        return 2;
    });
    EXPECT_FALSE(link.Open());
    EXPECT_FALSE(link.IsVisited());
    EXPECT_EQ(link.CurrentColour(), QColor(0x00, 0x00, 0xEE));
    ASSERT_EQ(Texts(prompts).size(), 1u);
    EXPECT_EQ(Texts(prompts)[0], "Unable to open hyperlink:\n\nThe specified file was not found.");

    // A result of 42 counts as success: Open returns true and the colour turns to the visited one.
    link.SetOpener([](const QString&) { return 42; });
    EXPECT_TRUE(link.Open());
    EXPECT_TRUE(link.IsVisited());
    EXPECT_EQ(link.CurrentColour(), QColor(0x55, 0x1A, 0x8B));
    link.SetOpener([](const QString&) { return 0; });
    link.Open();
    EXPECT_TRUE(link.IsVisited()); // visited stays for the life of the control
    // Only the first opener records addresses, so the list holds just the failed attempt's
    // address.
    EXPECT_EQ(opened, (std::vector<QString>{"https://velkarn.example/support"}));
}

TEST(HyperLink, ErrorTexts) {
    EXPECT_EQ(HyperlinkErrorText(31),
              "There is no application associated\nwith the given filename extension.");
    // The sharing-violation text keeps its trailing space.
    EXPECT_EQ(HyperlinkErrorText(26), "A sharing violation occurred. ");
    // A code without a text of its own falls back to a message carrying the number.
    EXPECT_EQ(HyperlinkErrorText(99), "Unknown Error (99) occurred.");
}

TEST(QtPrompts, WindowsFiltersBecomeQtFilters) {
    test::App();
    // Bars split the text into description and pattern pairs, and a final || ends it. A
    // description that already holds its pattern stays as it is, "All files" gains " (*.*)", and
    // the pairs are joined with ;;.
    EXPECT_EQ(QtFilterFromWindows("Profile (*.fwc)|*.fwc|All files|*.*||"),
              "Profile (*.fwc);;All files (*.*)");
    EXPECT_EQ(QtFilterFromWindows(""), "");
}

// The profile manager's Load asks for "<data folder>/*.fwc": the dialog opens
// in that folder with the profile files' filter, not in the folder the
// program was started from.
TEST(QtPrompts, FileDialogsOpenInTheFolderOfTheirInitialName) {
    test::App();
    test::TempDir folder;
    struct Seen {
        QString folder;
        QString filter;
    };
    const auto open = [](bool save, const FileDialogRequest& request) {
        Seen seen;
        // The timer fires inside the dialog's modal loop, so the active modal widget is the
        // dialog. Rejecting it makes the prompt return nullopt.
        QTimer::singleShot(0, [&seen] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // Canonical paths on both sides keep a symlinked temporary folder from failing the
            // comparison.
            seen = {QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
                    dialog->selectedNameFilter()};
            dialog->reject();
        });
        QtPrompts prompts;
        EXPECT_EQ(save ? prompts.SaveFile(request) : prompts.OpenFile(request), std::nullopt);
        return seen;
    };
    const QString expected = QFileInfo(QString::fromStdString(folder.Path())).canonicalFilePath();
    FileDialogRequest load;
    load.defaultExtension = "fwc";
    load.initialName = folder.Path() + "/*.fwc";
    // The descriptions are bare patterns, so the first pair selects "(*.fwc)".
    load.filter = "(*.fwc)|*.fwc|(*.*)|*.*||";
    // The same request is used for both the open dialog and the save dialog.
    for (bool save : {false, true}) {
        const Seen seen = open(save, load);
        EXPECT_EQ(seen.folder, expected) << save;
        EXPECT_EQ(seen.filter, "(*.fwc)") << save;
    }
}

} // namespace
} // namespace velkarn
