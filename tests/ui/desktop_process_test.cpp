// The program among the other programs of an X desktop:
// - the key assignment dialog holds the whole keyboard while it waits for a
//   key, so that keys the desktop keeps for itself (Super, Print) reach it:
//   another client's grab is refused while the dialog is up and granted once
//   it has closed, and Super becomes the key's new meaning;
// - the assignment dialog opens beside the clicked key where the window is
//   now, also when the window manager never said that it moved the window;
// - started without a session bus address it leaves no bus daemon behind.
#include "app_process.h"
#include "x_driver.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace velkarn::test {
namespace {

// Another program on the same display trying to take the keyboard.
class OtherClient {
public:
    explicit OtherClient(const QString& display) {
        m_connection = xcb_connect(display.toUtf8().constData(), nullptr);
        if (xcb_connection_has_error(m_connection) == 0)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_connection); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    // The grab's status (XCB_GRAB_STATUS_*), released again at once; -1 when
    // there was no answer.
    int TryGrab() {
        if (m_root == 0)
            return -1;
        xcb_grab_keyboard_reply_t* reply =
            xcb_grab_keyboard_reply(m_connection,
                                    xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        if (!reply)
            return -1;
        const int status = reply->status;
        std::free(reply);
        if (status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
            xcb_flush(m_connection);
        }
        return status;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

using KeyboardGrabTest = InputTest;

TEST_F(KeyboardGrabTest, TheDialogHoldsTheKeyboardUntilItClosesAndCatchesSuper) {
    AppProcess app;
    ASSERT_TRUE(app.Start(m_home.Environment(true)));
    ASSERT_TRUE(app.WaitForTrace("window shown")) << app.Output().toStdString();
    const auto window = m_x.WaitForWindow(app.Pid(), "Keyboard Settings");
    ASSERT_TRUE(window);
    OtherClient other(VirtualDisplay());
    ASSERT_EQ(other.TryGrab(), XCB_GRAB_STATUS_SUCCESS) << "the keyboard is held before the dialog opens";

    ASSERT_TRUE(m_x.Click(*window, SkinCentre("Main.ini", "KEY_01E")));
    const auto dialog = m_x.WaitForWindow(app.Pid(), "Key Assignment");
    ASSERT_TRUE(dialog);
    // The grab needs the dialog on the screen; it is taken once it is.
    EXPECT_TRUE(WaitUntil([&] { return other.TryGrab() == XCB_GRAB_STATUS_ALREADY_GRABBED; }, 5000));

    ASSERT_TRUE(m_x.Run({"key", "super"}));
    ASSERT_TRUE(m_x.Click(*dialog, SkinCentre("Composite.ini", "CONTROL_OK")));
    EXPECT_TRUE(app.WaitForTrace("key 1058 tooltip A -> Key (Left Win)")) << app.Output().toStdString();
    // Released with the dialog.
    EXPECT_TRUE(WaitUntil([&] { return other.TryGrab() == XCB_GRAB_STATUS_SUCCESS; }, 5000));
}

// A window manager that puts the main window into a frame of its own and
// moves the frame without telling the program (as some XWayland ones do):
// the program's idea of where its window is goes stale.
class SilentFrame {
public:
    SilentFrame(const QString& display, const QString& client, QRect at) {
        m_connection = xcb_connect(display.toUtf8().constData(), nullptr);
        if (xcb_connection_has_error(m_connection) != 0)
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_frame = xcb_generate_id(m_connection);
        const uint32_t redirect = 1; // override-redirect: no window manager of its own
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_frame, screen->root,
                          static_cast<int16_t>(at.x()), static_cast<int16_t>(at.y()),
                          static_cast<uint16_t>(at.width()), static_cast<uint16_t>(at.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT,
                          &redirect);
        xcb_map_window(m_connection, m_frame);
        xcb_reparent_window(m_connection, client.toUInt(), m_frame, 0, 0);
        xcb_flush(m_connection);
    }
    ~SilentFrame() { xcb_disconnect(m_connection); }
    SilentFrame(const SilentFrame&) = delete;
    SilentFrame& operator=(const SilentFrame&) = delete;

    void MoveTo(QPoint to) {
        const uint32_t values[] = {static_cast<uint32_t>(to.x()), static_cast<uint32_t>(to.y())};
        xcb_configure_window(m_connection, m_frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_frame = 0;
};

TEST_F(KeyboardGrabTest, TheAssignmentDialogOpensBesideTheKeyWhereTheWindowIsNow) {
    AppProcess app;
    ASSERT_TRUE(app.Start(m_home.Environment(true)));
    ASSERT_TRUE(app.WaitForTrace("window shown")) << app.Output().toStdString();
    const auto window = m_x.WaitForWindow(app.Pid(), "Keyboard Settings");
    ASSERT_TRUE(window);
    const QRect shown = m_x.Geometry(*window);
    SilentFrame frame(VirtualDisplay(), *window, shown);
    const QPoint movedTo(std::max(0, shown.x() - 120), std::max(0, shown.y() - 80));
    ASSERT_NE(movedTo, shown.topLeft()) << "no room to move the window";
    frame.MoveTo(movedTo);
    ASSERT_TRUE(WaitUntil([&] { return m_x.Geometry(*window).topLeft() == movedTo; }, 5000));

    ASSERT_TRUE(m_x.Click(*window, SkinCentre("Main.ini", "KEY_01E")));
    const auto dialog = m_x.WaitForWindow(app.Pid(), "Key Assignment");
    ASSERT_TRUE(dialog);
    // Its top-left corner at the key's bottom-right one, where the key is now.
    const QRect key = SkinRect("Main.ini", "KEY_01E");
    EXPECT_EQ(m_x.Geometry(*dialog).topLeft(), movedTo + key.bottomRight() + QPoint(1, 1));
}

// Processes whose environment names this runtime folder: what the program
// started, and whatever those started in turn (a daemon detaches from it).
QStringList ProcessesOfRuntimeFolder(const QString& folder) {
    QStringList found;
    const QByteArray entry = "XDG_RUNTIME_DIR=" + folder.toUtf8();
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile environ("/proc/" + pid + "/environ");
        if (pid.toInt() <= 0 || !environ.open(QIODevice::ReadOnly))
            continue;
        if (environ.readAll().split('\0').contains(entry)) {
            QFile name("/proc/" + pid + "/comm");
            name.open(QIODevice::ReadOnly);
            found << pid + " " + QString::fromUtf8(name.readAll()).trimmed();
        }
    }
    return found;
}

TEST_F(KeyboardGrabTest, WithoutASessionBusNoBusDaemonOutlivesTheProgram) {
    if (QStandardPaths::findExecutable("dbus-launch").isEmpty())
        GTEST_SKIP() << "dbus-launch (dbus-x11) is not installed: nothing could start a bus";
    QProcessEnvironment env = m_home.Environment(true);
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    AppProcess app;
    ASSERT_TRUE(app.Start(env));
    ASSERT_TRUE(app.WaitForTrace("window shown")) << app.Output().toStdString();
    EXPECT_EQ(RunVelkarn(env, {"/Kill"}), 0);
    EXPECT_EQ(app.WaitForExit(), 0);
    EXPECT_EQ(ProcessesOfRuntimeFolder(m_home.RuntimeFolder()), QStringList());
}

} // namespace
} // namespace velkarn::test
