#include "ui/logic/update_rules.h"

#include "app/localisation.h"
#include "store/profile_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace velkarn {

namespace {

bool IsFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The kernel follows at most this many "#!" interpreters in a row.
constexpr int kMaxInterpreterDepth = 4;

// The first bytes of a file; fewer when it is shorter.
std::string Head(const std::string& path, size_t size) {
    std::string bytes(size, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes.data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

// Class, byte order and machine of an ELF header (e_ident[4], e_ident[5],
// e_machine in that byte order); nullopt for anything else.
struct ElfKind {
    uint8_t elfClass;
    uint8_t byteOrder;
    uint16_t machine;
    bool operator==(const ElfKind&) const = default;
};

std::optional<ElfKind> ElfKindOf(const std::string& head) {
    if (head.size() < 20 || head.compare(0, 4,
                                         "\x7f"
                                         "ELF") != 0)
        return std::nullopt;
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(head[i]); };
    const uint8_t order = byte(5);
    uint16_t machine = 0;
    if (order == 1)
        machine = static_cast<uint16_t>(byte(18) | byte(19) << 8);
    else if (order == 2)
        machine = static_cast<uint16_t>(byte(18) << 8 | byte(19));
    else
        return std::nullopt;
    return ElfKind{byte(4), order, machine};
}

// What this program itself was built as: the updater has to match it.
const std::optional<ElfKind>& OwnElfKind() {
    static const std::optional<ElfKind> kind = ElfKindOf(Head("/proc/self/exe", 20));
    return kind;
}

bool RunsHereAt(const std::string& path, int depth, std::string& why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = path + " is not a file";
        return false;
    }
    if (::access(path.c_str(), X_OK) != 0) {
        why = path + " is not executable";
        return false;
    }
    const std::string head = Head(path, 256);
    if (head.starts_with("#!")) {
        if (depth >= kMaxInterpreterDepth) {
            why = path + ": too many interpreters in a row";
            return false;
        }
        const std::string line = head.substr(2, head.find('\n') - 2);
        const size_t start = line.find_first_not_of(" \t");
        const size_t end = line.find_first_of(" \t\r", start);
        const std::string interpreter =
            start == std::string::npos ? std::string() : line.substr(start, end - start);
        // The kernel would look a relative interpreter up from whatever
        // folder the program starts in: not something to rely on.
        if (interpreter.empty() || interpreter.front() != '/') {
            why = path + " names no interpreter by its full path";
            return false;
        }
        return RunsHereAt(interpreter, depth + 1, why);
    }
    const std::optional<ElfKind> kind = ElfKindOf(head);
    if (!kind) {
        why = path + " is neither a program for this system nor a script";
        return false;
    }
    if (!OwnElfKind() || !(*kind == *OwnElfKind())) {
        why = path + " is a program for another kind of machine";
        return false;
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

bool RunsHere(const std::string& path, std::string& why) {
    return RunsHereAt(path, 0, why);
}

std::string LoadUpdateText(const UpdateText& t) {
    return TextOr(t.key, t.fallback);
}

std::string& ChosenUpdaterPath() {
    static std::string path;
    return path;
}

FileDialogRequest BackupFileDialog() {
    // The program's own folder is not writable once installed; the data
    // folder is where the profile files live anyway.
    return {"fwc", "*.fwc", "(*.fwc)|*.fwc|(*.*)|*.*||", DataFolder(), true};
}

FileDialogRequest UpdaterFileDialog(const std::string& packageFolder) {
    // Programs here carry no extension ("*.exe" would offer only what cannot
    // run), so the filter takes every name; Update checks the file itself.
    // A '|' inside the label would split the filter list: it is dropped.
    std::string label = LoadUpdateText(kUpdaterFilterName);
    std::erase(label, '|');
    return {"", "", label + " (*)|*||", packageFolder, false};
}

UpdateRules::UpdateRules(std::string& chosenPath, ProfileStore& store, Prompts& prompts, UpdateSystem& system,
                         std::string packageFolder)
    : m_chosen(chosenPath), m_store(store), m_prompts(prompts), m_system(system),
      m_packageFolder(std::move(packageFolder)) {}

void UpdateRules::Open() {
    const auto path = m_prompts.OpenFile(UpdaterFileDialog(m_packageFolder));
    m_chosen = path.value_or(std::string());
}

UpdateOutcome UpdateRules::Update() {
    if (!IsFile(m_chosen)) {
        m_prompts.Warning(LoadUpdateText(kUpdateNoFile));
        return UpdateOutcome::kNoFile;
    }
    // A file that cannot run here is refused before the keyboard is
    // switched: in its boot loader the keyboard stays unusable until an
    // updater takes it over or it is plugged in again. The execute bit alone
    // is not enough (a ".exe" copied from elsewhere, a script whose
    // interpreter is missing).
    std::string why;
    if (!RunsHere(m_chosen, why)) {
        std::fprintf(stderr, "velkarn: not starting the update: %s\n", why.c_str());
        m_chosen.clear();
        m_prompts.Error(LoadUpdateText(kUpdateStartFailed));
        return UpdateOutcome::kStartFailed;
    }
    // Only 1 means the request went out; the other results are the
    // transaction's failures.
    if (m_system.EnterBootLoader() != 1) {
        m_prompts.Error(LoadUpdateText(kUpdateBootRefused));
        return UpdateOutcome::kBootRefused;
    }
    const std::string updater = m_chosen;
    m_chosen.clear();
    if (!m_system.StartProgram(updater, FolderOf(updater))) {
        m_prompts.Error(LoadUpdateText(kUpdateStartFailed));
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
    if (saved)
        m_prompts.Ok(LoadUpdateText(kBackupDone));
    else
        m_prompts.Error(LoadUpdateText(kBackupFailed));
}

} // namespace velkarn
