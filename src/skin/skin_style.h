// The look of every control the skin pictures do not draw: lists, tables,
// edit fields, combo and spin boxes, check boxes, scroll bars, menus,
// message boxes and the file and colour dialogs Qt draws itself. The skin's
// main INI file names its colours and font in section STYLE, so a skin that
// changes its pictures changes these controls with them; a skin without that
// section gets the dark look the shipped skin has.
//
// ApplySkinStyle sets the application's style, palette, font and style sheet
// once, before any window is made. Thread safety: UI thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <string>

class QApplication;

namespace velkarn {

struct SkinStyle {
    QColor window{0x15, 0x18, 0x1E};        // dialog and message box background
    QColor base{0x1B, 0x1F, 0x26};          // list and field background
    QColor alternateBase{0x20, 0x24, 0x2C}; // every other list row
    QColor text{0xE6, 0xE9, 0xEF};          // list and field text
    QColor label{0xC9, 0xCE, 0xD8};         // text on the window background
    QColor highlight{0x13, 0x6A, 0x8C};     // selected rows and items
    QColor highlightedText{0xFF, 0xFF, 0xFF};
    QColor button{0x2A, 0x2F, 0x3A};
    QColor border{0x3D, 0x44, 0x52};
    QColor disabledText{0x6B, 0x70, 0x7A};
    QColor disabledBase{0x16, 0x19, 0x1E};
    QColor accent{0x1A, 0xA3, 0xD4}; // checked indicators, focus frames
    QString fontFamily = QStringLiteral("Arial Unicode MS");
    int fontPoints = 9;
};

// The style the skin's main INI file names; a missing or unreadable colour
// keeps the shipped skin's.
SkinStyle LoadSkinStyle(const std::string& mainIniPath);

QPalette PaletteOf(const SkinStyle& style);
QString StyleSheetOf(const SkinStyle& style);
void ApplySkinStyle(QApplication& app, const SkinStyle& style);

// A font of the skin at the skin scale (see SkinScale): text shrinks with the
// window it sits in, so it keeps its room in its control.
QFont SkinFont(const QString& family, qreal points);

// The contrast ratio of two colours by their relative luminance, 1 to 21;
// text wants at least 4.5.
double ContrastRatio(const QColor& a, const QColor& b);

} // namespace velkarn
