#include "ctl/ctl_files.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velkarn {
namespace {

std::string Reason(const std::string& path, int error) {
    return ShownFileName(path, true) + ": " + std::strerror(error);
}

std::string Folder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes into an existing stream (a FIFO, a pipe, a terminal, /dev/null):
// it cannot be replaced, and whoever reads it expects the bytes there.
std::string WriteStream(const std::string& path, int fd, std::span<const uint8_t> bytes) {
    if (const int error = WriteAllTo(fd, bytes))
        return Reason(path, error);
    return {};
}

std::string WriteStreamAt(const std::string& path, std::span<const uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Reason(path, errno);
    std::string error = WriteStream(path, fd, bytes);
    // A device reports a failed write only at the close (a full disk over NFS).
    if (::close(fd) != 0 && error.empty())
        error = Reason(path, errno);
    return error;
}

// Creates target, or replaces the regular file it names, through a new file
// beside it: a failure half way leaves the old file as it was.
std::string ReplaceFile(const std::string& shown, const std::string& target, std::span<const uint8_t> bytes) {
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // A file the user made read-only is not replaced through its writable
    // folder.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return Reason(shown, errno);
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return Reason(shown, errno);
    }
    if (fd < 0)
        return Reason(shown, EEXIST);
    if (exists)
        ::fchmod(fd, old.st_mode & 07777);
    int error = WriteAllTo(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return Reason(shown, error);
    }
    const int dir = ::open(Folder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

// Whether path is this process's standard output (/dev/stdout,
// /proc/self/fd/1): written into directly, since a socket or an anonymous
// pipe cannot be opened again by name.
bool IsOwnStandardOutput(const struct stat& target) {
    struct stat out {};
    return ::fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == target.st_dev && out.st_ino == target.st_ino;
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "is a folder";
    if (S_ISBLK(mode))
        return "is a block device";
    if (S_ISSOCK(mode))
        return "is a socket";
    return "is not a regular file";
}

} // namespace

std::string ShownFileName(const std::string& path, bool output) {
    if (path == kStandardStream)
        return output ? "standard output" : "standard input";
    return path;
}

std::string WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes) {
    if (path.empty())
        return "the file name is empty";
    if (path == kStandardStream)
        return WriteStream(path, STDOUT_FILENO, bytes);
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno == ENOENT)
            return ReplaceFile(path, path, bytes);
        return Reason(path, errno);
    }
    struct stat target = link;
    std::string resolved = path;
    if (S_ISLNK(link.st_mode)) {
        // A link to a file is written through (the link stays, as users who
        // keep a backup linked into place expect); a link to nothing is not
        // turned into a file of its own.
        if (::stat(path.c_str(), &target) != 0) {
            if (errno == ENOENT)
                return path + ": is a symbolic link to a missing file; nothing was written";
            return Reason(path, errno);
        }
        char real[PATH_MAX];
        if (::realpath(path.c_str(), real) == nullptr)
            return Reason(path, errno);
        resolved = real;
    }
    if (IsOwnStandardOutput(target))
        return WriteStream(path, STDOUT_FILENO, bytes);
    if (S_ISREG(target.st_mode))
        return ReplaceFile(path, resolved, bytes);
    if (S_ISFIFO(target.st_mode) || S_ISCHR(target.st_mode))
        return WriteStreamAt(path, bytes);
    return path + ": " + KindOf(target.st_mode) +
           ", not a file, a pipe or a character device; nothing was written";
}

bool IsStreamSource(const std::string& path) {
    if (path == kStandardStream)
        return true;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

std::string ReadInputStream(const std::string& path, std::vector<uint8_t>& out, size_t maxSize) {
    out.clear();
    const std::string shown = ShownFileName(path, false);
    const bool standard = path == kStandardStream;
    const int fd = standard ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return shown + ": " + std::strerror(errno);
    std::string error;
    std::array<uint8_t, 16384> chunk{};
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = shown + ": " + std::strerror(errno);
            break;
        }
        if (n == 0)
            break;
        if (out.size() + static_cast<size_t>(n) > maxSize) {
            error = shown + ": larger than any profile file (" + std::to_string(maxSize / (1024 * 1024)) +
                    " MB); nothing was read";
            break;
        }
        out.insert(out.end(), chunk.data(), chunk.data() + n);
    }
    if (!standard)
        ::close(fd);
    if (!error.empty())
        out.clear();
    return error;
}

std::optional<std::string> AbsolutePath(const std::string& path, std::string& error) {
    if (path.empty() || path.front() == '/' || path == kStandardStream)
        return path;
    std::vector<char> buffer(PATH_MAX);
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        const int why = errno;
        error =
            path + ": " +
            (why == ENOENT ? std::string("the current folder no longer exists; give the file as a full path")
                           : std::string("the current folder cannot be named (") + std::strerror(why) + ")");
        return std::nullopt;
    }
    std::string folder = buffer.data();
    if (folder.back() != '/')
        folder += '/';
    std::string relative = path;
    while (relative.starts_with("./"))
        relative.erase(0, 2);
    return folder + relative;
}

} // namespace velkarn
