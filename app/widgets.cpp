#include "app/widgets.h"

void TDropDownComboBox::showPopup() {
    emit droppedDown();
    QComboBox::showPopup();
}
