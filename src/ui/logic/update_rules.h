// The firmware update dialog's rules, apart from its widgets: which updater
// is chosen, what Open, Update, Cancel update and Backup do and which message
// each shows. The dialog (ui/dialogs/update_dlg.*) only shows the chosen path
// and forwards its four buttons here.
//
// The updater is an outside program that does the flashing; this program
// only backs the profiles up, switches the keyboard into its boot loader and
// starts the updater. What touches the system beyond files (the keyboard,
// starting a program) goes through UpdateSystem, so tests run every path
// without a keyboard or a child process.
//
// Thread safety: UI thread only. Backup takes the store lock while it writes.
#pragma once

#include "app/prompts.h"
#include "store/profile_store.h"

#include <cstdint>
#include <string>

namespace velkarn {

// Messages of the update dialog: each is looked up under its key in the
// language file, the fixed text below standing in when the key is missing.
struct UpdateText {
    const char* key;
    const char* fallback;
};
inline constexpr const char* kUpdateNoFileText = "请选择正确的更新文件! ";
inline constexpr const char* kUpdateBootRefusedText = "无法进入Boot模式! ";
inline constexpr const char* kUpdateStartFailedText = "无法执行更新文件! ";
inline constexpr const char* kBackupDoneText = "备份成功!";
inline constexpr const char* kBackupFailedText = "备份失败,请重新备份!";
inline constexpr UpdateText kUpdateNoFile = {"UPDATE_NO_FILE", kUpdateNoFileText};
inline constexpr UpdateText kUpdateBootRefused = {"UPDATE_BOOT_REFUSED", kUpdateBootRefusedText};
inline constexpr UpdateText kUpdateStartFailed = {"UPDATE_START_FAILED", kUpdateStartFailedText};
inline constexpr UpdateText kBackupDone = {"UPDATE_BACKUP_DONE", kBackupDoneText};
inline constexpr UpdateText kBackupFailed = {"UPDATE_BACKUP_FAILED", kBackupFailedText};
// The dialog's own captions, with the texts shown when a key is missing.
inline constexpr UpdateText kUpdateCaption = {"UPDATE_CAPTION", "Firmware Update"};
inline constexpr UpdateText kUpdateCancelUpdateButton = {"UPDATE_CANCEL_UPDATE", "Cancel Update"};
inline constexpr UpdateText kUpdateUpdateButton = {"UPDATE_UPDATE", "Update"};
inline constexpr UpdateText kUpdateOpenButton = {"UPDATE_OPEN", "Open"};
inline constexpr UpdateText kUpdateBackupButton = {"UPDATE_BACKUP", "Backup"};
// Label of the open-file dialog's filter.
inline constexpr UpdateText kUpdaterFilterName = {"UPDATE_FILTER_PROGRAMS", "Update programs"};

// The text of t in the language file, or its fallback.
std::string LoadUpdateText(const UpdateText& t);

// The chosen updater, one per process: it survives closing and reopening the
// dialog until Update or Cancel update clears it.
std::string& ChosenUpdaterPath();

// The open-file dialog of Open: the updater is a program that runs here.
FileDialogRequest UpdaterFileDialog(const std::string& packageFolder);
// The save-file dialog of Backup: a profile file in the data folder,
// overwriting only after asking.
FileDialogRequest BackupFileDialog();

// True when the kernel can start path as a program here: executable by us
// and either an ELF file for this machine or a "#!" script whose interpreter
// exists and is executable (itself checked the same way). Otherwise false
// with the reason in why.
bool RunsHere(const std::string& path, std::string& why);

class UpdateSystem {
public:
    virtual ~UpdateSystem() = default;
    // Sends the boot-loader request once, no reply awaited; the library's
    // result (1 accepted).
    virtual int32_t EnterBootLoader() = 0;
    // Starts the program detached, no arguments, with folder as its working
    // folder (the program's own, the process's stays as it is); false when
    // it could not be started.
    virtual bool StartProgram(const std::string& path, const std::string& folder) = 0;
};

// What Update did; the dialog closes only on kStarted.
enum class UpdateOutcome : int {
    kNoFile = 0,      // no updater chosen, or it is not a file: nothing sent
    kBootRefused = 1, // the library refused the boot-loader request; the path stays
    kStartFailed = 2, // cannot run here (nothing sent) or did not start; the path is cleared
    kStarted = 3,     // the keyboard is in its boot loader and the updater runs
};

class UpdateRules {
public:
    // chosenPath: the process-wide ChosenUpdaterPath() in the program.
    UpdateRules(std::string& chosenPath, ProfileStore& store, Prompts& prompts, UpdateSystem& system,
                std::string packageFolder);

    const std::string& ChosenPath() const { return m_chosen; }

    // The open-file dialog, starting in the package folder. The chosen path
    // becomes the file, or empty when the dialog was cancelled.
    void Open();
    UpdateOutcome Update();
    // Forgets the chosen updater (the dialog then closes as Cancel does).
    void CancelUpdate();
    // Save-file dialog, then the store into that file; says whether it worked.
    void Backup();

private:
    std::string& m_chosen;
    ProfileStore& m_store;
    Prompts& m_prompts;
    UpdateSystem& m_system;
    std::string m_packageFolder;
};

} // namespace velkarn
