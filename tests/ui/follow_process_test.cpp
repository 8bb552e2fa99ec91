// Profiles follow the program in front, as real processes on the virtual X
// display: velkarnctl ties a program to profile 2 and every other program to
// profile 1; this test then brings windows to the front the way a window
// manager does (the root window's _NET_ACTIVE_WINDOW) and reads the
// keyboard's profile switches on the wire.
#include "app_process.h"
#include "x_driver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <iostream>
#include <unistd.h>
#include <xcb/xcb.h>

namespace velkarn::test {
namespace {

constexpr char kWriteStatus = 0x04;
constexpr int kActiveProfileByte = 8 + 10;

// The profiles the keyboard was switched to, in order.
std::vector<int> Switches(const QString& log) {
    std::vector<int> out;
    for (const QByteArray& r : SimReports(log)) {
        if (r.size() > kActiveProfileByte && r[0] == 0x04 && r[3] == kWriteStatus)
            out.push_back(r[kActiveProfileByte]);
    }
    return out;
}

// A client of the display that makes windows and plays the window manager.
class FakeDesktop {
public:
    explicit FakeDesktop(const QString& display) {
        m_c = xcb_connect(display.toUtf8().constData(), nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_active = Atom("_NET_ACTIVE_WINDOW");
        m_pid = Atom("_NET_WM_PID");
    }
    ~FakeDesktop() { xcb_disconnect(m_c); }
    bool Ok() const { return m_c && !xcb_connection_has_error(m_c); }

    // A window of a program whose WM_CLASS is instance/windowClass.
    xcb_window_t Window(const std::string& instance, const std::string& windowClass) {
        const xcb_window_t w = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        std::string cls = instance + '\0' + windowClass + '\0';
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(cls.size()), cls.data());
        const uint32_t pid = static_cast<uint32_t>(::getpid());
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, m_pid, XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_flush(m_c);
        return w;
    }
    void Activate(xcb_window_t w) { ActivateInTurn({w}); }
    // Several windows brought to the front one after the other, the way a
    // window manager does on alt-tab: sent in one go, so a test process that
    // is descheduled on a loaded machine does not space them out.
    void ActivateInTurn(std::initializer_list<xcb_window_t> windows) {
        for (xcb_window_t w : windows)
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, m_active, XCB_ATOM_WINDOW, 32, 1, &w);
        xcb_flush(m_c);
    }

private:
    xcb_atom_t Atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_active = XCB_ATOM_NONE;
    xcb_atom_t m_pid = XCB_ATOM_NONE;
};

class FollowProcessTest : public ProgramAndCtlTest {};

TEST_F(FollowProcessTest, TheKeyboardFollowsTheWindowInFront) {
    FakeDesktop desktop(VirtualDisplay());
    ASSERT_TRUE(desktop.Ok());
    const xcb_window_t game = desktop.Window("spacegame", "SpaceGame");
    const xcb_window_t editor = desktop.Window("notes", "Notes");
    const xcb_window_t other = desktop.Window("term", "Term");
    desktop.Activate(editor);

    const QProcessEnvironment env = m_home.Environment(true);
    AppProcess app;
    ASSERT_TRUE(app.Start(env));
    ASSERT_TRUE(app.WaitForTrace("store reloaded")) << app.Output().toStdString();
    ASSERT_TRUE(app.WaitForTrace("following the window in front")) << app.Output().toStdString();
    ASSERT_EQ(RunCtl(env, {"follow", "set", "SpaceGame", "2"}).exitCode, 0);
    ASSERT_EQ(RunCtl(env, {"follow", "default", "1"}).exitCode, 0);
    const size_t before = Switches(m_home.SimLogPath()).size();

    // Within a second on an idle machine; the bound here leaves room for a
    // loaded one (the figures are printed).
    constexpr int kBoundMs = 4000;
    QElapsedTimer clock;
    clock.start();
    desktop.Activate(game);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto s = Switches(m_home.SimLogPath());
            return s.size() > before && s.back() == 1;
        },
        kBoundMs))
        << "not switched to profile 2: " << ::testing::PrintToString(Switches(m_home.SimLogPath()))
        << app.Output().toStdString();
    const qint64 toGame = clock.restart();

    desktop.Activate(other);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto s = Switches(m_home.SimLogPath());
            return !s.empty() && s.back() == 0;
        },
        kBoundMs))
        << "not switched to profile 1: " << ::testing::PrintToString(Switches(m_home.SimLogPath()))
        << app.Output().toStdString();
    const qint64 toOther = clock.elapsed();
    std::cout << "[ follow ] switched in " << toGame << " ms and " << toOther << " ms\n";

    // Alt-tab through windows: one switch, to the last one's profile.
    const size_t burst = Switches(m_home.SimLogPath()).size();
    desktop.ActivateInTurn({game, editor, game});
    EXPECT_TRUE(WaitUntil([&] { return Switches(m_home.SimLogPath()).size() > burst; }, kBoundMs));
    QThread::msleep(400);
    const std::vector<int> after = Switches(m_home.SimLogPath());
    EXPECT_EQ(after.size(), burst + 1) << ::testing::PrintToString(after);
    EXPECT_EQ(after.back(), 1);
}

} // namespace
} // namespace velkarn::test
