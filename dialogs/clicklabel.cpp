#include "dialogs/clicklabel.h"

#include "model/contrast.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// What a screen reader meets in a label that acts: a button (a link) with
// its own name and a "press" action. A label that only shows keeps Qt's
// reading as static text.
class TClickLabelAccessible : public QAccessibleWidget {
public:
    explicit TClickLabelAccessible(TClickLabel* label)
        : QAccessibleWidget(label,
                            label->IsShownAsLink() ? QAccessible::Link : QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        // Qt's widget falls back on the group box's title for a name, which
        // would call every colour panel "  COLORS".
        if (t == QAccessible::Name)
            return Label()->accessibleName().isEmpty() ? Label()->text()
                                                       : Label()->accessibleName();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction())
            Label()->Press();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    TClickLabel* Label() const { return static_cast<TClickLabel*>(widget()); }
};

QAccessibleInterface* ClickLabelAccessible(const QString& className, QObject* object) {
    auto* label = qobject_cast<TClickLabel*>(object);
    if (className != QLatin1String("TClickLabel") || !label || !label->TakesKeyboardFocus())
        return nullptr;
    return new TClickLabelAccessible(label);
}

void InstallAccessibleOnce() {
    static const bool installed = [] {
        QAccessible::installFactory(ClickLabelAccessible);
        return true;
    }();
    (void)installed;
}

bool IsActivationKey(const QKeyEvent& event) {
    const int key = event.key();
    return (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

TClickLabel::TClickLabel(QWidget* parent) : QLabel(parent) {
    InstallAccessibleOnce();
}

TClickLabel::TClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    InstallAccessibleOnce();
}

void TClickLabel::ShowAsLink() {
    IsLink = true;
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(false);
    TakeKeyboardFocus();
    SetHot(IsHot);
}

void TClickLabel::TakeKeyboardFocus(TKeyPress press) {
    KeyPress = press;
    setFocusPolicy(Qt::StrongFocus);
}

void TClickLabel::Press() {
    if (KeyPress == TKeyPress::DoubleClick)
        emit doubleClicked();
    else
        emit clicked();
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

void TClickLabel::keyPressEvent(QKeyEvent* event) {
    if (TakesKeyboardFocus() && IsActivationKey(*event)) {
        event->accept();
        Press();
        return;
    }
    QLabel::keyPressEvent(event);
}

void TClickLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    // Drawn in the label's own text colour, which the colour panels choose to
    // stand out from the colour they show, so the focus is seen on any colour.
    QPainter painter(this);
    painter.setPen(QPen(palette().color(foregroundRole()), 1, Qt::DotLine));
    const int inset = frameWidth() > 0 ? 1 : 0;
    painter.drawRect(contentsRect().adjusted(inset, inset, -1 - inset, -1 - inset));
}

void TClickLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A desktop that turns dark hands down a new background.
    if (event->type() == QEvent::PaletteChange) SetHot(IsHot);
}

void TClickLabel::SetHot(bool hot) {
    IsHot = hot;
    // A plain label keeps its colours: the colour panels show the clock's.
    if (!IsLink) return;
    // The link is transparent: it is read on the background beneath it.
    QPalette pal = palette();
    const QRgb background = pal.color(QPalette::Window).rgb() & 0xFFFFFF;
    const QRgb wanted = ReadableColor(background, {hot ? HotLinkRgb : LinkRgb,
                                                   pal.color(QPalette::Link).rgb() & 0xFFFFFF,
                                                   pal.color(QPalette::Text).rgb() & 0xFFFFFF});
    // Setting the palette comes back here as a change: only a new colour is set.
    if ((pal.color(QPalette::WindowText).rgb() & 0xFFFFFF) == wanted &&
        pal.isBrushSet(pal.currentColorGroup(), QPalette::WindowText))
        return;
    pal.setColor(QPalette::WindowText, QColor::fromRgb(wanted));
    setPalette(pal);
}
