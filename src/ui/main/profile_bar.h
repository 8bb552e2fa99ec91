// The profile bar of the main window: the profile buttons (1135..1137), the
// default button (1138), Apply (1006) with its pending-change state, the
// profile button (1005, captioned by the profile menu's checked item), the
// button menu (1139: restore, back up, firmware update) and the profile menu
// commands (1009, 9000..9200).
//
// Thread safety: UI thread only.
#pragma once

#include "app/prompts.h"
#include "store/profile_store.h"
#include "ui/logic/dialog_ports.h"
#include "ui/main/main_panel.h"

#include <QObject>
#include <functional>

class QWidget;

namespace velkarn {

class ControlSet;

class ProfileBar final : public QObject, public MainPanel {
    Q_OBJECT
public:
    ProfileBar(QWidget* window, ProfileStore& store, Prompts& prompts,
               std::function<ProfileManager&()> profiles, std::function<UpdateDialog&()> update);

    void Skin(ControlSet& controls);

    bool OnCommand(int id) override;
    // The profile button's caption and tooltip from the profile menu.
    void Localise(int languageIndex) override;

    // Saves the store and downloads it to the keyboard when there are
    // unapplied edits; the pending state clears only when both worked.
    void Apply();
    bool ApplyPending() const { return m_applyPending; }
    void SetApplyPending(bool pending);
    // Highlights the active profile's button and makes it the selected one.
    void RefreshProfileButtons();

private:
    void ShowButtonMenu();

    QWidget* m_window;
    ProfileStore& m_store;
    Prompts& m_prompts;
    std::function<ProfileManager&()> m_profiles;
    std::function<UpdateDialog&()> m_update;
    ControlSet* m_controls = nullptr;
    bool m_applyPending = false;
};

} // namespace velkarn
