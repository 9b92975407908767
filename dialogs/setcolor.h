#pragma once
// TSetColor: the colour picker. Two vertical bars pick hue (0..12, white at
// the top) and brightness (0..15, 15 at the top); every move is announced
// at once through ChangeColor, so the clock previews the colour.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>

class QLabel;
class QPushButton;
class QSlider;

class TSetColor : public QDialog {
    Q_OBJECT
public:
    // `mainWindow` is the window the picker is centred over.
    explicit TSetColor(QWidget* mainWindow);
    ~TSetColor() override;

    // The colour the bars stand at when the picker shows; set before showing.
    void SetStartColor(uint8_t code) { StartColor_ = code; }
    uint8_t StartColor() const { return StartColor_; }
    // Whether code 0 is announced as " (off)" in the title; set before showing.
    void SetCanOff(bool canOff) { CanOff_ = canOff; }
    // The colour picked, read after closing: the bars' code after OK, the
    // start colour after any other way of closing.
    uint8_t ExitColor() const { return ExitColor_; }
    // The code the bars stand at now: (hue << 4) | brightness.
    uint8_t CurrentCode() const;
    // Where the bars' handles stand, counted from the top (0 = top end).
    int HuePosition() const;
    int ValPosition() const;

signals:
    // The code the bars stand at, on every change of a bar, except when the
    // picker puts the start colour on them as it shows.
    void ChangeColor(uint8_t code);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FitTitle();
    void FitCaptions();
    void FormShow();
    void ShowValues();
    void TrackChange();
    void AttachTracks(bool attach);

    uint8_t StartColor_ = 0;
    uint8_t ExitColor_ = 0;
    bool CanOff_ = false;

    QSlider* TrackHue = nullptr;
    QSlider* TrackVal = nullptr;
    QLabel* LabHue = nullptr;
    QLabel* LabVal = nullptr;
    QPushButton* ButOk = nullptr;
    QPushButton* ButAbort = nullptr;
    std::array<QLabel*, 13> Swatches{};
    QWidget* Design = nullptr;  // the designed controls, below the title
    QLabel* LabTitle = nullptr; // the title, where the window manager cuts it
    QLabel* Label1 = nullptr;   // "Bright"
    QLabel* Label2 = nullptr;   // "Hue"
    QPointer<QWidget> MainWindow;
    QString OrgCaption;
};
