/*
 * Keeps a Qt core application alive while RunAllTests supplies the exit code.
 */
#include "common/testrunner.h"
#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return testing_support::RunAllTests(argc, argv);
}
