#pragma once
// TClickLabel: a label that reports the clicks and double clicks of the left
// mouse button: the main window's colour panels and date line, and, shown as
// a link, the about box's web address.

#include <QLabel>

class TClickLabel : public QLabel {
    Q_OBJECT
public:
    static constexpr QRgb LinkRgb = 0x000080; // navy
    static constexpr QRgb HotLinkRgb = 0xFF0000;

    using QLabel::QLabel;

    // Shows the label as a web address: navy and underlined, highlighted
    // while the mouse is over it, with the pointing hand, and transparent so
    // that the panel beneath shows through.
    void ShowAsLink();

    // Whether the mouse is over the label, which shows a link highlighted.
    bool Hot() const { return IsHot; }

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

private:
    void SetHot(bool hot);

    bool IsLink = false;
    bool IsHot = false;
    bool Pressed = false;
};
