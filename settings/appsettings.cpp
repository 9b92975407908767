/*
 * Moves the settings between a key-value store and a plain struct, using the same names both ways.
 * The clock and the language lie in the store's default section, which both functions set first
 * and leave set; the recent files have a section of their own. Failed reads and writes are not
 * reported.
 */
#include "settings/appsettings.h"

namespace {

constexpr char ConfigSection[] = "CONFIG";
constexpr char DeviceKey[] = "DEVICE";
constexpr char LanguageKey[] = "LANGUAGE";
constexpr char FilesSection[] = "FILES";
constexpr char FileItem[] = "File";

QString StringOr(const TResult<QString>& read, const QString& def) {
    return read.Ok() ? read.Value() : def;
}

} // namespace

TAppSettings ReadAppSettings(TKvStore& store) {
    TAppSettings settings;
    store.DefaultSection = QString::fromLatin1(ConfigSection);
    settings.Device = StringOr(store.ReadString(QString::fromLatin1(DeviceKey), QString()), {});
    settings.Language =
        StringOr(store.ReadString(QString::fromLatin1(LanguageKey), QString()), QString());
    (void)store.ReadStringList(QString::fromLatin1(FilesSection), settings.Files,
                               QString::fromLatin1(FileItem));
    // Items a damaged "Count" promises but the file does not hold are no paths.
    settings.Files.removeAll(QString());
    return settings;
}

void WriteAppSettings(TKvStore& store, const TAppSettings& settings) {
    // Named so that it lives until the function returns and spans the writes below; an unnamed
    // temporary would end on this line.
    TKvGroupedWrite once(store);
    store.DefaultSection = QString::fromLatin1(ConfigSection);
    (void)store.WriteString(QString::fromLatin1(DeviceKey), settings.Device);
    (void)store.WriteString(QString::fromLatin1(LanguageKey), settings.Language);
    (void)store.WriteStringList(QString::fromLatin1(FilesSection), settings.Files,
                                QString::fromLatin1(FileItem));
}
