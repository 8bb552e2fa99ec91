// The firmware update dialog in this process (offscreen), with the skin of
// the build tree, scripted prompts and a recording update system: its
// controls sit where the skin puts them, the label follows the chosen path,
// and Update closes the dialog only when the updater started.
#include "app/path_table.h"
#include "skin/png_button.h"
#include "support/recording_update_system.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"
#include "ui/dialogs/update_dlg.h"
#include "ui_app.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velkarn {
namespace {

class UpdateDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::App();
        if (!QFile::exists(QString(VELKARN_BIN_DIR) + "/Skins/UpdateDlg.ini"))
            GTEST_SKIP() << "needs the generated skin in " << VELKARN_BIN_DIR;
        SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));
        ChosenUpdaterPath().clear();
        m_dialog = std::make_unique<CVelkarn_DlgUpdate>(m_store, nullptr, &m_prompts, &m_system);
    }
    void TearDown() override { ChosenUpdaterPath().clear(); }

    // Opens the dialog as Run does, without waiting in its loop.
    void Open() {
        ASSERT_TRUE(m_dialog->OnInitDialog());
        m_dialog->show();
    }
    std::string Updater() {
        const std::string path = m_dir.Write("flash", "#!/bin/sh\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    void Click(int id) { m_dialog->Button(id)->click(); }

    // The dialog reads its texts, and so the language choice, at every opening.
    test::XdgSandbox m_sandbox;
    test::TempDir m_dir;
    ProfileStore m_store;
    test::ScriptedPrompts m_prompts;
    test::RecordingUpdateSystem m_system;
    std::unique_ptr<CVelkarn_DlgUpdate> m_dialog;
};

TEST_F(UpdateDialogTest, ControlsSitWhereTheSkinPutsThem) {
    Open();
    EXPECT_TRUE(m_dialog->SkinLoaded());
    EXPECT_EQ(m_dialog->size(), QSize(460, 216));
    EXPECT_EQ(m_dialog->Description()->geometry(), QRect(24, 58, 412, 34));
    EXPECT_FALSE(m_dialog->Description()->text().isEmpty());
    EXPECT_EQ(m_dialog->PathLabel()->geometry(), QRect(24, 98, 412, 22));
    const auto* combo = m_dialog->findChild<QComboBox*>("1178");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->geometry(), QRect(24, 124, 412, 26));
    EXPECT_FALSE(combo->isVisible());
    const std::pair<int, QRect> buttons[] = {
        {update_ctl::kOpen, {24, 160, 98, 32}},
        {update_ctl::kBackup, {128, 160, 98, 32}},
        {update_ctl::kUpdate, {232, 160, 98, 32}},
        {update_ctl::kCancelUpdate, {336, 160, 98, 32}},
    };
    for (const auto& [id, rect] : buttons) {
        ASSERT_NE(m_dialog->Button(id), nullptr) << id;
        EXPECT_EQ(m_dialog->Button(id)->geometry(), rect) << id;
        EXPECT_TRUE(m_dialog->Button(id)->isEnabled()) << id;
    }
}

TEST_F(UpdateDialogTest, LabelFollowsTheChosenPathAcrossOpenings) {
    const std::string updater = Updater();
    m_prompts.paths = {updater, std::nullopt};
    Open();
    EXPECT_EQ(m_dialog->PathLabel()->text(), "");
    Click(update_ctl::kOpen);
    EXPECT_EQ(m_dialog->PathLabel()->toolTip().toStdString(), updater);

    // Closing as Cancel does keeps the choice for the next opening.
    m_dialog->CloseIfOpen();
    EXPECT_FALSE(m_dialog->isVisible());
    Open();
    EXPECT_EQ(m_dialog->PathLabel()->toolTip().toStdString(), updater);

    Click(update_ctl::kOpen); // cancelled
    EXPECT_EQ(m_dialog->PathLabel()->text(), "");
    EXPECT_EQ(ChosenUpdaterPath(), "");
}

TEST_F(UpdateDialogTest, UpdateClosesOnlyWhenTheUpdaterStarted) {
    Open();
    Click(update_ctl::kUpdate); // nothing chosen
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_TRUE(m_system.events.empty());

    ChosenUpdaterPath() = Updater();
    m_system.bootResult = 0;
    Click(update_ctl::kUpdate);
    EXPECT_TRUE(m_dialog->isVisible());

    m_system.bootResult = 1;
    Click(update_ctl::kUpdate);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_system.events.size(), 3u) << "two boot requests, one start";
    Open();
    EXPECT_EQ(m_dialog->PathLabel()->text(), "");
}

TEST_F(UpdateDialogTest, CancelUpdateForgetsTheChoiceAndCloses) {
    ChosenUpdaterPath() = Updater();
    Open();
    Click(update_ctl::kCancelUpdate);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(ChosenUpdaterPath(), "");
    EXPECT_TRUE(m_system.events.empty());
}

} // namespace
} // namespace velkarn
