/*
 * Answers dialogs by polling: a timer fires inside the dialog's own event loop, finds the active
 * modal widget and passes it to a callback once. ClickButton builds on this with FindButton.
 */
#include "common/modalhelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

namespace modal {

void WhenShown(std::function<void(QWidget*)> act, int timeoutMs) {
    auto* timer = new QTimer(qApp);
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act, timeoutMs] {
        QWidget* w = QApplication::activeModalWidget();
        const bool expired = clock->elapsed() > timeoutMs;
        if ((w && w->isVisible()) || expired) {
            // Stopped before act runs: act may start an event loop of its own, where another tick
            // would use the deleted clock.
            timer->stop();
            timer->deleteLater();
            delete clock;
            if (!expired) act(w);
        }
    });
    timer->start();
}

QPushButton* FindButton(QWidget* dialog, const QString& caption) {
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->text() == caption && b->isVisible()) return b;
    return nullptr;
}

void ClickButton(const QString& caption, std::function<void(QWidget*)> inspect) {
    WhenShown([caption, inspect](QWidget* w) {
        if (inspect) inspect(w);
        if (auto* b = FindButton(w, caption)) b->click();
    });
}

} // namespace modal
