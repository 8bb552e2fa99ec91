/*
 * Gives the skinned dialogs' plain Qt controls one shared text font and a dark stylesheet, and
 * sets the caption colours of image buttons. Each helper only styles the widget it is handed, so
 * the caller still places, fills and shows it.
 */
#include "ui/dialogs/dialog_style.h"

#include "skin/png_button.h"
#include "skin/skin_style.h"

#include <QFont>
#include <QLabel>

namespace velkarn {

namespace {
// Requested by name; Qt falls back to an installed font.
constexpr const char* kTextFont = "Arial Unicode MS";
constexpr int kTextPoints = 8;
} // namespace

QLabel* MakeDialogLabel(QWidget* parent, int id) {
    auto* label = new QLabel(parent);
    // The control id becomes the object name as text (1200 gives "1200"), the same naming the
    // image buttons get.
    label->setObjectName(QString::number(id));
    label->setFont(SkinFont(kTextFont, kTextPoints));
    label->setStyleSheet(QStringLiteral("color: #c9ced8; background: transparent;"));
    return label;
}

void StyleDialogField(QWidget* field) {
    field->setFont(SkinFont(kTextFont, kTextPoints));
    // One sheet covers line edits, combo boxes and check boxes, so the same call styles any field;
    // the selectors for the other types simply do not match the widget given.
    field->setStyleSheet(QStringLiteral(
        "QLineEdit, QComboBox { color: #e6e9ef; background: #1b1f26; border: 1px solid #3d4452;"
        " border-radius: 4px; padding: 2px 6px; }"
        "QLineEdit:disabled, QComboBox:disabled { color: #6b707a; background: #16191e; border-color: "
        "#292d34; }"
        "QComboBox QAbstractItemView { color: #e6e9ef; background: #1b1f26;"
        " selection-background-color: #136a8c; }"
        "QCheckBox { background: transparent; }"
        "QCheckBox::indicator { width: 12px; height: 12px; border: 1px solid #5a6270; border-radius: 3px;"
        " background: #1b1f26; }"
        "QCheckBox::indicator:checked { background: #1aa3d4; border-color: #7fd3f0; }"));
}

void StyleDialogCaption(CPngButton* button) {
    // Every caption button shares this one call, so a colour changed here changes the captions of
    // every dialog using it.
    button->SetTextStyle(true, 9, kTextFont, QColor(0xE6, 0xE9, 0xEF), QColor(0xFF, 0xFF, 0xFF),
                         QColor(0xFF, 0xD2, 0x7A), QColor(0x6B, 0x70, 0x7A), QColor(0xFF, 0xFF, 0xFF));
}

} // namespace velkarn
