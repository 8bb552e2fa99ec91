/*
 * Runs the velkarn, velkarnctl and pylonet-sim-ctl executables from the build's bin folder as
 * child processes for whole-process tests. A gtest global environment starts Xvfb and the trayer
 * tray host on the first VirtualDisplay call and stops them after all tests. ProcessTestLock makes
 * such tests take turns through a per-user flock. AppHome lays out a temporary home and builds the
 * child's environment. AppProcess keeps appending the child's stderr to m_output, and its trace
 * queries read velkarn-trace lines from that text.
 */
#include "app_process.h"

#include "support/temp_dir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace velkarn::test {

namespace {

// Trace lines arrive on stderr with this prefix; TraceLines strips it.
constexpr const char* kTracePrefix = "velkarn-trace: ";

// Owns the virtual desktop for the whole test binary; ended by gtest's
// environment tear-down so no Xvfb outlives the tests.
class DesktopEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        // The tray host goes before the X server. Each gets terminate, then kill after 3 s.
        for (QProcess* p : {m_trayer.get(), m_xvfb.get()}) {
            if (p && p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000))
                    p->kill();
                p->waitForFinished(3000);
            }
        }
        m_trayer.reset();
        m_xvfb.reset();
    }

    QString Display() {
        // Only the first call tries; a failure is kept as an empty display, so later tests skip
        // without starting anything.
        if (m_tried)
            return m_display;
        m_tried = true;
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
            QStandardPaths::findExecutable("trayer").isEmpty())
            return {};
        // Display numbers 140 to 199 are tried in turn, skipping any with a socket or lock file,
        // until one works.
        for (int n = 140; n < 200 && m_display.isEmpty(); ++n) {
            if (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)) ||
                QFile::exists(QString("/tmp/.X%1-lock").arg(n)))
                continue;
            m_xvfb = std::make_unique<QProcess>();
            m_xvfb->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_xvfb->setStandardOutputFile(QProcess::nullDevice());
            m_xvfb->start("Xvfb",
                          {QString(":%1").arg(n), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
            // If Xvfb cannot be started at all, no further number is tried.
            if (!m_xvfb->waitForStarted(3000))
                return {};
            // The display is ready once its socket exists.
            QElapsedTimer t;
            t.start();
            while (!QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)) && t.elapsed() < 5000 &&
                   m_xvfb->state() == QProcess::Running)
                QThread::msleep(50);
            // If this server has already exited, the loop tries the next number; the next
            // make_unique replaces the ended QProcess.
            if (m_xvfb->state() != QProcess::Running)
                continue;
            m_display = QString(":%1").arg(n);
        }
        if (m_display.isEmpty())
            return {};
        m_trayer = std::make_unique<QProcess>();
        // The tray host gets the test's own environment with only DISPLAY replaced.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        m_trayer->setProcessEnvironment(env);
        m_trayer->setStandardOutputFile(QProcess::nullDevice());
        m_trayer->setStandardErrorFile(QProcess::nullDevice());
        m_trayer->start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                                   "120", "--height", "28", "--transparent", "false"});
        // The result is not checked; the display is returned even if trayer did not start.
        m_trayer->waitForStarted(3000);
        // The tray host needs a moment to claim the tray selection.
        QThread::msleep(700);
        return m_display;
    }

private:
    bool m_tried = false;
    QString m_display;
    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_trayer;
};

DesktopEnvironment* Desktop() {
    // This static local is set up once, so the environment is registered only once however often
    // Desktop is called.
    static DesktopEnvironment* env = [] {
        auto* e = new DesktopEnvironment;
        ::testing::AddGlobalTestEnvironment(e); // gtest owns it
        return e;
    }();
    return env;
}

// Registered before main runs, so gtest knows to tear the desktop down.
[[maybe_unused]] const bool kRegistered = (Desktop(), true);

} // namespace

ProcessTestLock::ProcessTestLock() {
    // The file name includes the uid, so different users do not block each other. flock waits
    // until the holder's descriptor is closed. If open fails, the test runs without the lock.
    const std::string path = "/tmp/velkarn-ui-process-tests-" + std::to_string(getuid()) + ".lock";
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_EX);
}

ProcessTestLock::~ProcessTestLock() {
    // Closing the descriptor releases the flock and lets the next whole-process test go.
    if (m_fd >= 0)
        ::close(m_fd);
}

QString BinFolder() {
    return QString::fromUtf8(VELKARN_BIN_DIR);
}

QString VirtualDisplay() {
    return Desktop()->Display();
}

AppHome::AppHome() {
    // "cache" is not created; the child's XDG_CACHE_HOME points at a missing folder.
    QDir root(m_dir.path());
    for (const char* d : {"run", "data", "config", "state"})
        root.mkpath(d);
    // The runtime folder is owner-only (0700), as XDG_RUNTIME_DIR folders are.
    QFile::setPermissions(m_dir.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

AppHome::~AppHome() {
    // Named events are scoped by the runtime folder, so only this home's events are unlinked.
    RemoveNamedEventsOf(RuntimeFolder().toStdString());
}

QProcessEnvironment AppHome::Environment(bool plugged) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", RuntimeFolder());
    env.insert("XDG_DATA_HOME", DataFolder());
    env.insert("XDG_CONFIG_HOME", m_dir.path() + "/config");
    env.insert("XDG_STATE_HOME", m_dir.path() + "/state");
    env.insert("XDG_CACHE_HOME", m_dir.path() + "/cache");
    env.insert("HOME", m_dir.path());
    env.insert("PYLONET_SIM_STATE", m_dir.path() + "/sim.state");
    // plugged is passed to the simulated keyboard as "1" or "0".
    env.insert("PYLONET_SIM_PLUGGED", plugged ? "1" : "0");
    env.insert("PYLONET_SIM_LOG", SimLogPath());
    // Points velkarn at libpylonet-sim.so in the build's bin folder.
    env.insert("VELKARN_SERVICE_LIBRARY", BinFolder() + "/libpylonet-sim.so");
    env.insert("VELKARN_TRACE", "1");
    // With no Qt platform override and no Wayland socket, the child's windows go to DISPLAY.
    env.remove("QT_QPA_PLATFORM");
    env.remove("WAYLAND_DISPLAY");
    env.remove("SWAYSOCK"); // the program would follow windows there, not on the virtual display
    env.insert("DISPLAY", VirtualDisplay());
    return env;
}

AppProcess::~AppProcess() {
    // SIGTERM ends the program through its exit sequence, so its named
    // events do not outlive the test.
    if (m_process.state() != QProcess::NotRunning) {
        // The child gets 5 s to run its exit sequence before it is killed.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool AppProcess::Start(const QProcessEnvironment& env, const QStringList& args) {
    m_process.setProcessEnvironment(env);
    // Stdout is discarded; stderr stays in the pipe that Collect reads.
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(BinFolder() + "/velkarn", args);
    return m_process.waitForStarted(5000);
}

void AppProcess::Collect(int waitMs) {
    // Waits only while the child runs, but always drains what is buffered, so lines written just
    // before exit are kept.
    if (m_process.state() != QProcess::NotRunning)
        m_process.waitForReadyRead(waitMs);
    m_output += QString::fromUtf8(m_process.readAllStandardError());
}

QStringList AppProcess::TraceLines() {
    Collect(0);
    QStringList lines;
    // The whole m_output is split on every call, so earlier lines are seen again; a last line
    // without its newline yet is included as far as it has arrived.
    for (const QString& line : m_output.split('\n')) {
        if (!line.startsWith(kTracePrefix))
            continue;
        QString text = line.mid(static_cast<int>(strlen(kTracePrefix)));
        // Drop the time stamp " (+12 ms)".
        const int stamp = text.lastIndexOf(" (+");
        if (stamp >= 0 && text.endsWith(" ms)"))
            text.truncate(stamp);
        lines << text;
    }
    return lines;
}

bool AppProcess::WaitForTrace(const QString& text, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        for (const QString& line : TraceLines()) {
            if (line.contains(text))
                return true;
        }
        // Lines are searched before the time-out and exit checks, so a line already present counts
        // even with a time-out of 0 or after the child ended.
        if (t.elapsed() > timeoutMs)
            return false;
        if (m_process.state() == QProcess::NotRunning)
            return false;
        Collect(50);
    }
}

int AppProcess::CountTrace(const QString& text, int settleMs) {
    QElapsedTimer t;
    t.start();
    // With settleMs 0 there is no waiting; only output already buffered is counted, through
    // TraceLines' Collect(0).
    while (t.elapsed() < settleMs && m_process.state() != QProcess::NotRunning)
        Collect(50);
    int n = 0;
    for (const QString& line : TraceLines())
        n += line.contains(text) ? 1 : 0;
    return n;
}

int AppProcess::WaitForExit(int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (m_process.state() != QProcess::NotRunning && t.elapsed() < timeoutMs)
        Collect(50);
    // A last drain catches lines written just before exit.
    Collect(0);
    if (m_process.state() != QProcess::NotRunning)
        return -1;
    // A crash gives -1, the same as a time-out.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

int RunVelkarn(const QProcessEnvironment& env, const QStringList& args, int timeoutMs) {
    AppProcess p;
    if (!p.Start(env, args))
        return -1;
    // On a time-out the destructor of p terminates the child.
    return p.WaitForExit(timeoutMs);
}

CtlRan RunCtl(const QProcessEnvironment& env, const QStringList& args, int timeoutMs) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(BinFolder() + "/velkarnctl", args);
    CtlRan ran;
    // On a time-out, exitCode stays -1 and both texts stay empty.
    if (!p.waitForFinished(timeoutMs))
        return ran;
    ran.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    ran.out = QString::fromUtf8(p.readAllStandardOutput());
    ran.err = QString::fromUtf8(p.readAllStandardError());
    return ran;
}

void ProgramAndCtlTest::SetUp() {
    // GTEST_SKIP in SetUp skips the test body too.
    if (VirtualDisplay().isEmpty())
        GTEST_SKIP() << "needs Xvfb and trayer";
    if (!QFile::exists(BinFolder() + "/velkarn") || !QFile::exists(BinFolder() + "/velkarnctl"))
        GTEST_SKIP() << "needs the velkarn and velkarnctl executables";
}

int RunSimCtl(const QProcessEnvironment& env, const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(BinFolder() + "/pylonet-sim-ctl", args);
    // The time-out is fixed at 10 s; a time-out or crash gives -1.
    if (!p.waitForFinished(10000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace velkarn::test
