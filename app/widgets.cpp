/*
 * Builds controls at fixed pixel places, owned by the parent passed in, and announces a combo
 * box's list before it opens, so that a slot can still note the entry shown before the user picks
 * another.
 */
#include "app/widgets.h"

#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

void TDropDownComboBox::showPopup() {
    emit droppedDown();
    QComboBox::showPopup();
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    // TMain::cbLangChange looks for this mark and calls adjustSize again; without it a longer
    // translation would be cut off at the old width.
    label->setProperty(AutoSizeProperty, true);
    return label;
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& text, const QString& hint, int x, int y,
                        int w, int h) {
    auto* box = Place(new QCheckBox(text, parent), x, y, w, h);
    box->setLayoutDirection(Qt::RightToLeft);
    box->setToolTip(hint);
    return box;
}

QIcon CarriedIcon(const QString& name) {
    QIcon icon;
    for (int size : {16, 32})
        icon.addFile(QStringLiteral(":/icons/%1-%2.png").arg(name).arg(size), QSize(size, size));
    return icon;
}

QPushButton* MakeProfileButton(QWidget* parent, int x, const char* hint, const char* icon) {
    auto* button = Place(new QPushButton(parent), x, 6, 25, 23);
    button->setToolTip(QString::fromLatin1(hint));
    button->setIcon(CarriedIcon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(16, 16));
    return button;
}
