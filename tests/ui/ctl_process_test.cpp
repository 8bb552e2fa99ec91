// velkarnctl beside a running program: the request is handed to the window,
// which carries it out on its own store and device link, so the window, the
// store and the keyboard stay in step. Once the program has ended the same
// commands bind the keyboard themselves.
#include "app_process.h"
#include "x_driver.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace velkarn::test {
namespace {

constexpr char kWriteStatus = 0x04;
constexpr char kWriteKeyMap = 0x08;

int CountCommand(const QList<QByteArray>& reports, char command) {
    int n = 0;
    for (const QByteArray& r : reports)
        n += (r.size() > 3 && r[0] == 0x04 && r[3] == command) ? 1 : 0;
    return n;
}

using Ran = CtlRan;

class CtlProcessTest : public ProgramAndCtlTest {};

TEST_F(CtlProcessTest, RequestsGoThroughTheRunningProgram) {
    const QProcessEnvironment env = m_home.Environment(true);
    {
        AppProcess app;
        ASSERT_TRUE(app.Start(env));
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
    EXPECT_EQ(status.value("handled_by").toString(), "velkarnctl");
    EXPECT_EQ(status.value("active_profile").toInt(), 2);
    EXPECT_TRUE(RunCtl(env, {"keys", "--profile", "2"}).out.contains("\nA -> Key (B)\n"));
}

} // namespace
} // namespace velkarn::test
