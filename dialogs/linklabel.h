#pragma once
// TLinkLabel: a web address as a label: navy and underlined, highlighted
// while the mouse is over it, and a left click on it is reported.

#include <QLabel>

class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    static constexpr QRgb NormalRgb = 0x000080; // navy
    static constexpr QRgb HotRgb = 0xFF0000;

    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);

    // Whether the mouse is over the label, which shows it highlighted.
    bool Hot() const { return IsHot; }

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetHot(bool hot);

    bool IsHot = false;
    bool Pressed = false;
};
