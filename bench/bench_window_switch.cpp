// A language switch of the program's four translated windows, as the user
// makes it in the language list: fresh, and after a thousand switches
// (the texts' markers must not grow with every switch). The colour picker
// and the about box are made when first opened; they are opened once first,
// so that the switch translates all four windows.

#include "app/tmain.h"
#include "i18n/localisation.h"
#include "sim/simbus.h"
#include "sim/simclock.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// Opens a modal window the way the user does, and closes it again.
void OpenOnce(QWidget* opener) {
    QTimer::singleShot(0, [] {
        if (QWidget* shown = QApplication::activeModalWidget()) shown->close();
    });
    QTest::mouseClick(opener, Qt::LeftButton);
}

void BM_MainWindowSwitch(benchmark::State& state) {
    TSimBus bus;
    bus.Attach(std::make_shared<TSimClock>("SIM0001"));
    TMain::Environment env;
    env.Clock.MakeController = [&bus] { return std::make_unique<TSimHidController>(bus); };
    env.SettingsFile = QDir::temp().filePath(QStringLiteral("bench-switch.ini"));
    TMain main(env);
    main.show();
    auto* colour = main.findChild<QWidget*>(QStringLiteral("PanHourColor"));
    auto* info = main.findChild<QPushButton*>(QStringLiteral("ButInfo"));
    if (!colour || !info || !QTest::qWaitFor([&] { return main.Connected(); }, 5000)) {
        state.SkipWithError("the simulated clock was not connected");
        return;
    }
    OpenOnce(colour);
    OpenOnce(info);
    auto* cbLang = main.findChild<QComboBox*>(QStringLiteral("cbLang"));
    const int english = cbLang ? cbLang->findText(QStringLiteral("English")) : -1;
    const int german = cbLang ? cbLang->findText(QStringLiteral("German")) : -1;
    if (english < 0 || german < 0) {
        state.SkipWithError("no English and German in the language list");
        return;
    }
    int next = german;
    const auto flip = [&] {
        cbLang->setCurrentIndex(next);
        next = next == german ? english : german;
    };
    for (int64_t i = 0; i < state.range(0); ++i)
        flip();
    for (auto _ : state)
        flip();
    main.hide();
}
BENCHMARK(BM_MainWindowSwitch)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TLocalisation localisation;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
