// velkarnctl beside a running program: the request is handed to the window,
// which carries it out on its own store and device link, so the window, the
// store and the keyboard stay in step. Once the program has ended the same
// commands bind the keyboard themselves.
#include "app_process.h"
#include "x_driver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace velkarn::test {
namespace {

// Command bytes that CountCommand looks for at offset 3 of a report.
constexpr char kWriteStatus = 0x04;
constexpr char kWriteKeyMap = 0x08;

// Counts reports longer than three bytes whose first byte is 0x04 and whose fourth byte is
// command. Shorter reports are skipped, so index 3 is never read past the end.
int CountCommand(const QList<QByteArray>& reports, char command) {
    int n = 0;
    for (const QByteArray& r : reports)
        n += (r.size() > 3 && r[0] == 0x04 && r[3] == command) ? 1 : 0;
    return n;
}

using Ran = CtlRan;

class CtlProcessTest : public ProgramAndCtlTest {};

// A profile change sent through the program becomes exactly one status write to the simulated
// keyboard. An assign alone writes no key map; only apply does. All five requests (profile,
// status, assign, apply, keys) are traced by the program as "ctl done 0".
TEST_F(CtlProcessTest, RequestsGoThroughTheRunningProgram) {
    const QProcessEnvironment env = m_home.Environment(true);
    {
        AppProcess app;
        ASSERT_TRUE(app.Start(env));
        // Requests are sent only after the program traces that its store is loaded.
        ASSERT_TRUE(app.WaitForTrace("store reloaded")) << app.Output().toStdString();

        Ran ran = RunCtl(env, {"profile", "2"});
        ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
        EXPECT_EQ(ran.out, "Profile 2 is active\n");
        EXPECT_TRUE(app.WaitForTrace("ctl request profile"));
        EXPECT_EQ(CountCommand(SimReports(m_home.SimLogPath()), kWriteStatus), 1);

        ran = RunCtl(env, {"status", "--json"});
        ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
        QJsonParseError error{};
        const QJsonDocument status = QJsonDocument::fromJson(ran.out.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << ran.out.toStdString();
        EXPECT_EQ(status.object().value("handled_by").toString(), "velkarn");
        EXPECT_EQ(status.object().value("active_profile").toInt(), 2);
        EXPECT_TRUE(status.object().value("keyboard").toBool());

        // Snapshot of key map writes so far: assign must leave this count unchanged, and apply
        // must raise it.
        const int keyMapsBefore = CountCommand(SimReports(m_home.SimLogPath()), kWriteKeyMap);
        ASSERT_EQ(RunCtl(env, {"assign", "A", "key:B"}).exitCode, 0);
        EXPECT_EQ(CountCommand(SimReports(m_home.SimLogPath()), kWriteKeyMap), keyMapsBefore);
        ran = RunCtl(env, {"apply"});
        ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
        EXPECT_GT(CountCommand(SimReports(m_home.SimLogPath()), kWriteKeyMap), keyMapsBefore);
        EXPECT_TRUE(RunCtl(env, {"keys"}).out.contains("\nA -> Key (B)\n"));
        EXPECT_EQ(app.CountTrace("ctl done 0"), 5);
    }
    // The program has ended: velkarnctl talks to the keyboard itself and
    // finds what the program left there.
    const Ran ran = RunCtl(env, {"status", "--json"});
    ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    const QJsonObject status = QJsonDocument::fromJson(ran.out.toUtf8()).object();
    // With no program left, velkarnctl answers itself and still finds profile 2 active and A
    // mapped to B on the keyboard.
    EXPECT_EQ(status.value("handled_by").toString(), "velkarnctl");
    EXPECT_EQ(status.value("active_profile").toInt(), 2);
    EXPECT_TRUE(RunCtl(env, {"keys", "--profile", "2"}).out.contains("\nA -> Key (B)\n"));
}

// exitCode stays -1 on a timeout or crash. out is kept as raw bytes so an export can be compared
// byte for byte.
struct RawRun {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// velkarnctl with raw output, in a given folder, reading a given file.
RawRun RunCtlIn(const QProcessEnvironment& env, const QStringList& args, const QString& folder,
                const QString& input = {}) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    // Without an input file, standard input is the null device, so a command that reads "-" gets
    // end of file at once instead of waiting.
    p.setStandardInputFile(input.isEmpty() ? QProcess::nullDevice() : input);
    p.start(BinFolder() + "/velkarnctl", args);
    RawRun ran;
    // On a 90 s timeout the result is returned as it was made: exit code -1 and no output.
    if (!p.waitForFinished(90000))
        return ran;
    // A crash also counts as -1, whatever exitCode() would report.
    ran.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    ran.out = p.readAllStandardOutput();
    ran.err = QString::fromUtf8(p.readAllStandardError());
    return ran;
}

// A missing or unreadable file gives an empty array. On a FIFO, the open waits until a writer
// opens the other end.
QByteArray Slurp(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// With the program running, files are still velkarnctl's own: a relative
// name is its folder's, `-` its standard streams, a FIFO is written into;
// status has every key, and discard drops what waits in the program.
TEST_F(CtlProcessTest, ScriptsGetTheirFilesAndAnswersThroughTheProgram) {
    const QProcessEnvironment env = m_home.Environment(true);
    AppProcess app;
    ASSERT_TRUE(app.Start(env));
    ASSERT_TRUE(app.WaitForTrace("store reloaded")) << app.Output().toStdString();
    const QString folder = m_home.Root() + "/work";
    ASSERT_TRUE(QDir().mkpath(folder));

    Ran ran = RunCtl(env, {"status", "--json"});
    ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    const QJsonObject status = QJsonDocument::fromJson(ran.out.toUtf8()).object();
    // QJsonObject returns its keys sorted, so this checks the exact set of eight fields.
    EXPECT_EQ(status.keys(), (QStringList{"active_profile", "handled_by", "keyboard", "keyboard_state",
                                          "macro_capacity", "macro_used", "modes", "pending"}));
    EXPECT_EQ(status.value("keyboard_state").toString(), "connected");
    EXPECT_EQ(status.value("handled_by").toString(), "velkarn");

    const RawRun streamed = RunCtlIn(env, {"export", "-"}, folder);
    ASSERT_EQ(streamed.exitCode, 0) << streamed.err.toStdString();
    // The streamed export must be substantial before it serves as the reference for the file and
    // FIFO exports.
    ASSERT_GT(streamed.out.size(), 1000);
    RawRun run = RunCtlIn(env, {"export", "backup.fwc"}, folder);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "Saved the three profiles and the macros to backup.fwc\n");
    // The relative name lands in velkarnctl's own working folder, with the same bytes as the
    // streamed export.
    EXPECT_EQ(Slurp(folder + "/backup.fwc"), streamed.out);

    const QString fifo = folder + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QByteArray fromFifo;
    // The reader must open the FIFO on its own thread, because velkarnctl's open for writing waits
    // for a reader. It is joined once velkarnctl has exited.
    std::thread reader([&] { fromFifo = Slurp(fifo); });
    run = RunCtlIn(env, {"export", fifo}, folder);
    reader.join();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(fromFifo, streamed.out);
    // Writing into the FIFO keeps it a FIFO rather than replacing it with a regular file.
    EXPECT_FALSE(QFileInfo(fifo).isFile());

    ASSERT_EQ(RunCtl(env, {"assign", "A", "key:B"}).exitCode, 0);
    ran = RunCtl(env, {"discard", "--json"});
    ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    EXPECT_EQ(ran.out, "{\"discarded\":true,\"pending\":false}\n");
    // A listed with nothing after it means the pending assignment was dropped.
    EXPECT_TRUE(RunCtl(env, {"keys"}).out.contains("\nA\n"));

    ASSERT_EQ(RunCtl(env, {"assign", "A", "key:B"}).exitCode, 0);
    ASSERT_EQ(RunCtl(env, {"apply"}).exitCode, 0);
    // The backup is fed through standard input. It was taken before A was mapped, so importing it
    // leaves A unassigned again even though the mapping had been applied.
    run = RunCtlIn(env, {"import", "-", "--json"}, folder, folder + "/backup.fwc");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "{\"file\":\"-\",\"sent\":true,\"pending\":false}\n");
    EXPECT_TRUE(RunCtl(env, {"keys"}).out.contains("\nA\n"));
}

} // namespace
} // namespace velkarn::test
