/*
 * Turns a plain Enter into a click on the focused button.
 */
#include "dialogs/enterkey.h"

#include <QKeyEvent>
#include <QPushButton>

bool PressFocusedButton(const QKeyEvent& event, QWidget* focus) {
    const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, which must not count as a modifier here.
    if (!enter || (event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    auto* button = qobject_cast<QPushButton*>(focus);
    if (!button || !button->isEnabled()) return false;
    button->click();
    return true;
}
