// The firmware update dialog's rules with scripted prompts and a recording
// system: which message when, what reaches the keyboard, what is started,
// what happens to the chosen path, and the backup file.
#include "app/path_table.h"
#include "store/profile_file.h"
#include "support/recording_update_system.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"
#include "ui/logic/update_rules.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velkarn {
namespace {

using test::RecordingUpdateSystem;
using test::ScriptedPrompts;
using test::TempDir;

class UpdateRulesTest : public ::testing::Test {
protected:
    // The program folder is the test's own: no language file unless a test writes one.
    UpdateRulesTest() : m_rules(m_chosen, m_store, m_prompts, m_system, m_dir.File("Package")) {
        SetAppPaths(PathTable::FromFolder(m_dir.Path()));
    }
    ~UpdateRulesTest() override { SetAppPaths(PathTable::FromExecutable("/nonexistent/velkarn")); }

    std::string Program(const std::string& name, mode_t mode = 0755) {
        const std::string path = m_dir.Write(name, "#!/bin/sh\nexit 0\n");
        ::chmod(path.c_str(), mode);
        return path;
    }
    std::vector<std::string> Messages() const { return m_prompts.Messages(); }
    static std::string ReadHead(const std::string& path, size_t size) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes(size, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        bytes.resize(static_cast<size_t>(in.gcount()));
        return bytes;
    }
    static std::string Ok(const char* text) { return std::string("ok:") + text; }

    test::XdgSandbox m_sandbox;
    TempDir m_dir;
    std::string m_chosen;
    ProfileStore m_store;
    ScriptedPrompts m_prompts;
    RecordingUpdateSystem m_system;
    UpdateRules m_rules;
};

TEST_F(UpdateRulesTest, OpenOffersProgramsFromThePackageFolderAndLeavesTheCurrentFolder) {
    const std::string package = m_dir.File("Package");
    const std::string updater = Program("Package/flash");
    m_prompts.paths = {updater, std::nullopt};
    const std::string before = std::filesystem::current_path().string();

    m_rules.Open();
    ASSERT_EQ(m_prompts.calls.size(), 1u);
    const FileDialogRequest& request = m_prompts.calls[0].request;
    EXPECT_EQ(m_prompts.calls[0].kind, "open");
    EXPECT_EQ(request.initialFolder, package);
    // Programs here have no extension: the first filter takes every name
    // instead of offering only ".exe" files, which cannot run here.
    EXPECT_EQ(request.defaultExtension, "");
    EXPECT_EQ(request.initialName, "");
    EXPECT_EQ(request.filter, "Update programs (*)|*||");
    EXPECT_FALSE(request.confirmOverwrite);
    EXPECT_EQ(m_rules.ChosenPath(), updater);
    EXPECT_EQ(m_chosen, updater) << "the path lives outside the dialog";

    m_rules.Open();
    EXPECT_EQ(m_rules.ChosenPath(), "");
    EXPECT_TRUE(m_system.events.empty());
    EXPECT_EQ(std::filesystem::current_path().string(), before)
        << "the process's folder is not the updater's";
    EXPECT_TRUE(Messages().empty());
}

TEST_F(UpdateRulesTest, UpdateWithoutAFileSendsNothing) {
    const std::string folder = m_dir.File("Package");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    for (const std::string& chosen : {std::string(), m_dir.File("gone"), folder}) {
        SCOPED_TRACE(chosen);
        m_chosen = chosen;
        m_prompts.calls.clear();
        EXPECT_EQ(m_rules.Update(), UpdateOutcome::kNoFile);
        EXPECT_EQ(Messages(), std::vector<std::string>{Ok(kUpdateNoFileText)});
        EXPECT_EQ(m_chosen, chosen) << "only Update's later steps and Cancel update clear it";
    }
    EXPECT_TRUE(m_system.events.empty());
}

TEST_F(UpdateRulesTest, MessagesAndFilterLabelsComeFromTheLanguageFile) {
    // Keys present: their texts, a '|' in a label dropped so the filter list
    // keeps its shape. Keys missing: the fixed texts, as without the file.
    m_dir.Write("Lang0409.ini", "[TEXT]\nUPDATE_NO_FILE=Choose an updater.\nUPDATE_BACKUP_DONE=Saved.\n"
                                "UPDATE_FILTER_PROGRAMS=Up|daters\nUPDATE_FILTER_ALL=Everything\n");
    EXPECT_EQ(m_rules.Update(), UpdateOutcome::kNoFile);
    m_prompts.paths = {m_dir.File("a.fwc"), std::nullopt};
    m_rules.Backup();
    m_rules.Open();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"ok:Choose an updater.", "ok:Saved."}));
    EXPECT_EQ(m_prompts.calls.back().request.filter, "Updaters (*)|*||");

    m_dir.Write("Lang0409.ini", "[TEXT]\nMAIN_CAPTION=Keyboard\n");
    m_prompts.calls.clear();
    m_chosen = Program("flash.exe", 0644);
    m_rules.Update();
    m_rules.Open();
    EXPECT_EQ(Messages(), std::vector<std::string>{Ok(kUpdateStartFailedText)});
    EXPECT_EQ(m_prompts.calls.back().request.filter, "Update programs (*)|*||");
    EXPECT_EQ(LoadUpdateText(kUpdateCaption), "Firmware Update");
}

TEST_F(UpdateRulesTest, UpdateSwitchesTheKeyboardOnceThenStartsTheUpdater) {
    const std::string updater = Program("flash");
    m_chosen = updater;
    EXPECT_EQ(m_rules.Update(), UpdateOutcome::kStarted);
    // The updater works in its own folder, where its firmware files lie.
    EXPECT_EQ(m_system.events,
              (std::vector<std::string>{"boot", "start " + updater + " in " + m_dir.Path()}));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(m_chosen, "") << "a reopened dialog shows no path";
}

TEST_F(UpdateRulesTest, RefusedBootRequestKeepsThePathAndStartsNothing) {
    const std::string updater = Program("flash");
    // Only 1 is the request sent; anything else, a positive result too, is not.
    for (int32_t result : {0, -1, -2, 2}) {
        m_system.bootResult = result;
        m_system.events.clear();
        m_prompts.calls.clear();
        m_chosen = updater;
        EXPECT_EQ(m_rules.Update(), UpdateOutcome::kBootRefused) << result;
        EXPECT_EQ(m_system.events, std::vector<std::string>{"boot"});
        EXPECT_EQ(Messages(), std::vector<std::string>{Ok(kUpdateBootRefusedText)});
        EXPECT_EQ(m_chosen, updater);
    }
}

TEST_F(UpdateRulesTest, UpdaterThatCannotRunClearsThePath) {
    // Not executable: refused before the keyboard is switched, so it is not
    // left in its boot loader with nothing to take it over.
    m_chosen = Program("flash.exe", 0644);
    EXPECT_EQ(m_rules.Update(), UpdateOutcome::kStartFailed);
    EXPECT_TRUE(m_system.events.empty());
    EXPECT_EQ(Messages(), std::vector<std::string>{Ok(kUpdateStartFailedText)});
    EXPECT_EQ(m_chosen, "");

    // Executable but failing to start: the keyboard was already switched.
    m_prompts.calls.clear();
    const std::string updater = Program("flash");
    m_chosen = updater;
    m_system.startWorks = false;
    EXPECT_EQ(m_rules.Update(), UpdateOutcome::kStartFailed);
    EXPECT_EQ(m_system.events,
              (std::vector<std::string>{"boot", "start " + updater + " in " + m_dir.Path()}));
    EXPECT_EQ(Messages(), std::vector<std::string>{Ok(kUpdateStartFailedText)});
    EXPECT_EQ(m_chosen, "");
}

// Files with the execute bit that the kernel would still refuse to start:
// each is refused before the keyboard is switched into its boot loader.
TEST_F(UpdateRulesTest, OnlyFilesThatRunHereReachTheBootRequest) {
    const std::string self = ReadHead("/proc/self/exe", 64);
    ASSERT_EQ(self.substr(0, 4), "\x7f"
                                 "ELF");
    std::string otherMachine = self;
    otherMachine[18] = static_cast<char>(self[18] ^ 0x40); // another e_machine
    std::string otherClass = self;
    otherClass[4] = static_cast<char>(self[4] == 2 ? 1 : 2);
    const std::string sh = "/bin/sh";
    const std::string plainFile = m_dir.Write("notes.txt", "text\n");
    const std::string scriptAsInterpreter = Program("inner", 0755);
    struct Case {
        const char* name;
        std::string content;
        bool runs;
    };
    const Case cases[] = {
        {"an ELF program for this machine", self, true},
        {"a shell script", "#!" + sh + "\nexit 0\n", true},
        {"a script with a space and an option", "#! " + sh + " -e\nexit 0\n", true},
        {"a script run by another script", "#!" + scriptAsInterpreter + "\n", true},
        {"a Windows program", std::string("MZ\x90\0\3\0\0\0", 8) + std::string(120, '\0'), false},
        {"an ELF program for another machine", otherMachine, false},
        {"an ELF program of the other word size", otherClass, false},
        {"a script whose interpreter is missing", "#!/nonexistent/python9\nprint(1)\n", false},
        {"a script whose interpreter is not executable", "#!" + plainFile + "\n", false},
        {"a script with a relative interpreter", "#!sh\n", false},
        {"a script with no interpreter", "#!\n", false},
        {"an empty file", "", false},
        {"text", "echo hello\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir.Write("update-program", c.content);
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
        m_chosen = path;
        m_system.events.clear();
        m_prompts.calls.clear();
        ::testing::internal::CaptureStderr();
        const UpdateOutcome outcome = m_rules.Update();
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (c.runs) {
            EXPECT_EQ(outcome, UpdateOutcome::kStarted) << err;
            EXPECT_EQ(m_system.events.size(), 2u);
        } else {
            EXPECT_EQ(outcome, UpdateOutcome::kStartFailed);
            EXPECT_TRUE(m_system.events.empty()) << "the keyboard was switched for a file that cannot run";
            EXPECT_EQ(Messages(), std::vector<std::string>{Ok(kUpdateStartFailedText)});
            EXPECT_NE(err.find("velkarn: not starting the update: "), std::string::npos) << err;
        }
    }
}

TEST_F(UpdateRulesTest, EachMessageCarriesTheIconOfItsKind) {
    // A missing choice warns; a keyboard or updater that did not take the
    // update, or a backup not written, is an error; a written backup informs.
    std::string folder = m_dir.File("locked");
    ASSERT_EQ(::mkdir(folder.c_str(), 0500), 0);
    if (::access(folder.c_str(), W_OK) == 0)
        folder = "/proc/self";
    m_rules.Update();
    m_chosen = Program("flash.exe", 0644);
    m_rules.Update();
    m_chosen = Program("flash");
    m_system.bootResult = 0;
    m_rules.Update();
    m_prompts.paths = {folder + "/backup.fwc", m_dir.File("backup.fwc")};
    m_rules.Backup();
    m_rules.Backup();
    std::vector<std::pair<std::string, PromptKind>> shown;
    for (const auto& call : m_prompts.calls)
        if (call.kind == "ok")
            shown.emplace_back(call.text, call.icon);
    EXPECT_EQ(shown,
              (std::vector<std::pair<std::string, PromptKind>>{{kUpdateNoFileText, PromptKind::kWarning},
                                                               {kUpdateStartFailedText, PromptKind::kError},
                                                               {kUpdateBootRefusedText, PromptKind::kError},
                                                               {kBackupFailedText, PromptKind::kError},
                                                               {kBackupDoneText, PromptKind::kInformation}}));
    ::chmod(m_dir.File("locked").c_str(), 0700);
}

TEST_F(UpdateRulesTest, CancelUpdateForgetsTheUpdater) {
    m_chosen = Program("flash");
    m_rules.CancelUpdate();
    EXPECT_EQ(m_chosen, "");
    EXPECT_TRUE(m_system.events.empty());
}

TEST_F(UpdateRulesTest, BackupWritesAProfileFileThatLoadsBack) {
    m_store.Block()->EntryBytes(7)[2] = 0x5A;
    m_store.Block()->EntryBytes(600)[0] = 0x11;
    const std::string path = m_dir.File("before-update.fwc");
    m_prompts.paths = {path};

    m_rules.Backup();
    ASSERT_EQ(m_prompts.calls.size(), 2u);
    EXPECT_EQ(m_prompts.calls[0].kind, "save");
    EXPECT_EQ(m_prompts.calls[0].request.defaultExtension, "fwc");
    EXPECT_EQ(m_prompts.calls[0].request.filter, "(*.fwc)|*.fwc|(*.*)|*.*||");
    EXPECT_TRUE(m_prompts.calls[0].request.confirmOverwrite);
    // The data folder, not the program's folder, which an install does not
    // let the user write to.
    EXPECT_EQ(m_prompts.calls[0].request.initialFolder, DataFolder());
    EXPECT_EQ(DataFolder(), m_sandbox.DataHome() + "/Ferrowyn Driver");
    EXPECT_EQ(Messages(), std::vector<std::string>{Ok(kBackupDoneText)});

    ProfileStore restored;
    ASSERT_TRUE(LoadProfileFile(restored, path));
    EXPECT_TRUE(std::ranges::equal(restored.Block()->Bytes(), m_store.Block()->Bytes()));
}

TEST_F(UpdateRulesTest, BackupIntoAnUnwritableFolderSaysItFailed) {
    std::string folder = m_dir.File("locked");
    ASSERT_EQ(::mkdir(folder.c_str(), 0500), 0);
    // Permissions do not bind the superuser; nobody can create files in /proc.
    if (::access(folder.c_str(), W_OK) == 0)
        folder = "/proc/self";
    m_prompts.paths = {folder + "/backup.fwc"};
    m_rules.Backup();
    EXPECT_EQ(Messages(), std::vector<std::string>{Ok(kBackupFailedText)});
    ::chmod(m_dir.File("locked").c_str(), 0700);
}

TEST_F(UpdateRulesTest, CancelledBackupSaysNothing) {
    m_rules.Backup();
    EXPECT_EQ(m_prompts.calls.size(), 1u);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(UpdateRulesTest, BackupWaitsForTheStoreLock) {
    // Another thread (a keyboard reload) is rewriting the store: the backup
    // must hold the lock and write the store as it is afterwards.
    const std::string path = m_dir.File("backup.fwc");
    m_prompts.paths = {path};
    std::atomic<bool> locked{false};
    std::thread writer([this, &locked] {
        std::lock_guard lock(m_store.StoreLock());
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_store.Block()->EntryBytes(3)[1] = 0x77;
    });
    while (!locked)
        std::this_thread::yield();
    m_rules.Backup();
    writer.join();

    ProfileStore restored;
    ASSERT_TRUE(LoadProfileFile(restored, path));
    EXPECT_EQ(restored.Block()->EntryBytes(3)[1], 0x77);
}

} // namespace
} // namespace velkarn
