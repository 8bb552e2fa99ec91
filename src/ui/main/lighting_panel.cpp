/*
 * Builds the lighting controls from the skin file, turns their clicks, colour choices, slider
 * moves and timer ticks into calls on the lighting controller, and redraws every control from the
 * controller's state in Render. Skin must run first: it records the skin file, folder, control set
 * and key-button lookup that every later step uses, and creates one control per lighting row of
 * the control table. Most handlers call the controller and then Render. Slider steps arrive as
 * window messages and are batched into one write per event-loop round. Reads, refreshes, preview
 * ticks and slider messages go through m_hooks, which is the panel itself unless other hooks are
 * given. Key buttons are reached only through the lookup callback and are coloured through their
 * frames.
 */
#include "ui/main/lighting_panel.h"

#include "app/localisation.h"
#include "model/key_button_table.h"
#include "skin/bitmap_slider.h"
#include "skin/color_controls.h"
#include "skin/png_button.h"
#include "skin/window_message.h"
#include "ui/logic/main_controls.h"
#include "ui/logic/main_messages.h"
#include "ui/logic/window_rules.h"
#include "ui/main/control_set.h"
#include "ui/main/window_timers.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace velkarn {

namespace {

namespace id = lightid;
// Skin-file section from which every control of this panel is placed.
constexpr const char* kSection = "BUTTONINFO";
// The index of each button is the report rate: OnCommand passes it to ChooseReportRate and Render
// compares it with the state's reportRate, so the order matters.
constexpr int kReportButtons[] = {cmd::kReport1, cmd::kReport2, cmd::kReport3, cmd::kReport4};
// Base picture names of the option buttons, indexed by option number; Render appends "ok.bmp" for
// the chosen option and ".bmp" for the others.
constexpr const char* kOptionPictures[] = {"hong", "huang", "lv", "lan"};

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The seven ids created as colour-picker buttons; MakeControl checks this before its switch, and
// OnColour handles the same seven ids.
bool IsColourButton(int controlId) {
    switch (controlId) {
    case id::kColourAButton:
    case id::kColourBButton:
    case id::kColourCButton:
    case id::kColour2Button:
    case id::kColour3Button:
    case id::kPaintButton:
    case id::kBaseButton:
        return true;
    default:
        return false;
    }
}

// The mode box keeps its arrow keys: the main window lets no arrow key move
// the lighting mode, so a stray key press never rewrites the keyboard.
class SwallowArrows final : public QObject {
public:
    using QObject::QObject;
    // Consumes arrow-key presses and releases by returning true; every other event goes on to the
    // default handling.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down:
                return true;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Shared style of the mode box and the user-mode box.
const char* kBoxStyle = "QComboBox { color: #e6e9ef; background: #1f232b; border: 1px solid #3a404b;"
                        " border-radius: 4px; padding: 1px 6px; }"
                        "QComboBox QAbstractItemView { color: #e6e9ef; background: #1f232b;"
                        " selection-background-color: #136a8c; }";
// Style of the three colour-number fields.
const char* kFieldStyle = "QLineEdit { color: #e6e9ef; background: #1f232b; border: 1px solid #3a404b;"
                          " border-radius: 4px; padding: 0 4px; }";

} // namespace

// With no hooks given, the panel answers its own hook calls. The window is the QObject parent, so
// the panel is destroyed with it.
LightingPanel::LightingPanel(QWidget* window, ProfileStore& store, WindowTimers& timers, LightingHooks* hooks)
    : QObject(window), m_window(window), m_store(store), m_timers(timers), m_hooks(hooks ? hooks : this),
      m_controller(store) {}

// Null for an id that MakeControl did not create; labels and command buttons live in the control
// set instead.
QWidget* LightingPanel::Control(int controlId) const {
    auto it = m_widgets.find(controlId);
    return it == m_widgets.end() ? nullptr : it->second;
}

// Loads each file from the skin folder only the first time it is asked for; later calls return the
// cached picture.
const StatePicture& LightingPanel::Picture(const std::string& file) {
    auto it = m_pictures.find(file);
    if (it == m_pictures.end())
        it = m_pictures.emplace(file, LoadStatePicture(m_skinFolder + file)).first;
    return it->second;
}

// Does nothing for an id whose control is not a picture button, such as a box, slider, field or
// colour button.
void LightingPanel::ShowPicture(int controlId, const std::string& file) {
    if (auto* button = qobject_cast<CPngButton*>(Control(controlId))) {
        const StatePicture& picture = Picture(file);
        // The panel's pictures are the control's own size: its looks start at
        // the picture's corner.
        button->SetLooks(1, 1, picture, picture, picture, picture, picture, true);
    }
}

// Picture buttons are the default kind of control. They are the only kind this panel also
// registers with the control set, and each click reaches OnPicture with the button's id.
CPngButton* LightingPanel::MakePicture(int controlId, const char* skinKey) {
    auto* button = new CPngButton(m_window);
    button->setObjectName(QString::number(controlId));
    button->setFocusPolicy(Qt::NoFocus);
    PlaceControl(button, m_ini, kSection, skinKey);
    connect(button, &QAbstractButton::clicked, this, [this, controlId] { OnPicture(controlId); });
    m_widgets[controlId] = button;
    m_controls->Register(controlId, button);
    return button;
}

// The chosen QColor is turned into a colour reference before OnColour sees it. This button is kept
// only in the panel's own widget map.
CSkinColorBtn* LightingPanel::MakeColourButton(int controlId, const char* skinKey) {
    auto* button = new CSkinColorBtn(m_window);
    button->setObjectName(QString::number(controlId));
    button->setFocusPolicy(Qt::NoFocus);
    PlaceControl(button, m_ini, kSection, skinKey);
    connect(button, &CSkinColorBtn::colourChosen, this,
            [this, controlId](QColor colour) { OnColour(controlId, ToColorRef(colour)); });
    m_widgets[controlId] = button;
    return button;
}

// Picks the widget kind from the id. Any id not named here becomes a picture button.
void LightingPanel::MakeControl(int controlId, const char* skinKey) {
    if (IsColourButton(controlId)) {
        MakeColourButton(controlId, skinKey);
        return;
    }
    switch (controlId) {
    case id::kModeBox: {
        m_modeBox = new QComboBox(m_window);
        m_modeBox->setObjectName(QString::number(controlId));
        m_modeBox->setStyleSheet(kBoxStyle);
        m_modeBox->setMaxVisibleItems(kModeListCapacity);
        // The filter is a child of the box and is deleted with it.
        m_modeBox->installEventFilter(new SwallowArrows(m_modeBox));
        PlaceControl(m_modeBox, m_ini, kSection, skinKey);
        // Qt emits activated only for a choice made by the user, so Render's setCurrentIndex does
        // not come back into this handler.
        connect(m_modeBox, &QComboBox::activated, this, [this](int index) {
            m_controller.SelectMode(index);
            // The preview starts the chosen effect from its beginning.
            m_preview.ClearStarted();
            Render();
        });
        m_widgets[controlId] = m_modeBox;
        return;
    }
    case id::kUserModeBox: {
        m_userModeBox = new QComboBox(m_window);
        m_userModeBox->setObjectName(QString::number(controlId));
        m_userModeBox->setStyleSheet(kBoxStyle);
        m_userModeBox->setEditable(true);
        // NoInsert stops Enter from adding the typed name as a new item. The typed text only
        // renames the current user mode.
        m_userModeBox->setInsertPolicy(QComboBox::NoInsert);
        PlaceControl(m_userModeBox, m_ini, kSection, skinKey);
        connect(m_userModeBox, &QComboBox::activated, this, [this](int index) {
            m_controller.SelectUserMode(index);
            Render();
        });
        connect(m_userModeBox->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
            m_controller.RenameUserMode(text.toStdString());
            // The item text follows each keystroke so the list shows the new name without waiting
            // for a Render.
            m_userModeBox->setItemText(m_userModeBox->currentIndex(), text);
        });
        m_widgets[controlId] = m_userModeBox;
        return;
    }
    case id::kBrightnessSlider:
    case id::kSpeedSlider: {
        // Slider moves reach this panel as kMsgSlider window messages through SetReceiver and
        // event(). They are not signals.
        auto* slider = new CBitmapSlider(controlId, m_window);
        slider->setObjectName(QString::number(controlId));
        slider->SetReceiver(this);
        PlaceControl(slider, m_ini, kSection, skinKey);
        // Positions run from 0 to kSliderSteps - 1; the controller converts them to brightness or
        // speed.
        slider->SetRange(0, kSliderSteps - 1);
        (controlId == id::kBrightnessSlider ? m_brightness : m_speed) = slider;
        m_widgets[controlId] = slider;
        return;
    }
    case id::kFieldRed:
    case id::kFieldGreen:
    case id::kFieldBlue: {
        auto* field = new QLineEdit(m_window);
        field->setObjectName(QString::number(controlId));
        field->setStyleSheet(kFieldStyle);
        field->setMaxLength(8);
        PlaceControl(field, m_ini, kSection, skinKey);
        // The channel is the offset from the red field's id, giving 0, 1 and 2 for red, green and
        // blue. This relies on the three field ids being consecutive.
        const int channel = controlId - id::kFieldRed;
        connect(field, &QLineEdit::textEdited, this, [this, field, channel](const QString& text) {
            m_controller.EditColourField(channel, text.toStdString());
            const QString kept = QString::number(m_controller.ColourFields()[static_cast<size_t>(channel)]);
            // When the controller keeps a number whose text differs from what was typed, the field
            // shows the kept number. An empty field is left empty, so the user can clear it and
            // type again.
            if (!text.isEmpty() && text != kept)
                field->setText(kept);
        });
        m_widgets[controlId] = field;
        return;
    }
    default:
        MakePicture(controlId, skinKey);
        return;
    }
}

// Sets the members before creating anything, because MakePicture registers with m_controls and
// PlaceControl reads m_ini. The command buttons are created by the control set, and their commands
// reach OnCommand.
void LightingPanel::Skin(const std::string& ini, const std::string& skinFolder, ControlSet& controls,
                         std::function<CPngButton*(int)> keyButton) {
    m_ini = ini;
    m_skinFolder = skinFolder;
    m_controls = &controls;
    m_keyButton = std::move(keyButton);
    controls.Create(PanelId::kLighting, [this](int command) { OnCommand(command); });
    for (const MainControl& row : MainControls()) {
        if (row.panel == PanelId::kLighting && row.kind == ControlKind::kPanel)
            MakeControl(row.id, row.skinKey);
    }
    // Preset i shows "Color" plus i + 1: preset 0 shows Color1.bmp, preset 1 shows Color2.bmp.
    for (int i = 0; i < id::kPresetCount; ++i)
        ShowPicture(id::kPresetFirst + i, "Color" + std::to_string(i + 1) + ".bmp");
    // Only an empty callback is registered here.
    m_controller.SetOnModeChosen([] {
        // The preview starts over on its next tick (it hooks in here).
    });
    Render();
}

// Report buttons only: the matching index 0..3 becomes the rate. Any other command returns false
// without touching the state.
bool LightingPanel::OnCommand(int command) {
    for (int rate = 0; rate < 4; ++rate) {
        if (command == kReportButtons[rate]) {
            m_controller.ChooseReportRate(rate);
            Render();
            return true;
        }
    }
    return false;
}

// The lighting toggle returns early because ToggleLighting renders on its own. An id outside every
// known case and range returns without a Render.
void LightingPanel::OnPicture(int controlId) {
    switch (controlId) {
    case id::kToggle:
        ToggleLighting();
        return;
    case id::kDirectionLeft:
        m_controller.ChooseDirection(kDirectionReverse);
        break;
    case id::kDirectionRight:
        m_controller.ChooseDirection(kDirectionForward);
        break;
    case id::kColourBMulti:
        m_controller.ToggleMulticolour1(false);
        break;
    case id::kColourAMulti:
        m_controller.ToggleMulticolour1(true);
        break;
    case id::kColour2Multi:
        m_controller.ToggleMulticolour2();
        break;
    case id::kColour3Multi:
        m_controller.ToggleMulticolour3();
        break;
    case id::kTriggerSingle:
        m_controller.ChooseTrigger(0);
        break;
    case id::kTriggerGrid:
        m_controller.ChooseTrigger(1);
        break;
    case id::kTool0:
        m_controller.ChooseTool(0);
        break;
    case id::kTool1:
        m_controller.ChooseTool(1);
        break;
    default:
        // Ids in the option and preset ranges become offsets: kOptionRed + 2 chooses option 2, and
        // kPresetFirst chooses preset 0.
        if (controlId >= id::kOptionRed && controlId < id::kOptionRed + id::kOptionCount)
            m_controller.ChooseOption(controlId - id::kOptionRed);
        else if (controlId >= id::kPresetFirst && controlId < id::kPresetFirst + id::kPresetCount)
            m_controller.ChoosePreset(controlId - id::kPresetFirst);
        else
            return;
        break;
    }
    Render();
}

// Buttons A and B both set the first colour, told apart by the flag. An unknown id returns without
// a Render.
void LightingPanel::OnColour(int controlId, uint32_t colour) {
    switch (controlId) {
    case id::kColourAButton:
        m_controller.ChooseColour1(colour, true);
        break;
    case id::kColourBButton:
        m_controller.ChooseColour1(colour, false);
        break;
    case id::kColourCButton:
        m_controller.ChooseColourC(colour);
        break;
    case id::kColour2Button:
        m_controller.ChooseColour2(colour);
        break;
    case id::kColour3Button:
        m_controller.ChooseColour3(colour);
        break;
    case id::kPaintButton:
        m_controller.ChoosePaintColour(colour);
        break;
    case id::kBaseButton:
        m_controller.ChooseBaseColour(colour);
        break;
    default:
        return;
    }
    Render();
}

// If the controller refuses the new on/off value, nothing else changes. Otherwise the frames of
// every table key, G key and Fn are cleared. Switching off also drops the table keys' extra look
// and asks the key view, under the store lock, to redraw its assignment looks.
void LightingPanel::ToggleLighting() {
    const bool on = !m_controller.LightingOn();
    if (!m_controller.SetLightingOn(on))
        return;
    // Either way the keys start from their own looks: switching on colours
    // them again for the user mode, switching off shows their assignments.
    for (const KeyButton& key : KeyButtonTable()) {
        // Without a key-button lookup there are no keys to clear, and only the panel is redrawn.
        if (CPngButton* button = m_keyButton ? m_keyButton(key.controlId) : nullptr) {
            button->SetFrame(QColor(), false);
            if (!on)
                button->SetExtra(false, true);
        }
    }
    for (int gKey : kGKeyControlIds) {
        if (CPngButton* button = m_keyButton ? m_keyButton(gKey) : nullptr)
            button->SetFrame(QColor(), false);
    }
    if (CPngButton* fn = m_keyButton ? m_keyButton(kFnControlId) : nullptr)
        fn->SetFrame(QColor(), false);
    if (!on) {
        std::lock_guard lock(m_store.StoreLock());
        if (KeyViewSink* view = m_store.KeyView())
            view->RefreshKeyButtons();
    }
    Render();
}

// Ids other than the two sliders are ignored. The slider's picture follows the step at once, while
// the write waits for a zero-delay timer that is queued only once per round. For example, three
// brightness steps 3, 4 and 5 arriving before the event loop runs give one MoveBrightness(5).
void LightingPanel::OnSlider(int controlId, int position) {
    if (controlId != id::kBrightnessSlider && controlId != id::kSpeedSlider)
        return;
    CBitmapSlider* slider = controlId == id::kBrightnessSlider ? m_brightness : m_speed;
    if (slider) {
        const int picture = controlId == id::kBrightnessSlider
                                ? BrightnessPicture(BrightnessFromPosition(position))
                                : SpeedPicture(SpeedFromPosition(position));
        slider->ShowPicture(*Picture(std::to_string(picture) + ".bmp"));
    }
    // Only the latest step of each slider waits; the write runs once the
    // moves already queued have been taken in.
    m_pendingSlider[controlId] = position;
    if (!m_sliderFlushQueued) {
        m_sliderFlushQueued = true;
        QTimer::singleShot(0, this, [this] { WriteSliders(); });
    }
}

// The flag is cleared and the map emptied before the writes, so a step arriving during them queues
// a new round instead of being lost. Render runs only once nothing is waiting.
void LightingPanel::WriteSliders() {
    m_sliderFlushQueued = false;
    const std::map<int, int> pending = std::exchange(m_pendingSlider, {});
    for (const auto& [controlId, position] : pending) {
        if (controlId == id::kBrightnessSlider)
            m_controller.MoveBrightness(position);
        else
            m_controller.MoveSpeed(position);
    }
    // Moves that arrived during the writes are written by the next round;
    // until then the slider stays where the mouse put it.
    if (m_pendingSlider.empty())
        Render();
}

// Only a key the controller accepted for painting gets a frame, in the colour the controller now
// gives for that key.
void LightingPanel::PaintKey(int controlId) {
    if (!m_controller.PaintKey(controlId))
        return;
    if (CPngButton* button = m_keyButton ? m_keyButton(controlId) : nullptr) {
        if (const auto colour = m_controller.KeyButtonColour(controlId))
            button->SetFrame(FromColorRef(*colour), true);
    }
}

void LightingPanel::ReadLighting(bool fillUserModes) {
    m_controller.ReadLighting(fillUserModes);
}

void LightingPanel::RefreshPanel() {
    m_controller.RefreshPanel();
    Render();
}

// Redraws only the key frames, not the panel controls.
void LightingPanel::ShowKeyColours() {
    RenderKeyColours();
}

void LightingPanel::PreviewTick() {
    if (!m_keyButton)
        return;
    const LightingState& state = m_controller.State();
    // The mode the box shows: a code the mode write does not know is not
    // taken into the working state, yet its preview is the clear one.
    const PreviewInput input{m_controller.ShownCode(), state.direction, state.multicolour1, state.colour1};
    // Wide keys come twice; the later entry wins, and Qt paints a button
    // once however often it was marked. Only keys whose look changes are
    // marked at all.
    for (const PreviewPaint& paint : m_preview.Tick(input)) {
        CPngButton* button = m_keyButton(paint.controlId);
        if (!button)
            continue;
        // A frame is set only when it is off or has another colour, and cleared only when a frame
        // or extra look is showing. This keeps unchanged keys from being repainted.
        if (paint.on) {
            const QColor colour = FromColorRef(paint.colour);
            if (!button->FrameOn() || button->FrameColour() != colour)
                button->SetFrame(colour, true);
        } else if (button->FrameOn() || button->Extra()) {
            button->SetExtra(false, false);
            button->SetFrame(QColor(), false);
        }
    }
}

void LightingPanel::ResetLighting() {
    m_controller.ResetLighting();
    Render();
}

// The user-mode names are filled before that profile's user mode is loaded. The panel is not
// redrawn here.
void LightingPanel::LoadUserMode(int profile) {
    m_controller.FillUserModes(profile);
    m_controller.LoadUserMode(profile);
}

// Goes through ToggleLighting, so turning off always clears the key frames and restores the
// assignment looks.
void LightingPanel::SwitchLightingOff() {
    if (m_controller.LightingOn())
        ToggleLighting();
}

// The reread timer fires once: it is killed before the read. The preview timer is killed and
// started again with its period on every tick, so it keeps running while lighting is off but draws
// only while it is on.
bool LightingPanel::OnTimer(int timerId) {
    switch (timerId) {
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

// Goes through the hooks, so replacement hooks also see language changes.
void LightingPanel::Localise(int languageIndex) {
    m_hooks->Relocalise(languageIndex);
}

void LightingPanel::Relocalise(int languageIndex) {
    // The mode names come from the language too: read and show again.
    m_shownLanguage = languageIndex;
    // Emptying the shown list makes RenderModeBox's comparison fail, so the box is rebuilt with
    // names in the new language.
    m_shownModes.clear();
    // Before the first arrival there is nothing to read yet that the
    // arrival does not read moments later; each read waits out the
    // keyboard's update pause, which the start would wait through.
    if (m_arrived)
        m_hooks->ReadLighting(false);
    m_hooks->RefreshPanel();
}

// The first arrival also fills the user-mode names. Key colours are shown straight away only when
// the keyboard's mode list includes a user mode.
void LightingPanel::OnKeyboardArrived() {
    m_arrived = true;
    m_hooks->ReadLighting(true);
    m_hooks->RefreshPanel();
    if (ModeListHasUserMode(m_store.Status().ModeList()))
        m_hooks->ShowKeyColours();
}

// Only the first delay is set here; OnTimer restarts the timer with the regular period.
void LightingPanel::StartPreview() {
    m_timers.Start(kTimerPreview, kPreviewFirstMs);
}

// Looks first in the panel's own widgets, then among the control set's labels and buttons. An id
// found in none of them is ignored.
void LightingPanel::SetVisible(int controlId, bool visible) {
    if (QWidget* widget = Control(controlId)) {
        widget->setVisible(visible);
        return;
    }
    if (!m_controls)
        return;
    if (QLabel* label = m_controls->Label(controlId))
        label->setVisible(visible);
    else if (CPngButton* button = m_controls->Button(controlId))
        button->setVisible(visible);
}

// The box is rebuilt only when the mode codes differ from those last shown, with signals blocked
// so clearing it does not count as a user choice. Each item keeps its code as data. A language
// below 0 means none has been chosen here yet, so the global index is used.
void LightingPanel::RenderModeBox() {
    if (!m_modeBox)
        return;
    const auto modes = m_controller.Modes();
    const int language = m_shownLanguage >= 0 ? m_shownLanguage : GetLanguageIndex();
    if (!std::equal(modes.begin(), modes.end(), m_shownModes.begin(), m_shownModes.end())) {
        m_modeBox->blockSignals(true);
        m_modeBox->clear();
        for (uint8_t code : modes)
            m_modeBox->addItem(Q(LoadModeText(ModeNameKey(code), language)), code);
        m_modeBox->blockSignals(false);
        m_shownModes.assign(modes.begin(), modes.end());
    }
    m_modeBox->setCurrentIndex(m_controller.ModeBoxIndex());
}

void LightingPanel::RenderUserModeBox() {
    if (!m_userModeBox)
        return;
    const auto& names = m_controller.UserModeNames();
    m_userModeBox->blockSignals(true);
    // The list is rebuilt only when its count is not kUserModeCount; otherwise the names are
    // renamed in place. Signals stay blocked through setCurrentIndex as well.
    if (m_userModeBox->count() != kUserModeCount) {
        m_userModeBox->clear();
        for (const std::string& name : names)
            m_userModeBox->addItem(Q(name));
    } else {
        for (int i = 0; i < kUserModeCount; ++i)
            m_userModeBox->setItemText(i, Q(names[static_cast<size_t>(i)]));
    }
    m_userModeBox->setCurrentIndex(m_controller.SelectedUserMode());
    m_userModeBox->blockSignals(false);
}

// Does nothing when the controller's fill is kUnchanged. Otherwise each table key, G key and Fn
// gets a frame in its colour, or loses its frame when it has none.
void LightingPanel::RenderKeyColours() {
    if (!m_keyButton || m_controller.Fill() == KeyFill::kUnchanged)
        return;
    auto show = [this](int controlId) {
        CPngButton* button = m_keyButton(controlId);
        if (!button)
            return;
        if (const auto colour = m_controller.KeyButtonColour(controlId))
            button->SetFrame(FromColorRef(*colour), true);
        else
            button->SetFrame(QColor(), false);
    };
    for (const KeyButton& key : KeyButtonTable())
        show(key.controlId);
    for (int gKey : kGKeyControlIds)
        show(gKey);
    show(kFnControlId);
}

// Redraws every control from the controller's state, using the mode code the box shows to decide
// the direction layout.
void LightingPanel::Render() {
    const LightingState& s = m_controller.State();
    const int code = m_controller.ShownCode();
    ShowPicture(id::kToggle, m_controller.LightingOn() ? "dengdown.bmp" : "dengup.bmp");

    // Each lighting group's controls are shown or hidden together, depending on whether the
    // controller shows that group.
    for (int g = 0; g < kLightingGroupCount; ++g) {
        const auto group = static_cast<LightingGroup>(g);
        const bool shown = m_controller.Shown(group);
        for (int controlId : GroupControls(group))
            SetVisible(controlId, shown);
    }

    RenderModeBox();
    // A slider the mouse still holds keeps the user's step: the state shown
    // here may lag behind it, and the release sends the slider's own step,
    // which would then undo the newer one already on its way.
    if (m_brightness && !m_brightness->Dragging()) {
        m_brightness->SetPos(BrightnessPosition(s.brightness));
        m_brightness->ShowPicture(*Picture(std::to_string(BrightnessPicture(s.brightness)) + ".bmp"));
    }
    if (m_speed && !m_speed->Dragging()) {
        m_speed->SetPos(SpeedPosition(s.speed));
        m_speed->ShowPicture(*Picture(std::to_string(SpeedPicture(s.speed)) + ".bmp"));
    }

    // The direction pair of the mode, where its skin keys put it.
    const DirectionLook look = DirectionLookFor(code);
    // The mode decides where the direction label and arrows are placed, so they are moved on every
    // Render.
    if (m_controls) {
        if (QLabel* label = m_controls->Label(id::kDirectionLabel))
            PlaceControl(label, m_ini, kSection, look.labelKey);
    }
    if (QWidget* left = Control(id::kDirectionLeft))
        PlaceControl(left, m_ini, kSection, look.leftKey);
    if (QWidget* right = Control(id::kDirectionRight))
        PlaceControl(right, m_ini, kSection, look.rightKey);
    // Reverse shows the left arrow pressed and the right one raised; forward shows the opposite.
    const bool reverse = s.direction == kDirectionReverse;
    ShowPicture(id::kDirectionLeft, reverse ? look.leftDown : look.leftUp);
    ShowPicture(id::kDirectionRight, reverse ? look.rightUp : look.rightDown);

    // The same pressed and raised pair is used for the multicolour toggles and the two trigger
    // buttons.
    auto multi = [](bool on) { return on ? "sjsdown.bmp" : "sjsup.bmp"; };
    ShowPicture(id::kColourAMulti, multi(s.multicolour1));
    ShowPicture(id::kColourBMulti, multi(s.multicolour1));
    ShowPicture(id::kColour2Multi, multi(s.multicolour2));
    ShowPicture(id::kColour3Multi, multi(s.multicolour3));
    for (int i = 0; i < id::kOptionCount; ++i)
        ShowPicture(id::kOptionRed + i,
                    std::string(kOptionPictures[i]) + (s.option == i ? "ok.bmp" : ".bmp"));
    ShowPicture(id::kTriggerSingle, multi(s.trigger == 0));
    ShowPicture(id::kTriggerGrid, multi(s.trigger == 1));
    const UserModeSettings& user = m_controller.UserMode();
    ShowPicture(id::kTool0, user.tool == 0 ? "user1down.bmp" : "user1up.bmp");
    ShowPicture(id::kTool1, user.tool == 1 ? "user2down.bmp" : "user2up.bmp");

    auto colour = [this](int controlId, uint32_t value) {
        if (auto* button = qobject_cast<CSkinColorBtn*>(Control(controlId)))
            button->SetColor(FromColorRef(value));
    };
    // Buttons A, B and C all show the first colour.
    colour(id::kColourAButton, s.colour1);
    colour(id::kColourBButton, s.colour1);
    colour(id::kColourCButton, s.colour1);
    colour(id::kColour2Button, s.colour2);
    colour(id::kColour3Button, s.colour3);
    colour(id::kPaintButton, user.paintColour);
    colour(id::kBaseButton, user.baseColour);
    RenderUserModeBox();

    const auto fields = m_controller.ColourFields();
    for (int channel = 0; channel < 3; ++channel) {
        if (auto* field = qobject_cast<QLineEdit*>(Control(id::kFieldRed + channel)))
            field->setText(QString::number(fields[static_cast<size_t>(channel)]));
    }
    // Only the button whose index equals the current report rate gets the extra look.
    for (int rate = 0; rate < 4; ++rate) {
        if (CPngButton* button = m_controls ? m_controls->Button(kReportButtons[rate]) : nullptr)
            button->SetExtra(s.reportRate == rate, true);
    }
    RenderKeyColours();
}

// A slider message carries the slider id and position, and is answered through the hooks with the
// result 1. Any other event goes to the default handling.
bool LightingPanel::event(QEvent* e) {
    // The sliders tell the panel that owns them, not the window.
    if (e->type() == WindowMessageEvent::EventType()) {
        auto* message = static_cast<WindowMessageEvent*>(e);
        if (message->Message() == kMsgSlider) {
            m_hooks->OnSlider(static_cast<int>(message->WParam()), static_cast<int>(message->LParam()));
            message->SetResult(1);
            return true;
        }
    }
    return QObject::event(e);
}

} // namespace velkarn
