// The profile bar and the profile manager driven with real X input against
// the simulated keyboard (with a reply latency, so a download takes a while):
// Apply's progress while the download runs, the profile buttons, both
// answers to the pending-edit prompt, the tray's profile items and the
// profile manager's Apply.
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
constexpr char kWriteKeyMap = 0x08;
constexpr int kActiveProfileByte = 8 + 10; // data offset + the status record's field

bool Is(const QByteArray& r, char command) {
    return r.size() > kActiveProfileByte && r[0] == 0x04 && r[3] == command;
}

// The commands the keyboard received after the first `from` reports, as
// "K" (a key-map write) and "S<n>" (a switch to profile n).
QStringList Wire(const QString& log, qsizetype from) {
    QStringList out;
    const QList<QByteArray> reports = SimReports(log);
    for (qsizetype i = from; i < reports.size(); ++i) {
        if (Is(reports[i], kWriteKeyMap) && (out.isEmpty() || out.last() != "K"))
            out << "K";
        else if (Is(reports[i], kWriteStatus))
            out << QString("S%1").arg(int(reports[i][kActiveProfileByte]));
    }
    return out;
}

class ProfileInputTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        if (IsSkipped())
            return;
        QProcessEnvironment env = m_home.Environment(true);
        // 20 ms a report: the download of one key map takes a few tenths of
        // a second, long enough to watch.
        env.insert("PYLONET_SIM_LATENCY_US", "20000");
        ASSERT_TRUE(m_app.Start(env));
        ASSERT_TRUE(m_app.WaitForTrace("window shown")) << m_app.Output().toStdString();
        m_window = m_x.WaitForWindow(m_app.Pid(), "Keyboard Settings").value_or(QString());
        ASSERT_FALSE(m_window.isEmpty());
        QThread::msleep(300);
    }

    qsizetype Reports() const { return SimReports(m_home.SimLogPath()).size(); }
    bool Click(const QString& key, const QString& ini = "Main.ini") {
        return m_x.Click(m_window, SkinCentre(ini, key));
    }
    // A pending edit: a colour mark on key A through Switch.
    void MarkKeyA() {
        ASSERT_TRUE(Click("FUNC_SWITCH"));
        ASSERT_TRUE(Click("KEY_01E"));
        ASSERT_TRUE(Click("FUNC_SWITCH"));
        QThread::msleep(200);
    }
    // Answers the message box that is up: Yes or No (the default).
    void Answer(bool yes) {
        const auto box = m_x.WaitForWindow(m_app.Pid(), "velkarn");
        ASSERT_TRUE(box) << "no message box";
        QThread::msleep(300);
        m_x.Run({"windowactivate", "--sync", *box});
        m_x.Run({"windowfocus", "--sync", *box});
        ASSERT_TRUE(m_x.Run({"key", "--delay", "80", yes ? "alt+y" : "Return"}));
    }

    AppProcess m_app;
    QString m_window;
};

TEST_F(ProfileInputTest, ApplyAnimatesWhileItDownloadsAndTheButtonsSwitch) {
    MarkKeyA();
    const qsizetype before = Reports();
    ASSERT_TRUE(Click("CONTROL2_APPLY"));
    ASSERT_TRUE(m_app.WaitForTrace("apply done")) << m_app.Output().toStdString();
    // The UI thread stepped the animation while the worker waited for the
    // keyboard: several frames between start and end.
    const QStringList lines = m_app.TraceLines();
    int frames = 0;
    bool started = false;
    for (const QString& line : lines) {
        started = started || line.contains("apply started");
        if (started && line.contains("apply progress"))
            ++frames;
        if (line.contains("apply done"))
            break;
    }
    EXPECT_GE(frames, 4) << lines.join('\n').toStdString();
    // A colour mark is not part of the key map the keyboard holds: Apply has
    // no chunk of it to send.
    EXPECT_EQ(Wire(m_home.SimLogPath(), before), QStringList{});

    ASSERT_TRUE(Click("FUNC_PROFILE2"));
    EXPECT_TRUE(WaitUntil([&] { return Wire(m_home.SimLogPath(), before).contains("S1"); }));
}

TEST_F(ProfileInputTest, ThePendingPromptAppliesOnYesAndDropsOnNo) {
    MarkKeyA();
    qsizetype before = Reports();
    ASSERT_TRUE(Click("FUNC_PROFILE3"));
    Answer(false);
    ASSERT_TRUE(WaitUntil([&] { return Wire(m_home.SimLogPath(), before) == QStringList{"S2"}; }))
        << Wire(m_home.SimLogPath(), before).join(' ').toStdString();

    MarkKeyA();
    before = Reports();
    ASSERT_TRUE(Click("FUNC_PROFILE1"));
    Answer(true);
    ASSERT_TRUE(WaitUntil([&] { return Wire(m_home.SimLogPath(), before) == (QStringList{"S0"}); }))
        << Wire(m_home.SimLogPath(), before).join(' ').toStdString();
}

TEST_F(ProfileInputTest, TheTrayMenuSwitchesProfiles) {
    // The tray icon: the program's small window inside the tray host.
    QRect icon;
    const auto windows = m_x.Run({"search", "--onlyvisible", "--pid", QString::number(m_app.Pid())});
    ASSERT_TRUE(windows);
    for (const QString& id : windows->split('\n', Qt::SkipEmptyParts)) {
        const QRect r = m_x.Geometry(id);
        if (r.isValid() && r.width() <= 64 && r.height() <= 64)
            icon = r;
    }
    ASSERT_TRUE(icon.isValid()) << windows->toStdString();
    const qsizetype before = Reports();
    ASSERT_TRUE(
        m_x.Run({"mousemove", QString::number(icon.center().x()), QString::number(icon.center().y())}));
    QThread::msleep(150);
    ASSERT_TRUE(m_x.Run({"click", "3"}));
    QThread::msleep(500);
    // Its menu: Open, Default Profile, Profile 1, Profile 2, Profile 3,
    // About, Exit.
    ASSERT_TRUE(m_x.Run({"key", "--delay", "100", "Down", "Down", "Down", "Down", "Return"}));
    EXPECT_TRUE(WaitUntil([&] { return Wire(m_home.SimLogPath(), before) == QStringList{"S1"}; }))
        << Wire(m_home.SimLogPath(), before).join(' ').toStdString();
}

TEST_F(ProfileInputTest, TheProfileManagerSwitchesToTheCheckedRowAndRecordsTheList) {
    const qsizetype before = Reports();
    ASSERT_TRUE(Click("FUNC_PROFILES"));
    const auto dialog = m_x.WaitForWindow(m_app.Pid(), "Profile");
    ASSERT_TRUE(dialog);
    QThread::msleep(300);
    m_x.Run({"windowactivate", "--sync", *dialog});
    m_x.Run({"windowfocus", "--sync", *dialog});
    // The list is the dialog's only control that takes the keyboard.
    ASSERT_TRUE(m_x.Run({"key", "--delay", "100", "Down", "Down", "Down", "space"}));
    QThread::msleep(200);
    ASSERT_TRUE(m_x.Click(*dialog, SkinCentre("Profile.ini", "CONTROL2_APPLY")));
    ASSERT_TRUE(WaitUntil([&] { return Wire(m_home.SimLogPath(), before).contains("S2"); }))
        << Wire(m_home.SimLogPath(), before).join(' ').toStdString();

    QFile file(m_home.Root() + "/config/velkarn/registry.reg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("\"PROFILE00\"=\"3\"")) << text.toStdString();
    for (const char* name : {"PROFILE01", "PROFILE02", "PROFILE03"})
        EXPECT_TRUE(text.contains(QString("\"%1\"=").arg(name))) << name;
}

// The keyboard pulled out while Apply sends: the edits stay waiting, the
// user is told once that they were not written, and after the keyboard is
// back Apply sends them.
TEST_F(ProfileInputTest, ARemovalDuringApplyKeepsTheEditsPendingAndSaysSo) {
    const QProcessEnvironment env = m_home.Environment(true);
    // A key-map change waiting beside the window's own edit: Apply sends only
    // what differs, and a colour mark alone is no part of the key map.
    const CtlRan waiting = RunCtl(env, {"assign", "B", "disabled"});
    ASSERT_EQ(waiting.exitCode, 0) << waiting.err.toStdString();
    MarkKeyA();
    // Slow enough that the removal lands in the middle of the download.
    ASSERT_EQ(RunSimCtl(env, {"latency", "300000"}), 0);
    ASSERT_TRUE(Click("CONTROL2_APPLY"));
    ASSERT_TRUE(m_app.WaitForTrace("apply started")) << m_app.Output().toStdString();
    ASSERT_EQ(RunSimCtl(env, {"unplug"}), 0);
    ASSERT_TRUE(m_app.WaitForTrace("apply ended", 30000)) << m_app.Output().toStdString();
    ASSERT_TRUE(m_app.WaitForTrace("apply failed message")) << m_app.Output().toStdString();
    ASSERT_EQ(RunSimCtl(env, {"latency", "0"}), 0);
    ASSERT_EQ(RunSimCtl(env, {"plug"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_app.CountTrace("store reloaded") >= 2; }, 15000))
        << m_app.Output().toStdString();
    EXPECT_EQ(m_app.CountTrace("apply failed message"), 1) << m_app.Output().toStdString();

    // Still waiting: the next Apply sends the key map.
    const auto box = m_x.WaitForWindow(m_app.Pid(), "velkarn");
    ASSERT_TRUE(box) << "no message box";
    m_x.Run({"windowactivate", "--sync", *box});
    ASSERT_TRUE(m_x.Run({"key", "Return"}));
    ASSERT_TRUE(WaitUntil([&] { return !m_x.WaitForWindow(m_app.Pid(), "velkarn", 200); }));
    // The removal hid the window; a second start brings it back.
    ASSERT_EQ(RunVelkarn(env, {}), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_app.CountTrace("window shown") >= 2; }))
        << m_app.Output().toStdString();
    m_window = m_x.WaitForWindow(m_app.Pid(), "Keyboard Settings").value_or(QString());
    ASSERT_FALSE(m_window.isEmpty());
    const qsizetype before = Reports();
    ASSERT_TRUE(Click("CONTROL2_APPLY"));
    ASSERT_TRUE(WaitUntil([&] { return m_app.CountTrace("apply done") >= 1; }))
        << m_app.Output().toStdString();
    EXPECT_EQ(Wire(m_home.SimLogPath(), before), QStringList{"K"}) << m_app.Output().toStdString();
}

// A download the keyboard refuses: Apply stays lit and the user is told.
TEST_F(ProfileInputTest, ARefusedDownloadSaysItFailed) {
    const QProcessEnvironment env = m_home.Environment(true);
    MarkKeyA();
    ASSERT_EQ(RunSimCtl(env, {"faults", "status=FF"}), 0);
    ASSERT_TRUE(Click("CONTROL2_APPLY"));
    ASSERT_TRUE(m_app.WaitForTrace("apply ended", 30000)) << m_app.Output().toStdString();
    EXPECT_TRUE(m_app.WaitForTrace("apply failed message")) << m_app.Output().toStdString();
    ASSERT_TRUE(m_x.WaitForWindow(m_app.Pid(), "velkarn")) << "no message box";
}

} // namespace
} // namespace velkarn::test
