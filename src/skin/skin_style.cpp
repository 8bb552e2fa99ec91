#include "skin/skin_style.h"

#include "skin/ini_file.h"
#include "skin/skin_geometry.h"

#include <QApplication>
#include <QFont>
#include <QRegularExpression>
#include <QStyleFactory>
#include <cmath>

namespace velkarn {

namespace {

constexpr const char* kSection = "STYLE";

void ReadColour(const CIniFile& ini, const char* key, QColor& colour) {
    const std::optional<std::string> value = ini.GetString(kSection, key);
    if (!value)
        return;
    const QColor read(QString::fromStdString(*value).trimmed());
    if (read.isValid())
        colour = read;
}

double Channel(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
    return 0.2126 * Channel(c.redF()) + 0.7152 * Channel(c.greenF()) + 0.0722 * Channel(c.blueF());
}

QString Hex(const QColor& c) {
    return c.name(QColor::HexRgb);
}

} // namespace

SkinStyle LoadSkinStyle(const std::string& mainIniPath) {
    SkinStyle style;
    const CIniFile ini(mainIniPath);
    ReadColour(ini, "Window", style.window);
    ReadColour(ini, "Base", style.base);
    ReadColour(ini, "AlternateBase", style.alternateBase);
    ReadColour(ini, "Text", style.text);
    ReadColour(ini, "Label", style.label);
    ReadColour(ini, "Highlight", style.highlight);
    ReadColour(ini, "HighlightedText", style.highlightedText);
    ReadColour(ini, "Button", style.button);
    ReadColour(ini, "Border", style.border);
    ReadColour(ini, "DisabledText", style.disabledText);
    ReadColour(ini, "DisabledBase", style.disabledBase);
    ReadColour(ini, "Accent", style.accent);
    if (std::optional<std::string> font = ini.GetString(kSection, "Font"))
        style.fontFamily = QString::fromStdString(*font).trimmed();
    if (std::optional<std::string> points = ini.GetString(kSection, "FontSize")) {
        bool ok = false;
        const int value = QString::fromStdString(*points).trimmed().toInt(&ok);
        // A size no one can read is a typing error in the skin, not a wish.
        if (ok && value >= 6 && value <= 24)
            style.fontPoints = value;
    }
    return style;
}

QPalette PaletteOf(const SkinStyle& s) {
    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, s.window);
        p.setColor(group, QPalette::WindowText, disabled ? s.disabledText : s.label);
        p.setColor(group, QPalette::Base, disabled ? s.disabledBase : s.base);
        p.setColor(group, QPalette::AlternateBase, disabled ? s.disabledBase : s.alternateBase);
        p.setColor(group, QPalette::Text, disabled ? s.disabledText : s.text);
        p.setColor(group, QPalette::PlaceholderText, s.disabledText);
        p.setColor(group, QPalette::Button, disabled ? s.disabledBase : s.button);
        p.setColor(group, QPalette::ButtonText, disabled ? s.disabledText : s.text);
        p.setColor(group, QPalette::BrightText, s.highlightedText);
        p.setColor(group, QPalette::ToolTipBase, s.base);
        p.setColor(group, QPalette::ToolTipText, s.text);
        // A selection keeps its colours when the list loses the focus, so
        // the chosen row stays readable next to an open dialog.
        p.setColor(group, QPalette::Highlight, disabled ? s.border : s.highlight);
        p.setColor(group, QPalette::HighlightedText, disabled ? s.disabledText : s.highlightedText);
        p.setColor(group, QPalette::Link, s.accent);
        p.setColor(group, QPalette::LinkVisited, s.accent.darker(130));
        p.setColor(group, QPalette::Light, s.border.lighter(150));
        p.setColor(group, QPalette::Midlight, s.border.lighter(120));
        p.setColor(group, QPalette::Mid, s.border);
        p.setColor(group, QPalette::Dark, s.window.darker(130));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    return p;
}

namespace {

// The sheet's sizes at the skin scale, as the fonts are: a shrunk window's
// scroll bars and check boxes shrink with its rows. Hairlines stay one pixel.
QString AtSkinScale(const QString& sheet) {
    const double scale = SkinScale();
    if (scale == 1.0)
        return sheet;
    static const QRegularExpression pixels(QStringLiteral("\\b(\\d+)px"));
    QString out;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& m : pixels.globalMatch(sheet)) {
        const int value = m.captured(1).toInt();
        out += sheet.mid(from, m.capturedStart() - from);
        out +=
            QStringLiteral("%1px").arg(value <= 1 ? value : std::max(1, ScaleSkinCoordinate(value, scale)));
        from = m.capturedEnd();
    }
    return out + sheet.mid(from);
}

} // namespace

QString StyleSheetOf(const SkinStyle& s) {
    // Only what the palette cannot say: frames in the skin's border colour,
    // item views whose selection and check marks read on the dark rows, and
    // scroll bars that do not show the light desktop look.
    return QStringLiteral("QAbstractItemView { background: %1; alternate-background-color: %2; color: %3;"
                          " border: 1px solid %4; selection-background-color: %5; selection-color: %6; }"
                          "QAbstractItemView:disabled { background: %7; color: %8; }"
                          // A list with item rules of its own (grid lines) draws its
                          // selection from these rules, not the palette; a window without
                          // the focus keeps showing the chosen row.
                          "QAbstractItemView::item:selected, QAbstractItemView::item:selected:!active"
                          " { background: %5; color: %6; }"
                          // Check boxes in rows: an empty box that shows on the dark row,
                          // a checked one filled with the accent.
                          "QAbstractItemView::indicator { width: 11px; height: 11px; border: 1px solid %10;"
                          " border-radius: 2px; background: %1; }"
                          "QAbstractItemView::indicator:checked { background: %11; border-color: %6; }"
                          "QHeaderView::section { background: %9; color: %10; border: none;"
                          " border-right: 1px solid %4; border-bottom: 1px solid %4; padding: 2px 6px; }"
                          "QHeaderView::section:disabled { color: %8; }"
                          "QTableCornerButton::section { background: %9; border: none; }"
                          "QScrollBar:vertical { background: %7; width: 12px; margin: 0; }"
                          "QScrollBar:horizontal { background: %7; height: 12px; margin: 0; }"
                          "QScrollBar::handle { background: %4; border-radius: 4px; margin: 2px; }"
                          "QScrollBar::handle:vertical { min-height: 20px; }"
                          "QScrollBar::handle:horizontal { min-width: 20px; }"
                          "QScrollBar::handle:hover { background: %11; }"
                          "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
                          "QToolTip { background: %1; color: %3; border: 1px solid %4; }"
                          "QMenu { background: %1; color: %3; border: 1px solid %4; }"
                          "QMenu::item:selected { background: %5; color: %6; }"
                          "QMenu::item:disabled { color: %8; }"
                          "QMenu::separator { height: 1px; background: %4; margin: 4px 6px; }")
        .arg(Hex(s.base), Hex(s.alternateBase), Hex(s.text), Hex(s.border), Hex(s.highlight),
             Hex(s.highlightedText), Hex(s.disabledBase), Hex(s.disabledText), Hex(s.button))
        .arg(Hex(s.label), Hex(s.accent));
}

void ApplySkinStyle(QApplication& app, const SkinStyle& style) {
    // Fusion draws every control from the palette, whatever the desktop's
    // own theme is, so the dialogs look the same on every desktop.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(PaletteOf(style));
    QApplication::setFont(SkinFont(style.fontFamily, style.fontPoints));
    app.setStyleSheet(AtSkinScale(StyleSheetOf(style)));
}

QFont SkinFont(const QString& family, qreal points) {
    QFont font(family);
    font.setPointSizeF(points * SkinScale());
    return font;
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace velkarn
