#pragma once
// TClickLabel: a label that reports the clicks and double clicks of the left
// mouse button: the main window's colour panels and date line, and, shown as
// a link, the about box's web address. A label that acts can be made a
// control of the keyboard too: Tab reaches it, it shows the focus, Space and
// Enter click it, and a screen reader meets it as a button (a link).

#include <QLabel>

class TClickLabel : public QLabel {
    Q_OBJECT
public:
    // A link's colours where the background lets them be read (the light
    // desktop); elsewhere the palette's link or text colour.
    static constexpr QRgb LinkRgb = 0x000080;    // navy
    static constexpr QRgb HotLinkRgb = 0xC00000; // dark red, readable on a light grey

    explicit TClickLabel(QWidget* parent = nullptr);
    explicit TClickLabel(const QString& text, QWidget* parent = nullptr);

    // Shows the label as a web address: navy and underlined, highlighted
    // while the mouse is over it, with the pointing hand, and transparent so
    // that the panel beneath shows through. A link is a keyboard control.
    void ShowAsLink();
    bool IsShownAsLink() const { return IsLink; }

    // What Space, Enter and a screen reader's "press" stand for: a click, or
    // the double click of a label that acts on nothing less.
    enum class TKeyPress { Click, DoubleClick };
    // Tab reaches the label, it shows the focus, and Space and Enter press it.
    void TakeKeyboardFocus(TKeyPress press = TKeyPress::Click);
    bool TakesKeyboardFocus() const { return focusPolicy() & Qt::TabFocus; }

    // Whether the mouse is over the label, which shows a link highlighted.
    bool Hot() const { return IsHot; }

    // As a click of the mouse.
    void Click() { emit clicked(); }
    // Space, Enter or a screen reader's "press".
    void Press();

    int Tag = 0; // row number of a colour panel

signals:
    void clicked();
    void doubleClicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetHot(bool hot);

    bool IsLink = false;
    TKeyPress KeyPress = TKeyPress::Click;
    bool IsHot = false;
    bool Pressed = false;
};
