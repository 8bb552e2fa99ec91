// Real input for whole-process tests: finds the program's windows in the
// virtual display and clicks and types into them with xdotool, at the
// positions the skin gives its controls; and reads what reached the
// simulated keyboard (its report log, one hex line per report).
//
// Test-thread only. Every call runs xdotool and waits for it.
#pragma once

#include "app_process.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace velkarn::test {

class XDriver {
public:
    // On the shared virtual display, or on display (":N") of the test's own.
    XDriver() = default;
    explicit XDriver(QString display) : m_display(std::move(display)) {}
    QString Display() const;

    // Waits until process pid shows a visible window whose name contains
    // name (any name when empty); its X window id.
    std::optional<QString> WaitForWindow(qint64 pid, const QString& name = {}, int timeoutMs = 10000) const;
    // The window's position and size on the screen.
    QRect Geometry(const QString& window) const;
    // A left click at a point of the window (window coordinates).
    bool Click(const QString& window, QPoint at) const;
    // A part of the window as it shows on the screen (window coordinates);
    // a null image when it could not be taken.
    QImage Grab(const QString& window, const QRect& part) const;
    // Presses and releases keys (xdotool key names: "b", "Return", "super").
    bool Key(const QString& window, const QString& keys) const;
    // Runs xdotool with args in the virtual display; its output, or nothing
    // when it failed.
    std::optional<QString> Run(const QStringList& args) const;

private:
    QString m_display;
};

// The centre of a control placed by key in section "BUTTONINFO" of a skin INI
// file of the build tree (for example "Main.ini").
QPoint SkinCentre(const QString& iniName, const QString& key);
// The whole placement of that control (x, y, width, height).
QRect SkinRect(const QString& iniName, const QString& key);

// The reports the simulated keyboard logged (PYLONET_SIM_LOG), each as bytes.
QList<QByteArray> SimReports(const QString& logPath);
// How many of the reports carry command code `command` (byte 3 of a report
// with id 0x04).
int CountCommand(const QList<QByteArray>& reports, char command);

// Polls done() every 50 ms until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 8000);

// A whole-process test with real input: takes its turn, has a private home
// and the driver; skips when the virtual display, xdotool or the program is
// missing.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override;

    ProcessTestLock m_turn;
    AppHome m_home;
    XDriver m_x;
};

} // namespace velkarn::test
