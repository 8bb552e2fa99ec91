// The 208 named events that other programs of the keyboard wait on: POSIX
// named semaphores "Velkarn_Event_Main_01" .. "Velkarn_Event_Main_208"
// (format "%sMain_%02d", so 100 and above have three digits), created with
// value 0 when the main window initialises and closed at exit.
//
// The names are scoped to the user and the desktop session, as the
// single-instance lock and the instance socket are (both live in the runtime
// folder): the semaphore of event n is "/<scope>.Velkarn_Event_Main_NN" with
// the scope from SessionScope(). Two sessions of one user, or two users, never
// share an event. Created with mode 0600; only the names this process
// created are unlinked at exit, so a program that made them first keeps them.
// A name that already exists is used only when it belongs to this user and
// has mode 0600: the names are predictable, and a semaphore someone else
// made first would let them post or swallow our events. Such names are left
// alone (the program does without them) and CreateAll says so on stderr.
//
// Thread safety: CreateAll and CloseAll belong to the owner, which may run
// CreateAll on another thread as long as it touches the object only once
// that has returned; Signal may be called from any thread between them.
#pragma once

#include <array>
#include <semaphore.h>
#include <string>

namespace velkarn {

class NamedEvents {
public:
    static constexpr int kCount = 208;
    static constexpr const char* kDefaultPrefix = "Velkarn_Event_";

    // Tests pass their own prefix so they never touch a running program's
    // events; an empty scope means SessionScope().
    explicit NamedEvents(std::string prefix = kDefaultPrefix, std::string scope = {});
    ~NamedEvents() { CloseAll(); }
    NamedEvents(const NamedEvents&) = delete;
    NamedEvents& operator=(const NamedEvents&) = delete;

    // "Velkarn_Event_Main_07" for n = 7.
    static std::string EventName(const std::string& prefix, int n);
    // "u<uid>-<8 hex digits>": the user id and a hash of the runtime folder
    // (which is per user and session).
    static std::string SessionScope();
    // The same for a given runtime folder.
    static std::string ScopeOf(const std::string& runtimeFolder);
    // The semaphore name of event n, with its leading '/'.
    std::string SemaphoreName(int n) const;

    // Creates (or opens, when another program of ours made it first) every
    // event; returns how many are open afterwards.
    int CreateAll();
    // Closes every open event and unlinks those this object created. Safe to
    // call twice.
    void CloseAll();

    bool IsOpen(int n) const;
    // Posts event n (1..208); false when it is not open.
    bool Signal(int n);

private:
    // Opens an existing semaphore when it is ours and private; SEM_FAILED
    // otherwise.
    static sem_t* OpenIfOurs(const std::string& name);

    std::string m_prefix;
    std::string m_scope;
    std::array<sem_t*, kCount> m_events{};
    std::array<bool, kCount> m_created{};
};

} // namespace velkarn
