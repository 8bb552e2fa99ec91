/*
 * Draws the keyboard's keys as skin buttons and routes their clicks. Skin creates or reuses one
 * button per key, G key, Fn, D key and flip control, and records each button's placed looks. Later
 * looks switch among those placed looks, a hover look while a key's assignment dialog runs, and
 * the colour-mode mark looks. A click goes to lighting painting, to mark toggling in colour mode,
 * or to the assignment dialog. Tooltips and the assigned look come from the active profile's area
 * of the store, read under the store lock.
 */
#include "ui/main/keyboard_view.h"

#include "app/localisation.h"
#include "model/key_assignment.h"
#include "model/key_button_table.h"
#include "model/key_entry.h"
#include "model/key_table.h"
#include "model/macro.h"
#include "skin/png_button.h"
#include "store/user_settings.h"
#include "ui/logic/main_messages.h"
#include "ui/main/control_set.h"
#include "ui/main/trace.h"

#include <QWidget>

namespace velkarn {

namespace {

constexpr const char* kSection = "BUTTONINFO";
// Control ids of the three flip buttons; only FLIP_1 and FLIP_2 are connected to clicks.
constexpr int kFlip0Id = 1129;
constexpr int kFlip1Id = 1130;
constexpr int kFlip2Id = 1131;

// G-key captions sit in the corner so that they do not cover the cap's own
// legend drawn in the skin.
const QColor kCaptionColour(0xE8, 0xC5, 0x6A);

} // namespace

KeyboardView::KeyboardView(QWidget* window, ProfileStore& store,
                           std::function<AssignmentDialog&()> assignment, LightingHooks& lighting,
                           std::function<void(bool)> setApplyPending)
    : QObject(window), m_window(window), m_store(store), m_assignment(std::move(assignment)),
      m_lighting(lighting), m_setApplyPending(std::move(setApplyPending)) {}

CPngButton* KeyboardView::MakeButton(int controlId) {
    auto* button = new CPngButton(m_window);
    button->setObjectName(QString::number(controlId));
    button->setFocusPolicy(Qt::NoFocus);
    m_buttons[controlId] = button;
    return button;
}

CPngButton* KeyboardView::Button(int controlId) const {
    auto it = m_buttons.find(controlId);
    return it == m_buttons.end() ? nullptr : it->second;
}

void KeyboardView::Skin(const std::string& ini, const KeyViewPictures& pictures, ControlSet& controls) {
    m_ini = ini;
    m_pictures = pictures;
    m_controls = &controls;
    const auto& p = pictures.set1.pictures;
    // The extra look is the assigned look: a remapped key stands out from
    // its neighbours without looking hovered.
    auto place = [&](int id, const std::string& key) {
        // An existing button is placed again rather than created anew, keeping one entry per id in
        // m_buttons.
        CPngButton* button = Button(id) ? Button(id) : MakeButton(id);
        PlaceImageButton(button, ini, kSection, key, p[0], p[1], p[2], p[3], pictures.Assigned());
        // These looks as first placed are what every later look change starts from and returns to.
        m_placed[button] = button->Looks();
        return button;
    };
    for (const KeyButton& key : KeyButtonTable()) {
        CPngButton* button = place(key.controlId, KeySkinKey(key.entry));
        connect(button, &QAbstractButton::clicked, this, [this, id = key.controlId] { OnKeyButton(id); });
    }
    for (int n = 0; n < kGKeyCount; ++n) {
        CPngButton* button = place(kGKeyControlIds[n], GKeySkinKey(n));
        button->SetTextStyle(true, 7, QStringLiteral("DejaVu Sans"), kCaptionColour, kCaptionColour,
                             kCaptionColour, QColor(0x70, 0x70, 0x70), kCaptionColour,
                             Qt::AlignRight | Qt::AlignBottom);
        connect(button, &QAbstractButton::clicked, this, [this, id = kGKeyControlIds[n]] { OnGKey(id); });
    }
    CPngButton* fn = place(kFnControlId, kFnSkinKey);
    connect(fn, &QAbstractButton::clicked, this, [this] { OnFnKey(); });
    for (int n = 0; n < kDKeyCount; ++n) {
        CPngButton* button = place(kDKeyControlIds[n], DKeySkinKey(n));
        connect(button, &QAbstractButton::clicked, this,
                [this, id = kDKeyControlIds[n]] { OnKeyButton(id); });
    }
    m_flip0 = place(kFlip0Id, "FLIP_0");
    for (int id : {kFlip1Id, kFlip2Id}) {
        CPngButton* button = place(id, id == kFlip1Id ? "FLIP_1" : "FLIP_2");
        connect(button, &QAbstractButton::clicked, this, [this] { ToggleFlip(); });
    }
    // Applying the stored layout here sets, from the start, which F and D keys are enabled.
    ApplyFlip(ReadFlip());
    controls.Create(PanelId::kKeyboard, [this](int id) { OnCommand(id); });
    // Every key has its parts of the window pictures now; holding the whole
    // pictures on would cost megabytes for as long as the window lives.
    m_pictures.set1 = {};
    // The colour-mode pictures stay; EnsureColourPictures decodes them when first needed from
    // colourFiles.
    m_pictures.assigned = {};
}

const PngLooks& KeyboardView::Placed(const CPngButton* button) const {
    // An unknown button gets one shared empty set of looks rather than a reference to nothing.
    static const PngLooks none;
    auto it = m_placed.find(button);
    return it == m_placed.end() ? none : it->second;
}

PngLooks* KeyboardView::PlacedLooks(const CPngButton* button) {
    auto it = m_placed.find(button);
    return it == m_placed.end() ? nullptr : &it->second;
}

bool KeyboardView::OnCommand(int id) {
    // The macro button opens through OpenKey, like a G key.
    if (GKeyIndexOf(id) >= 0 || id == kMacroButtonId) {
        OnGKey(id);
        return true;
    }
    if (id == cmd::kSwitch) {
        ToggleColourMode();
        return true;
    }
    return false;
}

void KeyboardView::Localise(int languageIndex) {
    if (CPngButton* sw = m_controls ? m_controls->Button(cmd::kSwitch) : nullptr)
        sw->setText(
            QString::fromStdString(LoadText(std::string(SwitchCaptionKey(m_colourMode)), languageIndex)));
}

void KeyboardView::OnBankToggled(int bank) {
    RefreshGKeyLooks();
    for (int n = 0; n < kGKeyCount; ++n) {
        if (CPngButton* button = Button(kGKeyControlIds[static_cast<size_t>(n)])) {
            button->setText(QString::fromStdString(GKeyCaption(n, bank)));
            button->update();
        }
    }
}

void KeyboardView::OnKeyButton(int controlId) {
    // While lighting paints keys, a click colours the key instead of opening it. G keys never take
    // part, as OnGKey opens them directly.
    if (m_lighting.PaintingKeys()) {
        m_lighting.PaintKey(controlId);
        return;
    }
    OpenKey(controlId);
}

void KeyboardView::OnGKey(int controlId) {
    OpenKey(controlId);
}

void KeyboardView::OnFnKey() {
    // Outside painting, a click on Fn does nothing.
    if (m_lighting.PaintingKeys())
        m_lighting.PaintKey(kFnControlId);
}

std::span<uint8_t> KeyboardView::ActiveArea(bool ask) {
    // Redraws use the cached profile; a click may ask the keyboard once.
    const int profile = ask ? m_store.GetActiveProfile() : m_store.Port().ActiveProfileCache();
    ProfileBlock* block = m_store.Block();
    // No block, or a profile outside 0..kOnboardProfileCount-1, gives an empty span, which callers
    // treat as nothing to show.
    if (!block || profile < 0 || profile >= kOnboardProfileCount)
        return {};
    return block->Area(profile);
}

int KeyboardView::OpenKey(int controlId) {
    // The target may be another control than the one clicked, resolved with the current G-key
    // bank. Returns -1 when the click maps to no key, 0 otherwise.
    const auto target = ResolveKeyTarget(controlId, m_store.GKeyBank());
    if (!target)
        return -1;
    CPngButton* button = Button(target->controlId);
    if (m_colourMode) {
        // The profile is asked for before the lock: nothing waits for the
        // keyboard while it holds the store.
        m_store.GetActiveProfile();
        std::lock_guard lock(m_store.StoreLock());
        // Reads the cached profile that GetActiveProfile has just refreshed.
        std::span<uint8_t> area = ActiveArea(false);
        if (area.empty())
            return 0;
        // The mark changes in the store's memory; the callback then raises the window's
        // pending-apply state.
        const bool marked = ToggleMark(area, target->markEntry);
        if (button)
            SetMarkLooks(button, marked);
        if (m_setApplyPending)
            m_setApplyPending(true);
        return 0;
    }
    if (button) {
        // The key shows its hover look while its dialog is open.
        const PngLooks& placed = Placed(button);
        // The normal and last looks take the placed hover picture; down and disabled stay as
        // placed.
        button->SetLooks(PngLooks{placed.over, placed.over, placed.down, placed.disabled, placed.over}, true);
    }
    // Once Run returns, the looks are restored and the tooltip is re-read, showing any change the
    // dialog made.
    m_assignment().Run(*target);
    if (button) {
        SetNormalLooks(button);
        RefreshKeyButton(target->controlId);
        Trace("key " + std::to_string(target->controlId) + " tooltip " + button->toolTip().toStdString());
    }
    return 0;
}

void KeyboardView::SetNormalLooks(CPngButton* button) {
    button->SetLooks(Placed(button), true);
}

void KeyboardView::EnsureColourPictures() {
    StatePicture* looks[] = {&m_pictures.colourOff, &m_pictures.colourOn};
    for (size_t i = 0; i < 2; ++i) {
        // Skips a picture already drawn, and a file whose name was cleared or was never given.
        if (*looks[i] || m_pictures.colourFiles[i].empty())
            continue;
        const StatePicture decoded = LoadStatePicture(m_pictures.colourFiles[i]);
        // A picture that cannot be decoded any more leaves the keys their
        // normal look (SetMarkLooks), and is not tried again for every key.
        if (decoded->isNull())
            m_pictures.colourFiles[i].clear();
        else
            *looks[i] = DrawStatePicture(decoded, m_window->size());
    }
}

void KeyboardView::SetMarkLooks(CPngButton* button, bool marked) {
    EnsureColourPictures();
    const PngLooks& placed = Placed(button);
    const StatePicture& picture = marked ? m_pictures.colourOn : m_pictures.colourOff;
    // Without a colour picture the key keeps its normal look; hover, press and disabled stay as
    // placed.
    const PngCut look = picture ? button->Cut(picture) : placed.normal;
    button->SetLooks(PngLooks{look, placed.over, placed.down, placed.disabled, look}, true);
}

void KeyboardView::RefreshKeyButton(int controlId) {
    CPngButton* button = Button(controlId);
    if (!button)
        return;
    // RefreshKeyButtons and RefreshGKeyLooks already hold this lock when they call here, so it is
    // taken again while held.
    std::lock_guard lock(m_store.StoreLock());
    std::span<uint8_t> area = ActiveArea(false);
    const int n = GKeyIndexOf(controlId);
    const KeyButton* key = n < 0 ? FindKeyButton(controlId) : nullptr;
    if (n < 0 && !key)
        return;
    // G key index 0 reads "G1"; other keys take the name of their scan code.
    const std::string label = n >= 0 ? "G" + std::to_string(n + 1) : KeyName(key->scanCode);
    // A G key's entry depends on the bank, so the same button shows a different assignment per
    // bank.
    const int entry = n >= 0 ? GKeyEntry(n, m_store.GKeyBank()) : key->entry;
    const auto view = EntryOf(area, entry);
    if (!view) {
        // No profile to show while the keyboard's active profile is unknown.
        button->SetExtra(false, true);
        button->SetTooltipText(QString::fromStdString(label), true);
        return;
    }
    const auto macros = std::span<const MacroRecord>(m_store.Macros());
    // Macro ids in the entry are turned into names from the store's macros for the tooltip.
    const AssignmentCaption caption =
        AssignmentText(label, *view, [macros](uint32_t id) { return MacroNameOfId(macros, id); });
    button->SetExtra(caption.assigned, true);
    button->SetTooltipText(QString::fromStdString(caption.text), true);
}

void KeyboardView::RefreshKeyButtons() {
    std::lock_guard lock(m_store.StoreLock());
    for (int id : kGKeyControlIds)
        RefreshKeyButton(id);
    for (const KeyButton& key : KeyButtonTable())
        RefreshKeyButton(key.controlId);
    // A reload also brings back the stored flip layout.
    ApplyFlip(ReadFlip());
    // A reload in colour mode brings the new store's marks too.
    if (m_colourMode)
        RefreshMarks();
}

void KeyboardView::RefreshMarks() {
    std::lock_guard lock(m_store.StoreLock());
    std::span<uint8_t> area = ActiveArea(false);
    const int bank = m_store.GKeyBank();
    // A button that has no resolvable target is left untouched.
    auto redraw = [&](int controlId) {
        CPngButton* button = Button(controlId);
        const auto target = ResolveKeyTarget(controlId, bank);
        if (!button || !target)
            return;
        if (m_colourMode)
            SetMarkLooks(button, !area.empty() && MarkOf(area, target->markEntry));
        else
            SetNormalLooks(button);
    };
    for (int id : kGKeyControlIds)
        redraw(id);
    for (const KeyButton& key : KeyButtonTable())
        redraw(key.controlId);
}

void KeyboardView::RefreshGKeyLooks() {
    // The tooltips and, in colour mode, the marks follow the bank as well, so
    // that what the user reads under the mouse matches the look.
    std::lock_guard lock(m_store.StoreLock());
    for (int id : kGKeyControlIds)
        RefreshKeyButton(id);
    if (m_colourMode)
        RefreshMarks();
}

void KeyboardView::SetColourMode(bool on) {
    m_colourMode = on;
    // Renames the switch button for the new mode before the marks are redrawn.
    Localise(GetLanguageIndex());
    RefreshMarks();
}

void KeyboardView::ToggleColourMode() {
    SetColourMode(!m_colourMode);
}

void KeyboardView::ApplyFlip(int flip) {
    m_flip = flip;
    // The look for the layout decides which F keys and D keys can be clicked.
    const FlipLook look = FlipLookFor(flip);
    for (int id : kFlipFKeyIds) {
        if (CPngButton* button = Button(id))
            button->setEnabled(look.fKeysEnabled);
    }
    for (int id : kDKeyControlIds) {
        if (CPngButton* button = Button(id))
            button->setEnabled(look.dKeysEnabled);
    }
    // Both layouts draw FLIP_0 from the same pictures: its looks as placed.
    if (m_flip0)
        m_flip0->SetLooks(Placed(m_flip0), true);
}

void KeyboardView::ToggleFlip() {
    // Qualified so that the free ToggleFlip is called, not this member; its result is the layout
    // applied.
    ApplyFlip(velkarn::ToggleFlip());
}

} // namespace velkarn
