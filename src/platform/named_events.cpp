/*
 * Builds each semaphore name from the scope, the prefix and the event number, and keeps the open
 * handles in m_events with a parallel m_created flag, both indexed by n - 1. CreateAll first tries
 * an exclusive create and only falls back to OpenIfOurs when the name already exists. OpenIfOurs
 * checks the backing file in /dev/shm before and after sem_open and matches it against the mapping
 * listed in /proc/self/maps. Signal does nothing until CreateAll has filled a slot, and CloseAll
 * unlinks only the names whose m_created flag is set.
 */
#include "platform/named_events.h"

#include "platform/paths.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace velkarn {
namespace {

// Where the C library keeps a named semaphore: a file in /dev/shm.
std::string SemaphoreFile(const std::string& name) {
    // substr(1) drops the leading '/' that SemaphoreName always adds, so "/s.E" becomes
    // "/dev/shm/sem.s.E".
    return "/dev/shm/sem." + name.substr(1);
}

// Masking with 07777 means setuid, setgid or sticky bits also fail the test. Since callers use
// lstat, a symbolic link fails S_ISREG.
bool Private(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0600;
}

// The device and inode of the file mapped at address, from /proc/self/maps.
bool MappedFile(const void* address, dev_t& device, ino_t& inode) {
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr)
        return false;
    const auto at = reinterpret_cast<uintptr_t>(address);
    bool found = false;
    char line[512];
    while (!found && std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long long start = 0, end = 0, offset = 0, node = 0;
        unsigned major = 0, minor = 0;
        char perms[8];
        // A maps line reads start-end perms offset major:minor inode path. A line that does not
        // yield all seven fields is skipped. The range is half-open, so the address end belongs to
        // the next mapping.
        if (std::sscanf(line, "%llx-%llx %7s %llx %x:%x %llu", &start, &end, perms, &offset, &major, &minor,
                        &node) != 7)
            continue;
        if (at >= start && at < end) {
            // The major and minor numbers are rebuilt into a dev_t so they can be compared with
            // st_dev.
            device = makedev(major, minor);
            inode = static_cast<ino_t>(node);
            found = true;
        }
    }
    std::fclose(maps);
    return found;
}

} // namespace

sem_t* NamedEvents::OpenIfOurs(const std::string& name) {
    // Checked before opening (owner and mode of the file), and after (the
    // mapping is that very file, not one put in its place in between).
    const std::string file = SemaphoreFile(name);
    struct stat before {};
    if (::lstat(file.c_str(), &before) != 0 || !Private(before))
        return SEM_FAILED;
    sem_t* sem = ::sem_open(name.c_str(), 0);
    if (sem == SEM_FAILED)
        return SEM_FAILED;
    dev_t device = 0;
    ino_t inode = 0;
    struct stat after {};
    // before.st_ino != inode refuses a file swapped in between the first lstat and sem_open, even
    // when the new file would also pass Private. The after checks cover a swap made after the
    // mapping.
    if (!MappedFile(sem, device, inode) || ::lstat(file.c_str(), &after) != 0 || !Private(after) ||
        after.st_ino != inode || after.st_dev != device || before.st_ino != inode) {
        ::sem_close(sem);
        return SEM_FAILED;
    }
    return sem;
}

NamedEvents::NamedEvents(std::string prefix, std::string scope)
    : m_prefix(std::move(prefix)), m_scope(scope.empty() ? SessionScope() : std::move(scope)) {}

std::string NamedEvents::EventName(const std::string& prefix, int n) {
    char number[16];
    // %02d pads only to two digits, so n = 7 gives "07" and n = 150 gives "150".
    std::snprintf(number, sizeof number, "%02d", n);
    return prefix + "Main_" + number;
}

std::string NamedEvents::SessionScope() {
    return ScopeOf(RuntimeFolder());
}

std::string NamedEvents::ScopeOf(const std::string& runtimeFolder) {
    // FNV-1a of the runtime folder: short, stable, and different for each
    // session folder.
    uint32_t hash = 2166136261u;
    for (const char c : runtimeFolder) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    char text[48];
    // uid 1000 gives "u1000-" followed by the hash as eight zero-padded hex digits.
    std::snprintf(text, sizeof text, "u%u-%08x", static_cast<unsigned>(::getuid()), hash);
    return text;
}

std::string NamedEvents::SemaphoreName(int n) const {
    return "/" + m_scope + "." + EventName(m_prefix, n);
}

int NamedEvents::CreateAll() {
    int open = 0;
    int foreign = 0;
    std::string firstForeign;
    for (int n = 1; n <= kCount; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        // A slot that is already open is kept as it is, so a second CreateAll retries only the
        // missing events but still counts all open ones.
        if (m_events[i] == nullptr) {
            const std::string name = SemaphoreName(n);
            // With O_EXCL only the call that really creates the name sets m_created, and so only
            // that object will unlink it.
            sem_t* sem = ::sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
            if (sem != SEM_FAILED) {
                m_created[i] = true;
            } else if (errno == EEXIST) {
                sem = OpenIfOurs(name);
                // The post-increment compares the old count, so only the first refused name is
                // recorded for the message.
                if (sem == SEM_FAILED && foreign++ == 0)
                    firstForeign = name;
            }
            if (sem != SEM_FAILED)
                m_events[i] = sem;
        }
        if (m_events[i] != nullptr)
            ++open;
    }
    if (foreign > 0)
        std::fprintf(stderr,
                     "velkarn: %d named events (%s and others) were made by another user or are open to "
                     "others; going without them\n",
                     foreign, firstForeign.c_str());
    return open;
}

void NamedEvents::CloseAll() {
    for (int n = 1; n <= kCount; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        if (m_events[i] == nullptr)
            continue;
        ::sem_close(m_events[i]);
        // A semaphore opened from another copy of the program stays linked for that copy.
        if (m_created[i])
            ::sem_unlink(SemaphoreName(n).c_str());
        m_events[i] = nullptr;
        m_created[i] = false;
    }
}

bool NamedEvents::IsOpen(int n) const {
    // Range-checked before indexing, so n = 0 or n = 209 gives false rather than reading outside
    // the arrays.
    return n >= 1 && n <= kCount && m_events[static_cast<size_t>(n - 1)] != nullptr;
}

bool NamedEvents::Signal(int n) {
    if (!IsOpen(n))
        return false;
    // A failing sem_post, for instance when the value is already at its maximum, is reported as
    // false.
    return ::sem_post(m_events[static_cast<size_t>(n - 1)]) == 0;
}

} // namespace velkarn
