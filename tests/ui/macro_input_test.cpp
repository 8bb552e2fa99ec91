// The macro editor driven as a user would, with real X input against the
// simulated keyboard: G1's dialog, the macro tab, Add, Record, "ab" typed,
// Record again, OK and the main window's Apply; the macro the keyboard
// received is read back from its memory, and a restarted program names it in
// G1's tooltip.
#include "app_process.h"
#include "model/macro.h"
#include "sim_memory.h"
#include "x_driver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace velkarn::test {
namespace {

class MacroInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (VirtualDisplay().isEmpty() || !m_x.Run({"version"}))
            GTEST_SKIP() << "needs Xvfb, trayer and xdotool";
        if (!QFile::exists(BinFolder() + "/velkarn"))
            GTEST_SKIP() << "needs the velkarn executable";
    }

    bool Click(const QString& dialog, const char* control) {
        const bool ok = m_x.Click(dialog, SkinCentre("Composite.ini", control));
        QThread::msleep(150);
        return ok;
    }

    std::optional<QString> OpenG1(AppProcess& app) {
        const auto window = m_x.WaitForWindow(app.Pid(), "Keyboard Settings");
        if (!window)
            return std::nullopt;
        QThread::msleep(300);
        if (!m_x.Click(*window, SkinCentre("Main.ini", "FUNC_G1")))
            return std::nullopt;
        const auto dialog = m_x.WaitForWindow(app.Pid(), "Key Assignment");
        QThread::msleep(200);
        return dialog;
    }

    // G1's dialog on the macro tab, a new macro being recorded.
    std::optional<QString> StartRecordingOnG1(AppProcess& app) {
        const auto dialog = OpenG1(app);
        if (!dialog || !Click(*dialog, "CONTROL_MACRO") || !Click(*dialog, "FUNC_MACRO_ADD") ||
            !Click(*dialog, "FUNC_MACRO_RECORD"))
            return std::nullopt;
        return dialog;
    }

    // Recording stopped, OK, and the main window's Apply: the macros the
    // keyboard then holds (none when a step failed, said as a failure).
    std::vector<MacroRecord> StopRecordingAndApply(AppProcess& app, const QString& dialog) {
        if (!Click(dialog, "FUNC_MACRO_RECORD") || !Click(dialog, "CONTROL_OK") ||
            !app.WaitForTrace("key 1000 tooltip")) {
            ADD_FAILURE() << "the recording did not end in the key's tooltip\n" << app.Output().toStdString();
            return {};
        }
        const auto window = m_x.WaitForWindow(app.Pid(), "Keyboard Settings");
        if (!window || !m_x.Click(*window, SkinCentre("Main.ini", "CONTROL2_APPLY"))) {
            ADD_FAILURE() << "no main window to click Apply in";
            return {};
        }
        return KeyboardMacros();
    }

    // The macros in the simulated keyboard's memory once they are there.
    std::vector<MacroRecord> KeyboardMacros() {
        QElapsedTimer t;
        t.start();
        for (;;) {
            pylonet_sim::SimMemory memory;
            std::string why;
            pylonet_sim::LoadState((m_home.Root() + "/sim.state").toStdString(), memory, why);
            DecodedMacros decoded = DecodeMacros(memory.macro, "M");
            if (!decoded.macros.empty() || t.elapsed() > 8000)
                return decoded.macros;
            QThread::msleep(100);
        }
    }

    ProcessTestLock m_turn;
    AppHome m_home;
    XDriver m_x;
};

TEST_F(MacroInputTest, RecordedMacroReachesTheKeyboardAndSurvivesARestart) {
    {
        AppProcess app;
        ASSERT_TRUE(app.Start(m_home.Environment(true)));
        ASSERT_TRUE(app.WaitForTrace("window shown")) << app.Output().toStdString();
        const auto dialog = StartRecordingOnG1(app);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(m_x.Run({"key", "--delay", "120", "a", "b"}));
        QThread::msleep(200);

        const std::vector<MacroRecord> macros = StopRecordingAndApply(app, *dialog);
        ASSERT_EQ(macros.size(), 1u);
        const MacroRecord& m = macros[0];
        const std::vector<MacroAction> expected = {{50, 0x1E, kMacroPress},
                                                   {50, 0x1E, kMacroRelease},
                                                   {50, 0x30, kMacroPress},
                                                   {0, 0x30, kMacroRelease}};
        ASSERT_EQ(m.ActionCount(), 4) << app.Output().toStdString();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m.Action(i), expected[static_cast<size_t>(i)]) << i;
    }
    // A new run reads the keyboard again: G1 plays the macro by its name.
    AppProcess again;
    ASSERT_TRUE(again.Start(m_home.Environment(true)));
    ASSERT_TRUE(again.WaitForTrace("window shown")) << again.Output().toStdString();
    const auto dialog = OpenG1(again);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(Click(*dialog, "CONTROL_CANCEL"));
    ASSERT_TRUE(again.WaitForTrace("key 1000 tooltip")) << again.Output().toStdString();
    EXPECT_TRUE(again.Output().contains("key 1000 tooltip G1 -> ") && again.Output().contains("Macro 1"))
        << again.Output().toStdString();
}

// The X server repeats a held key; Qt hands the repeats on as release+press
// pairs. Held for more than a second, A still records one press and one
// release; a Print Screen tap, whose press Linux does deliver, the same.
TEST_F(MacroInputTest, AHeldKeyAndAPrintScreenTapRecordOnePressAndOneReleaseEach) {
    AppProcess app;
    ASSERT_TRUE(app.Start(m_home.Environment(true)));
    ASSERT_TRUE(app.WaitForTrace("window shown")) << app.Output().toStdString();
    const auto dialog = StartRecordingOnG1(app);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(m_x.Run({"keydown", "a"}));
    QThread::msleep(1200); // the hold itself: long enough for many repeats
    ASSERT_TRUE(m_x.Run({"keyup", "a"}));
    ASSERT_TRUE(m_x.Run({"key", "--delay", "120", "Print"}));

    const std::vector<MacroRecord> macros = StopRecordingAndApply(app, *dialog);
    ASSERT_EQ(macros.size(), 1u);
    const MacroRecord& m = macros[0];
    const std::vector<MacroAction> expected = {{50, 0x1E, kMacroPress},
                                               {50, 0x1E, kMacroRelease},
                                               {50, 0x137, kMacroPress},
                                               {0, 0x137, kMacroRelease}};
    std::string got;
    for (int i = 0; i < m.ActionCount(); ++i)
        got += std::to_string(m.Action(i).key) + (m.Action(i).state == kMacroPress ? "v " : "^ ");
    ASSERT_EQ(m.ActionCount(), 4) << got;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m.Action(i), expected[static_cast<size_t>(i)]) << i;
}

} // namespace
} // namespace velkarn::test
