// The main window in this process (offscreen), with the skin of the build
// tree, a store over a fake keyboard port and scripted prompts: messages and
// their tags, the keyboard, colour marks, flip, bank captions and removal.
#include "app/localisation.h"
#include "app/path_table.h"
#include "app/settings_key.h"
#include "app_process.h"
#include "device/service_library.h"
#include "model/key_assignment.h"
#include "model/key_button_table.h"
#include "platform/safe_format.h"
#include "skin/png_button.h"
#include "support/fake_keyboard.h"
#include "support/null_ports.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"
#include "ui/logic/main_messages.h"
#include "ui/logic/window_rules.h"
#include "ui/main/about_dlg.h"
#include "ui/main/ctl_service.h"
#include "ui/main/main_pictures.h"
#include "ui/main/ui_call_bridge.h"
#include "ui/main/velkarn_dlg.h"
#include "ui_app.h"
#include "window_options.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace velkarn {
namespace {

using test::App;
using test::SpinUntil;

using test::FakeKeyboard;
using test::ScriptedPrompts;

class CountingDialogs final : public test::NullAssignmentDialog {
public:
    void Run(const KeyTarget& target) override {
        composite.push_back(target);
        if (whileOpen)
            whileOpen();
    }
    void CloseIfOpen() override { ++closed; }
    bool IsOpen() const override { return open; }
    std::vector<KeyTarget> composite;
    std::function<void()> whileOpen; // runs while the dialog is up
    int closed = 0;
    bool open = false;
};

class CountingLighting final : public test::NullLightingHooks {
public:
    void ReadLighting(bool fillUserModes) override { reads.push_back(fillUserModes); }
    void RefreshPanel() override { ++refreshed; }
    bool LightingOn() const override { return on; }
    void PreviewTick() override { ++ticks; }
    void ShowKeyColours() override { ++keyColours; }
    std::vector<bool> reads;
    int keyColours = 0;
    int refreshed = 0;
    bool on = false;
    int ticks = 0;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        if (!QFile::exists(QString(VELKARN_BIN_DIR) + "/Skins/Main.ini"))
            GTEST_SKIP() << "needs the generated skin in " << VELKARN_BIN_DIR;
        SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));
        m_store = std::make_unique<ProfileStore>(m_port);
    }

    MainWindowOptions Options() {
        MainWindowOptions o = test::InProcessWindowOptions(*m_store);
        o.prompts = &m_prompts;
        o.dialogs.assignment = &m_dialogs;
        o.openUrl = [this](const QUrl& url) {
            m_opened.push_back(url);
            return m_launcher;
        };
        return o;
    }

    std::unique_ptr<CVelkarnDlg> MakeWindow() {
        auto window = std::make_unique<CVelkarnDlg>(Options());
        EXPECT_TRUE(window->OnInitDialog());
        QCoreApplication::processEvents(); // "INIT"
        return window;
    }

    // The key-map area of the active profile in the store's block.
    std::span<uint8_t> Area() { return m_store->Block()->Area(m_port.cache); }
    static uint32_t Mark(std::span<uint8_t> area, int entry) { return area[entry * 16 + 8]; }

    test::XdgSandbox m_sandbox;
    test::NoKeyboard m_port;
    std::unique_ptr<ProfileStore> m_store;
    ScriptedPrompts m_prompts;
    CountingDialogs m_dialogs;
    std::vector<QUrl> m_opened;
    bool m_launcher = true; // whether openUrl finds something to open pages with
};

TEST_F(MainWindowTest, TagsMustMatchOrNothingHappens) {
    auto window = std::make_unique<CVelkarnDlg>(Options());
    ASSERT_TRUE(window->OnInitDialog());
    // The tray comes before the rest of the window; the posted "INIT" (menu,
    // hide) has not run yet, and a wrong tag must not run it.
    EXPECT_TRUE(window->TrayReady());
    window->show();
    EXPECT_EQ(window->WindowProc(kMsgInit, 0x494E4955, 0), 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->WindowProc(kMsgKill, kTagOpen, 0), 0);
    EXPECT_EQ(window->WindowProc(kMsgProf, 0, 0), 0);
    EXPECT_EQ(window->WindowProc(kMsgLang, kTagInit, 0), 0);
    EXPECT_EQ(window->WindowProc(0x1234, kTagInit, 0), 0);
    EXPECT_EQ(window->WindowProc(kMsgCommand, cmd::kClose, 0), 0); // not a command for outsiders
    // From another program only "OPEN", "KILL" and the commands for any
    // sender act, even with the right tag.
    EXPECT_EQ(window->DeliverMessage(kMsgInit, kTagInit, 0), 0);
    EXPECT_EQ(window->DeliverMessage(kMsgLang, kTagLang, 0), 0);
    EXPECT_EQ(window->DeliverMessage(kMsgSlider, 0, 0), 0);
    EXPECT_EQ(window->DeliverMessage(kMsgCommand, cmd::kClose, 0), 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->WindowProc(kMsgInit, kTagInit, 0), 1);
    EXPECT_EQ(window->ShownTrayIcon(), kIconNoKeyboard);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->WindowProc(kMsgCommand, cmd::kExit, 0), 1); // 32779 from any sender ends it
    EXPECT_EQ(m_store->Block(), nullptr);                         // the exit freed the store
}

TEST_F(MainWindowTest, OpenNeedsTheKeyboard) {
    auto window = MakeWindow();
    EXPECT_EQ(window->WindowProc(kMsgOpen, kTagOpen, 0), 1);
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(Texts(m_prompts).size(), 1u);
    EXPECT_EQ(Texts(m_prompts)[0], Text("MAIN_NO_DEVICE_PROMPT"));

    window->WindowProc(kMsgProf, kTagProf, 0);
    window->WindowProc(kMsgOpen, kTagOpen, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->ApplyPending()); // a reload leaves nothing to apply
}

TEST_F(MainWindowTest, EnterAndEscapeNeitherApplyNorHide) {
    auto window = MakeWindow();
    window->WindowProc(kMsgProf, kTagProf, 0);
    window->Show();
    ASSERT_TRUE(window->isVisible());
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &press);
        QApplication::sendEvent(window.get(), &release);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    // Cancel hides; a close from the window manager hides too and never exits.
    window->OnCommand(cmd::kCancel);
    EXPECT_FALSE(window->isVisible());
    window->Show();
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(m_dialogs.closed, 0);
}

TEST_F(MainWindowTest, KeyClicksOpenTheAssignmentDialogWithTheirTarget) {
    auto window = MakeWindow();
    m_port.bank = 1;
    window->View().Button(1002)->click(); // G3
    window->OnCommand(kMacroButtonId);
    window->View().Button(1075)->click(); // B
    window->View().Button(1016)->click(); // D1: no assignment of its own
    ASSERT_EQ(m_dialogs.composite.size(), 3u);
    EXPECT_EQ(m_dialogs.composite[0].targetCode, 0x10B);
    EXPECT_FALSE(m_dialogs.composite[0].macroOnly);
    EXPECT_EQ(m_dialogs.composite[1].controlId, 1143);
    EXPECT_TRUE(m_dialogs.composite[1].macroOnly);
    EXPECT_EQ(m_dialogs.composite[2].targetCode, 48);
    EXPECT_EQ(window->View().OpenKey(1016), -1);
}

TEST_F(MainWindowTest, ColourModeTogglesMarksInTheirEntriesAndEnablesApply) {
    auto window = MakeWindow();
    CPngButton* sw = window->CommandButton(cmd::kSwitch);
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->text().toStdString(), Text("MAIN_SWITCH_FUNCTION_TEXT"));
    sw->click();
    EXPECT_TRUE(window->View().ColourMode());
    EXPECT_EQ(sw->text().toStdString(), Text("MAIN_SWITCH_COLOR_TEXT"));
    EXPECT_FALSE(window->ApplyPending());

    window->View().Button(1075)->click(); // B: row 1
    EXPECT_EQ(Mark(Area(), 1), 1u);
    EXPECT_EQ(Mark(Area(), 48), 0u); // B's own entry is never marked
    EXPECT_TRUE(window->ApplyPending());
    EXPECT_TRUE(m_dialogs.composite.empty());
    window->View().Button(1075)->click();
    EXPECT_EQ(Mark(Area(), 1), 0u);

    m_port.bank = 1;
    window->View().Button(1002)->click(); // G3 in bank 1: its own entry 267, not row 11's
    EXPECT_EQ(Mark(Area(), 267), 1u);
    EXPECT_EQ(Mark(Area(), 11), 0u);

    // With the keyboard's profile unknown nothing is marked anywhere.
    m_port.cache = -1;
    const std::vector<uint8_t> before(m_store->Block()->Bytes().begin(), m_store->Block()->Bytes().end());
    window->View().Button(1058)->click();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), m_store->Block()->Bytes().begin()));

    sw->click();
    EXPECT_FALSE(window->View().ColourMode());
}

TEST_F(MainWindowTest, FlipButtonsSwapTheFKeysForTheDKeys) {
    auto window = MakeWindow();
    auto enabled = [&](auto ids) {
        std::vector<bool> out;
        for (int id : ids)
            out.push_back(window->View().Button(id)->isEnabled());
        return out;
    };
    const std::vector<int> fKeys = {1010, 1011, 1012, 1013};
    const std::vector<int> dKeys(kDKeyControlIds.begin(), kDKeyControlIds.end());
    EXPECT_EQ(enabled(fKeys), std::vector<bool>(4, true));
    EXPECT_EQ(enabled(dKeys), std::vector<bool>(6, false));
    window->View().Button(1130)->click(); // FLIP_1
    EXPECT_EQ(enabled(fKeys), std::vector<bool>(4, false));
    EXPECT_EQ(enabled(dKeys), std::vector<bool>(6, true));
    EXPECT_EQ(ReadProfileInt("Flip", 0), 1);
    window->View().Button(1129)->click(); // FLIP_0 does nothing
    EXPECT_EQ(ReadProfileInt("Flip", 0), 1);
    window->View().Button(1131)->click(); // FLIP_2
    EXPECT_EQ(enabled(fKeys), std::vector<bool>(4, true));
    EXPECT_EQ(ReadProfileInt("Flip", 0), 0);
    EXPECT_TRUE(window->View().Button(1014)->isEnabled()); // F5 is never flipped
}

TEST_F(MainWindowTest, ButtonMenuBacksUpAndRestoresProfileFiles) {
    auto window = MakeWindow();
    m_prompts.paths.push_back(m_sandbox.Root().File("backup.fwc"));
    window->OnCommand(cmd::kExport);
    const auto saved = m_sandbox.Root().Read("backup.fwc");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->substr(0, 2), "FD");
    m_prompts.paths.push_back(m_sandbox.Root().File("missing.fwc"));
    window->OnCommand(cmd::kImport);
    ASSERT_FALSE(Texts(m_prompts).empty());
    EXPECT_EQ(Texts(m_prompts).back(), Text("MAIN_PROMPT_INPORT"));
}

TEST_F(MainWindowTest, HelpOpensTheIndexPageBesideTheProgram) {
    auto window = MakeWindow();
    window->OnCommand(cmd::kTrayAbout);
    window->OnCommand(cmd::kHelp);
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0].toLocalFile(), QString(VELKARN_BIN_DIR) + "/Help/index.html");
    EXPECT_TRUE(m_prompts.calls.empty());

    // No browser launcher: the window says where the page is instead of
    // doing visibly nothing.
    m_launcher = false;
    window->OnCommand(cmd::kHelp);
    EXPECT_EQ(Texts(m_prompts),
              std::vector<std::string>{
                  FormatString(Text("HELP_NOT_OPENED"), std::string(VELKARN_BIN_DIR) + "/Help/index.html")});
}

TEST_F(MainWindowTest, TrayIconFollowsPresenceAndTheConsumerCodes) {
    auto window = MakeWindow();
    window->SetTrayIcon(false, kIconKeyboardPresent);
    EXPECT_EQ(window->ShownTrayIcon(), 141);
    window->SetTrayIcon(true, 0); // 0x1811
    EXPECT_EQ(window->ShownTrayIcon(), 142);
    window->SetTrayIcon(false, 0); // 0x1810: back to the presence icon
    EXPECT_EQ(window->ShownTrayIcon(), 141);
    window->SetTrayIcon(false, kIconNoKeyboard);
    EXPECT_EQ(window->ShownTrayIcon(), 128);
}

// A keyboard closed to this user is not counted; the window says what
// keeps it away and what to do, once, when it stands.
TEST_F(MainWindowTest, TellsWhatKeepsTheKeyboardAway) {
    MainWindowOptions o = Options();
    int asked = 0;
    o.accessProblem = [&] {
        ++asked;
        return std::string("The keyboard is attached, but this user may not open it.");
    };
    CVelkarnDlg window(std::move(o));
    ASSERT_TRUE(window.OnInitDialog());
    ASSERT_TRUE(SpinUntil([&] { return !m_prompts.Messages().empty(); }));
    EXPECT_EQ(m_prompts.Messages(),
              std::vector<std::string>{"ok:The keyboard is attached, but this user may not open it."});
    EXPECT_EQ(asked, 1);
}

TEST_F(MainWindowTest, TimersTickThePreviewAndRereadTheLighting) {
    CountingLighting lighting;
    MainWindowOptions o = Options();
    o.lighting = &lighting;
    CVelkarnDlg window(std::move(o));
    ASSERT_TRUE(window.OnInitDialog());
    EXPECT_EQ(window.Timers().Period(kTimerPreview), kPreviewFirstMs);
    ASSERT_TRUE(SpinUntil([&] { return window.Timers().Period(kTimerPreview) == kPreviewPeriodMs; }));
    EXPECT_EQ(lighting.ticks, 0); // the preview runs only with the lighting on
    lighting.on = true;
    ASSERT_TRUE(SpinUntil([&] { return lighting.ticks >= 2; }));

    // The library's callback arms 1051 from its own thread; it fires once.
    const size_t readsBefore = lighting.reads.size();
    std::thread callback([&] { window.PresenceSinkFor().StartLightingRefresh(); });
    callback.join();
    ASSERT_TRUE(SpinUntil([&] { return lighting.reads.size() == readsBefore + 1; }));
    EXPECT_FALSE(lighting.reads.back()); // without the user modes
    EXPECT_FALSE(window.Timers().IsActive(kTimerLightingReread));
    SpinUntil([] { return false; }, 100);
    EXPECT_EQ(lighting.reads.size(), readsBefore + 1);
}

// "PROF" reads the lighting with the user modes, refreshes the panel and,
// when the keyboard offers the user mode (code 20), shows the per-key colours.
TEST_F(MainWindowTest, ArrivalShowsKeyColoursOnlyWithTheUserModeInTheModeList) {
    CountingLighting lighting;
    MainWindowOptions o = Options();
    o.lighting = &lighting;
    CVelkarnDlg window(std::move(o));
    ASSERT_TRUE(window.OnInitDialog());
    const uint8_t lists[][3] = {{1, 2, 3}, {1, 2, 20}};
    for (const auto& list : lists) {
        std::copy(std::begin(list), std::end(list),
                  m_store->Status().bytes.begin() + DeviceStatus::kModeList);
        lighting.keyColours = 0;
        ASSERT_EQ(window.WindowProc(kMsgProf, kTagProf, 0), 1);
        EXPECT_EQ(lighting.reads.back(), true);
        EXPECT_EQ(lighting.keyColours, list[2] == 20 ? 1 : 0);
    }
    EXPECT_EQ(lighting.refreshed, 2);
}

TEST_F(MainWindowTest, LanguageSetsEveryCaptionOfTheControlTable) {
    auto window = MakeWindow();
    ASSERT_NE(window->ControlLabel(1207), nullptr);
    EXPECT_EQ(window->ControlLabel(1207)->text(), "RGB");
    EXPECT_EQ(window->ControlLabel(1171)->text().toStdString(), LoadLightText("Deng", GetLanguageIndex()));
    // The profile button shows the profile menu's checked item: the default
    // item while the active profile is unknown, the active profile's name once known.
    m_port.cache = -1;
    window->WindowProc(kMsgLang, kTagLang, 0);
    EXPECT_EQ(window->CommandButton(cmd::kProfiles)->text().toStdString(), Text("DEFAULT_PROFILE_NAME"));
    m_port.cache = 1;
    window->WindowProc(kMsgLang, kTagLang, 0);
    EXPECT_EQ(window->CommandButton(cmd::kProfiles)->text().toStdString(), Text("PROFILE_2"));
    for (int id : {cmd::kReport1, cmd::kReport2, cmd::kReport3, cmd::kReport4, cmd::kApply, cmd::kProfiles}) {
        EXPECT_EQ(window->CommandButton(id)->FontSize(), 10) << id;
    }
    EXPECT_EQ(window->CommandButton(cmd::kReport4)->text(), "1000");
}

TEST_F(MainWindowTest, LinkButtonsOpenAnAddressWithoutSchemeAsAWebPage) {
    auto window = MakeWindow();
    window->OnCommand(cmd::kWebLink1);
    window->OnCommand(cmd::kLink);
    ASSERT_EQ(m_opened.size(), 2u);
    EXPECT_EQ(m_opened[0].scheme(), "https");
    EXPECT_FALSE(m_opened[1].scheme().isEmpty()) << m_opened[1].toString().toStdString();
    EXPECT_EQ(m_opened[1].toString().toStdString(), LinkAddress(window->LinkAddress()));
}

TEST_F(MainWindowTest, WithoutATrayTheWindowComesUpAndMinimisesInsteadOfHiding) {
    MainWindowOptions o = Options();
    o.trayAvailable = false;
    CVelkarnDlg window(std::move(o));
    ASSERT_TRUE(window.OnInitDialog());
    QCoreApplication::processEvents();
    window.WindowProc(kMsgProf, kTagProf, 0);
    EXPECT_TRUE(window.isVisible());
    window.OnCommand(cmd::kCancel);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    window.HideWindow(); // what a removal does
    EXPECT_TRUE(window.isVisible());
}

// The simulated keyboard bound in this process: the keyboard's own bank
// toggle recaptions the G keys through the library's thread, and unplugging
// it closes the child dialogs and hides the window.
TEST_F(MainWindowTest, KeyboardBankToggleAndRemovalReachTheWindow) {
    const std::string sim = std::string(VELKARN_BIN_DIR) + "/libpylonet-sim.so";
    if (!std::filesystem::exists(sim) ||
        !std::filesystem::exists(std::string(VELKARN_BIN_DIR) + "/pylonet-sim-ctl"))
        GTEST_SKIP() << "needs the simulated keyboard";
    test::EnvGuard library("VELKARN_SERVICE_LIBRARY", sim);
    test::EnvGuard state("PYLONET_SIM_STATE", m_sandbox.Root().File("sim.state"));
    test::EnvGuard plugged("PYLONET_SIM_PLUGGED", "1");
    static ServiceLibrary* link = new ServiceLibrary; // the library's threads may outlive the test
    MainWindowOptions o = Options();
    o.bindDevice = [](PresenceSink& sink) { link->Bind(sink); };
    m_port.bankSource = [] { return link->GKeyBank(); };
    auto window = std::make_unique<CVelkarnDlg>(std::move(o));
    ASSERT_TRUE(window->OnInitDialog());
    ASSERT_TRUE(SpinUntil([&] { return window->ShownTrayIcon() == kIconKeyboardPresent; }));
    ASSERT_TRUE(SpinUntil([&] { return window->isVisible(); })); // the first arrival opens it

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    auto ctl = [&](const char* command) {
        std::thread t([&] { EXPECT_EQ(test::RunSimCtl(env, {command}), 0); });
        SpinUntil([] { return false; }, 300);
        t.join();
    };
    auto caption = [&](int id) { return window->View().Button(id)->text().toStdString(); };
    // G1 has an assignment in bank 1 only: its look follows the bank.
    {
        std::lock_guard lock(m_store->StoreLock());
        Area()[265 * 16] = 1;
    }
    CPngButton* g1 = window->View().Button(1000);
    EXPECT_FALSE(g1->Extra());
    ctl("bank-toggle");
    ASSERT_TRUE(SpinUntil([&] { return caption(1000) == "B1"; }));
    EXPECT_EQ(caption(1004), "B5");
    EXPECT_EQ(caption(1140), "");
    EXPECT_TRUE(g1->Extra());
    ctl("bank-toggle");
    ASSERT_TRUE(SpinUntil([&] { return caption(1000) == "A1"; }));
    EXPECT_EQ(caption(1002), "A3");
    EXPECT_FALSE(g1->Extra());

    // The keyboard's own icon codes: 0x1811 then 0x1810.
    ctl("icon-alt");
    ASSERT_TRUE(SpinUntil([&] { return window->ShownTrayIcon() == kIconAlternate; }));
    ctl("icon-normal");
    ASSERT_TRUE(SpinUntil([&] { return window->ShownTrayIcon() == kIconKeyboardPresent; }));

    window->ShowAbout();
    ctl("unplug");
    ASSERT_TRUE(SpinUntil([&] { return window->ShownTrayIcon() == kIconNoKeyboard; }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_GE(m_dialogs.closed, 1);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<CAboutDlg*>(w) && w->isVisible()) << "the about box stayed open";
    window->Exit();
    link->Shutdown();
}

TEST(UiCallBridgeTest, SendRunsOnTheUiThreadAndShutdownReleasesWaiters) {
    App();
    UiCallBridge bridge;
    std::atomic<bool> ranOnUi{false};
    int result = 0;
    std::thread worker([&] {
        result = bridge.Send([&] {
            ranOnUi = QThread::currentThread() == QCoreApplication::instance()->thread();
            return 7;
        });
    });
    ASSERT_TRUE(SpinUntil([&] { return result == 7; }));
    worker.join();
    EXPECT_TRUE(ranOnUi);

    // A worker waiting on a UI thread that no longer turns is let go with 0.
    std::atomic<int> late{-1};
    std::thread waiting([&] { late = bridge.Send([] { return 5; }); });
    QThread::msleep(50);
    bridge.Shutdown();
    waiting.join();
    EXPECT_EQ(late, 0);
    EXPECT_EQ(bridge.Send([] { return 3; }), 0);
}

// The window shows before its pressed look is decoded; the look follows
// once it is up, on the keys and in the looks the view keeps to give back
// (after colour mode, an open assignment dialog). The looks buttons show at
// rest are there from the start.
TEST(WindowLooksTest, ThePressedLookFollowsOnceTheWindowIsUp) {
    App();
    test::NoKeyboard port;
    ProfileStore store(port);
    CVelkarnDlg window(test::InProcessWindowOptions(store));
    ASSERT_TRUE(window.OnInitDialog());
    CPngButton* key = window.View().Button(KeyButtonTable().front().controlId);
    ASSERT_TRUE(key);
    const QImage over(QString(VELKARN_BIN_DIR) + "/Skins/main_over.jpg");
    const QImage down(QString(VELKARN_BIN_DIR) + "/Skins/main_down.jpg");
    const QRect part(key->Origin() - QPoint(1, 1), key->size());
    EXPECT_EQ(key->Looks().over.image, over.copy(part));
    ASSERT_TRUE(SpinUntil([&] { return key->Looks().down.image == down.copy(part); }));
    EXPECT_NE(key->Looks().normal.image, down.copy(part));
    const PngLooks* kept = window.View().PlacedLooks(key);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->down.image.constBits(), key->Looks().down.image.constBits());
}

// The window picture and mask are handed over once each, as they decode on
// their own, whichever thread decoded them; the looks are held after Wait.
TEST(WindowLooksTest, ThePrefetchHandsEachWindowPictureOverOnce) {
    App();
    SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));
    const PathTable& paths = AppPaths();
    const SkinWindowFiles files = WindowPictureFiles(CIniFile(paths.mainSkinFile), paths.mainSkinDirectory);
    const int loadsBefore = StatePictureLoadCount();
    {
        MainPicturesPrefetch prefetch(paths.mainSkinFile, paths.mainSkinDirectory);
        for (const std::string& path : {files.backgroundPath, files.maskPath}) {
            SCOPED_TRACE(path);
            const std::optional<QImage> taken = prefetch.Take(path);
            ASSERT_TRUE(taken);
            EXPECT_EQ(*taken, DecodeSkinFile(path));
            EXPECT_FALSE(prefetch.Take(path));
        }
        EXPECT_FALSE(prefetch.Take(paths.mainSkinDirectory + "Arrow.jpg"));
        prefetch.Wait();
        // Normal, over, disabled and assigned, each decoded once.
        EXPECT_EQ(StatePictureLoadCount() - loadsBefore, 4);
    }
}

TEST(MissingSkinTest, AMissingOrUndecodablePictureEndsTheProcessWithCodeZero) {
    App();
    // A JPEG header that passes the reader's check, then nothing a decoder can use.
    static const char kCorrupt[] = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00garbage-garbage-garbage";
    const std::string corrupt(kCorrupt, sizeof kCorrupt - 1);
    struct Case {
        const char* file;
        bool remove; // else overwritten with the corrupt bytes
        bool later;  // a look decoded once the window shows: the end comes then
    };
    const Case cases[] = {{"main_color1.jpg", true, false},
                          {"Arrow.jpg", false, false},
                          {"main_over.jpg", false, false},
                          {"main_down.jpg", false, true},
                          {"main_down.jpg", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        test::TempDir dir;
        std::filesystem::copy(std::string(VELKARN_BIN_DIR) + "/Skins", dir.File("Skins"),
                              std::filesystem::copy_options::recursive);
        std::filesystem::copy(std::string(VELKARN_BIN_DIR) + "/Lang0409.ini", dir.File("Lang0409.ini"));
        const std::string picture = dir.File(std::string("Skins/") + c.file);
        if (c.remove) {
            std::filesystem::remove(picture);
        } else {
            std::ofstream(picture, std::ios::binary | std::ios::trunc) << corrupt;
        }
        SetAppPaths(PathTable::FromFolder(dir.Path()));
        int exitCode = -1;
        SetSkinExitFunction([&](int code) { exitCode = code; });
        test::NoKeyboard port;
        ProfileStore store(port);
        MainWindowOptions o = test::InProcessWindowOptions(store);
        testing::internal::CaptureStderr();
        {
            CVelkarnDlg window(std::move(o));
            EXPECT_EQ(window.OnInitDialog(), c.later);
            if (c.later) {
                EXPECT_TRUE(SpinUntil([&] { return exitCode != -1; }));
            }
        }
        const std::string err = testing::internal::GetCapturedStderr();
        SetSkinExitFunction(nullptr);
        SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));
        EXPECT_EQ(exitCode, 0);
        EXPECT_NE(err.find(c.file), std::string::npos) << err;
    }
}

} // namespace
} // namespace velkarn

namespace velkarn {
namespace {

class CtlWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        m_keyboard.cache = 0;
        m_store = std::make_unique<ProfileStore>(m_keyboard);
    }
    // The window after the keyboard's arrival has been handled: requests
    // are served only once the session holds what the keyboard holds.
    std::unique_ptr<CVelkarnDlg> MakeCtlWindow() {
        auto window = std::make_unique<CVelkarnDlg>(Options());
        EXPECT_TRUE(window->OnInitDialog());
        QCoreApplication::processEvents();
        window->TheSession().Load();
        QCoreApplication::processEvents();
        return window;
    }
    static QString Tooltip(CVelkarnDlg& window, int controlId) {
        auto* button = window.findChild<CPngButton*>(QString::number(controlId));
        return button ? button->toolTip() : QString();
    }
    int StatusWrites() const {
        int n = 0;
        for (const test::FakeCommand& c : m_keyboard.log)
            n += c.name == "WriteStatus";
        return n;
    }
    test::FakeKeyboard m_keyboard;
};

// A key the keyboard's key map has no place for (here Num 7 on the built-in
// map) cannot be given another meaning: the window says so instead of
// opening the dialog, whose change Apply could never deliver.
TEST_F(MainWindowTest, AKeyWithoutAPlaceInTheKeyMapIsNotOpened) {
    auto window = MakeWindow();
    constexpr int kNum7 = 1108, kKeyA = 1058;
    window->View().OpenKey(kNum7);
    EXPECT_TRUE(m_dialogs.composite.empty());
    EXPECT_EQ(m_prompts.Messages(), std::vector<std::string>{"ok:" + Text("KEY_NO_PLACE")});
    window->View().OpenKey(kKeyA);
    EXPECT_EQ(m_dialogs.composite.size(), 1u);
}

// velkarnctl's profile switch reaches the keyboard and the profile buttons
// follow it; an assignment shows in the key's tooltip and enables Apply.
TEST_F(CtlWindowTest, SwitchAndAssignShowInTheWindow) {
    SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));
    auto window = MakeCtlWindow();
    CtlResult r = window->Ctl().Run({"profile", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QCoreApplication::processEvents(); // the session's events reach the window
    EXPECT_EQ(m_keyboard.cache, 1);
    EXPECT_EQ(StatusWrites(), 1);
    EXPECT_TRUE(window->CommandButton(cmd::kProfile2)->Extra());
    EXPECT_FALSE(window->CommandButton(cmd::kProfile1)->Extra());
    EXPECT_EQ(m_store->SelectedProfile(), 1);

    constexpr int kKeyA = 1058;
    r = window->Ctl().Run({"assign", "A", "key:B"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QCoreApplication::processEvents();
    EXPECT_EQ(Tooltip(*window, kKeyA), "A -> Key (B)");
    EXPECT_TRUE(window->ApplyPending());
    // Its own edit waiting does not stop velkarnctl's next change.
    r = window->Ctl().Run({"assign", "Z", "media:Mute"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(window->Ctl().ChangesRefused(), "");
}

// Edits made in the window and not applied are the user's: velkarnctl may
// read, but every change is refused and nothing reaches the keyboard.
TEST_F(CtlWindowTest, EditsWaitingInTheWindowRefuseChanges) {
    SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));
    auto window = MakeCtlWindow();
    ASSERT_EQ(window->Ctl().Run({"assign", "A", "key:B"}).exitCode, 0);
    // The user now edits in the window too.
    KeyEntryView(m_store->EntryOf(0, 48).first<kKeyEntrySize>()).SetType(kAssignDisabled);
    window->SetApplyPending(true);
    for (const std::vector<std::string>& change : {std::vector<std::string>{"profile", "3"},
                                                   {"assign", "C", "default"},
                                                   {"apply"},
                                                   {"lighting", "speed", "1"}}) {
        const CtlResult r = window->Ctl().Run(change);
        EXPECT_EQ(r.exitCode, 1) << change[0];
        EXPECT_NE(r.err.find("changes that are not applied"), std::string::npos) << r.err;
    }
    EXPECT_EQ(StatusWrites(), 0);
    EXPECT_EQ(m_keyboard.cache, 0);
    const CtlResult keys = window->Ctl().Run({"keys"});
    EXPECT_EQ(keys.exitCode, 0);
    EXPECT_NE(keys.out.find("\nA -> Key (B)\n"), std::string::npos) << keys.out;
}

// The assignment dialog edits the store while it is open: no change then.
TEST_F(CtlWindowTest, AnOpenAssignmentDialogRefusesChanges) {
    SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));
    auto window = MakeCtlWindow();
    CtlResult r;
    m_dialogs.whileOpen = [&] { r = window->Ctl().Run({"assign", "A", "key:B"}); };
    constexpr int kKeyB = 1075;
    window->View().OpenKey(kKeyB);
    ASSERT_EQ(m_dialogs.composite.size(), 1u);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("dialog open"), std::string::npos) << r.err;
    EXPECT_FALSE(window->ApplyPending());
    EXPECT_EQ(window->Ctl().Run({"assign", "A", "key:B"}).exitCode, 0);
}

} // namespace
} // namespace velkarn
