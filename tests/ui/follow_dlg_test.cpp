// The rules dialog of following the program in front: a program picked from
// the running ones or typed, its profile, the default and the switch, saved
// on OK in one piece.
#include "app/localisation.h"
#include "app/path_table.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"
#include "ui/main/follow_dlg.h"
#include "ui_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <gtest/gtest.h>

namespace velkarn {
namespace {

class FollowDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::App();
        SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));
    }
    test::XdgSandbox m_sandbox;
    test::ScriptedPrompts m_prompts;
};

TEST_F(FollowDlgTest, PickedAndTypedProgramsAreSavedWithTheDefaultOnOk) {
    FollowRules start;
    start.programs = {{"editor", 2}};
    std::optional<FollowRules> saved;
    CFollowDlg dialog(
        start, {"bash", "spacegame"},
        [&](const FollowRules& r) {
            saved = r;
            return true;
        },
        m_prompts);
    ASSERT_EQ(dialog.ProgramBox()->count(), 2);
    EXPECT_EQ(dialog.RuleList()->count(), 1);

    dialog.ProgramBox()->setCurrentIndex(1); // "spacegame", running now
    dialog.ProfileBox()->setCurrentIndex(1);
    dialog.AddRule();
    dialog.ProgramBox()->setCurrentText("Editor"); // typed: the same program, another profile
    dialog.ProfileBox()->setCurrentIndex(0);
    dialog.AddRule();
    EXPECT_EQ(dialog.RuleList()->count(), 2);
    // Typed and not added: OK takes it too.
    dialog.ProgramBox()->setCurrentText("Notes App");
    dialog.ProfileBox()->setCurrentIndex(2);
    dialog.DefaultBox()->setCurrentIndex(1);
    dialog.EnabledBox()->setChecked(false);
    if (const char* shot = std::getenv("VELKARN_FOLLOW_DLG_SHOT"))
        dialog.grab().save(shot);
    dialog.accept();

    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->programs, (std::vector<FollowRule>{{"editor", 0}, {"spacegame", 1}, {"Notes App", 2}}));
    EXPECT_EQ(saved->defaultProfile, std::optional<int>(0));
    EXPECT_FALSE(saved->enabled);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(FollowDlgTest, ASaveThatFailsKeepsTheDialogOpen) {
    CFollowDlg dialog(
        {}, {}, [](const FollowRules&) { return false; }, m_prompts);
    dialog.show();
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(m_prompts.Messages(), std::vector<std::string>{"ok:" + Text("FOLLOW_SAVE_ERROR")});
}

} // namespace
} // namespace velkarn
