#include "session/profile_follower.h"

namespace velkarn {

struct ProfileFollower::Door {
    std::mutex mutex; // held while a switch runs, so the follower outlives it
    ProfileFollower* follower = nullptr;
};

ProfileFollower::ProfileFollower(Session& session, std::chrono::milliseconds delay)
    : m_session(session), m_delay(delay), m_rules(ReadFollowRules()), m_door(std::make_shared<Door>()) {
    m_door->follower = this;
    m_thread = std::thread([this] { Loop(); });
}

ProfileFollower::~ProfileFollower() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_cv.notify_all();
    m_thread.join();
    std::lock_guard lock(m_door->mutex);
    m_door->follower = nullptr;
}

void ProfileFollower::OnFocus(const FocusedProgram& program) {
    {
        std::lock_guard lock(m_mutex);
        m_incoming = program;
        m_settleAt = std::chrono::steady_clock::now() + m_delay;
    }
    m_cv.notify_all();
}

void ProfileFollower::Loop() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_incoming) {
            m_cv.wait(lock);
            continue;
        }
        // Each report moves the deadline: only a focus that stays settles.
        if (std::chrono::steady_clock::now() < m_settleAt) {
            m_cv.wait_until(lock, m_settleAt);
            continue;
        }
        FocusedProgram program = std::move(*m_incoming);
        m_incoming.reset();
        if (m_program && *m_program == program)
            continue;
        m_program = std::move(program);
        DecideLocked();
    }
}

void ProfileFollower::DecideLocked() {
    m_wanted = m_program ? ProfileFor(m_rules, *m_program) : std::nullopt;
    m_heldBack = false;
    if (m_wanted)
        QueueSwitchLocked();
}

void ProfileFollower::QueueSwitchLocked() {
    m_session.Post([door = m_door] {
        std::lock_guard lock(door->mutex);
        if (door->follower)
            door->follower->Switch();
    });
}

void ProfileFollower::Switch() {
    std::optional<int> target;
    {
        std::lock_guard lock(m_mutex);
        target = m_wanted;
    }
    // A later focus queued its own switch; without a keyboard there is
    // nothing to switch.
    if (!target || !m_session.IsLoaded())
        return;
    if (m_session.WindowEditsPending()) {
        std::lock_guard lock(m_mutex);
        if (m_wanted == target)
            m_heldBack = true;
        return;
    }
    if (m_session.Store().Port().ActiveProfileCache() == *target)
        return;
    m_session.SwitchProfile(*target);
}

void ProfileFollower::EditsSettled() {
    std::lock_guard lock(m_mutex);
    if (!m_heldBack || !m_wanted)
        return;
    // The switch looks at the edits again on the executor, where Apply
    // cannot be half done.
    m_heldBack = false;
    QueueSwitchLocked();
}

void ProfileFollower::Reload() {
    // Read under the lock: two reloads never leave the older rules in place.
    std::lock_guard lock(m_mutex);
    m_rules = ReadFollowRules();
    const std::optional<int> wanted = m_program ? ProfileFor(m_rules, *m_program) : std::nullopt;
    // A change that leaves the program in front's profile as it was sends
    // nothing, so a profile picked by hand meanwhile stays.
    if (wanted != m_wanted)
        DecideLocked();
}

FollowRules ProfileFollower::Rules() const {
    std::lock_guard lock(m_mutex);
    return m_rules;
}

bool ProfileFollower::SetEnabled(bool enabled) {
    const bool saved = UpdateFollowRules([enabled](FollowRules& rules) {
        if (rules.enabled == enabled)
            return false;
        rules.enabled = enabled;
        return true;
    });
    std::lock_guard lock(m_mutex);
    if (m_rules.enabled != enabled) {
        m_rules.enabled = enabled;
        DecideLocked();
    }
    return saved;
}

FollowState ProfileFollower::State() const {
    std::lock_guard lock(m_mutex);
    FollowState state;
    state.enabled = m_rules.enabled;
    if (!m_program)
        return state;
    state.program = *m_program;
    state.profile = m_wanted;
    if (const FollowRule* rule = MatchingRule(m_rules, *m_program)) {
        state.byRule = true;
        state.rule = rule->program;
    }
    return state;
}

} // namespace velkarn
