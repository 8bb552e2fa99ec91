/*
 * Drives the virtual display for whole-process tests and reads back what reached the simulated
 * keyboard. Every window action becomes an xdotool command line passed through Run, which points
 * DISPLAY at the chosen display for that child only; Grab does the same with ImageMagick's import.
 * WaitForWindow polls xdotool's window search until the program shows a matching window. Click
 * positions come from SkinCentre and SkinRect, which read the placements in a skin INI of the
 * build tree. SimReports and CountCommand turn the simulator's hex log into reports and count
 * commands, and WaitUntil polls any condition.
 */
#include "x_driver.h"

#include "app_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QThread>

namespace velkarn::test {

// An empty m_display, as the default constructor leaves it, means the shared virtual display.
QString XDriver::Display() const {
    return m_display.isEmpty() ? VirtualDisplay() : m_display;
}

// A run that exceeds 10 s, crashes or exits non-zero gives nullopt, so callers cannot tell these
// apart. A successful run with no output still gives an empty string, which counts as true
// wherever the result is tested as a bool.
std::optional<QString> XDriver::Run(const QStringList& args) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", Display());
    p.setProcessEnvironment(env);
    p.start("xdotool", args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The do-while searches at least once, even with a timeout of 0. A failed run and an empty result
// both lead to another try 100 ms later.
std::optional<QString> XDriver::WaitForWindow(qint64 pid, const QString& name, int timeoutMs) const {
    QElapsedTimer t;
    t.start();
    do {
        // --all: every condition must hold (xdotool's default is any).
        QStringList args = {"search", "--all", "--onlyvisible", "--pid", QString::number(pid)};
        if (!name.isEmpty())
            args << "--name" << name;
        if (auto out = Run(args)) {
            const QStringList ids = out->split('\n', Qt::SkipEmptyParts);
            // When several windows match, the last id listed is returned.
            if (!ids.isEmpty())
                return ids.last();
        }
        QThread::msleep(100);
    } while (t.elapsed() < timeoutMs);
    return std::nullopt;
}

// The --shell output is KEY=value lines. A key that is missing leaves its field at 0, and a failed
// run gives a null QRect.
QRect XDriver::Geometry(const QString& window) const {
    const auto out = Run({"getwindowgeometry", "--shell", window});
    if (!out)
        return {};
    int x = 0, y = 0, w = 0, h = 0;
    for (const QString& line : out->split('\n', Qt::SkipEmptyParts)) {
        // section('=', 1) keeps everything after the first '='.
        const QString value = line.section('=', 1);
        if (line.startsWith("X="))
            x = value.toInt();
        else if (line.startsWith("Y="))
            y = value.toInt();
        else if (line.startsWith("WIDTH="))
            w = value.toInt();
        else if (line.startsWith("HEIGHT="))
            h = value.toInt();
    }
    return {x, y, w, h};
}

// The mousemove with --window takes window-relative coordinates. "click 1" then presses the left
// button wherever the pointer now is, which is why the move must succeed first.
bool XDriver::Click(const QString& window, QPoint at) const {
    // Move first and let the hover land, as a hand does; the skinned buttons
    // draw their over look on enter.
    if (!Run({"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y())}))
        return false;
    QThread::msleep(80);
    return Run({"click", "1"}).has_value();
}

QImage XDriver::Grab(const QString& window, const QRect& part) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", Display());
    p.setProcessEnvironment(env);
    // The crop is ImageMagick's WxH+X+Y form: for example, QRect(10, 20, 30, 40) becomes
    // "30x40+10+20".
    const QString crop =
        QString("%1x%2+%3+%4").arg(part.width()).arg(part.height()).arg(part.x()).arg(part.y());
    p.start("import", {"-window", window, "-crop", crop, "png:-"});
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QImage::fromData(p.readAllStandardOutput(), "PNG");
}

bool XDriver::Key(const QString& window, const QString& keys) const {
    // --delay 60 puts 60 ms between key strokes.
    return Run({"key", "--window", window, "--delay", "60", keys}).has_value();
}

QPoint SkinCentre(const QString& iniName, const QString& key) {
    const QRect r = SkinRect(iniName, key);
    // Halves are integer divisions: placement 24,160,98,32 gives (73, 176). A placement with zero
    // width and height is null, so it reads the same as a missing one.
    return r.isNull() ? QPoint() : QPoint(r.x() + r.width() / 2, r.y() + r.height() / 2);
}

// The first line in [BUTTONINFO] whose trimmed name matches key, ignoring case, decides the
// result. A placement with fewer than four values gives a null rect, and a value that is not a
// number reads as 0.
QRect SkinRect(const QString& iniName, const QString& key) {
    // Placements are "x,y,w,h[,...]".
    QFile file(BinFolder() + "/Skins/" + iniName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool inSection = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith('[')) {
            // Any other section header ends the search area until [BUTTONINFO] appears again.
            inSection = line.compare("[BUTTONINFO]", Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection || line.section('=', 0, 0).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        const QStringList v = line.section('=', 1).split(',');
        if (v.size() < 4)
            return {};
        return {v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt()};
    }
    return {};
}

// A missing log gives an empty list. Blank lines are dropped so they do not become empty reports.
QList<QByteArray> SimReports(const QString& logPath) {
    QList<QByteArray> reports;
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return reports;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            reports.append(QByteArray::fromHex(line.trimmed()));
    }
    return reports;
}

int CountCommand(const QList<QByteArray>& reports, char command) {
    int n = 0;
    for (const QByteArray& r : reports)
        n += (r.size() > 3 && r[0] == 0x04 && r[3] == command) ? 1 : 0;
    return n;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    // The condition is checked before the clock, so one that already holds returns true even with
    // a timeout of 0.
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

void InputTest::SetUp() {
    // GTEST_SKIP only leaves this SetUp, so derived fixtures must check IsSkipped() before doing
    // more. Running "xdotool version" proves the tool starts with the display set.
    if (VirtualDisplay().isEmpty() || !m_x.Run({"version"}))
        GTEST_SKIP() << "needs Xvfb, trayer and xdotool";
    if (!QFile::exists(BinFolder() + "/velkarn"))
        GTEST_SKIP() << "needs the velkarn executable";
}

} // namespace velkarn::test
