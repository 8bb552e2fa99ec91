#include "ui/main/lighting_panel.h"

#include "skin/base_dialog.h"
#include "ui/logic/main_messages.h"
#include "ui/main/control_set.h"
#include "ui/main/window_timers.h"

#include <QLabel>
#include <QPixmap>

namespace velkarn {

LightingPanel::LightingPanel(QWidget* window, ProfileStore& store, WindowTimers& timers, LightingHooks* hooks)
    : QObject(window), m_window(window), m_store(store), m_timers(timers), m_hooks(hooks ? hooks : this) {}

void LightingPanel::Skin(const std::string& ini, const std::string& skinFolder, ControlSet& controls) {
    m_controls = &controls;
    controls.Create(PanelId::kLighting, [this](int id) { OnCommand(id); });
    m_toggle = new QLabel(m_window);
    PlaceControl(m_toggle, ini, "BUTTONINFO", "CONTROL_DengStaPic");
    m_toggle->setPixmap(QPixmap(QString::fromStdString(skinFolder + "dengup.bmp")));
    m_toggle->setScaledContents(true);
    // The RGB fields belong to the colour controls, which show only while
    // the lighting is on.
    if (QLabel* rgb = controls.Label(1207))
        rgb->setVisible(m_hooks->LightingOn());
}

bool LightingPanel::OnCommand(int id) {
    // The report-rate buttons are the panel's; what they write comes with
    // the full panel.
    return id == cmd::kReport1 || id == cmd::kReport2 || id == cmd::kReport3 || id == cmd::kReport4;
}

bool LightingPanel::OnTimer(int id) {
    switch (id) {
    case kTimerLightingReread:
        m_timers.Kill(kTimerLightingReread);
        m_hooks->ReadLighting(false);
        m_hooks->RefreshPanel();
        return true;
    case kTimerPreview:
        m_timers.Kill(kTimerPreview);
        if (m_hooks->LightingOn())
            m_hooks->PreviewTick();
        m_timers.Start(kTimerPreview, kPreviewPeriodMs);
        return true;
    default:
        return false;
    }
}

void LightingPanel::Localise(int languageIndex) {
    m_hooks->Relocalise(languageIndex);
}

void LightingPanel::OnKeyboardArrived() {
    m_hooks->ReadLighting(true);
    // RefreshPanel also gives every key its per-key colour while the user
    // mode is in the keyboard's mode list.
    m_hooks->RefreshPanel();
}

void LightingPanel::StartPreview() {
    m_timers.Start(kTimerPreview, kPreviewFirstMs);
}

void LightingPanel::ReadLighting(bool) {
    m_store.RefreshLightingMirror();
}

} // namespace velkarn
