#pragma once
// The main window as a user starts it on a machine with clocks on cables:
// the hidraw backend, real waits (on the session's own thread), its settings
// in `settingsFile`, and file dialogs that the user cancels.

#include "app/tmain.h"
#include "link/hidrawbackend.h"

#include <memory>

inline TMain::Environment WindowOnHidraw(const QString& settingsFile) {
    TMain::Environment env;
    env.Clock.MakeController = [] { return std::make_unique<THidrawController>(); };
    env.SettingsFile = settingsFile;
    env.AskOpenFile =
        env.AskSaveFile = [](QWidget*, const TMain::FileDialogRequest&) { return QString(); };
    return env;
}
