#include "app/firstpaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class TFirstPaint : public QObject {
public:
    explicit TFirstPaint(QWidget& window) : QObject(&window), Window(window) {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!Seen && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &Window) {
            Seen = true;
            // Every widget of the window is painted, and the result flushed,
            // in the same pass as the first one: a zero timer runs after it.
            QTimer::singleShot(0, this, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("%lld\n",
                            static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                // Ends here, so that a profile of the whole process holds
                // exactly the work up to the first paint.
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    QWidget& Window;
    bool Seen = false;
};

} // namespace

void ReportFirstPaintIfAsked(QWidget& window) {
    if (qEnvironmentVariableIsSet(FirstPaintVariable)) new TFirstPaint(window);
}
