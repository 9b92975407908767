#pragma once
// Answers modal dialogs in tests: a modal exec() blocks the test, so the
// answer is scheduled before the call that opens the dialog.

#include <QString>
#include <QWidget>
#include <functional>

class QPushButton;

namespace modal {

// Runs `act` with the next modal widget of type W (or any QDialog when W is
// QWidget) once it is visible. Gives up silently after `timeoutMs`.
void WhenShown(std::function<void(QWidget*)> act, int timeoutMs = 10000);

// Clicks the button with that caption in the next modal dialog, first
// calling `inspect` (if given) with the dialog.
void ClickButton(const QString& caption, std::function<void(QWidget*)> inspect = {});

// The push button with that caption inside `dialog`, or nullptr.
QPushButton* FindButton(QWidget* dialog, const QString& caption);

} // namespace modal
