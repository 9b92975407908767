#pragma once
// Small widgets the main window needs beyond Qt's own: a combo box that
// reports its list opening, and the builders of its controls at their
// designed places (the start-up benchmark's floor builds the same window
// with them). The clickable label is dialogs/clicklabel.h.

#include <QComboBox>

class QCheckBox;
class QIcon;
class QLabel;
class QPushButton;

// A label with this property set is sized to its caption, also after a
// translation changed the caption.
constexpr char AutoSizeProperty[] = "veltrixAutoSize";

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

// `widget` at its designed place and size.
template <typename W> W* Place(W* widget, int x, int y, int w, int h) {
    widget->setGeometry(x, y, w, h);
    return widget;
}

// A caption at (x, y), sized to its text, also after a translation.
QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y);
// A check box whose caption stands left of the box.
QCheckBox* MakeCheckBox(QWidget* parent, const QString& text, const QString& hint, int x, int y,
                        int w, int h);
// A picture the program carries in 16 and 32 pixels (":/icons/<name>-16.png").
QIcon CarriedIcon(const QString& name);
// One of the profile row's picture buttons at x.
QPushButton* MakeProfileButton(QWidget* parent, int x, const char* hint, const char* icon);
