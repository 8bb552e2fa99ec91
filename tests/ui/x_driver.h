// Real input for whole-process tests: finds the program's windows in the
// virtual display and clicks and types into them with xdotool, at the
// positions the skin gives its controls; and reads what reached the
// simulated keyboard (its report log, one hex line per report).
//
// Test-thread only. Every call runs xdotool and waits for it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

namespace velkarn::test {

class XDriver {
public:
    // Waits until process pid shows a visible window whose name contains
    // name (any name when empty); its X window id.
    std::optional<QString> WaitForWindow(qint64 pid, const QString& name = {}, int timeoutMs = 10000) const;
    // The window's position and size on the screen.
    QRect Geometry(const QString& window) const;
    // A left click at a point of the window (window coordinates).
    bool Click(const QString& window, QPoint at) const;
    // Presses and releases keys (xdotool key names: "b", "Return", "super").
    bool Key(const QString& window, const QString& keys) const;
    // Runs xdotool with args in the virtual display; its output, or nothing
    // when it failed.
    std::optional<QString> Run(const QStringList& args) const;
};

// The centre of a control placed by key in section "BUTTONINFO" of a skin INI
// file of the build tree (for example "Main.ini").
QPoint SkinCentre(const QString& iniName, const QString& key);

// The reports the simulated keyboard logged (PYLONET_SIM_LOG), each as bytes.
QList<QByteArray> SimReports(const QString& logPath);

} // namespace velkarn::test
