#pragma once
// TMsgBox: the one modal dialog for errors and questions: message text, icon
// by kind, title, and a centred row of buttons from a fixed set.

#include "dialogs/dialogresult.h"

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <array>
#include <initializer_list>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbClose, mbIgnore, mbAbort };

// A set of TMsgDlgBtn: one bit per member at its ordinal.
using TMsgBut = unsigned;
constexpr TMsgBut MsgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
    TMsgBut set = 0;
    for (auto b : buttons)
        set |= 1u << b;
    return set;
}

class TMsgBox : public QDialog {
    Q_OBJECT
public:
    // `mainWindow` is the window the box is centred over; it does not own the box.
    explicit TMsgBox(QWidget* mainWindow);
    ~TMsgBox() override;

    // Shows `MsgText` modally; returns the result of the button pressed.
    int Execute(const QString& MsgText, TMsgDlgType DlgType, const QString& CaptionTitle,
                TMsgBut Buttons, bool MsgBeep);

    // Plays the error sound, announced through Beeping. The program's one
    // sound: the main window's other beeps are played here too.
    void Beep();
    // Whether Beep is heard; on unless turned off (tests listen to Beeping
    // instead).
    void SetAudible(bool audible) { Audible = audible; }

    // How many buttons the box shows now; they are named But1 to ButN, left to right.
    int ButCnt() const { return static_cast<int>(Buttons_.size()); }

signals:
    // Beep was called, heard or not.
    void Beeping();

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the close box give the answer that cancels (see
    // CancellingAnswer); a box without one stays open.
    void reject() override;

private:
    void AddButton(const QString& caption, int result);
    // How wide a line of the message may be before it is folded, in pixels.
    int LineWidthLimit() const;

    // "Abort" where the box offers it, else "Close", else "No"; a box with a
    // single button gives that button's answer. Empty: nothing cancels.
    static std::optional<int> CancellingAnswer(TMsgBut buttons);

    QLabel* Img = nullptr;
    QLabel* InfoLabel = nullptr;
    QWidget* MainWindow;
    bool Audible = true;
    // The picture of a kind of message, drawn when first asked for.
    const QPixmap& KindPicture(int icon);
    std::array<QPixmap, 4> IconImg;
    std::vector<QPushButton*> Buttons_;
    std::optional<int> Cancel;
};
