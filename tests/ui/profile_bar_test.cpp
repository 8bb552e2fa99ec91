// The profile bar and the profile manager in this process (offscreen), with
// the skin of the build tree, the store over the store tests' keyboard fake
// and scripted prompts: Apply off the UI thread, the profile buttons, the
// default button, the pending-edit prompt, the menu and the dialog.
#include "app/localisation.h"
#include "app/path_table.h"
#include "app/settings_key.h"
#include "skin/png_button.h"
#include "skin/report_ctrl.h"
#include "store/profile_file.h"
#include "store/store_fixture.h"
#include "support/null_ports.h"
#include "ui/dialogs/velkarn_dlg_profile.h"
#include "ui/logic/main_messages.h"
#include "ui/main/keyboard_view.h"
#include "ui/main/profile_bar.h"
#include "ui/main/velkarn_dlg.h"
#include "ui_app.h"
#include "window_options.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <filesystem>
#include <gtest/gtest.h>

namespace velkarn::test {
namespace {

// IsOpen reports the public flag, so a test can make the window believe the assignment dialog is
// up; the refusal test sets it before choosing a profile.
class FakeAssignment final : public NullAssignmentDialog {
public:
    bool IsOpen() const override { return open; }
    bool open = false;
};

// Records every lighting hook call, so a test can check which hooks a profile command used, in
// what order, and with which argument.
class CountingLighting final : public NullLightingHooks {
public:
    void ReadLighting(bool fillUserModes) override { reads.push_back(fillUserModes); }
    void RefreshPanel() override { ++refreshed; }
    bool LightingOn() const override { return on; }
    void ResetLighting() override { ++resets; }
    void LoadUserMode(int profile) override { userModes.push_back(profile); }
    // Also clears `on`, so any later LightingOn check in the same command reads false.
    void SwitchLightingOff() override {
        on = false;
        ++switchedOff;
    }
    std::vector<bool> reads;
    std::vector<int> userModes;
    int refreshed = 0;
    int resets = 0;
    int switchedOff = 0;
    bool on = false;
};

class ProfileBarTest : public ::testing::Test {
protected:
    // GTEST_SKIP here returns only from this SetUp; a derived fixture must check IsSkipped itself.
    // The fake keyboard is put on profile 0 before the store that wraps it is built.
    void SetUp() override {
        App();
        if (!QFile::exists(QString(VELKARN_BIN_DIR) + "/Skins/Main.ini"))
            GTEST_SKIP() << "needs the generated skin in " << VELKARN_BIN_DIR;
        SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));
        m_keyboard.SetActiveProfile(0);
        // Declared after m_keyboard, which it is built over, so members are destroyed in reverse
        // order and the store goes before the keyboard it refers to.
        m_store = std::make_unique<ProfileStore>(m_keyboard);
    }

    // The window, with the keyboard's arrival handled (the store file then
    // exists) and the commands of the arrival forgotten.
    std::unique_ptr<CVelkarnDlg> MakeWindow() {
        // Starts from the in-process options over this store, then routes prompts, the assignment
        // dialog and the lighting hooks to the fixture's objects. openUrl reports success without
        // opening anything.
        MainWindowOptions o = test::InProcessWindowOptions(*m_store);
        o.prompts = &m_prompts;
        o.dialogs.assignment = &m_assignment;
        o.lighting = &m_lighting;
        o.openUrl = [](const QUrl&) { return true; };
        auto window = std::make_unique<CVelkarnDlg>(std::move(o));
        EXPECT_TRUE(window->OnInitDialog());
        // Lets the events queued by the dialog's start run before the profile message arrives.
        QCoreApplication::processEvents();
        window->WindowProc(kMsgProf, kTagProf, 0);
        // Clears the commands sent during the arrival, so a test's checks on the log see only its
        // own commands.
        m_keyboard.log.clear();
        // Assigns over the existing object rather than replacing it, because the window holds
        // &m_lighting. The counts from the arrival go, and the pointer stays valid.
        m_lighting = CountingLighting{};
        return window;
    }

    // An edit of key A in the active profile's area, as a dialog makes it.
    void EditKey(CVelkarnDlg& window, uint8_t type = 1) {
        {
            // The download runs off the UI thread, so the store is written under its lock. Byte 0
            // of key 0x1E's entry is set in the area of the keyboard's cached profile. The default
            // type 1 differs from the value the store starts with; the Default-button cases expect
            // key A to read 0 after a reset.
            std::lock_guard lock(m_store->StoreLock());
            m_store->EntryOf(m_keyboard.cache, 0x1E)[0] = type;
        }
        window.SetApplyPending(true);
    }
    // Reads the same byte as EditKey, under the same lock, for any profile index.
    uint8_t KeyA(int profile) {
        std::lock_guard lock(m_store->StoreLock());
        return m_store->EntryOf(profile, 0x1E)[0];
    }
    // True if any command name in the keyboard's log matches exactly, for example
    // "WriteStatus(2)".
    bool Sent(const std::string& name) const {
        const auto names = m_keyboard.Names();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // Spins until the bar reports no Apply running. The ASSERT inside ends only this helper, not
    // the calling test.
    static void ApplyToEnd(CVelkarnDlg& window) {
        ASSERT_TRUE(SpinUntil([&] { return !window.ProfileBarPanel().ApplyRunning(); }));
    }
    // Profile numbers are zero-based: profile 2 maps to the button kProfile1 + 2, the one the
    // tests send as cmd::kProfile3.
    static bool Highlighted(CVelkarnDlg& window, int profile) {
        return window.CommandButton(cmd::kProfile1 + profile)->Extra();
    }

    XdgSandbox m_sandbox;
    FakeKeyboard m_keyboard;
    ScriptedPrompts m_prompts;
    FakeAssignment m_assignment;
    CountingLighting m_lighting;
    std::unique_ptr<ProfileStore> m_store;
};

TEST_F(ProfileBarTest, ApplyWithNothingPendingShowsTheProgressAndSendsNothing) {
    auto window = MakeWindow();
    // The progress label is hidden before Apply, shown while it runs and hidden again after it
    // ends, even when nothing is pending.
    QLabel* progress = window->ControlLabel(cmd::kProgress);
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(progress->isVisibleTo(window.get()));
    window->Apply();
    EXPECT_TRUE(progress->isVisibleTo(window.get()));
    ApplyToEnd(*window);
    EXPECT_FALSE(progress->isVisibleTo(window.get()));
    EXPECT_TRUE(m_keyboard.log.empty()) << ::testing::PrintToString(m_keyboard.Names());
}

TEST_F(ProfileBarTest, ApplyDownloadsOffTheUiThreadWhileTheWindowKeepsGoing) {
    auto window = MakeWindow();
    EditKey(*window);
    QCoreApplication::processEvents(); // as in OkHidesOnlyAfterTheApplyHasEnded
    QLabel* progress = window->ControlLabel(cmd::kProgress);
    {
        // The download waits for this lock: the UI thread, holding it, must
        // still step the animation and answer.
        std::unique_lock hold(m_store->DownloadLock());
        // Apply must return while the download is still blocked on `hold`; otherwise the UI thread
        // would stall here and the lambda below could never run.
        window->Apply();
        std::set<qint64> frames;
        // Each distinct pixmap cache key is one frame. Four different keys show the UI thread kept
        // stepping the animation while the download waited.
        ASSERT_TRUE(SpinUntil([&] {
            frames.insert(progress->pixmap().cacheKey());
            return frames.size() >= 4;
        })) << "the animation does not move";
        EXPECT_TRUE(window->ProfileBarPanel().ApplyRunning());
        // No switch and no other edit under the download.
        window->OnCommand(cmd::kProfile3);
        window->OnCommand(cmd::kDefault);
        EXPECT_FALSE(Sent("WriteStatus(2)"));
        EXPECT_TRUE(m_prompts.calls.empty());
        EXPECT_TRUE(window->ApplyPending());
    }
    ApplyToEnd(*window);
    EXPECT_FALSE(window->ApplyPending());
    EXPECT_FALSE(progress->isVisibleTo(window.get()));
    // Releasing `hold` lets the download finish. Only the edited profile's key map is written,
    // framed by the begin and end commands.
    EXPECT_EQ(m_keyboard.Names(),
              (std::vector<std::string>{"BeginUpdate", "WriteMacroArea", "WriteKeyMap(0)", "EndUpdate"}));
    ProfileContents saved;
    ASSERT_TRUE(ReadProfileContents(ProfileStoreFilePath(), saved));
    // Entries are 16 bytes each, so key A (0x1E = 30) starts at byte 30 × 16 = 480 of area 0 in
    // the saved file.
    EXPECT_EQ(saved.block->Area(0)[0x1E * 16], 1);
}

TEST_F(ProfileBarTest, AFailedDownloadKeepsApplyAndShowsItsMessageAfterwards) {
    auto window = MakeWindow();
    {
        std::lock_guard lock(m_store->StoreLock());
        // One hundred macros, each built with the arguments (id, 20, u"m"), make this download
        // fail with the EXTRA_MACRO_TOO_LONG message.
        for (int i = 0; i < 100; ++i)
            m_store->Macros().push_back(MakeMacro(static_cast<uint16_t>(i + 1), 20, u"m"));
    }
    window->SetApplyPending(true);
    window->Apply();
    // No message while the download is still running; it appears only once Apply has ended.
    EXPECT_TRUE(m_prompts.calls.empty());
    ApplyToEnd(*window);
    // A failed download leaves the edits pending, so Apply can be retried.
    EXPECT_TRUE(window->ApplyPending());
    EXPECT_EQ(m_prompts.Messages(), std::vector<std::string>{"topmost:" + Text("EXTRA_MACRO_TOO_LONG")});
}

TEST_F(ProfileBarTest, OkHidesOnlyAfterTheApplyHasEnded) {
    auto window = MakeWindow();
    window->Show();
    EditKey(*window);
    // The window's own events first: one that redraws the keys waits for the
    // store lock, which the download holds while it waits for `hold`.
    QCoreApplication::processEvents();
    // Held before OK, so the download cannot finish until it is released below.
    std::unique_lock hold(m_store->DownloadLock());
    window->OnCommand(cmd::kOk);
    QCoreApplication::processEvents();
    // OK must not hide the window while its Apply is still running; it hides only after the
    // download ends.
    EXPECT_TRUE(window->isVisible());
    hold.unlock();
    ApplyToEnd(*window);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(Sent("WriteKeyMap(0)"));
}

TEST_F(ProfileBarTest, TheActiveProfilesButtonRereadsTheLightingWithoutSwitching) {
    auto window = MakeWindow();
    m_lighting.on = true;
    // The user-mode code is set in status byte 12 both on the keyboard and in the store's copy, so
    // the two agree.
    m_keyboard.status[12] = DeviceStatus::kUserModeCode;
    m_store->Status().bytes[12] = DeviceStatus::kUserModeCode;
    // Profile 0 is already active: the lighting is read with fillUserModes false, user mode 0 is
    // loaded, the panel is refreshed once and the lighting is switched off once. No WriteStatus is
    // sent and the highlight stays on profile 0.
    window->OnCommand(cmd::kProfile1);
    EXPECT_EQ(m_lighting.reads, std::vector<bool>{false});
    EXPECT_EQ(m_lighting.userModes, std::vector<int>{0});
    EXPECT_EQ(m_lighting.refreshed, 1);
    EXPECT_EQ(m_lighting.switchedOff, 1);
    EXPECT_FALSE(Sent("WriteStatus(0)"));
    EXPECT_TRUE(Highlighted(*window, 0));
}

TEST_F(ProfileBarTest, AnotherProfilesButtonSwitchesAndMovesTheHighlight) {
    auto window = MakeWindow();
    // Turned on first, so the check below shows that a switch leaves colour mode.
    window->View().SetColourMode(true);
    window->OnCommand(cmd::kProfile3);
    EXPECT_TRUE(Sent("WriteStatus(2)"));
    EXPECT_EQ(m_keyboard.cache, 2);
    EXPECT_EQ(m_store->SelectedProfile(), 2);
    EXPECT_FALSE(Highlighted(*window, 0));
    EXPECT_TRUE(Highlighted(*window, 2));
    EXPECT_FALSE(window->View().ColourMode());
    EXPECT_EQ(window->CommandButton(cmd::kProfiles)->text().toStdString(), Text("PROFILE_3"));
    const auto menu = window->ProfileBarPanel().ProfileMenu();
    EXPECT_EQ(CheckedText(menu), Text("PROFILE_3"));

    // A switch the keyboard refuses leaves the highlight where it was.
    m_keyboard.failCommand = "WriteStatus";
    window->OnCommand(cmd::kProfile2);
    EXPECT_TRUE(Highlighted(*window, 2));
    EXPECT_FALSE(Highlighted(*window, 1));
}

TEST_F(ProfileBarTest, TheDefaultButton) {
    struct Case {
        const char* name;
        bool yes;
        bool lightingOn;
        uint8_t keyAfter;
        int lightingResets;
        bool sent;
    };
    // Fields in order: trace name, answer to the prompt, lighting on, key A's byte after the
    // command, expected lighting resets, whether a key map is sent.
    const Case cases[] = {
        {"No changes nothing", false, true, 1, 0, false},
        {"Yes with the lighting off resets the keys only", true, false, 0, 0, true},
        {"Yes with the lighting on resets the lighting too", true, true, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh window over the same store and keyboard. The Apply below brings
        // key A to 1 with nothing pending, and the log and prompts are cleared so only Default's
        // effects are counted.
        auto window = MakeWindow();
        EditKey(*window);
        window->Apply();
        ApplyToEnd(*window);
        m_keyboard.log.clear();
        m_prompts.calls.clear();
        m_prompts.yes = c.yes;
        m_lighting.on = c.lightingOn;

        window->OnCommand(cmd::kDefault);
        EXPECT_EQ(m_prompts.Messages(), std::vector<std::string>{"yesno:" + Text("MAIN_PROMPT_DEFAULT")});
        // On No, key A keeps the applied 1; on Yes, it goes back to 0 at once, before the download
        // ends.
        EXPECT_EQ(KeyA(0), c.keyAfter);
        EXPECT_EQ(m_lighting.resets, c.lightingResets);
        ApplyToEnd(*window);
        EXPECT_EQ(Sent("WriteKeyMap(0)"), c.sent);
        // Pending is clear after each answer: No changes nothing, and Yes applies its reset
        // itself.
        EXPECT_FALSE(window->ApplyPending());
    }
}

TEST_F(ProfileBarTest, PendingEditsAskFirst) {
    {
        SCOPED_TRACE("Yes: Apply, then the switch");
        auto window = MakeWindow();
        EditKey(*window);
        m_prompts.yes = true;
        window->OnCommand(cmd::kProfile2);
        EXPECT_EQ(m_prompts.Messages(), std::vector<std::string>{"yesno:" + Text("PROFILE_SELECT_PROMPT")});
        // Yes starts Apply off the UI thread, so the test spins until the switch to profile 1 is
        // seen. The key-map write must come before WriteStatus(1) in the log.
        ASSERT_TRUE(SpinUntil([&] { return m_keyboard.cache == 1; }));
        const auto names = m_keyboard.Names();
        const auto write = std::find(names.begin(), names.end(), "WriteKeyMap(0)");
        const auto status = std::find(names.begin(), names.end(), "WriteStatus(1)");
        ASSERT_NE(write, names.end());
        ASSERT_NE(status, names.end());
        EXPECT_LT(write, status);
        EXPECT_TRUE(Highlighted(*window, 1));
        EXPECT_EQ(KeyA(0), 1);
    }
    {
        SCOPED_TRACE("No: the edits go, then the switch");
        // The first block left the keyboard on profile 1, and the store persists. The keyboard is
        // reset to profile 0, and `applied` is key A's byte in profile 0 as the first block wrote
        // it.
        m_keyboard.SetActiveProfile(0);
        m_keyboard.cache = 0;
        m_prompts.calls.clear();
        auto window = MakeWindow();
        const uint8_t applied = KeyA(0);
        EditKey(*window, 7);
        m_prompts.yes = false;
        window->OnCommand(cmd::kProfile3);
        EXPECT_EQ(KeyA(0), applied);
        // Guards that 7 differs from the applied value, so the equality above shows the edit was
        // dropped.
        EXPECT_NE(applied, 7);
        EXPECT_TRUE(Sent("WriteStatus(2)"));
        EXPECT_FALSE(Sent("WriteKeyMap(0)"));
        EXPECT_FALSE(window->ApplyPending());
        EXPECT_TRUE(Highlighted(*window, 2));
    }
}

TEST_F(ProfileBarTest, AChoiceWhileTheAssignmentDialogIsOpenIsRefused) {
    auto window = MakeWindow();
    EditKey(*window);
    m_assignment.open = true;
    // The profile button and the menu item both get the same OK-only message. Per the menu test
    // below, kProfileMenuFirst + 2 selects profile 1, hence the WriteStatus(1) check.
    for (int id : {cmd::kProfile3, cmd::kProfileMenuFirst + 2}) {
        m_prompts.calls.clear();
        window->OnCommand(id);
        EXPECT_EQ(m_prompts.Messages(), std::vector<std::string>{"ok:" + Text("PROFILE_SEELCT_PROMPT2")});
    }
    EXPECT_FALSE(Sent("WriteStatus(2)"));
    EXPECT_FALSE(Sent("WriteStatus(1)"));
    EXPECT_EQ(m_keyboard.cache, 0);
    EXPECT_TRUE(window->ApplyPending());
    EXPECT_EQ(KeyA(0), 1);
    EXPECT_TRUE(Highlighted(*window, 0));
}

TEST_F(ProfileBarTest, WithoutAKeyboardTheDefaultItemIsCheckedAndNoRow) {
    m_keyboard.present = false;
    auto window = MakeWindow();
    const auto menu = window->ProfileBarPanel().ProfileMenu();
    // Five items; the first is the default profile, and it is the checked one when no keyboard is
    // present.
    ASSERT_EQ(menu.size(), 5u);
    EXPECT_TRUE(menu[0].checked);
    EXPECT_EQ(menu[0].text, Text("DEFAULT_PROFILE_NAME"));
    EXPECT_EQ(window->CommandButton(cmd::kProfiles)->text().toStdString(), Text("DEFAULT_PROFILE_NAME"));

    CVelkarn_DlgProfile dialog(window.get(), *m_store, m_prompts);
    ASSERT_TRUE(dialog.OnInitDialog());
    // Three rows with none checked (GetFirstItem returns -1), since no keyboard means no active
    // profile.
    EXPECT_EQ(dialog.List()->GetItemCount(), 3);
    EXPECT_EQ(dialog.List()->GetFirstItem(kRsChecked), -1);
    dialog.OnCancel();
}

class ProfileManagerTest : public ProfileBarTest {
protected:
    // The base SetUp may have skipped; GTEST_SKIP there ends only that function, so this must stop
    // here, before a window is built.
    void SetUp() override {
        ProfileBarTest::SetUp();
        if (IsSkipped())
            return;
        m_window = MakeWindow();
        m_dialog = std::make_unique<CVelkarn_DlgProfile>(m_window.get(), *m_store, m_prompts);
        // Registers the open profile dialog with the window, so profile changes made from the
        // window's menu reach its rows.
        m_window->SetDialogs({&m_assignment, m_dialog.get(), nullptr});
        ASSERT_TRUE(m_dialog->OnInitDialog());
        m_dialog->show();
    }
    void TearDown() override {
        // Cancels a dialog that is still open, then releases the dialog before the window it was
        // created with.
        if (m_dialog && m_dialog->IsOpen())
            m_dialog->OnCancel();
        m_dialog.reset();
        m_window.reset();
    }
    // Collects one column's text from every row, top to bottom.
    std::vector<std::string> Column(int column) const {
        std::vector<std::string> texts;
        for (int r = 0; r < m_dialog->List()->GetItemCount(); ++r)
            texts.push_back(m_dialog->List()->GetItemText(r, column).toStdString());
        return texts;
    }

    std::unique_ptr<CVelkarnDlg> m_window;
    std::unique_ptr<CVelkarn_DlgProfile> m_dialog;
};

TEST_F(ProfileManagerTest, OpensWithTheOnboardRowsAndTheActiveOneChecked) {
    EXPECT_TRUE(m_dialog->IsOpen());
    EXPECT_EQ(Column(1), (std::vector<std::string>{Text("PROFILE_1"), Text("PROFILE_2"), Text("PROFILE_3")}));
    const std::string folder = DataFolder() + "/";
    // Column 2 holds the folder with a trailing slash; all three onboard rows show the data
    // folder.
    EXPECT_EQ(Column(2), (std::vector<std::string>{folder, folder, folder}));
    EXPECT_EQ(m_dialog->List()->GetFirstItem(kRsChecked), 0);
    EXPECT_FALSE(m_dialog->Pending());
    EXPECT_FALSE(m_dialog->Button(CVelkarn_DlgProfile::kIdApply)->isEnabled());
}

TEST_F(ProfileManagerTest, ApplyOfACheckedRowSwitchesRecordsAndReloads) {
    // Checking row 2 makes the dialog pending and enables its Apply button.
    m_dialog->List()->OnUserCheckClick(2, true);
    EXPECT_TRUE(m_dialog->Pending());
    EXPECT_TRUE(m_dialog->Button(CVelkarn_DlgProfile::kIdApply)->isEnabled());
    EditKey(*m_window);

    m_dialog->OnApply();
    EXPECT_TRUE(Sent("WriteStatus(2)"));
    EXPECT_TRUE(Sent("ReadKeyMap(2)")) << "the store is reloaded from the keyboard";
    EXPECT_EQ(m_keyboard.cache, 2);
    // PROFILE00 records the checked row 1-based (row 2 → "3"). Each onboard row records the store
    // file path with ".fwc" appended.
    EXPECT_EQ(ReadProfileString("PROFILE00", ""), "3");
    const std::string stored = ProfileStoreFilePath() + ".fwc";
    for (const char* name : {"PROFILE01", "PROFILE02", "PROFILE03"})
        EXPECT_EQ(ReadProfileString(name, ""), stored) << name;
    EXPECT_FALSE(m_dialog->Pending());
    // The window's own edit is no longer pending after the dialog's Apply.
    EXPECT_FALSE(m_window->ApplyPending());
    EXPECT_EQ(m_window->CommandButton(cmd::kProfiles)->text().toStdString(), Text("PROFILE_3"));
}

TEST_F(ProfileManagerTest, AnAddedRowCheckedSwitchesNothing) {
    m_prompts.paths.push_back(std::string("/somewhere/Extra.fwc"));
    m_dialog->OnLoad();
    ASSERT_EQ(m_dialog->List()->GetItemCount(), 4);
    // An added row shows the file name without its extension and the folder with a trailing slash.
    EXPECT_EQ(Column(1)[3], "Extra");
    EXPECT_EQ(Column(2)[3], "/somewhere/");
    m_dialog->List()->OnUserCheckClick(3, true);
    m_dialog->OnApply();
    // Checking row 3 (an added file) sends no switch and leaves the keyboard on profile 0. The
    // choice is only recorded: "4" and PROFILE04.
    EXPECT_FALSE(Sent("WriteStatus(3)"));
    EXPECT_EQ(m_keyboard.cache, 0);
    EXPECT_EQ(ReadProfileString("PROFILE00", ""), "4");
    EXPECT_EQ(ReadProfileString("PROFILE04", ""), "/somewhere/Extra.fwc");
}

TEST_F(ProfileManagerTest, AddWritesADefaultProfileFileAndDeleteKeepsTheOnboardRows) {
    const std::string added = m_sandbox.DataHome() + "/New Profile.fwc";
    m_prompts.paths.push_back(added);
    m_dialog->OnAdd();
    // Add asks for a save path, offers the data folder plus the new-profile name, and asks before
    // overwriting.
    ASSERT_EQ(m_prompts.calls.back().kind, "save");
    EXPECT_EQ(m_prompts.calls.back().request.initialName, DataFolder() + Text("PROFILE_NEW"));
    EXPECT_TRUE(m_prompts.calls.back().request.confirmOverwrite);
    // The written default profile file must be exactly 32832 bytes.
    EXPECT_EQ(std::filesystem::file_size(added), 32832u);
    m_prompts.paths.push_back(std::string("/x/Second.fwc"));
    m_dialog->OnLoad();
    ASSERT_EQ(m_dialog->List()->GetItemCount(), 5);

    // The last row goes and the one above it is selected.
    m_dialog->List()->SetItemStates(4, kRsSelected);
    m_dialog->OnDelete();
    EXPECT_EQ(m_dialog->List()->GetItemCount(), 4);
    EXPECT_EQ(m_dialog->List()->GetFirstItem(kRsSelected), 3);
    // An onboard row stays: its place is its profile number.
    m_dialog->List()->SetItemStates(1, kRsSelected);
    m_dialog->OnDelete();
    // The count stays 4: onboard row 1 is not deleted, because a row's place is its profile
    // number.
    EXPECT_EQ(m_dialog->List()->GetItemCount(), 4);

    // A file that cannot be written adds no row.
    m_prompts.paths.push_back(std::string("/nonexistent-folder/x.fwc"));
    m_dialog->OnAdd();
    EXPECT_EQ(m_dialog->List()->GetItemCount(), 4);
    EXPECT_EQ(m_prompts.Messages().back(), "ok:" + Text("PROFILE_NEW_FAILED"));
}

TEST_F(ProfileManagerTest, ASwitchFromTheMenuChecksTheRowOfAnOpenDialog) {
    m_window->OnCommand(cmd::kProfileMenuFirst + 2);
    EXPECT_TRUE(Sent("WriteStatus(1)"));
    // The menu switch to profile 1 checks row 1 of the open dialog without making it pending.
    EXPECT_EQ(m_dialog->List()->GetFirstItem(kRsChecked), 1);
    EXPECT_FALSE(m_dialog->Pending());

    // With the dialog's own changes pending the switch asks first.
    m_dialog->List()->OnUserCheckClick(2, true);
    m_prompts.yes = false;
    // The dialog's checked row 2 is pending, so the window asks first. On No, the keyboard ends on
    // profile 0, the menu's choice, not on the dialog's row.
    m_window->OnCommand(cmd::kProfileMenuFirst + 1);
    EXPECT_EQ(m_prompts.Messages().back(), "yesno:" + Text("PROFILE_SELECT_PROMPT"));
    EXPECT_EQ(m_keyboard.cache, 0);

    // Closing the window's child dialogs must close the profile manager as well.
    m_window->WindowProc(kMsgCloseChildren, 0, 0);
    EXPECT_FALSE(m_dialog->IsOpen());
}

} // namespace
} // namespace velkarn::test
