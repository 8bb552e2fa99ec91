/*
 * Resolves the program's, the user's and the session's folders from the environment and the system
 * at every call. AbsoluteEnv filters HOME and every XDG variable: only absolute values count, and
 * trailing slashes are trimmed. RuntimeFolder and SocketFolder fall back to folders under
 * /tmp/velkarn-<uid>, which PrivateFolder creates and then checks with lstat. SocketFolder uses
 * SocketNamesFit to decide whether the runtime folder itself can hold socket paths.
 */
#include "platform/paths.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace velkarn {
namespace {

std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return {};
    std::string s(value);
    // "/home/x//" becomes "/home/x", while a lone "/" stays "/".
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Makes (or finds) folder with mode 0700 and accepts it only as a real
// folder of this user; group or other bits a previous umask left are taken
// away.
bool PrivateFolder(const std::string& folder) {
    const uid_t uid = ::getuid();
    ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid)
        return false;
    // Only group and other bits are looked at; a chmod that fails refuses the folder.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

} // namespace

std::string ExecutablePath() {
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink writes no terminator, so the string is built from the returned length n.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return {};
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string ProgramFolder() {
    const std::string exe = ExecutablePath();
    const auto slash = exe.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    // An executable in the root folder gives "/" rather than an empty string, so "/velkarn" gives
    // "/".
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string HomeFolder() {
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty())
        return home;
    struct passwd pw {};
    struct passwd* result = nullptr;
    std::vector<char> buffer(16384);
    // Used only when HOME is unset or relative; a null result means the uid has no entry.
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr)
        return result->pw_dir;
    return {};
}

std::string UserDataFolder() {
    std::string dir = AbsoluteEnv("XDG_DATA_HOME");
    return dir.empty() ? JoinPath(HomeFolder(), ".local/share") : dir;
}

std::string UserConfigFolder() {
    std::string dir = AbsoluteEnv("XDG_CONFIG_HOME");
    return dir.empty() ? JoinPath(HomeFolder(), ".config") : dir;
}

std::string UserCacheFolder() {
    std::string dir = AbsoluteEnv("XDG_CACHE_HOME");
    return dir.empty() ? JoinPath(HomeFolder(), ".cache") : dir;
}

std::string RuntimeFolder() {
    std::string dir = AbsoluteEnv("XDG_RUNTIME_DIR");
    if (!dir.empty())
        return dir;
    dir = "/tmp/velkarn-" + std::to_string(::getuid());
    return PrivateFolder(dir) ? dir : std::string();
}

bool SocketNamesFit(const std::string& folder) {
    return !folder.empty() &&
           JoinPath(folder, std::string(kMaxSocketNameLength, 'x')).size() < sizeof(sockaddr_un{}.sun_path);
}

std::string SocketFolder() {
    const std::string runtime = RuntimeFolder();
    if (runtime.empty() || SocketNamesFit(runtime))
        return runtime;
    // A runtime folder too long for a socket address: a short one of our
    // own instead, named after the runtime folder so the copies of one
    // session meet there.
    uint32_t hash = 2166136261u;
    for (const char c : runtime) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    char name[16];
    std::snprintf(name, sizeof name, "s-%08x", hash);
    const std::string base = "/tmp/velkarn-" + std::to_string(::getuid());
    const std::string folder = JoinPath(base, name);
    // base is checked first because folder is created inside it.
    if (!PrivateFolder(base) || !PrivateFolder(folder))
        return {};
    return folder;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty())
        return name;
    // Avoids a double slash, and an empty dir returns name unchanged.
    if (dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // A path that ends in '/' gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace velkarn
