// The lighting panel of the main window: the lighting toggle, the mode box,
// the brightness and speed sliders, the direction pair, the colour groups
// with their multicolour pictures, the option pictures, the report-rate
// buttons, the preset swatches with the red, green and blue fields, the user
// mode's controls (paint and base colour, tools, user-mode box), the groups
// no mode shows yet, and the timers that re-read the keyboard's lighting
// (1051) and tick the preview (1052).
//
// What the panel does lives in LightingController (ui/logic); the widgets
// forward each click there and then show the controller's state. Other
// code reaches the panel through LightingHooks: by default the panel's own;
// tests may put theirs in.
//
// Slider moves are gathered: a move while a write is on its way replaces
// the step waiting to be written, so a drag writes the steps it stops at and
// never a backlog.
//
// Thread safety: UI thread only.
#pragma once

#include "skin/base_dialog.h"
#include "store/profile_store.h"
#include "ui/logic/lighting_controller.h"
#include "ui/logic/lighting_hooks.h"
#include "ui/logic/preview_engine.h"
#include "ui/main/main_panel.h"

#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QComboBox;
class QLineEdit;
class QWidget;

namespace velkarn {

class CBitmapSlider;
class CPngButton;
class CSkinColorBtn;
class ControlSet;
class WindowTimers;

class LightingPanel final : public QObject, public MainPanel, public LightingHooks {
    Q_OBJECT
public:
    // hooks: null for the panel's own.
    LightingPanel(QWidget* window, ProfileStore& store, WindowTimers& timers, LightingHooks* hooks);

    // Makes and places the panel's controls; keyButton gives the drawn
    // keyboard's button of a control id (for the key colours).
    void Skin(const std::string& ini, const std::string& skinFolder, ControlSet& controls,
              std::function<CPngButton*(int controlId)> keyButton);
    LightingHooks& Hooks() { return *m_hooks; }
    // Slider moves (message 0x28D1) come here from the panel's own sliders.
    bool event(QEvent* e) override;
    LightingController& Controller() { return m_controller; }
    // The panel's own control of that id (pictures, sliders, boxes, fields).
    QWidget* Control(int controlId) const;

    bool OnCommand(int id) override;
    bool OnTimer(int id) override;
    void Localise(int languageIndex) override;
    // The keyboard arrived: read the lighting with the user modes, refresh,
    // and show the per-key colours when the keyboard offers the user mode.
    void OnKeyboardArrived();
    // Timer 1052: first after 100 ms, then every 50 ms.
    void StartPreview();

    // LightingHooks, the panel's own.
    void ReadLighting(bool fillUserModes) override;
    void RefreshPanel() override;
    void ShowKeyColours() override;
    bool LightingOn() const override { return m_controller.LightingOn(); }
    void OnSlider(int controlId, int position) override;
    bool PaintingKeys() const override { return m_controller.PaintingKeys(); }
    void PaintKey(int controlId) override;
    void Relocalise(int languageIndex) override;
    void ResetLighting() override;
    void LoadUserMode(int profile) override;
    void SwitchLightingOff() override;
    void PreviewTick() override;
    PreviewEngine& Preview() { return m_preview; }

private:
    CPngButton* MakePicture(int id, const char* skinKey);
    CSkinColorBtn* MakeColourButton(int id, const char* skinKey);
    void MakeControl(int id, const char* skinKey);
    void ShowPicture(int id, const std::string& file);
    const StatePicture& Picture(const std::string& file);
    void OnPicture(int id);
    void OnColour(int id, uint32_t colour);
    void ToggleLighting();
    void WriteSliders();
    // Shows everything from the controller's state.
    void Render();
    void RenderModeBox();
    void RenderUserModeBox();
    void RenderKeyColours();
    void SetVisible(int id, bool visible);

    QWidget* m_window;
    ProfileStore& m_store;
    WindowTimers& m_timers;
    LightingHooks* m_hooks;
    LightingController m_controller;
    ControlSet* m_controls = nullptr;
    std::function<CPngButton*(int)> m_keyButton;
    std::string m_ini;
    std::string m_skinFolder;
    std::map<std::string, StatePicture> m_pictures;
    std::map<int, QWidget*> m_widgets;
    QComboBox* m_modeBox = nullptr;
    QComboBox* m_userModeBox = nullptr;
    CBitmapSlider* m_brightness = nullptr;
    CBitmapSlider* m_speed = nullptr;
    std::map<int, int> m_pendingSlider; // control id -> position not yet written
    bool m_sliderFlushQueued = false;
    std::vector<uint8_t> m_shownModes;
    int m_shownLanguage = -1;
    // Set by the first arrival: until then the language is set at start,
    // and reading the lighting for it would only be read again at once.
    bool m_arrived = false;
    PreviewEngine m_preview;
};

} // namespace velkarn
