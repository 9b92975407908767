#pragma once
// TClockNameDialog: the chosen clock's name and night, as the clock names
// file keeps them for every user of the PC. OK has the file written by the
// privileged writer, which asks for the administrator's consent; the dialog
// waits for its answer without holding up the window and stays open, with
// the reason, when nothing was written.

#include "clocknames/clocknames.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class TNamesWriter;
struct TNamesWriteOutcome;

class TClockNameDialog : public QDialog {
    Q_OBJECT
public:
    // `mainWindow` is the window the dialog is centred over; `writer` has
    // the file written. Neither owns the dialog, nor it them.
    TClockNameDialog(QWidget* mainWindow, TNamesWriter& writer);
    ~TClockNameDialog() override;

    // Shows the name and night of the clock `serial` as `names` has them,
    // and opens the dialog over the main window. It returns at once.
    void OpenFor(const QString& serial, const TClockNames& names);
    QString Serial() const { return ClockSerial; }

signals:
    // The file holds the new names and nights now.
    void Written();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ButOkClick();
    void WriteFinished(const TNamesWriteOutcome& outcome);
    void ShowNightEnabled();
    void ShowWaiting(bool waiting);
    void ShowStatus(const QString& text);
    // The file's content with the dialog's values put in, or why not.
    TResult<QByteArray> NewContent() const;

    TNamesWriter& Writer;
    QPointer<QWidget> MainWindow;
    QString ClockSerial;
    TClockNames Names;
    // Whether the night shown is every clock's, and whether one was given.
    bool AllClocksHadNight = false;
    bool Waiting = false;

    QLabel* LabInfo = nullptr;
    QLabel* LabName = nullptr;
    QLineEdit* edName = nullptr;
    QCheckBox* chkNight = nullptr;
    QLabel* LabNightFrom = nullptr;
    QTimeEdit* edNightFrom = nullptr;
    QLabel* LabNightTo = nullptr;
    QTimeEdit* edNightTo = nullptr;
    QLabel* LabNightBright = nullptr;
    QSpinBox* spinNightBright = nullptr;
    QCheckBox* chkNightSensorOff = nullptr;
    QCheckBox* chkAllClocks = nullptr;
    QLabel* LabStatus = nullptr;
    QPushButton* ButOk = nullptr;
    QPushButton* ButCancel = nullptr;
};
