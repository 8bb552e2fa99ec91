#include "skin/png_button.h"

#include "skin/skin_style.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <utility>
#include <vector>

namespace velkarn {

namespace {

// Cuts a button's part of each picture once: looks drawn from one picture
// share one copy of its pixels.
class CutOnce {
public:
    explicit CutOnce(const CPngButton& button) : m_button(button) {}
    PngCut operator()(const StatePicture& picture) {
        for (const auto& [from, done] : m_cuts) {
            if (from == picture.get())
                return done;
        }
        PngCut fresh = m_button.Cut(picture);
        // Where the skin draws a state the same as another over this button
        // (a look it leaves as it is), the two looks hold one part: a window
        // of buttons holds hundreds of them.
        for (const auto& [from, done] : m_cuts) {
            if (!fresh.image.isNull() && done.at == fresh.at && done.image == fresh.image) {
                fresh.image = done.image;
                break;
            }
        }
        m_cuts.emplace_back(picture.get(), std::move(fresh));
        return m_cuts.back().second;
    }

private:
    const CPngButton& m_button;
    std::vector<std::pair<const QImage*, PngCut>> m_cuts;
};

// Cuts look again when it was cut from one of the swapped pictures.
bool SwapCut(PngCut& look, std::span<const PictureSwap> swaps, CutOnce& cut) {
    const StatePicture from = look.from.lock();
    if (!from)
        return false;
    for (const auto& [was, now] : swaps) {
        if (from.get() == was) {
            look = cut(now);
            return true;
        }
    }
    return false;
}

} // namespace

PngLook ChoosePngLook(bool enabled, bool toggleMode, bool toggleState, bool pressed, bool hover, bool extra) {
    if (!enabled) {
        return PngLook::Disabled;
    }
    if (toggleMode) {
        return toggleState ? PngLook::ToggleOn : PngLook::ToggleOff;
    }
    if (pressed) {
        return PngLook::Down;
    }
    if (hover) {
        return PngLook::Over;
    }
    return extra ? PngLook::Extra : PngLook::Normal;
}

CPngButton::CPngButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void CPngButton::SetLooks(int x, int y, StatePicture normal, StatePicture over, StatePicture down,
                          StatePicture disabled, StatePicture extra, bool redraw) {
    m_originX = x;
    m_originY = y;
    SetLooks(std::move(normal), std::move(over), std::move(down), std::move(disabled), std::move(extra),
             redraw);
}

void CPngButton::SetLooks(StatePicture normal, StatePicture over, StatePicture down, StatePicture disabled,
                          StatePicture extra, bool redraw) {
    CutOnce cut(*this);
    PngLooks looks;
    looks.normal = cut(normal);
    looks.over = cut(over);
    looks.down = cut(down);
    looks.disabled = cut(disabled);
    looks.extra = cut(extra);
    SetLooks(looks, redraw);
}

void CPngButton::SetLooks(const PngLooks& looks, bool redraw) {
    m_looks = looks;
    m_cutSize = size();
    m_hover = false;
    setDown(false);
    Repaint(redraw);
}

void CPngButton::SetToggleLooks(StatePicture off, StatePicture on, bool toggleMode, bool toggleState,
                                bool redraw) {
    CutOnce cut(*this);
    m_toggleOff = cut(off);
    m_toggleOn = cut(on);
    m_toggleMode = toggleMode;
    m_toggleState = toggleState;
    m_hover = false;
    setDown(false);
    Repaint(redraw);
}

PngCut CPngButton::Cut(const StatePicture& picture) const {
    PngCut cut;
    cut.from = picture;
    if (!picture || picture->isNull())
        return cut;
    // In the picture's own pixels: twice the window's at 200 %.
    const qreal ratio = picture->devicePixelRatio();
    const QRect wanted = PictureRect(QRect(m_originX - 1, m_originY - 1, width(), height()), ratio);
    const QRect inside = wanted & picture->rect();
    if (inside.isEmpty())
        return cut;
    cut.image = picture->copy(inside);
    cut.image.setDevicePixelRatio(ratio);
    cut.at = QPointF(inside.topLeft() - wanted.topLeft()) / ratio;
    cut.covers = picture->format() == QImage::Format_RGB32 && inside == wanted;
    return cut;
}

void CPngButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    if (size() == m_cutSize)
        return;
    m_cutSize = size();
    // Cut again from the pictures that are still there; a look whose
    // picture has gone keeps the part it had.
    CutOnce cut(*this);
    for (PngCut* look : {&m_looks.normal, &m_looks.over, &m_looks.down, &m_looks.disabled, &m_looks.extra,
                         &m_toggleOff, &m_toggleOn}) {
        if (const StatePicture picture = look->from.lock())
            *look = cut(picture);
    }
}

void CPngButton::SwapPictures(std::span<const PictureSwap> swaps, PngLooks* kept) {
    // One cutter for both, so the kept looks share their parts with the
    // button's own as they did before.
    CutOnce cut(*this);
    bool changed = false;
    for (PngCut* look : {&m_looks.normal, &m_looks.over, &m_looks.down, &m_looks.disabled, &m_looks.extra,
                         &m_toggleOff, &m_toggleOn})
        changed = SwapCut(*look, swaps, cut) || changed;
    if (kept) {
        for (PngCut* look : {&kept->normal, &kept->over, &kept->down, &kept->disabled, &kept->extra})
            SwapCut(*look, swaps, cut);
    }
    if (changed)
        update();
}

void CPngButton::SetExtra(bool extra, bool redraw) {
    m_extra = extra;
    Repaint(redraw);
}

void CPngButton::SetFrame(QColor colour, bool on) {
    m_frameColour = colour;
    m_frameMode = on;
    update();
}

void CPngButton::SetTextStyle(bool textOn, int size, const QString& face, QColor normal, QColor over,
                              QColor down, QColor disabled, QColor extra, Qt::Alignment format) {
    m_textOn = textOn;
    m_fontSize = size;
    m_fontFace = face;
    m_textNormal = normal;
    m_textOver = over;
    m_textDown = down;
    m_textDisabled = disabled;
    m_textExtra = extra;
    m_textFormat = format;
    update();
}

void CPngButton::SetSlant(int escapement, bool slanted) {
    m_escapement = escapement;
    m_slanted = slanted;
    update();
}

void CPngButton::SetPaintCallback(std::function<void(CPngButton*, bool)> callback) {
    m_paintCallback = std::move(callback);
}

void CPngButton::SetTooltipText(const QString& text, bool activate) {
    if (text.isEmpty()) {
        return;
    }
    m_tooltip = text;
    setToolTip(activate ? text : QString());
    setToolTipDuration(-1);
}

void CPngButton::Repaint(bool redraw) {
    if (redraw) {
        repaint();
    } else {
        update();
    }
}

const PngCut& CPngButton::CutOf(PngLook look) const {
    switch (look) {
    case PngLook::Disabled:
        return m_looks.disabled;
    case PngLook::ToggleOn:
        return m_toggleOn;
    case PngLook::ToggleOff:
        return m_toggleOff;
    case PngLook::Down:
        return m_looks.down;
    case PngLook::Over:
        return m_looks.over;
    case PngLook::Extra:
        return m_looks.extra;
    case PngLook::Normal:
        break;
    }
    return m_looks.normal;
}

QColor CPngButton::TextColourOf(PngLook look) const {
    switch (look) {
    case PngLook::Disabled:
        return m_textDisabled;
    case PngLook::Down:
        return m_textDown;
    case PngLook::Over:
        return m_textOver;
    case PngLook::Extra:
        return m_textExtra;
    default:
        return m_textNormal;
    }
}

void CPngButton::paintEvent(QPaintEvent*) {
    const PngLook look = ChoosePngLook(isEnabled(), m_toggleMode, m_toggleState, isDown(), m_hover, m_extra);
    QPainter painter(this);
    const PngCut& cut = CutOf(look);
    // The frame goes over the key's look, so the legend stays readable while
    // the preview colours the keys (a window repaint would otherwise leave
    // only the dialog's background under the frame).
    // A look cut whole from an opaque picture covers every pixel, so Qt need
    // not paint the dialog's background under the button first; that halves
    // the cost of the lighting preview's repaints. When the look changes to
    // one that does not cover, the button is painted once more with the
    // background under it.
    // At a fractional scale (150 %) a button's edge falls inside a screen
    // pixel that the button does not fill; the background must be painted
    // there, or that pixel column stays black between the keys.
    const qreal screenRatio = devicePixelRatioF();
    const bool covers = cut.covers && screenRatio == std::floor(screenRatio);
    if (!cut.image.isNull())
        painter.drawImage(cut.at, cut.image);
    if (covers != testAttribute(Qt::WA_OpaquePaintEvent)) {
        setAttribute(Qt::WA_OpaquePaintEvent, covers);
        if (!covers)
            update();
    }
    if (m_frameMode) {
        // The pixels of a 2-pixel pen's rectangle around (1, 1)..(w-2, h-2),
        // filled as bars: the lighting preview recolours about a hundred
        // frames 20 times a second, and the stroker was most of that cost.
        const int w = width();
        const int h = height();
        painter.fillRect(1, 0, w - 1, 1, m_frameColour);
        painter.fillRect(0, 1, w, 1, m_frameColour);
        painter.fillRect(0, 2, 2, h - 4, m_frameColour);
        painter.fillRect(w - 2, 2, 2, h - 4, m_frameColour);
        painter.fillRect(0, h - 2, w, 1, m_frameColour);
        painter.fillRect(1, h - 1, w - 1, 1, m_frameColour);
    }
    m_currentLook = look;
    if (m_textOn && !text().isEmpty()) {
        painter.setFont(CaptionFont());
        painter.setPen(TextColourOf(look));
        QRect r = rect();
        // A caption set against an edge (the G keys' bank badges) stays
        // inside the look's border instead of sitting across it.
        if (!(m_textFormat & Qt::AlignHCenter))
            r.adjust(kCaptionMargin, 0, -kCaptionMargin, 0);
        if (!(m_textFormat & Qt::AlignVCenter))
            r.adjust(0, kCaptionMargin / 2, 0, -kCaptionMargin / 2);
        if (m_slanted && m_escapement != 0) {
            painter.translate(r.center());
            painter.rotate(-m_escapement / 10.0);
            painter.drawText(QRect(-r.width(), -r.height() / 2, 2 * r.width(), r.height()), m_textFormat,
                             text().left(260));
        } else {
            painter.drawText(r, m_textFormat, text().left(260));
        }
    }
    if (m_paintCallback) {
        m_paintCallback(this, look == PngLook::Normal);
    }
}

QFont CPngButton::CaptionFont() const {
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(text().left(260), m_fontFace)
                            .arg(m_fontSize)
                            .arg(width())
                            .arg(m_slanted)
                            .arg(m_escapement);
    if (key == m_fittedFor)
        return m_fitted;
    QFont font = SkinFont(m_fontFace, std::max(m_fontSize, 1));
    font.setWeight(m_slanted ? QFont::Black : QFont::Normal);
    // A turned caption runs along the diagonal; only a level one is fitted.
    if (!(m_slanted && m_escapement != 0))
        font = FittedCaptionFont(font, text().left(260), width());
    m_fittedFor = key;
    m_fitted = font;
    return font;
}

QFont FittedCaptionFont(QFont font, const QString& text, int width) {
    const int room = width - 2 * CPngButton::kCaptionMargin;
    // In the skin's scaled points, so a shrunk window's captions shrink the same way.
    const qreal smallest = CPngButton::kMinCaptionPoints * SkinScale();
    qreal points = font.pointSizeF();
    while (points - 1 >= smallest && room > 0 && QFontMetrics(font).horizontalAdvance(text) > room) {
        points -= 1;
        font.setPointSizeF(points);
    }
    return font;
}

void FitCaption(QAbstractButton* button) {
    button->setFont(FittedCaptionFont(QApplication::font(button), button->text(), button->width()));
}

void CPngButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CPngButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CPngButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click counts as a second press, so fast clicking never loses a click.
    mousePressEvent(event);
}

} // namespace velkarn
