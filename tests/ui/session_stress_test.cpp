// The program, velkarnctl and the keyboard at once, as real processes: the
// window's Apply runs while twenty velkarnctl edits over the three profiles
// arrive in parallel and the keyboard reports lighting changes of its own.
// Afterwards every edit velkarnctl acknowledged is in the keyboard's memory,
// and every one it refused said so.
#include "app_process.h"
#include "model/macro.h"
#include "sim_memory.h"
#include "store/store_fixture.h"
#include "x_driver.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace velkarn::test {
namespace {

using Ran = CtlRan;

pylonet_sim::SimMemory Keyboard(const AppHome& home) {
    pylonet_sim::SimMemory memory;
    std::string why;
    pylonet_sim::LoadState((home.Root() + "/sim.state").toStdString(), memory, why);
    return memory;
}

int PositionOfUsage(const pylonet_sim::SimMemory& m, uint8_t usage) {
    for (size_t p = 0; p + 2 < m.defaultMatrix.size(); p += 3) {
        if (m.defaultMatrix[p] == 0x02 && m.defaultMatrix[p + 1] == 0x02 && m.defaultMatrix[p + 2] == usage)
            return static_cast<int>(p / 3);
    }
    return -1;
}

std::array<uint8_t, 3> ActionAt(const pylonet_sim::SimMemory& m, int bank, int position) {
    const size_t at = static_cast<size_t>(bank) * 512 + static_cast<size_t>(position) * 3;
    return {m.keyMaps[at], m.keyMaps[at + 1], m.keyMaps[at + 2]};
}

// The keyboard's macro memory nearly full, so that the final Apply of every
// profile has much to compare and the keyboard much to keep.
void FillMacroMemory(const AppHome& home) {
    pylonet_sim::SimMemory m = pylonet_sim::FactoryMemory();
    std::vector<MacroRecord> macros;
    for (uint16_t id = 1; id <= 60 && MacroSizes(macros).withNames < m.MacroCapacity(); ++id)
        macros.push_back(MakeMacro(id, 120, u"Stress"));
    while (!macros.empty() && MacroSizes(macros).withNames > m.MacroCapacity())
        macros.pop_back();
    std::vector<uint8_t> image(MacroSizes(macros).withNames);
    ASSERT_TRUE(EncodeMacros(macros, image, true));
    std::copy(image.begin(), image.end(), m.macro.begin());
    std::string error;
    ASSERT_TRUE(pylonet_sim::SaveState((home.Root() + "/sim.state").toStdString(), m, error)) << error;
}

class SessionStressTest : public InputTest {};

TEST_F(SessionStressTest, EveryAcknowledgedChangeIsOnTheKeyboard) {
    if (IsSkipped())
        return;
    FillMacroMemory(m_home);
    QProcessEnvironment env = m_home.Environment(true);
    env.insert("PYLONET_SIM_LATENCY_US", "5000");
    // A change that waits from before the program starts: Apply sends only
    // what differs, so this one key-map chunk is what keeps the keyboard busy
    // while the edits arrive (a colour mark alone sends nothing).
    const Ran waiting = RunCtl(env, {"assign", "B", "disabled", "--profile", "1"});
    ASSERT_EQ(waiting.exitCode, 0) << waiting.err.toStdString();
    AppProcess app;
    ASSERT_TRUE(app.Start(env));
    ASSERT_TRUE(app.WaitForTrace("window shown")) << app.Output().toStdString();
    const QString window = m_x.WaitForWindow(app.Pid(), "Keyboard Settings").value_or(QString());
    ASSERT_FALSE(window.isEmpty());
    QThread::msleep(300);
    const pylonet_sim::SimMemory before = Keyboard(m_home);

    // An edit of the window's own (a colour mark on A), then its Apply.
    ASSERT_TRUE(m_x.Click(window, SkinCentre("Main.ini", "FUNC_SWITCH")));
    ASSERT_TRUE(m_x.Click(window, SkinCentre("Main.ini", "KEY_01E")));
    ASSERT_TRUE(m_x.Click(window, SkinCentre("Main.ini", "FUNC_SWITCH")));
    QThread::msleep(200);
    // Slower replies for the Apply, long enough for the velkarnctl edits
    // below to arrive while it runs (it also rewrites the macro area whole:
    // the change that waits came from before the program read the keyboard).
    ASSERT_EQ(RunSimCtl(env, {"latency", "50000"}), 0);
    ASSERT_TRUE(m_x.Click(window, SkinCentre("Main.ini", "CONTROL2_APPLY")));
    ASSERT_TRUE(app.WaitForTrace("apply started"));

    constexpr int kEdits = 20;
    std::vector<Ran> runs(kEdits);
    std::vector<std::thread> threads;
    for (int i = 0; i < kEdits; ++i) {
        threads.emplace_back([&, i] {
            const QString key(QChar('C' + i));
            runs[static_cast<size_t>(i)] =
                RunCtl(env, {"assign", key, "disabled", "--profile", QString::number(i % 3 + 1)});
        });
    }
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] { RunSimCtl(env, {"lighting-changed"}); });
    }
    for (std::thread& t : threads)
        t.join();
    ASSERT_TRUE(app.WaitForTrace("apply done", 60000)) << app.Output().toStdString();
    ASSERT_EQ(RunSimCtl(env, {"latency", "5000"}), 0);

    // The edits really came while the window's Apply ran.
    int duringApply = 0;
    bool applying = false;
    for (const QString& line : app.TraceLines()) {
        applying = (applying || line.contains("apply started")) && !line.contains("apply done");
        duringApply += applying && line.contains("ctl request assign");
    }
    EXPECT_GT(duringApply, 0) << app.Output().toStdString();

    int accepted = 0;
    for (int i = 0; i < kEdits; ++i) {
        const Ran& r = runs[static_cast<size_t>(i)];
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << " " << r.err.toStdString();
        if (r.exitCode == 0)
            ++accepted;
        else
            EXPECT_TRUE(r.err.contains("not applied") || r.err.contains("dialog open"))
                << r.err.toStdString();
    }
    const Ran apply = RunCtl(env, {"apply"});
    ASSERT_EQ(apply.exitCode, 0) << apply.err.toStdString();

    const pylonet_sim::SimMemory after = Keyboard(m_home);
    for (int i = 0; i < kEdits; ++i) {
        const int position = PositionOfUsage(before, static_cast<uint8_t>(0x04 + 2 + i));
        ASSERT_GE(position, 0);
        const bool changed = ActionAt(after, i % 3, position) != ActionAt(before, i % 3, position);
        EXPECT_EQ(changed, runs[static_cast<size_t>(i)].exitCode == 0)
            << char('C' + i) << " in profile " << i % 3 + 1 << ": "
            << runs[static_cast<size_t>(i)].err.toStdString();
    }
    // Some arrive while the window's own edit waits and are refused; the
    // rest are queued behind the Apply and kept.
    std::cout << "[ stress ] " << accepted << " of " << kEdits << " edits accepted\n";
    EXPECT_EQ(app.CountTrace("exit done"), 0) << "the program ended";
}

} // namespace
} // namespace velkarn::test
