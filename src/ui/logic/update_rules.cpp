#include "ui/logic/update_rules.h"

#include "app/localisation.h"
#include "store/profile_file.h"

#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace velkarn {

namespace {

bool IsFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsExecutable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string LoadUpdateText(const UpdateText& t) {
    return TextOr(t.key, t.fallback);
}

std::string& ChosenUpdaterPath() {
    static std::string path;
    return path;
}

FileDialogRequest BackupFileDialog() {
    return {"fwc", "*.fwc", "(*.fwc)|*.fwc|(*.*)|*.*||", "", true};
}

FileDialogRequest UpdaterFileDialog(const std::string& packageFolder) {
    // The maker's packages carry ".exe" updaters; a native updater here has
    // no extension at all, so every file is offered too.
    // A '|' inside a label would split the filter list: it is dropped.
    auto label = [](const UpdateText& t) {
        std::string text = LoadUpdateText(t);
        std::erase(text, '|');
        return text;
    };
    return {"exe", "*.exe",
            label(kUpdaterFilterName) + " (*.exe)|*.exe|" + label(kAllFilesFilterName) + " (*)|*||",
            packageFolder, false};
}

UpdateRules::UpdateRules(std::string& chosenPath, ProfileStore& store, Prompts& prompts, UpdateSystem& system,
                         std::string packageFolder)
    : m_chosen(chosenPath), m_store(store), m_prompts(prompts), m_system(system),
      m_packageFolder(std::move(packageFolder)) {}

void UpdateRules::Open() {
    const auto path = m_prompts.OpenFile(UpdaterFileDialog(m_packageFolder));
    m_system.SetCurrentFolder(m_packageFolder);
    m_chosen = path.value_or(std::string());
}

UpdateOutcome UpdateRules::Update() {
    if (!IsFile(m_chosen)) {
        m_prompts.Ok(LoadUpdateText(kUpdateNoFile));
        return UpdateOutcome::kNoFile;
    }
    // A file that cannot be run is refused before the keyboard is switched:
    // in its boot loader the keyboard stays unusable until an updater takes
    // it over or it is plugged in again.
    if (!IsExecutable(m_chosen)) {
        m_chosen.clear();
        m_prompts.Ok(LoadUpdateText(kUpdateStartFailed));
        return UpdateOutcome::kStartFailed;
    }
    if (m_system.EnterBootLoader() <= 0) {
        m_prompts.Ok(LoadUpdateText(kUpdateBootRefused));
        return UpdateOutcome::kBootRefused;
    }
    const std::string updater = m_chosen;
    m_chosen.clear();
    if (!m_system.StartProgram(updater)) {
        m_prompts.Ok(LoadUpdateText(kUpdateStartFailed));
        return UpdateOutcome::kStartFailed;
    }
    return UpdateOutcome::kStarted;
}

void UpdateRules::CancelUpdate() {
    m_chosen.clear();
}

void UpdateRules::Backup() {
    const auto path = m_prompts.SaveFile(BackupFileDialog());
    if (!path)
        return;
    bool saved = false;
    {
        std::lock_guard lock(m_store.StoreLock());
        saved = SaveProfileFileAs(m_store, false, *path);
    }
    m_prompts.Ok(LoadUpdateText(saved ? kBackupDone : kBackupFailed));
}

} // namespace velkarn
