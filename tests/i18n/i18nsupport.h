#pragma once
// Shared by the localisation tests: a fixed catalogue and project texts.

#include "i18n/languages.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// English, German, French, Indonesian ("id") and Japanese, in this order.
inline std::vector<TLocaleInfo> TestLocales() {
    return {{0x0409, "en", "English"},
            {0x0407, "de", "German"},
            {0x040C, "fr", "French"},
            {0x0421, "id", "Indonesian"},
            {0x0411, "ja", "Japanese"}};
}

// The lines as the project format stores them: UTF-16LE, each ended by CR LF
// unless `lastLineEnds` is false.
inline QByteArray ProjectText(const QStringList& lines, bool lastLineEnds = true) {
    QString text = lines.join(QStringLiteral("\r\n"));
    if (lastLineEnds) text += QStringLiteral("\r\n");
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// A project of English (primary) and German with the given entries.
inline QByteArray GermanProject(const QList<std::pair<QString, QString>>& entries) {
    QStringList lines = {"[settings]", "primarylanguage=en", "[languages]", "id=en",
                         "id=de",      "[entries]"};
    for (const auto& [name, german] : entries)
        lines << "text_id=" + name << "text_en="
              << "text_de=" + german;
    return ProjectText(lines);
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
