// Start-up: from QApplication ready to the first paint of the window, for the
// program's main window (with the four other windows it makes and the
// localisation made before them, as the program starts) and for a bare
// QMainWindow. Font and icon caches live for a process, so every run is a
// fresh process: the parent starts the children and prints the figures.
//
//   bench_startup [runs]        (default 15 runs of each, offscreen)

#include "app/tmain.h"
#include "i18n/localisation.h"
#include "sim/simbus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Quits the event loop once the first paint of `window` has run to its end:
// every widget of the window is painted in the same pass as the first one.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget& window) : Window(window) { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!Seen && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &Window) {
            Seen = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    QWidget& Window;
    bool Seen = false;
};

struct Split {
    double Localisation = 0; // ms
    double Windows = 0;      // ms, making the windows
    double Shown = 0;        // ms, to the end of show() (the show handler's work)
    double Total = 0;        // ms, to the end of the first paint
};

Split MeasureMain() {
    QElapsedTimer clock;
    clock.start();
    Split split;
    const TLocalisation localisation;
    split.Localisation = clock.nsecsElapsed() / 1e6;

    QTemporaryDir settings;
    TSimBus bus;
    TMain::Environment env;
    env.MakeController = [&bus] { return std::make_unique<TSimHidController>(bus); };
    env.SettingsFile = settings.filePath("VELTRIX_Setup.ini");
    env.Arguments = {"veltrix-setup"};
    env.DevEnvironmentRunning = [] { return false; };
    TMain main(env);
    split.Windows = clock.nsecsElapsed() / 1e6 - split.Localisation;
    FirstPaint paint(main);
    main.show();
    split.Shown = clock.nsecsElapsed() / 1e6;
    QApplication::exec();
    split.Total = clock.nsecsElapsed() / 1e6;
    return split;
}

Split MeasureBare(bool withText) {
    QElapsedTimer clock;
    clock.start();
    Split split;
    QMainWindow window;
    window.resize(438, 409);
    // Any window that shows text loads the font database, which a bare
    // window on the offscreen platform never does.
    if (withText) window.setCentralWidget(new QLabel(QStringLiteral("VELTRIX Setup Tool")));
    split.Windows = clock.nsecsElapsed() / 1e6;
    FirstPaint paint(window);
    window.show();
    split.Shown = clock.nsecsElapsed() / 1e6;
    QApplication::exec();
    split.Total = clock.nsecsElapsed() / 1e6;
    return split;
}

int Child(int argc, char** argv, char kind) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const Split s = kind == 'm' ? MeasureMain() : MeasureBare(kind == 't');
    std::printf("%.3f %.3f %.3f %.3f\n", s.Localisation, s.Windows, s.Shown, s.Total);
    return 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Runs {
    std::vector<double> Localisation, Windows, Shown, Total;
};

bool RunChild(const QString& self, const char* kind, Runs& into) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // offscreen unless the caller names a platform (xcb under Xvfb shows what a desktop costs).
    if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.start(self, {QString::fromLatin1(kind)});
    if (!child.waitForFinished(30000) || child.exitCode() != 0) return false;
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 4) return false;
    into.Localisation.push_back(f[0].toDouble());
    into.Windows.push_back(f[1].toDouble());
    into.Shown.push_back(f[2].toDouble());
    into.Total.push_back(f[3].toDouble());
    return true;
}

void Print(const char* name, const Runs& r) {
    // The parts are medians of their own, so they need not add up exactly.
    std::printf("%-34s total %7.2f ms (min %6.2f): localisation %6.2f, windows %6.2f, shown at "
                "%6.2f\n",
                name, Median(r.Total), *std::min_element(r.Total.begin(), r.Total.end()),
                Median(r.Localisation), Median(r.Windows), Median(r.Shown));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && qstrcmp(argv[1], "--main") == 0) return Child(argc, argv, 'm');
    if (argc == 2 && qstrcmp(argv[1], "--bare") == 0) return Child(argc, argv, 'b');
    if (argc == 2 && qstrcmp(argv[1], "--text") == 0) return Child(argc, argv, 't');

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const QString self = QCoreApplication::applicationFilePath();
    Runs main;
    Runs bare;
    Runs text;
    // Interleaved, so a busy machine weighs on all alike.
    for (int i = 0; i < runs; ++i) {
        if (!RunChild(self, "--main", main) || !RunChild(self, "--bare", bare) ||
            !RunChild(self, "--text", text)) {
            std::fprintf(stderr, "a measuring run failed\n");
            return 1;
        }
    }
    const QByteArray platform = qEnvironmentVariableIsSet("QT_QPA_PLATFORM")
                                    ? qgetenv("QT_QPA_PLATFORM")
                                    : QByteArray("offscreen");
    std::printf("QApplication ready to first paint, median of %d fresh processes (%s):\n", runs,
                platform.constData());
    Print("main window and its four windows", main);
    Print("bare QMainWindow", bare);
    Print("bare QMainWindow with a label", text);
    std::printf("ratio to the bare window %.2f, to the one with a label %.2f\n",
                Median(main.Total) / Median(bare.Total), Median(main.Total) / Median(text.Total));
    return 0;
}
