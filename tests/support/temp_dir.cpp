/*
 * Gives each test a private folder under TMPDIR (when absolute) or /tmp that is removed at the
 * end, together with whole-file read and write helpers. EnvGuard remembers a variable's old value
 * and puts it back in its destructor. XdgSandbox builds on both: its TempDir member comes first,
 * so the EnvGuards can point HOME and the XDG variables at paths inside it. Its destructor also
 * unlinks the POSIX semaphores left in /dev/shm for its runtime folder.
 */
#include "temp_dir.h"

#include "platform/named_events.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace velkarn::test {

TempDir::TempDir() {
    // TMPDIR counts only when it is an absolute path; unset, empty or relative values fall back to
    // /tmp.
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/velkarn-test-XXXXXX";
    // mkdtemp rewrites the six X in pattern's own buffer, so pattern holds the real name
    // afterwards; on failure the test is only marked failed and m_path keeps the unreplaced
    // pattern.
    if (::mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "cannot create a temporary folder from " << pattern;
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests make files read-only on purpose; give the owner access back so removal works.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Each directory gets 0700 before increment descends into it, so a read-only subfolder can
        // still be listed and emptied; links to directories are left alone.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(m_path.c_str(), 0700);
    // Errors land in ec and are dropped, so the destructor never throws.
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::File(std::string_view name) const {
    return m_path + "/" + std::string(name);
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
    const std::string path = File(name);
    std::error_code ec;
    // A failure here is not reported by itself; it shows up when WriteWholeFile cannot open the
    // file.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (!WriteWholeFile(path, bytes))
        ADD_FAILURE() << "cannot write " << path;
    return path;
}

std::optional<std::string> TempDir::Read(std::string_view name) const {
    return ReadWholeFile(File(name));
}

// m_old stays nullopt when the variable was unset, so the destructor unsets it again instead of
// setting it to an empty value.
EnvGuard::EnvGuard(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
    if (const char* old = std::getenv(m_name.c_str()))
        m_old = old;
    if (value)
        ::setenv(m_name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

EnvGuard::~EnvGuard() {
    if (m_old)
        ::setenv(m_name.c_str(), m_old->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

XdgSandbox::XdgSandbox()
    : m_home("HOME", m_root.File("home")), m_config("XDG_CONFIG_HOME", m_root.File("config")),
      m_data("XDG_DATA_HOME", m_root.File("data")), m_runtime("XDG_RUNTIME_DIR", m_root.File("run")),
      m_cache("XDG_CACHE_HOME", m_root.File("cache")), m_lcAll("LC_ALL", std::nullopt),
      m_lcMessages("LC_MESSAGES", std::nullopt), m_lang("LANG", std::nullopt) {
    // mkdir errors are ignored; "cache" is not created here.
    for (const char* sub : {"home", "config", "data", "run"})
        ::mkdir(m_root.File(sub).c_str(), 0700);
}

XdgSandbox::~XdgSandbox() {
    RemoveNamedEventsOf(RuntimeDir());
}

void RemoveNamedEventsOf(const std::string& runtimeFolder) {
    // The C library keeps the semaphore "/<scope>.<name>" as /dev/shm/sem.<scope>.<name>.
    const std::string start = "sem." + NamedEvents::ScopeOf(runtimeFolder) + ".";
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/dev/shm", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // The prefix ends in '.', so names of this scope with any event name are removed and other
        // scopes are kept.
        if (it->path().filename().string().starts_with(start))
            std::filesystem::remove(it->path(), ec);
    }
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // An ofstream that failed to open also fails the write, so this one check covers both cases.
    return static_cast<bool>(out);
}

} // namespace velkarn::test
