#pragma once
// A small window beside the main window in simulation mode: plugs simulated
// clocks (and a simulated mouse) in and out while the tool runs, and shows
// each simulated clock's face as its working block and running time light it.

#include <QWidget>
#include <memory>
#include <vector>

class QCheckBox;
class QVBoxLayout;
class TSimBus;
class TSimClock;

class TSimPanel : public QWidget {
    Q_OBJECT
public:
    // `bus` must outlive the panel. `clocks` are the simulated clocks, all
    // attached at start.
    TSimPanel(TSimBus& bus, std::vector<std::shared_ptr<TSimClock>> clocks,
              QWidget* parent = nullptr);

private:
    QCheckBox* MakeToggle(const QString& caption, const std::shared_ptr<TSimClock>& device,
                          bool attached);

    TSimBus& Bus;
    QVBoxLayout* Layout;
};
