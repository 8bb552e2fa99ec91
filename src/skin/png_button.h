// CPngButton: the image button used for every clickable element of the
// skinned windows, including each key of the drawn keyboard. Its looks are
// rectangles of whole-window state pictures (see base_dialog.h), cut out
// when the looks are set: a button keeps only its own parts, so a window's
// pictures can go once its buttons have theirs.
//
// Look chosen at paint, first match wins: disabled, toggle mode (on/off),
// pressed, hover, extra ("marked"), normal.
//
// Thread safety: UI thread only.
#pragma once

#include "skin/base_dialog.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>
#include <functional>
#include <memory>
#include <span>
#include <utility>

namespace velkarn {

// A button's own part of one whole-window picture.
struct PngCut {
    QImage image;           // the part that lies inside the picture, in its pixels
    QPointF at;             // where that part goes in the button
    bool covers = false;    // opaque and holding the whole button
    std::weak_ptr<const QImage> from; // to cut again if the button is resized while it lives
};

// The looks a button switches between on its own (SetLooks' order).
struct PngLooks {
    PngCut normal, over, down, disabled, extra;
};

enum class PngLook { Disabled, ToggleOn, ToggleOff, Down, Over, Extra, Normal };

// Which look a button in this state shows.
PngLook ChoosePngLook(bool enabled, bool toggleMode, bool toggleState, bool pressed, bool hover, bool extra);

// A picture looks were cut from, and the picture to cut them from instead.
using PictureSwap = std::pair<const QImage*, StatePicture>;

class CPngButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CPngButton(QWidget* parent = nullptr);

    void SetLooks(int x, int y, StatePicture normal, StatePicture over, StatePicture down,
                  StatePicture disabled, StatePicture extra, bool redraw);
    void SetLooks(StatePicture normal, StatePicture over, StatePicture down, StatePicture disabled,
                  StatePicture extra, bool redraw);
    void SetToggleLooks(StatePicture off, StatePicture on, bool toggleMode, bool toggleState, bool redraw);
    // The looks as cut, to be given back later or mixed with others, so a
    // caller that changes a button's looks need not keep whole pictures.
    const PngLooks& Looks() const { return m_looks; }
    void SetLooks(const PngLooks& looks, bool redraw);
    // This button's part of a whole-window picture, at its origin and size.
    PngCut Cut(const StatePicture& picture) const;
    // Cuts again, from its replacement, every look (toggle looks included)
    // cut from one of the swapped pictures, and the same in kept (looks the
    // caller holds for this button; null: none); other looks stay. A window
    // that shows before it has decoded all its pictures cuts the missing
    // looks from stand-ins and swaps them in once they are there.
    void SwapPictures(std::span<const PictureSwap> swaps, PngLooks* kept = nullptr);
    void SetExtra(bool extra, bool redraw);
    bool Extra() const { return m_extra; }
    void SetFrame(QColor colour, bool on);
    bool FrameOn() const { return m_frameMode; }
    QColor FrameColour() const { return m_frameColour; }
    void SetTextStyle(bool textOn, int size, const QString& face, QColor normal, QColor over, QColor down,
                      QColor disabled, QColor extra, Qt::Alignment format = Qt::AlignCenter);
    void SetSlant(int escapement, bool slanted);
    // Called after every paint with the button and whether the normal look was used.
    void SetPaintCallback(std::function<void(CPngButton*, bool isNormal)> callback);
    // An empty text leaves the previous tooltip in place.
    void SetTooltipText(const QString& text, bool activate);
    void Repaint(bool redraw);

    PngLook CurrentLook() const { return m_currentLook; }
    QPoint Origin() const { return {m_originX, m_originY}; }
    bool IsHover() const { return m_hover; }
    int FontSize() const { return m_fontSize; }
    bool CaptionTextOn() const { return m_textOn; }
    // The font the caption is drawn in: the style's size, or smaller until
    // the caption fits with kCaptionMargin on each side (no smaller than
    // kMinCaptionPoints), so a longer translation never touches the edges.
    QFont CaptionFont() const;
    static constexpr int kCaptionMargin = 6;
    static constexpr int kMinCaptionPoints = 6;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    const PngCut& CutOf(PngLook look) const;
    QColor TextColourOf(PngLook look) const;

    PngLooks m_looks;
    PngCut m_toggleOff, m_toggleOn;
    // The size the looks were cut for.
    QSize m_cutSize;
    bool m_hover = false;
    bool m_extra = false;
    bool m_toggleMode = false;
    bool m_toggleState = false;
    int m_originX = 0;
    int m_originY = 0;
    bool m_textOn = false;
    int m_fontSize = 8;
    QString m_fontFace = QStringLiteral("Tahoma Unicode MS");
    QColor m_textNormal{0, 0, 0}, m_textOver{0, 0, 0}, m_textDown{0, 0, 0}, m_textDisabled{0, 0, 0},
        m_textExtra{0, 0, 0};
    Qt::Alignment m_textFormat = Qt::AlignCenter;
    int m_escapement = 0;
    bool m_slanted = false;
    std::function<void(CPngButton*, bool)> m_paintCallback;
    // The fitted caption font of the last text, size and style.
    mutable QString m_fittedFor;
    mutable QFont m_fitted;
    QString m_tooltip;
    bool m_frameMode = false;
    QColor m_frameColour{0, 0, 0};
    PngLook m_currentLook = PngLook::Normal;
};

// The largest size of font, at most its own and no smaller than
// CPngButton::kMinCaptionPoints, at which text fits width with
// CPngButton::kCaptionMargin on each side.
QFont FittedCaptionFont(QFont font, const QString& text, int width);
// Gives a plain button the font its caption fits in, from the application's
// font for its kind; call it again when its text or size changes.
void FitCaption(QAbstractButton* button);

} // namespace velkarn
