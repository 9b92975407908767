// TranslateText runs for the day name on every reading of the clock's time;
// a lookup must stay cheap with and without an entry for the text. A language
// switch translates whole windows and must not slow down as switches add up.

#include "i18n/carriedlocales.h"
#include "i18n/localisation.h"
#include "translate/translate.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

// Setting up the localisation and choosing German come before the loop, so only the lookups are
// timed. The object has a name so that it lives until the function ends; an unnamed temporary
// would be gone before the first lookup.
void TranslateInGerman(benchmark::State& state, const QString& text) {
    const TLocalisation localisation(CarriedLocales, [] { return QStringLiteral("de"); });
    LanguageManager()->SetLanguage(QStringLiteral("de"));
    // The result is not used, so without DoNotOptimize the compiler could drop work that is to be
    // measured.
    for (auto _ : state)
        benchmark::DoNotOptimize(TranslateText(text));
}

void BM_TranslateTextWithEntry(benchmark::State& state) {
    TranslateInGerman(state, QStringLiteral("Wednesday"));
}

void BM_TranslateTextWithoutEntry(benchmark::State& state) {
    TranslateInGerman(state, QStringLiteral("Minute"));
}

void BM_TranslateTextLastEntry(benchmark::State& state) {
    TranslateInGerman(state, QStringLiteral("Save VELTRIX configuration"));
}

// About the size of the four translated windows together: group boxes with
// labels, buttons with hints, combo boxes.
std::unique_ptr<QWidget> SampleWindow() {
    // Everything made below has the window or one of its groups as parent, so the returned pointer
    // frees it all.
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("About"));
    auto* layout = new QVBoxLayout(window.get());
    const QStringList texts = {"Hour",         "Second",        "Serial Number", "Mirror",
                               "Hue",          "Bright",        "Minute pulse",  "Min/hour flash",
                               "Hour-Display", "Empty Segments"};
    // Three groups of ten rows with two labels each give 60 labels, 30 of them with a hint.
    for (const char* title : {"  CLOCK", "  COLORS", "  CONFIGURATION"}) {
        auto* group = new QGroupBox(QString::fromLatin1(title), window.get());
        auto* inner = new QVBoxLayout(group);
        for (const QString& text : texts) {
            auto* label = new QLabel(text, group);
            label->setToolTip(QStringLiteral("Change direction of wheel"));
            inner->addWidget(label);
            inner->addWidget(new QLabel(QStringLiteral("12:34:56"), group));
        }
        layout->addWidget(group);
    }
    for (const char* text : {"Exit", "Save to clock", "Set clock", "Abort", "Close", "Yes", "No"}) {
        auto* button = new QPushButton(QString::fromLatin1(text), window.get());
        button->setToolTip(QStringLiteral("Synchronise VELTRIX Clock with PC"));
        layout->addWidget(button);
    }
    for (int i = 0; i < 3; ++i) {
        auto* combo = new QComboBox(window.get());
        combo->addItems({"Monday", "Tuesday", "Wednesday"});
        layout->addWidget(combo);
    }
    return window;
}

void BM_SwitchLanguage(benchmark::State& state) {
    const TLocalisation localisation(CarriedLocales, [] { return QStringLiteral("en"); });
    // The window is never shown, so the figures hold no painting.
    const auto window = SampleWindow();
    TLanguage* english = LanguageList()->FindLanguage(QStringLiteral("en"));
    TLanguage* german = LanguageList()->FindLanguage(QStringLiteral("de"));
    // Each pass switches to German and back: an argument of 1000 makes 2000 switches before the
    // timing starts, 0 makes none.
    for (int i = 0; i < state.range(0); ++i) {
        LanguageManager()->SwitchLanguage(german, {window.get()});
        LanguageManager()->SwitchLanguage(english, {window.get()});
    }
    // The passes above end in English, and a new window has English texts, so starting with German
    // and alternating makes each timed switch a real change of language.
    bool toGerman = true;
    for (auto _ : state) {
        LanguageManager()->SwitchLanguage(toGerman ? german : english, {window.get()});
        toGerman = !toGerman;
    }
}

} // namespace

BENCHMARK(BM_TranslateTextWithEntry);
BENCHMARK(BM_TranslateTextWithoutEntry);
BENCHMARK(BM_TranslateTextLastEntry);
// The argument is the number of switches made before measuring.
BENCHMARK(BM_SwitchLanguage)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform when constructed. A platform the
    // caller names is kept; an empty value counts as none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The benchmarks make widgets, which need a living QApplication.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
