#pragma once
// TSetColor: the colour picker. Two vertical bars pick hue (0..12, white at
// the top) and brightness (0..15, 15 at the top); every move is handed to
// OnChangeColor at once, so the clock previews the colour.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;
class QSlider;

class TSetColor : public QDialog {
    Q_OBJECT
public:
    // `mainWindow` is the window the picker is centred over.
    explicit TSetColor(QWidget* mainWindow);
    ~TSetColor() override;

    uint8_t StartColor = 0; // set by the caller before showing
    uint8_t ExitColor = 0;  // read by the caller after closing
    bool CanOff = false;    // announce code 0 as " (off)" in the title
    // Receives the code on every change of a bar.
    std::function<void(uint8_t)> OnChangeColor;

    // The code the bars stand at now: (hue << 4) | brightness.
    uint8_t CurrentCode() const;
    // Where the bars' handles stand, counted from the top (0 = top end).
    int HuePosition() const;
    int ValPosition() const;

    QSlider* TrackHue = nullptr;
    QSlider* TrackVal = nullptr;
    QLabel* LabHue = nullptr;
    QLabel* LabVal = nullptr;
    QPushButton* ButOk = nullptr;
    QPushButton* ButAbort = nullptr;
    std::array<QLabel*, 13> Swatches{};

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FitCaptions();
    void FormShow();
    void ShowValues();
    void TrackChange();
    void AttachTracks(bool attach);

    QLabel* Label1 = nullptr; // "Bright"
    QLabel* Label2 = nullptr; // "Hue"
    QPointer<QWidget> MainWindow;
    QString OrgCaption;
};
