#pragma once
// Reading and writing whole files in tests, and file text written with "|"
// standing for a CR LF line break.

#include <QByteArray>
#include <QFile>
#include <QString>

inline QByteArray Crlf(const char* text) {
    return QByteArray(text).replace("|", "\r\n");
}

// Empty when the file cannot be read.
inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// False, with the cause in the test's log, when the file was not written
// whole: the caller stops (QVERIFY).
[[nodiscard]] inline bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
        f.flush())
        return true;
    qWarning("Cannot write %s: %s", qPrintable(path), qPrintable(f.errorString()));
    return false;
}
