#include "app/simpanel.h"

#include "face/clockface.h"
#include "sim/simbus.h"

#include <QCheckBox>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One simulated clock's face, live: brought up to date when the clock's
// second turns and when a write or a time setting changes it. The picture is
// kept; only the LEDs that changed are painted again, and only their part of
// the widget is repainted on screen.
class TFaceView : public QWidget {
public:
    TFaceView(std::shared_ptr<TSimClock> clock, QWidget* parent)
        : QWidget(parent), Clock(std::move(clock)) {
        setFixedSize(128, 128);
        // The hook runs inside the main window's exchange: only schedule.
        Clock->OnChanged = [this] {
            QMetaObject::invokeMethod(this, &TFaceView::Refresh, Qt::QueuedConnection);
        };
        SecondTick.setSingleShot(true);
        SecondTick.setTimerType(Qt::PreciseTimer);
        connect(&SecondTick, &QTimer::timeout, this, &TFaceView::Refresh);
    }
    ~TFaceView() override { Clock->OnChanged = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (Face.size() != size()) Refresh();
        QPainter(this).drawImage(0, 0, Face);
    }
    void showEvent(QShowEvent*) override { Refresh(); }
    void hideEvent(QHideEvent*) override { SecondTick.stop(); }

private:
    // The picture at the clock's present moment; wakes again just after the
    // clock's next second begins (a set time moves that edge, and the
    // change that set it refreshes and so re-aims the wake-up).
    void Refresh() {
        if (!isVisible()) return;
        const QDateTime now = Clock->Now();
        const TFaceLeds leds = FaceLedColors(Clock->Working, now.time());
        if (Face.size() != size()) {
            Face = DrawFace(Clock->Working, now.time(), size());
            Dial = DrawDial(size());
            update();
        } else {
            update(RepaintChangedLeds(Face, Shown, leds, Dial));
        }
        Shown = leds;
        SecondTick.start(1000 - now.time().msec() + 5);
    }

    std::shared_ptr<TSimClock> Clock;
    QTimer SecondTick;
    QImage Face;
    QImage Dial;
    TFaceLeds Shown;
};

constexpr int FacesPerRow = 4;

} // namespace

TSimPanel::TSimPanel(TSimBus& bus, std::vector<std::shared_ptr<TSimClock>> clocks, QWidget* parent)
    : QWidget(parent, Qt::Tool), Bus(bus), Layout(new QVBoxLayout(this)) {
    setWindowTitle("Simulated devices");
    Layout->addWidget(new QLabel("Plugged in:", this));
    // Each clock's switch with its face below it.
    auto* grid = new QGridLayout;
    Layout->addLayout(grid);
    for (int i = 0; i < static_cast<int>(clocks.size()); ++i) {
        const auto& clock = clocks[i];
        const int row = 2 * (i / FacesPerRow);
        const int column = i % FacesPerRow;
        grid->addWidget(MakeToggle(QString::fromStdString("Clock " + clock->Serial), clock, true),
                        row, column);
        grid->addWidget(new TFaceView(clock, this), row + 1, column);
    }
    Layout->addWidget(
        MakeToggle("USB mouse (not a clock)", TSimBus::MakeOtherDevice("MOUSE"), false));
    Layout->addStretch();
}

QCheckBox* TSimPanel::MakeToggle(const QString& caption, const std::shared_ptr<TSimClock>& device,
                                 bool attached) {
    auto* box = new QCheckBox(caption, this);
    box->setChecked(attached);
    connect(box, &QCheckBox::toggled, this, [this, device](bool plug) {
        if (plug)
            Bus.Attach(device);
        else
            Bus.Remove(device);
    });
    return box;
}
