#pragma once
// TAbout: the about box. Names the program and its version, shows the face of
// the lit clock and a short text in the current language, and links to the
// maker's web site.

#include <QDialog>
#include <QPointer>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class TClickLabel;

// The information text as the program holds it, in the small markup of
// SmallMarkupToHtml. It is also the key of its translations in the
// translation project, so both must stay the same text.
inline constexpr char AboutInfoText[] =
    "Configuration tool for<br><b>VELTRIX</b>, the LED-Clock<br><br>\u00A9 2026 VELTRIX LED-Clock";

// The small markup as Qt rich text: "<br>" a new line, "<b>" and "</b>" bold
// on and off; everything else shows as it is written, "<" and "&" included.
QString SmallMarkupToHtml(const QString& text);

class TAbout : public QDialog {
    Q_OBJECT
public:
    // `mainWindow` is the window the box is centred over; it does not own the box.
    explicit TAbout(QWidget* mainWindow);
    ~TAbout() override;

    // The program's title, which every showing puts into LabApp.
    QString ApplicationTitle;

protected:
    void showEvent(QShowEvent* event) override;
    // The close box and Escape end the box as "Close" does.
    void reject() override;

private:
    void FormShow();
    void JvLabel1Click();

    QFrame* Panel1 = nullptr;
    QLabel* LabApp = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* htLabInfo = nullptr;
    TClickLabel* JvLabel1 = nullptr;
    QPushButton* ButClose = nullptr;
    QPointer<QWidget> MainWindow;
};
