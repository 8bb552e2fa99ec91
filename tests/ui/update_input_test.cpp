// The firmware update dialog as a user reaches it: the main window's button
// menu, real clicks and typing in the virtual display, the real program
// against the simulated keyboard, a small script as the updater.
#include "app_process.h"
#include "store/profile_file.h"
#include "x_driver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velkarn::test {
namespace {

constexpr char kEnterBootLoader = static_cast<char>(0xEE);
const QString kDialogName = QStringLiteral("Firmware Update");
// Message boxes and file dialogs carry these titles.
const QString kMessageName = QStringLiteral("velkarn");

class UpdateInputTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(m_app.Start(m_home.Environment(true)));
        ASSERT_TRUE(m_app.WaitForTrace("window shown")) << m_app.Output().toStdString();
        const auto window = m_x.WaitForWindow(m_app.Pid(), "Keyboard Settings");
        ASSERT_TRUE(window);
        m_window = *window;
        QThread::msleep(600);
    }

    // The update item of the main window's button menu, by its mnemonic.
    std::optional<QString> OpenDialog() {
        if (!m_x.Click(m_window, SkinCentre("Main.ini", "CONTROL_MENU")))
            return std::nullopt;
        QThread::msleep(300);
        if (!m_x.Run({"key", "f"}))
            return std::nullopt;
        auto dialog = m_x.WaitForWindow(m_app.Pid(), kDialogName);
        // Let it draw before the first click lands on it.
        QThread::msleep(600);
        return dialog;
    }
    void ClickButton(const QString& dialog, const char* key) {
        ASSERT_TRUE(m_x.Click(dialog, SkinCentre("UpdateDlg.ini", key)));
    }
    // Waits for a message box and answers it with Return.
    bool AnswerMessage() {
        const auto box = m_x.WaitForWindow(m_app.Pid(), kMessageName, 10000);
        if (!box)
            return false;
        QThread::msleep(300);
        m_x.Run({"windowfocus", "--sync", *box});
        return m_x.Run({"key", "Return"}).has_value() && WaitUntil([this] { return !Shown(kMessageName); });
    }
    // Types a path into the file dialog that has just opened and accepts it.
    bool ChooseFile(const QString& title, const QString& path) {
        const auto dialog = m_x.WaitForWindow(m_app.Pid(), title, 10000);
        if (!dialog)
            return false;
        // Typing goes to the focused window; the file name field has the
        // dialog's focus once the dialog has it.
        QThread::msleep(500);
        m_x.Run({"windowfocus", "--sync", *dialog});
        return m_x.Run({"type", "--delay", "15", path}).has_value() && m_x.Run({"key", "Return"}) &&
               WaitUntil([this, title] { return !Shown(title); }, 15000);
    }
    bool Shown(const QString& name) const {
        const auto out = m_x.Run(
            {"search", "--all", "--onlyvisible", "--pid", QString::number(m_app.Pid()), "--name", name});
        return out && !out->trimmed().isEmpty();
    }
    int BootRequests() const { return CountCommand(SimReports(m_home.SimLogPath()), kEnterBootLoader); }

    AppProcess m_app;
    QString m_window;
};

// No file: the first message and nothing sent. A script whose interpreter is
// missing: refused, nothing sent. A script as the updater: one boot request,
// the keyboard leaves, the script runs in its own folder while the program's
// folder stays, the dialog closes; the keyboard comes back with plug and the
// reopened dialog has no updater.
TEST_F(UpdateInputTest, UpdateHandsTheKeyboardToTheUpdater) {
    const QString marker = m_home.Root() + "/updater-ran";
    const QString folder = m_home.Root() + "/package";
    const QString script = folder + "/flash-keyboard";
    const QString broken = folder + "/flash-python";
    ASSERT_EQ(::mkdir(folder.toUtf8().constData(), 0755), 0);
    for (const auto& [path, text] : {std::pair{script, QStringLiteral("#!/bin/sh\npwd > '%1'\n").arg(marker)},
                                     std::pair{broken, QStringLiteral("#!/nonexistent/python9\n")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        ASSERT_EQ(::chmod(path.toUtf8().constData(), 0755), 0);
    }
    const QString programFolder = QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(m_app.Pid()));

    auto dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    ClickButton(*dialog, "CONTROL_UPButton");
    ASSERT_TRUE(AnswerMessage());
    EXPECT_EQ(BootRequests(), 0);

    ClickButton(*dialog, "CONTROL_OPENButton");
    ASSERT_TRUE(ChooseFile("Open", broken));
    ClickButton(*dialog, "CONTROL_UPButton");
    ASSERT_TRUE(AnswerMessage()) << "no word about an updater that cannot start";
    EXPECT_EQ(BootRequests(), 0) << "the keyboard was switched for an updater that cannot start";
    EXPECT_TRUE(Shown(kDialogName));

    ClickButton(*dialog, "CONTROL_OPENButton");
    ASSERT_TRUE(ChooseFile("Open", script));
    ClickButton(*dialog, "CONTROL_UPButton");
    ASSERT_TRUE(m_app.WaitForTrace("tray icon 128")) << m_app.Output().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(marker) && QFile(marker).size() > 0; }))
        << "the updater did not run";
    EXPECT_TRUE(WaitUntil([&] { return !Shown(kDialogName); }));
    EXPECT_EQ(BootRequests(), 1);
    {
        QFile ran(marker);
        ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(ran.readAll()).trimmed(), folder) << "the updater's working folder";
    }
    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(m_app.Pid())), programFolder)
        << "the program changed its own folder";

    ASSERT_EQ(RunSimCtl(m_home.Environment(true), {"plug"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_app.CountTrace("tray icon 141") >= 2; }));
    ASSERT_EQ(RunVelkarn(m_home.Environment(true), {}), 0); // a second start brings the window up
    ASSERT_TRUE(WaitUntil([&] { return Shown("Keyboard Settings"); }));
    QThread::msleep(300);
    dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    ClickButton(*dialog, "CONTROL_UPButton");
    EXPECT_TRUE(AnswerMessage()) << "the reopened dialog still had an updater";
    EXPECT_EQ(BootRequests(), 1);
}

// Backup into a folder nobody may write to fails and says so; elsewhere it
// writes a profile file that imports back. The save dialog starts in the
// data folder (the program's own folder is not writable once installed).
TEST_F(UpdateInputTest, BackupWritesAProfileFile) {
    QString locked = m_home.Root() + "/locked";
    ASSERT_EQ(::mkdir(locked.toUtf8().constData(), 0500), 0);
    if (::access(locked.toUtf8().constData(), W_OK) == 0) {
        // The superuser writes into any folder: a plain file stands where
        // the folder should be instead.
        locked = m_home.Root() + "/not-a-folder";
        QFile file(locked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString refused = locked + "/backup.fwc";
    const QString backup = m_home.Root() + "/backup.fwc";

    const auto dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    // A bare name lands in the folder the dialog opened in.
    ClickButton(*dialog, "CONTROL_BACKUPButton");
    ASSERT_TRUE(ChooseFile("Save", "first-backup"));
    EXPECT_TRUE(AnswerMessage());
    EXPECT_TRUE(QFile::exists(m_home.DataFolder() + "/Ferrowyn Driver/first-backup.fwc"));

    ClickButton(*dialog, "CONTROL_BACKUPButton");
    ASSERT_TRUE(ChooseFile("Save", refused));
    EXPECT_TRUE(AnswerMessage());
    EXPECT_FALSE(QFile::exists(refused));

    ClickButton(*dialog, "CONTROL_BACKUPButton");
    ASSERT_TRUE(ChooseFile("Save", backup));
    EXPECT_TRUE(AnswerMessage());
    ProfileContents contents;
    EXPECT_TRUE(ReadProfileContents(backup.toStdString(), contents));
    EXPECT_TRUE(Shown(kDialogName)) << "a backup leaves the dialog open";
    ::chmod((m_home.Root() + "/locked").toUtf8().constData(), 0700);
}

} // namespace
} // namespace velkarn::test
