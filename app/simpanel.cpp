#include "app/simpanel.h"

#include "sim/simbus.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

TSimPanel::TSimPanel(TSimBus& bus, std::vector<std::shared_ptr<TSimClock>> clocks, QWidget* parent)
    : QWidget(parent, Qt::Tool), Bus(bus), Layout(new QVBoxLayout(this)) {
    setWindowTitle("Simulated devices");
    Layout->addWidget(new QLabel("Plugged in:", this));
    for (const auto& clock : clocks)
        AddToggle(QString::fromStdString("Clock " + clock->Serial), clock, true);
    AddToggle("USB mouse (not a clock)", TSimBus::MakeOtherDevice("MOUSE"), false);
    Layout->addStretch();
}

void TSimPanel::AddToggle(const QString& caption, const std::shared_ptr<TSimClock>& device,
                          bool attached) {
    auto* box = new QCheckBox(caption, this);
    box->setChecked(attached);
    connect(box, &QCheckBox::toggled, this, [this, device](bool plug) {
        if (plug)
            Bus.Attach(device);
        else
            Bus.Remove(device);
    });
    Layout->addWidget(box);
}
