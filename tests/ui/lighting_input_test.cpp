// The lighting panel driven with real X input against the simulated keyboard:
// the toggle, the mode box, painting a key, the state read back after a
// restart, the preview on the drawn keys, and a slider dragged back and
// forth at 8 ms a reply.
#include "app_process.h"
#include "x_driver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace velkarn::test {
namespace {

constexpr char kWriteStatus = 0x04;
constexpr char kWriteLighting = 0x06;
constexpr char kWriteKeyColours = 0x11;

int Offset(const QByteArray& r) {
    return static_cast<uint8_t>(r[5]) | static_cast<uint8_t>(r[6]) << 8;
}

// Reports of one command that match, from the log.
QList<QByteArray> Reports(const QString& log, char command,
                          const std::function<bool(const QByteArray&)>& match = {}) {
    QList<QByteArray> found;
    for (const QByteArray& r : SimReports(log))
        if (r.size() >= 64 && r[0] == 0x04 && r[3] == command && (!match || match(r)))
            found.push_back(r);
    return found;
}

class LightingInputTest : public InputTest {
protected:
    QString Start(AppProcess& app, const QProcessEnvironment& env) {
        if (!app.Start(env) || !app.WaitForTrace("window shown"))
            return {};
        const auto window = m_x.WaitForWindow(app.Pid(), "Keyboard Settings");
        QThread::msleep(300);
        return window.value_or(QString());
    }
    QString Log() const { return m_home.SimLogPath(); }
    bool Click(const QString& window, const char* key) {
        return m_x.Click(window, SkinCentre("Main.ini", key));
    }
    // A key-colour write of one LED (3 bytes at its offset) reaches the keyboard.
    bool WaitForPaintOf(int led) {
        return WaitUntil([&] {
            return !Reports(Log(), kWriteKeyColours, [led](const QByteArray& r) {
                        return r[4] == 3 && Offset(r) == led * 3;
                    }).isEmpty();
        });
    }
    // The lighting switched on, then the user mode (the mode box's last
    // entry, code 20) chosen with the keyboard, as a user does it.
    void LightingOnInTheUserMode(const QString& window) {
        ASSERT_TRUE(Click(window, "CONTROL_DengStaPic"));
        ASSERT_TRUE(WaitUntil([&] { return !Reports(Log(), kWriteStatus).isEmpty(); }));
        ASSERT_TRUE(Click(window, "CONTROL_XGcombox"));
        QThread::msleep(400);
        ASSERT_TRUE(m_x.Run({"key", "--delay", "80", "End", "Return"}));
        ASSERT_TRUE(WaitUntil([&] {
            return !Reports(Log(), kWriteLighting, [](const QByteArray& r) {
                        return Offset(r) == 0 && r[4] == 1 && r[8] == 20;
                    }).isEmpty();
        })) << "no write of mode 20";
    }
};

// A new user's path: lighting on, the user mode from the mode box, a key
// painted; after a restart the panel is back in the user mode (a click
// paints again) from what the keyboard and the settings hold.
TEST_F(LightingInputTest, UserModeChosenPaintedAndReadBackAfterARestart) {
    QProcessEnvironment env = m_home.Environment(true);
    env.insert("PYLONET_SIM_MODES", "1,2,20");
    {
        AppProcess app;
        const QString window = Start(app, env);
        ASSERT_FALSE(window.isEmpty()) << app.Output().toStdString();
        ASSERT_NO_FATAL_FAILURE(LightingOnInTheUserMode(window));

        ASSERT_TRUE(Click(window, "KEY_01E")); // A, LED 55
        ASSERT_TRUE(WaitForPaintOf(55)) << "A was not painted";
    }
    AppProcess again;
    const QString window = Start(again, env);
    ASSERT_FALSE(window.isEmpty()) << again.Output().toStdString();
    ASSERT_TRUE(Click(window, "KEY_030")); // B, LED 78
    EXPECT_TRUE(WaitForPaintOf(78)) << "after the restart B was not painted";
}

// A profile button with the lighting on in the user mode: the new profile's
// per-key table goes to the keyboard (its seven key-colour writes), the
// keyboard switches, and the lighting toggle is left off, so later paints
// cannot write the old profile's mode into the new one's.
TEST_F(LightingInputTest, AProfileButtonSendsItsColoursAndSwitchesTheLightingOff) {
    QProcessEnvironment env = m_home.Environment(true);
    env.insert("PYLONET_SIM_MODES", "1,2,20");
    AppProcess app;
    const QString window = Start(app, env);
    ASSERT_FALSE(window.isEmpty()) << app.Output().toStdString();
    ASSERT_NO_FATAL_FAILURE(LightingOnInTheUserMode(window));
    const QString toggle = m_home.DataFolder() + "/Ferrowyn Driver/wskb.ini";
    auto toggleText = [&] {
        QFile file(toggle);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    ASSERT_TRUE(toggleText().contains("DengCheck=1")) << toggleText().toStdString();

    const qsizetype coloursBefore = Reports(Log(), kWriteKeyColours).size();
    const qsizetype statusBefore = Reports(Log(), kWriteStatus).size();
    ASSERT_TRUE(Click(window, "FUNC_PROFILE2"));
    EXPECT_TRUE(WaitUntil([&] { return Reports(Log(), kWriteKeyColours).size() >= coloursBefore + 7; }))
        << Reports(Log(), kWriteKeyColours).size() - coloursBefore << " key-colour writes";
    EXPECT_TRUE(WaitUntil([&] { return Reports(Log(), kWriteStatus).size() > statusBefore; }))
        << "the keyboard was not switched";
    EXPECT_TRUE(WaitUntil([&] { return toggleText().contains("DengCheck=0"); }))
        << toggleText().toStdString();
}

// With the lighting on, the drawn keyboard plays the keyboard's effect (the
// factory's wave): key A keeps changing on the screen. Switched off, it
// stops and A looks as it did before.
TEST_F(LightingInputTest, ThePreviewPlaysWhileTheLightingIsOnAndStopsWithIt) {
    AppProcess app;
    const QString window = Start(app, m_home.Environment(true));
    ASSERT_FALSE(window.isEmpty()) << app.Output().toStdString();
    const QRect keyA = SkinRect("Main.ini", "KEY_01E");
    ASSERT_FALSE(keyA.isNull());
    const QImage before = m_x.Grab(window, keyA);
    ASSERT_FALSE(before.isNull()) << "cannot take a picture of the window";

    ASSERT_TRUE(Click(window, "CONTROL_DengStaPic"));
    ASSERT_TRUE(WaitUntil([&] { return Reports(Log(), kWriteStatus).size() == 1; }));
    QList<QImage> shown;
    for (int i = 0; i < 12; ++i) {
        const QImage now = m_x.Grab(window, keyA);
        ASSERT_FALSE(now.isNull());
        if (!shown.contains(now))
            shown.push_back(now);
        QThread::msleep(60);
    }
    EXPECT_GE(shown.size(), 4) << "key A did not animate";
    EXPECT_FALSE(shown.contains(before)) << "key A showed its own look while the preview ran";

    // Off is the program's own setting: nothing goes to the keyboard.
    ASSERT_TRUE(Click(window, "CONTROL_DengStaPic"));
    EXPECT_TRUE(WaitUntil([&] { return m_x.Grab(window, keyA) == before; }, 3000))
        << "key A did not get its own look back";
    QThread::msleep(300);
    EXPECT_EQ(m_x.Grab(window, keyA), before) << "the preview went on after the lighting was switched off";
}

// Dragging the brightness slider back and forth at 8 ms a reply writes the
// steps it stops at, ends on the step where the mouse was let go, and leaves
// the window free: a click right after the release is written at once.
TEST_F(LightingInputTest, SliderDragLeavesNoBacklogAtSlowReplies) {
    QProcessEnvironment env = m_home.Environment(true);
    env.insert("PYLONET_SIM_LATENCY_US", "8000");
    AppProcess app;
    const QString window = Start(app, env);
    ASSERT_FALSE(window.isEmpty()) << app.Output().toStdString();
    ASSERT_TRUE(Click(window, "CONTROL_DengStaPic"));
    ASSERT_TRUE(WaitUntil([&] { return !Reports(Log(), kWriteStatus).isEmpty(); }, 10000));
    QThread::msleep(300);

    const QPoint centre = SkinCentre("Main.ini", "CONTROL_LightSlider");
    const int left = centre.x() - 78, right = centre.x() + 76;
    auto moveTo = [&](int x) {
        return m_x.Run({"mousemove", "--window", window, QString::number(x), QString::number(centre.y())})
            .has_value();
    };
    ASSERT_TRUE(moveTo(right));
    ASSERT_TRUE(m_x.Run({"mousedown", "1"}));
    constexpr int kSweeps = 6;
    constexpr int kSteps = 16;
    for (int sweep = 0; sweep < kSweeps; ++sweep)
        for (int i = 1; i <= kSteps; ++i)
            ASSERT_TRUE(moveTo(sweep % 2 == 0 ? right - (right - left) * i / kSteps
                                              : left + (right - left) * i / kSteps));
    ASSERT_TRUE(m_x.Run({"mouseup", "1"}));
    // Ends at the right end: brightness 4.
    ASSERT_TRUE(Click(window, "FUNC_REPORT2"));
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(WaitUntil([&] {
        return !Reports(Log(), kWriteLighting, [](const QByteArray& r) { return Offset(r) == 15; }).isEmpty();
    }));
    // A backlog of the drag's steps would hold the click for over 3 s (about
    // 96 steps of 3 reports at 8 ms plus the 10 ms pause); a loaded machine
    // may still take a moment.
    EXPECT_LT(t.elapsed(), 1500) << "the click waited behind slider writes";
    // The step where the mouse was let go is written too (it may follow the
    // click's write when both were taken in together).
    auto brightness = [&] {
        return Reports(Log(), kWriteLighting, [](const QByteArray& r) { return Offset(r) == 1; });
    };
    EXPECT_TRUE(WaitUntil([&] { return !brightness().isEmpty() && brightness().back()[8] == 4; })) << [&] {
        std::string written = "brightness written:";
        for (const QByteArray& r : brightness())
            written += " " + std::to_string(r[8]);
        return written;
    }();
    EXPECT_LE(brightness().size(), kSweeps * 4) << "more writes than steps reached";
}

} // namespace
} // namespace velkarn::test
