// Switches the keyboard's onboard profile to the one the program in front
// wants (see follow_rules.h). It lives beside the session, which it reaches
// through Post only: a switch is one more group on the session's executor,
// so it queues behind an Apply or a velkarnctl request instead of landing
// inside one, and goes through Session::SwitchProfile like every switch.
//
// Focus changes come in bursts (alt-tab through five windows): a change
// takes effect only once no other followed it for the delay, so the
// keyboard switches once, to the last program's profile. A focus that
// settles on the same program as the last one changes nothing, so a profile
// the user picked by hand stays while another window of that program comes
// up. No switch is sent when the keyboard already has the profile.
//
// While the window holds edits that are not applied, the selected profile
// is what those edits are shown on, so the follower does not switch under
// them: it remembers the profile the program in front wants and switches
// when EditsSettled finds the edits gone (applied or discarded). A later
// focus replaces what was remembered, even by "leave the keyboard as it is".
//
// Thread safety: every member may be called from any thread. OnFocus only
// records and wakes the follower's own thread. Nothing here waits for the
// keyboard or the executor, except the destructor for a switch that is
// running. Destroy the follower before the session.
#pragma once

#include "session/follow_rules.h"
#include "session/session.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velkarn {

// What is in effect now, for the tray menu.
struct FollowState {
    bool enabled = true;
    FocusedProgram program;     // the program in front, as last settled
    std::optional<int> profile; // 0..2 the program wants; nullopt: the keyboard stays as it is
    bool byRule = false;        // the profile is its rule's, not the default
    std::string rule;           // that rule's program name

    bool operator==(const FollowState&) const = default;
};

class ProfileFollower {
public:
    static constexpr std::chrono::milliseconds kDefaultDelay{150};

    // Reads the rules from the settings.
    explicit ProfileFollower(Session& session, std::chrono::milliseconds delay = kDefaultDelay);
    // Ends the follower's thread; waits for a switch that is running.
    ~ProfileFollower();
    ProfileFollower(const ProfileFollower&) = delete;
    ProfileFollower& operator=(const ProfileFollower&) = delete;

    // The focus watcher's report: program's window is in front now.
    void OnFocus(const FocusedProgram& program);
    // The window's pending state changed: a switch held back by its edits
    // is made now when they no longer wait.
    void EditsSettled();
    // The rules changed in the settings (velkarnctl): read them again. When
    // the program in front now wants another profile, the keyboard follows.
    void Reload();
    FollowRules Rules() const;
    // Pauses or resumes following and keeps the choice in the settings.
    // Resuming applies the program in front's profile. False when the
    // choice could not be saved (it holds for this run anyway).
    bool SetEnabled(bool enabled);
    FollowState State() const;

private:
    struct Door;

    void Loop();
    // Under m_mutex: decides for the program in front and queues the switch.
    void DecideLocked();
    void QueueSwitchLocked();
    // On the executor.
    void Switch();

    Session& m_session;
    const std::chrono::milliseconds m_delay;

    mutable std::mutex m_mutex; // the members below
    std::condition_variable m_cv;
    FollowRules m_rules;
    bool m_stopping = false;
    // The latest focus report, waiting for the delay to pass.
    std::optional<FocusedProgram> m_incoming;
    std::chrono::steady_clock::time_point m_settleAt;
    // The program in front once settled, and what it wants.
    std::optional<FocusedProgram> m_program;
    std::optional<int> m_wanted;
    // A switch to m_wanted was held back by the window's edits.
    bool m_heldBack = false;

    // Switches queued on the executor reach the follower through here, so
    // one that runs after the follower is gone does nothing.
    std::shared_ptr<Door> m_door;
    std::thread m_thread;
};

} // namespace velkarn
