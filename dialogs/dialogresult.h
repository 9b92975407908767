#pragma once
// The results the program's dialogs end with, one set for all of them: the
// message box's buttons, the picker's OK and Abort, the about box's Close.
// They are the window toolkit's modal results, so the numbers are fixed.

#include <QDialog>

enum TModalResult {
    // Also what Escape or the close box gives a dialog that does not treat
    // them as one of its buttons (QDialog::reject).
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

// Qt's own dialogs (the file dialogs) end with these two, and are read with
// the same names.
static_assert(int(mrNone) == int(QDialog::Rejected) && int(mrOk) == int(QDialog::Accepted));
