#include "platform/named_events.h"

#include "platform/paths.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace velkarn {

NamedEvents::NamedEvents(std::string prefix, std::string scope)
    : m_prefix(std::move(prefix)), m_scope(scope.empty() ? SessionScope() : std::move(scope)) {}

std::string NamedEvents::EventName(const std::string& prefix, int n) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", n);
    return prefix + "Main_" + number;
}

std::string NamedEvents::SessionScope() {
    // FNV-1a of the runtime folder: short, stable, and different for each
    // session folder.
    uint32_t hash = 2166136261u;
    for (const char c : RuntimeFolder()) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    char text[48];
    std::snprintf(text, sizeof text, "u%u-%08x", static_cast<unsigned>(::getuid()), hash);
    return text;
}

std::string NamedEvents::SemaphoreName(int n) const {
    return "/" + m_scope + "." + EventName(m_prefix, n);
}

int NamedEvents::CreateAll() {
    int open = 0;
    for (int n = 1; n <= kCount; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        if (m_events[i] == nullptr) {
            const std::string name = SemaphoreName(n);
            sem_t* sem = ::sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
            if (sem != SEM_FAILED) {
                m_created[i] = true;
            } else if (errno == EEXIST) {
                sem = ::sem_open(name.c_str(), 0);
            }
            if (sem != SEM_FAILED)
                m_events[i] = sem;
        }
        if (m_events[i] != nullptr)
            ++open;
    }
    return open;
}

void NamedEvents::CloseAll() {
    for (int n = 1; n <= kCount; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        if (m_events[i] == nullptr)
            continue;
        ::sem_close(m_events[i]);
        if (m_created[i])
            ::sem_unlink(SemaphoreName(n).c_str());
        m_events[i] = nullptr;
        m_created[i] = false;
    }
}

bool NamedEvents::IsOpen(int n) const {
    return n >= 1 && n <= kCount && m_events[static_cast<size_t>(n - 1)] != nullptr;
}

bool NamedEvents::Signal(int n) {
    if (!IsOpen(n))
        return false;
    return ::sem_post(m_events[static_cast<size_t>(n - 1)]) == 0;
}

} // namespace velkarn
