#include "dialogs/clicklabel.h"

#include <QEnterEvent>
#include <QMouseEvent>

void TClickLabel::ShowAsLink() {
    IsLink = true;
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(false);
    SetHot(IsHot);
}

void TClickLabel::enterEvent(QEnterEvent* event) {
    SetHot(true);
    QLabel::enterEvent(event);
}

void TClickLabel::leaveEvent(QEvent* event) {
    SetHot(false);
    QLabel::leaveEvent(event);
}

// Also reached for the second press of a double click (QWidget's
// mouseDoubleClickEvent passes it on here), so its release is a click too.
void TClickLabel::mousePressEvent(QMouseEvent* event) {
    Pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

// A press that is dragged off the label before its release is not a click,
// as with a button.
void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = Pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    Pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click) emit clicked();
}

void TClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    QLabel::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}

void TClickLabel::SetHot(bool hot) {
    IsHot = hot;
    // A plain label keeps its colours: the colour panels show the clock's.
    if (!IsLink) return;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgb(hot ? HotLinkRgb : LinkRgb));
    setPalette(pal);
}
