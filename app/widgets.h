#pragma once
// Small widgets the main window needs beyond Qt's own: a combo box that
// reports its list opening. The clickable label is dialogs/clicklabel.h.

#include <QComboBox>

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
