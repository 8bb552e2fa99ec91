// The lighting panel of the main window: the lighting toggle (label and
// picture), the report-rate buttons and labels, and the timers that re-read
// the keyboard's lighting (1051) and tick the preview (1052). What the panel
// does with the keyboard goes through its LightingHooks: by default the
// panel's own (re-reading the status and lighting records into the store's
// mirror); tests and the full panel put theirs in.
//
// Thread safety: UI thread only.
#pragma once

#include "store/profile_store.h"
#include "ui/logic/lighting_hooks.h"
#include "ui/main/main_panel.h"

#include <QObject>
#include <string>

class QLabel;
class QWidget;

namespace velkarn {

class ControlSet;
class WindowTimers;

class LightingPanel final : public QObject, public MainPanel, public LightingHooks {
    Q_OBJECT
public:
    // hooks: null for the panel's own.
    LightingPanel(QWidget* window, ProfileStore& store, WindowTimers& timers, LightingHooks* hooks);

    void Skin(const std::string& ini, const std::string& skinFolder, ControlSet& controls);
    LightingHooks& Hooks() { return *m_hooks; }

    bool OnCommand(int id) override;
    bool OnTimer(int id) override;
    void Localise(int languageIndex) override;
    // The keyboard arrived: read the lighting with the user modes, refresh.
    void OnKeyboardArrived();
    // Timer 1052: first after 100 ms, then every 50 ms.
    void StartPreview();

    // LightingHooks, the panel's own: keep the store's mirror current.
    void ReadLighting(bool fillUserModes) override;

private:
    QWidget* m_window;
    ProfileStore& m_store;
    WindowTimers& m_timers;
    LightingHooks* m_hooks;
    ControlSet* m_controls = nullptr;
    QLabel* m_toggle = nullptr;
};

} // namespace velkarn
