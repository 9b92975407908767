// A main window that saves one profile and closes when its standard input
// ends: tst_settings starts two of them to close two window processes at
// the same moment. Arguments: the settings file, the profile to save.
// Writes "ready" once the profile is saved; exits 0 when the close went
// ahead.

#include "fixture.h"

#include "i18n/carriedlocales.h"
#include "i18n/localisation.h"

#include <QApplication>

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) return 2;
    const TLocalisation localisation(CarriedLocales, [] { return QString("en"); });
    AppFixture f;
    f.SettingsPath = QFile::decodeName(argv[1]);
    f.AttachClock("SIM0001");
    if (!f.StartConnected()) return 1;
    f.ChooseFile = QFile::decodeName(argv[2]);
    f.Ui->butSaveProfile->click();
    if (!f.Settle()) return 1;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return f.Main->close() ? 0 : 1;
}
