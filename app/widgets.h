#pragma once
// Small widgets the main window needs beyond Qt's own: labels that report
// clicks and double clicks, and a combo box that reports its list opening.

#include <QComboBox>
#include <QLabel>

// A label with this property set is sized to its caption, also after a
// translation changed the caption.
constexpr char AutoSizeProperty[] = "veltrixAutoSize";

class TClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    int Tag = 0; // row number of a colour panel

signals:
    void clicked();
    void doubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TDropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

signals:
    // Emitted as the list opens, before it is shown.
    void droppedDown();

public:
    void showPopup() override;
};
