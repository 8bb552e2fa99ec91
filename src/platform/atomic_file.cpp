/*
 * Reads whole files with a size cap and replaces whole files by writing a temporary sibling,
 * flushing it and renaming it over the target. WriteFileAtomically resolves a symbolic link first,
 * so the temporary file and the rename both land in the target's own folder, where rename swaps
 * the name in one step. The folder is then synced so that the rename itself reaches the disk.
 * FolderLock takes its lock on that same resolved folder, so callers holding it around a read and
 * a write of one file wait for each other. MakeFolders creates a folder chain one component at a
 * time.
 */
#include "platform/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velkarn {
namespace {

// Gives the folder part of a path: "a/b.ini" gives "a", "b.ini" gives "." and "/b.ini" gives "/",
// so the result names a folder that open can take.
std::string ParentFolder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// A symbolic link is written through: users who keep their settings in a
// dotfiles folder and link them in expect the link to survive.
std::string ResolveTarget(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it. realpath then resolves the whole
    // chain of links to an absolute path; when realpath fails, the path is used as given.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr)
            return resolved;
    }
    return path;
}

// Flushes the folder's entries so that a finished rename survives a crash. Open and fsync errors
// are ignored, because by now the data and the rename have both succeeded.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// Loops because write may take fewer bytes than asked. An empty span returns 0 without calling
// write.
int WriteAllTo(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The errno is returned at once, before close or any other call can overwrite it.
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

FileReadStatus ReadFileBytes(const std::string& path, std::vector<uint8_t>& out, size_t maxSize) {
    // Cleared first, so out ends up empty on every failure path.
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return (errno == ENOENT || errno == ENOTDIR) ? FileReadStatus::kMissing : FileReadStatus::kUnreadable;
    struct stat st {};
    // The size is checked here and again in the loop below, because the file can grow between
    // fstat and the reads.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxSize) {
        ::close(fd);
        return FileReadStatus::kUnreadable;
    }
    out.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            out.clear();
            return FileReadStatus::kUnreadable;
        }
        if (n == 0)
            break;
        // With maxSize 100, 96 bytes already read and a further chunk of 8, the total of 104
        // exceeds the cap and the whole read is refused.
        if (out.size() + static_cast<size_t>(n) > maxSize) {
            ::close(fd);
            out.clear();
            return FileReadStatus::kUnreadable;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    ::close(fd);
    return FileReadStatus::kOk;
}

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
    if (path.empty())
        return false;
    const std::string target = ResolveTarget(path);
    const std::string folder = ParentFolder(target);
    // A file the user made read-only stays as it is, even though the rename
    // through its writable folder could replace it.
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0)
        return false;

    // Shared by every thread. The pid separates processes and the counter separates calls within
    // one process.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
        // O_EXCL fails with EEXIST on a leftover file of the same name; the next counter value is
        // then tried, up to 100 attempts. Any other error ends the write.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    struct stat st {};
    // Copies the permission bits of the existing file before any data is written. A new file keeps
    // 0666 less the umask, as set by open.
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(fd, st.st_mode & 07777);

    // fsync comes before the rename, so the target name never points at data that is not yet on
    // disk.
    bool ok = WriteAllTo(fd, bytes) == 0 && ::fsync(fd) == 0;
    // close runs even after a failed write, and a close error also fails the write.
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(temp.c_str(), target.c_str()) == 0;
    // The temporary file is removed, so the target is left as it was.
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view text) {
    // Views the characters as bytes without copying them.
    return WriteFileAtomically(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

FolderLock::FolderLock(const std::string& filePath) {
    // Locks the folder of the resolved target, the same folder WriteFileAtomically renames in.
    m_fd = ::open(ParentFolder(ResolveTarget(filePath)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    // Retries while a signal interrupts the wait. On any other error m_fd is -1, the object holds
    // no lock and the caller goes on unlocked.
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
}

FolderLock::~FolderLock() {
    // Closing the descriptor releases the flock.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool MakeFolders(const std::string& path, unsigned mode) {
    if (path.empty())
        return false;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // The search starts at pos + 1, so a leading slash is skipped. For "/a/b" the parts are
        // "/a" and then "/a/b", after which find returns npos and the loop ends.
        pos = path.find('/', pos + 1);
        const std::string part = path.substr(0, pos);
        if (part.empty())
            continue;
        // EEXIST is accepted even when a non-folder holds the name; the stat below decides the
        // result.
        if (::mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace velkarn
