#include "common/testrunner.h"
#include <QApplication>
#include <QLocale>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Number formats in the controls follow the locale; the tests read them as written here.
    QLocale::setDefault(QLocale::c());
    return testing_support::RunAllTests(argc, argv);
}
