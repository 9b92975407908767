#include "app/simpanel.h"

#include "face/clockface.h"
#include "sim/simbus.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace {

// One simulated clock's face, live: repainted when the clock's second turns
// and when a write or a time setting changes it.
class TFaceView : public QWidget {
public:
    TFaceView(std::shared_ptr<TSimClock> clock, QWidget* parent)
        : QWidget(parent), Clock(std::move(clock)) {
        setFixedSize(128, 128);
        // The hook runs inside the main window's exchange: only schedule.
        Clock->OnChanged = [this] { update(); };
        // Polled more often than once a second, so the second LED steps
        // within a fifth of a second of the clock's own second.
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            if (Clock->Now().time().second() != ShownSecond) update();
        });
        timer->start(200);
    }
    ~TFaceView() override { Clock->OnChanged = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {
        Teep eep;
        static_assert(sizeof(eep) == std::tuple_size_v<TSimClock::Block>);
        std::memcpy(&eep, Clock->Working.data(), sizeof(eep));
        const QTime now = Clock->Now().time();
        ShownSecond = now.second();
        QPainter painter(this);
        PaintFace(painter, QRectF(rect()), FaceLedColors(eep, now));
    }

private:
    std::shared_ptr<TSimClock> Clock;
    int ShownSecond = -1;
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
