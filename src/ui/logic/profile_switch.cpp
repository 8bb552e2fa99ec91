#include "ui/logic/profile_switch.h"

#include "app/localisation.h"
#include "store/profile_file.h"

#include <array>

namespace velkarn {

bool SwitchActiveProfile(ProfileStore& store, int index) {
    if (index < 0 || index >= kProfileCount)
        return false;
    return store.SwitchActiveProfile(index) == 1;
}

void AfterProfileSwitch(ProfileStore& store) {
    std::lock_guard lock(store.StoreLock());
    if (store.KeyView())
        store.KeyView()->RefreshKeyButtons();
}

ProfileSwitcher::ProfileSwitcher(ProfileStore& store, Prompts& prompts, ProfileSwitchHost& host)
    : m_store(store), m_prompts(prompts), m_host(host) {}

void ProfileSwitcher::Select(int index, std::function<void(bool)> done) {
    if (!done)
        done = [](bool) {};
    if (index >= kProfileCount)
        index = 0;
    if (index < 0)
        index = -1;
    if (m_host.AssignmentOpen()) {
        m_prompts.Warning(Text("PROFILE_SEELCT_PROMPT2"));
        done(false);
        return;
    }
    // A second request while the first still waits for its answer (or for
    // the Apply it started) would switch under it; it is refused instead of
    // reporting a switch that did not happen.
    if (m_prompting || m_host.ApplyBusy()) {
        done(false);
        return;
    }
    if (!m_host.ApplyPending() && !m_host.ManagerPending()) {
        SwitchActiveProfile(m_store, index);
        m_host.ManagerSwitched(index);
        Finish(done);
        return;
    }
    m_prompting = true;
    if (m_prompts.YesNo(Text("PROFILE_SELECT_PROMPT"))) {
        m_host.ApplyThen([this, index, done] {
            m_prompting = false;
            SwitchActiveProfile(m_store, index);
            Finish(done);
        });
        return;
    }
    m_host.ClearApplyPending();
    if (m_store.GetActiveProfile() >= 0) {
        // The edits are dropped by reading back what the keyboard holds: the
        // store file keeps edits that wait, so it is no longer "what was
        // last applied". The store is replaced under its lock, so nothing
        // reads it half-loaded.
        ReloadFromKeyboard(m_store, true);
    }
    m_prompting = false;
    SwitchActiveProfile(m_store, index);
    Finish(done);
}

void ProfileSwitcher::Finish(const std::function<void(bool)>& done) {
    AfterProfileSwitch(m_store);
    m_host.RebuildProfileMenu();
    done(true);
}

} // namespace velkarn
