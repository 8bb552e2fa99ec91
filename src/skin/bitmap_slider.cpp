/*
 * Draws a picture handed in from outside and keeps an integer position between a minimum and a
 * maximum. Mouse presses and drags, arrow, page, Home and End keys, and wheel turns become
 * positions through the slider helpers of skin_geometry. Range() is rebuilt on every use from the
 * current size and orientation, so the pixel mapping follows any resize. Each user move posts
 * kSliderMessage with the control id and position to the receiver, or to the parent when none is
 * set; SetPos, SetPicture and ShowPicture post nothing.
 */
#include "skin/bitmap_slider.h"

#include "skin/window_message.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>

namespace velkarn {

CBitmapSlider::CBitmapSlider(int controlId, QWidget* parent) : QWidget(parent), m_controlId(controlId) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

// Resizing to the device-independent size makes a picture with pixel ratio 2 take half its pixel
// size each way; a null picture leaves the size alone.
void CBitmapSlider::SetPicture(const QImage& picture) {
    m_picture = picture;
    if (!picture.isNull()) {
        resize(picture.deviceIndependentSize().toSize());
    }
    update();
}

// Unlike SetPicture it never resizes, and it paints at once instead of waiting for the next
// update.
void CBitmapSlider::ShowPicture(const QImage& picture) {
    m_picture = picture;
    repaint();
}

void CBitmapSlider::SetRange(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
}

void CBitmapSlider::SetPos(int position) {
    // Clamped here because SetRange leaves the old position as it was; a move made from code posts
    // no message.
    m_position = ClampSliderPosition(Range(), position);
    update();
}

SliderRange CBitmapSlider::Range() const {
    return {m_minimum, m_maximum, m_vertical, m_vertical ? height() : width()};
}

int CBitmapSlider::Coordinate(const QPointF& point) const {
    return static_cast<int>(m_vertical ? point.y() : point.x());
}

// Posted rather than sent, so the receiver handles it after this event returns; with neither a
// receiver nor a parent, nothing is posted.
void CBitmapSlider::Notify() {
    if (QObject* receiver = m_receiver ? m_receiver : parentWidget())
        PostWindowMessage(receiver, kSliderMessage, static_cast<uintptr_t>(m_controlId), m_position);
}

void CBitmapSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_picture.isNull()) {
        painter.drawImage(0, 0, m_picture);
    }
    if (m_hover) {
        painter.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CBitmapSlider::mousePressEvent(QMouseEvent* event) {
    if (!m_enabledFlag || event->button() != Qt::LeftButton) {
        return;
    }
    grabMouse();
    setFocus();
    m_hover = true;
    m_dragging = true;
    const int p = Coordinate(event->position());
    // A press on the pixel that already shows the position changes nothing and posts nothing;
    // anywhere else the position jumps to the pressed point.
    if (p != SliderPixelOfPosition(Range(), m_position)) {
        m_position = ClampSliderPosition(Range(), SliderPositionFromPixel(Range(), p));
        repaint();
        Notify();
    }
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || !m_enabledFlag) {
        return;
    }
    const int p = Coordinate(event->position());
    if (p != SliderPixelOfPosition(Range(), m_position)) {
        const int next = ClampSliderPosition(Range(), SliderPositionFromPixel(Range(), p));
        if (next != m_position) {
            m_position = next;
            repaint();
        }
        // Posted whenever the pixel differs, even when clamping leaves the position unchanged, as
        // in a drag past either end.
        Notify();
    }
}

void CBitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_enabledFlag || event->button() != Qt::LeftButton) {
        return;
    }
    releaseMouse();
    m_dragging = false;
    // The final position is posted even when the drag ended where it began.
    Notify();
}

void CBitmapSlider::hideEvent(QHideEvent* event) {
    // Hidden under the mouse (the mode changed): no release will come.
    if (m_dragging) {
        releaseMouse();
        m_dragging = false;
    }
    QWidget::hideEvent(event);
}

void CBitmapSlider::keyPressEvent(QKeyEvent* event) {
    if (!m_enabledFlag) {
        return;
    }
    SliderKey key;
    switch (event->key()) {
    case Qt::Key_PageUp:
        key = SliderKey::PageUp;
        break;
    case Qt::Key_PageDown:
        key = SliderKey::PageDown;
        break;
    case Qt::Key_End:
        key = SliderKey::End;
        break;
    case Qt::Key_Home:
        key = SliderKey::Home;
        break;
    case Qt::Key_Left:
        key = SliderKey::Left;
        break;
    case Qt::Key_Up:
        key = SliderKey::Up;
        break;
    case Qt::Key_Right:
        key = SliderKey::Right;
        break;
    case Qt::Key_Down:
        key = SliderKey::Down;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // PageUp and PageDown move by the size set with SetPageSize; the position is posted even when
    // the key leaves it unchanged.
    m_position = SliderPositionAfterKey(Range(), m_position, m_page, key);
    repaint();
    Notify();
}

void CBitmapSlider::wheelEvent(QWheelEvent* event) {
    if (!m_hover) {
        // Ignored unless the pointer is over the slider, so the wheel event goes on to the parent.
        event->ignore();
        return;
    }
    // Qt gives +120 per notch away from the user, in parts of a notch on
    // high-resolution wheels and touchpads: the parts add up to whole steps.
    const int before = m_position;
    m_position = SliderPositionAfterWheelTurn(Range(), m_position, m_wheelPending, event->angleDelta().y());
    if (m_position != before) {
        update();
        Notify();
    }
}

void CBitmapSlider::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void CBitmapSlider::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace velkarn
