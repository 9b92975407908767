#include "dialogs/centre.h"

#include "settings/onscreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace {

QMargins FrameOf(const QWidget& w) {
    const QRect outer = w.frameGeometry();
    const QRect inner = w.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

} // namespace

void MoveFrameTo(QWidget& window, QPoint topLeft) {
    // QWidget::move takes the point for the frame's only once the window
    // manager has framed the window; before the first showing it puts the
    // inside there and the title bar above it. The window's own frame
    // position asks the window manager to put the frame there (north-west
    // gravity); both agree once the frame is known.
    window.move(topLeft);
    window.winId();
    if (QWindow* handle = window.windowHandle()) handle->setFramePosition(topLeft);
}

void PlaceOnScreen(QWidget& window, QPoint topLeft, const QWidget* framed, bool mayShrink) {
    QMargins frame = FrameOf(window);
    if (frame.isNull() && framed) frame = FrameOf(*framed);
    // Nothing framed yet (the program's first windows): room for a title bar
    // as the style draws one.
    if (frame.isNull()) frame.setTop(window.style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QScreen* screen = QGuiApplication::screenAt(topLeft);
    if (!screen) screen = framed ? framed->screen() : window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (mayShrink) {
            const QSize fitting = SizeInside(window.size(), frame, area);
            if (fitting != window.size()) window.setFixedSize(fitting);
        }
        topLeft = PlaceInside(QRect(topLeft, window.size().grownBy(frame)), area);
    }
    MoveFrameTo(window, topLeft);
}

void PlaceBeside(QWidget& window, const std::vector<const QWidget*>& others, QSize least) {
    const QWidget* main = others.empty() ? nullptr : others.front();
    QMargins frame = FrameOf(window);
    if (frame.isNull() && main) frame = FrameOf(*main);
    if (frame.isNull()) frame.setTop(window.style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QScreen* screen = main ? main->screen() : window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    std::vector<QRect> taken;
    for (const QWidget* w : others)
        if (w && w->isVisible()) taken.push_back(w->frameGeometry());
    const QSize wanted = window.size().grownBy(frame);
    const QSize smallest = least.isValid() ? least.grownBy(frame).boundedTo(wanted) : wanted;
    // A few pixels apart, so the two frames do not read as one window.
    constexpr int Gap = 8;
    const QRect outer = BesideWindows(wanted, smallest, taken, screen->availableGeometry(), Gap);
    const QSize inner = outer.size().shrunkBy(frame);
    if (inner != window.size()) window.setFixedSize(inner);
    MoveFrameTo(window, outer.topLeft());
}

void CentreOverMainWindow(QWidget& dialog, QWidget* mainWindow) {
    QWidget* main = mainWindow ? mainWindow->window() : nullptr;
    QRect area;
    if (main && main->isVisible()) {
        area = main->frameGeometry();
    } else {
        const QScreen* screen = main ? main->screen() : QGuiApplication::primaryScreen();
        if (screen) area = screen->availableGeometry();
    }
    if (area.isEmpty()) return;
    QMargins frame = FrameOf(dialog);
    if (frame.isNull() && main) frame = FrameOf(*main);
    const QSize outer = dialog.size().grownBy(frame);
    PlaceOnScreen(
        dialog,
        QPoint(area.center().x() - outer.width() / 2, area.center().y() - outer.height() / 2),
        main && main->isVisible() ? main : nullptr);

    if (main && dialog.windowHandle() && main->windowHandle())
        dialog.windowHandle()->setTransientParent(main->windowHandle());
}

QRect NormalOuterGeometry(const QWidget& widget) {
    const QRect normal =
        widget.normalGeometry().isValid() ? widget.normalGeometry() : widget.geometry();
    const QRect frame = widget.frameGeometry();
    const QRect inner = widget.geometry();
    return normal.adjusted(frame.left() - inner.left(), frame.top() - inner.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
}

QRect TWidgetPlacement::NormalGeometry() const {
    return NormalOuterGeometry(Widget);
}

Qt::WindowStates TWidgetPlacement::States() const {
    return Widget.windowState();
}

void TWidgetPlacement::MoveTo(QPoint topLeft) {
    if (QGuiApplication::platformName() == QLatin1String("wayland")) return;
    // The frame goes there, as it was saved; QWidget::move alone would put
    // the inside there at the first showing, and the window would open a
    // title bar's height higher at every start.
    MoveFrameTo(Widget, topLeft);
}

void TWidgetPlacement::SetStates(Qt::WindowStates states) {
    Widget.setWindowState(states);
}
