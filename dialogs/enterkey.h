#pragma once
// Enter works the push button that has the focus, in every window of the
// program: Qt gives Enter to a dialog's default button, and outside dialogs
// to no button at all.

class QKeyEvent;
class QWidget;

// Clicks `focus` when it is an enabled push button and `event` is Return or
// Enter without modifiers. Gives whether it did.
bool PressFocusedButton(const QKeyEvent& event, QWidget* focus);
