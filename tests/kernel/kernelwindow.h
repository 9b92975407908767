#pragma once
// The main window as a user starts it on a machine with clocks on cables:
// the hidraw backend, real waits (on the session's own thread), its settings
// in `settingsFile`, and file dialogs that the user cancels.

#include "app/tmain.h"
#include "link/hidrawbackend.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QStringList>
#include <QTimer>

#include <memory>

inline TMain::Environment WindowOnHidraw(const QString& settingsFile) {
    TMain::Environment env;
    env.Clock.MakeController = [] { return std::make_unique<THidrawController>(); };
    env.SettingsFile = settingsFile;
    env.AskOpenFile =
        env.AskSaveFile = [](QWidget*, const TMain::FileDialogRequest&) { return QString(); };
    return env;
}

// Every message the window shows, its texts taken and the box closed, so
// that a test sees what a user would have read without the box waiting
// for a click.
class TMessageWatch {
public:
    TMessageWatch() {
        Watch.setInterval(20);
        QObject::connect(&Watch, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            for (const QLabel* label : dialog->findChildren<QLabel*>())
                if (!label->text().isEmpty()) Messages << label->text();
            dialog->reject();
        });
        Watch.start();
    }
    QStringList Messages;

private:
    QTimer Watch;
};
