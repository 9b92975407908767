#include "dialogs/linklabel.h"

#include <QEnterEvent>
#include <QMouseEvent>

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    // Transparent: the panel's bevel and colour show through.
    setAutoFillBackground(false);
    SetHot(false);
}

void TLinkLabel::enterEvent(QEnterEvent* event) {
    SetHot(true);
    QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event) {
    SetHot(false);
    QLabel::leaveEvent(event);
}

void TLinkLabel::mousePressEvent(QMouseEvent* event) {
    Pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

// A press that is dragged off the label before its release is not a click,
// as with a button.
void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = Pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    Pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click) emit clicked();
}

void TLinkLabel::SetHot(bool hot) {
    IsHot = hot;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgb(hot ? HotRgb : NormalRgb));
    setPalette(pal);
}
