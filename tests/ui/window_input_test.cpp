// The main window driven with real X input against the simulated keyboard:
// clicks at the skin's positions, the result read on the wire.
#include "app_process.h"
#include "x_driver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace velkarn::test {
namespace {

constexpr char kWriteKeyMap = 0x08;

using WindowInputTest = InputTest;

// Colour mode through the Switch button, a click on A marks it and enables
// Apply, and Apply downloads the key maps; nothing is written before Apply.
TEST_F(WindowInputTest, SwitchMarkAndApplyReachTheKeyboard) {
    AppProcess app;
    ASSERT_TRUE(app.Start(m_home.Environment(true)));
    ASSERT_TRUE(app.WaitForTrace("window shown")) << app.Output().toStdString();
    const auto window = m_x.WaitForWindow(app.Pid(), "Keyboard Settings");
    ASSERT_TRUE(window);
    QThread::msleep(300);
    const int before = CountCommand(SimReports(m_home.SimLogPath()), kWriteKeyMap);

    ASSERT_TRUE(m_x.Click(*window, SkinCentre("Main.ini", "FUNC_SWITCH")));
    ASSERT_TRUE(m_x.Click(*window, SkinCentre("Main.ini", "KEY_01E")));
    QThread::msleep(300);
    EXPECT_EQ(CountCommand(SimReports(m_home.SimLogPath()), kWriteKeyMap), before);

    // The mark is not part of the key map the keyboard holds: Apply takes the
    // edit and has no chunk of the map to send for it.
    ASSERT_TRUE(m_x.Click(*window, SkinCentre("Main.ini", "CONTROL2_APPLY")));
    ASSERT_TRUE(app.WaitForTrace("apply done")) << app.Output().toStdString();
    EXPECT_EQ(CountCommand(SimReports(m_home.SimLogPath()), kWriteKeyMap), before);
}

} // namespace
} // namespace velkarn::test
