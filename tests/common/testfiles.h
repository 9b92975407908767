#pragma once
// Reading and writing whole files in tests, and file text written with "|"
// standing for a CR LF line break.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

inline QByteArray Crlf(const char* text) {
    return QByteArray(text).replace("|", "\r\n");
}

// Empty when the file cannot be read.
inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}
