#pragma once
// The main window's controls as designed: their classes, places, fonts,
// captions, hints, object names and Tab order, with no logic. TMain builds
// itself from it and connects its handlers; the start-up benchmark's floor
// builds the same window without any logic; the window tests find the
// controls through it. A control added here is in all three.

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;
class TClickLabel;
class TDropDownComboBox;

struct TMainControls {
    // Builds the controls into `window`, each named after its member here,
    // and gives the window its font, fixed size and frame. The language
    // list stays empty; the program's icons (the profile buttons') must be
    // loaded first.
    void Build(QWidget& window);

    // Profile row
    TDropDownComboBox* cbFiles = nullptr;
    QPushButton* butLoadProfile = nullptr;
    QPushButton* butSaveProfile = nullptr;
    // "  CLOCK"
    QGroupBox* GroupBox1 = nullptr;
    TDropDownComboBox* cbHid = nullptr;
    QLineEdit* edHours = nullptr;
    QLineEdit* edMinutes = nullptr;
    QLineEdit* edSeconds = nullptr;
    TClickLabel* LabDate = nullptr;
    QPushButton* ButClockSet = nullptr;
    // The chosen clock's name and night, beside the list; the night's state
    // under it.
    QPushButton* ButNames = nullptr;
    QLabel* LabNight = nullptr;
    // How right the clock is: its offset and drift, and its last setting.
    QLabel* LabOffset = nullptr;
    QLabel* LabLastSet = nullptr;
    // "  COLORS"
    QGroupBox* GroupBox2 = nullptr;
    TClickLabel* PanHourColor = nullptr;
    TClickLabel* PanMinColor = nullptr;
    TClickLabel* PanSecColor = nullptr;
    TClickLabel* PanEmpty = nullptr;
    TClickLabel* Pan15Min = nullptr;
    TClickLabel* Pan5Min = nullptr;
    QLabel* LabPanHour = nullptr;
    QLabel* LabPanMin = nullptr;
    QLabel* LabPanSec = nullptr;
    QLabel* LabPanEmpty = nullptr;
    QLabel* LabPan15Min = nullptr;
    QLabel* LabPan5Min = nullptr;
    QLabel* LabHint = nullptr;
    // "  CONFIGURATION"
    QGroupBox* JvgGroupBox1 = nullptr;
    QSpinBox* spinRotation = nullptr;
    QLabel* LabRotation = nullptr;
    QCheckBox* chkSensor = nullptr;
    QSpinBox* spinBright = nullptr;
    QDoubleSpinBox* spinMinute = nullptr;
    QLabel* LabMinute = nullptr;
    QCheckBox* chkMirror = nullptr;
    QCheckBox* chkMinHour = nullptr;
    QCheckBox* chkEncDir = nullptr;
    QCheckBox* chkMinPulse = nullptr;
    QCheckBox* chkEmptySecs = nullptr;
    // Footer
    QFrame* JvFooter1 = nullptr;
    QPushButton* ButInfo = nullptr;
    QPushButton* ButDiscard = nullptr;
    QPushButton* ButFactory = nullptr;
    QPushButton* ButSave = nullptr;
    QComboBox* cbLang = nullptr;
    QPushButton* ButExit = nullptr;

private:
    void BuildProfileRow(QWidget& window);
    void BuildClockGroup(QWidget& window);
    void BuildColorGroup(QWidget& window);
    void BuildConfigGroup(QWidget& window);
    void BuildFooter(QWidget& window);
    void SetTabOrder() const;
    void LabelUncaptionedLists() const;
};
