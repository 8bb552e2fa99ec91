/*
 * Builds, finds and re-localises the main window's buttons and labels from the shared MainControls
 * table. Create makes the rows of one panel, parents them to the window and files them by id in
 * two maps. Register adds buttons made elsewhere to the same map. Button and Label look an id up
 * and return null when it is unknown. Localise walks the whole table again, so it reaches every
 * panel created so far and skips rows that have no control.
 */
#include "ui/main/control_set.h"

#include "app/localisation.h"
#include "skin/base_dialog.h"
#include "skin/png_button.h"

#include <QLabel>
#include <QWidget>

namespace velkarn {

namespace {

constexpr const char* kSection = "BUTTONINFO";
constexpr const char* kCaptionFont = "Arial Unicode MS";

const QColor kCaptionNormal(0xE6, 0xE9, 0xEF);
const QColor kCaptionOver(0xFF, 0xFF, 0xFF);
const QColor kCaptionDown(0xFF, 0xD2, 0x7A);
const QColor kCaptionDisabled(0x6B, 0x70, 0x7A);
const QColor kCaptionExtra(0xFF, 0xB3, 0x47);

// kFixed uses the key itself as UTF-8 text; a null key or kNone gives an empty string.
QString TextOf(TextSource source, const char* key, int language) {
    if (!key)
        return {};
    switch (source) {
    case TextSource::kText:
        return QString::fromStdString(LoadText(key, language));
    case TextSource::kLightText:
        return QString::fromStdString(LoadLightText(key, language));
    case TextSource::kFixed:
        return QString::fromUtf8(key);
    case TextSource::kNone:
        break;
    }
    return {};
}

} // namespace

// Only a reference to pictures is kept, so the picture set must outlive this object.
ControlSet::ControlSet(QWidget* window, std::string ini, const StatePictureSet& pictures)
    : m_window(window), m_ini(std::move(ini)), m_pictures(pictures) {}

void ControlSet::Create(PanelId panel, const std::function<void(int id)>& onCommand) {
    const auto& p = m_pictures.pictures;
    for (const MainControl& row : MainControls()) {
        // Rows of other panels are left for their own Create call, and kPanel rows stand for
        // panels themselves, so they make no control.
        if (row.panel != panel || row.kind == ControlKind::kPanel)
            continue;
        if (row.kind == ControlKind::kLabel) {
            auto* label = new QLabel(m_window);
            label->setObjectName(QString::number(row.id));
            PlaceControl(label, m_ini, kSection, row.skinKey);
            label->setStyleSheet("color: #c9ced8; background: transparent;");
            m_labels[row.id] = label;
            continue;
        }
        auto* button = new CPngButton(m_window);
        button->setObjectName(QString::number(row.id));
        button->setFocusPolicy(Qt::NoFocus);
        PlaceImageButton(button, m_ini, kSection, row.skinKey, p[0], p[1], p[2], p[3], p[1]);
        button->setEnabled(row.enabled);
        // A disabled row gets no click handler, so enabling it later sends no command. The lambda
        // copies onCommand, so the caller's function need not outlive this call, and with m_window
        // as context the connection ends with the window.
        if (row.enabled && onCommand)
            QObject::connect(button, &QAbstractButton::clicked, m_window,
                             [onCommand, id = row.id] { onCommand(id); });
        // With operator[], a later row or Register call with the same id replaces the stored
        // pointer.
        m_buttons[row.id] = button;
    }
}

void ControlSet::Register(int id, CPngButton* button) {
    m_buttons[id] = button;
}

CPngButton* ControlSet::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

QLabel* ControlSet::Label(int id) const {
    auto it = m_labels.find(id);
    return it == m_labels.end() ? nullptr : it->second;
}

void ControlSet::StyleCaption(CPngButton* button, int size) {
    button->SetTextStyle(true, size, kCaptionFont, kCaptionNormal, kCaptionOver, kCaptionDown,
                         kCaptionDisabled, kCaptionExtra);
}

void ControlSet::Localise(int languageIndex) {
    for (const MainControl& row : MainControls()) {
        const QString caption = TextOf(row.captionSource, row.caption, languageIndex);
        // Labels are looked up first, so a row that is a label never reaches the button branch.
        if (QLabel* label = Label(row.id)) {
            // With kNone the text a panel set is left alone, which is how dynamic captions survive
            // a LANG change.
            if (row.captionSource != TextSource::kNone)
                label->setText(caption);
            continue;
        }
        CPngButton* button = Button(row.id);
        // A row whose panel has not been created has no control and is skipped.
        if (!button)
            continue;
        if (row.captionSource != TextSource::kNone)
            button->setText(caption);
        if (row.tooltipKey)
            button->SetTooltipText(QString::fromStdString(LoadText(row.tooltipKey, languageIndex)), true);
        // The caption style is applied again on every Localise, and only for rows with a positive
        // font size.
        if (row.fontSize > 0)
            StyleCaption(button, row.fontSize);
    }
}

} // namespace velkarn
