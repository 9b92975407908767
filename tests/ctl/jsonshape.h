/*
 * Holds the permitted keys, outcomes and error codes as tables and walks a parsed document against
 * them. Check tests the document's own values first, then each clock, using the command's name to
 * look up the extra keys and the `done` words allowed there; errors at both levels go through
 * CheckError. Both functions return a text that is empty on success and otherwise describes the
 * first departure, which ends the walk. A new command therefore needs an entry in CommandKeys and
 * in Done.
 */
#pragma once
// The JSON document veltrixctl prints with --json, as the man page's JSON
// OUTPUT section documents it: the keys every document and every clock
// carries, the keys each command adds to a clock, the error codes. A test
// checks a document against it; tst_ctldocs checks that the man page names
// every key and code listed here.

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace JsonShape {

// Being listed makes a key permitted, not required. `error` may be absent; the other four are
// required by the checks on their values in Check.
inline const QStringList DocumentKeys{"json_version", "command", "ok", "clocks", "error"};
// Here `saved` and `error` may be absent; Check insists on the rest.
inline const QStringList ClockKeys{"serial", "name", "ok", "done", "changed", "saved", "error"};
// A clock's time and how right it is (time, status), and what a setting
// adds (set-time, sync).
inline const QStringList TimeKeys{"clock",
                                  "pc",
                                  "offset",
                                  "offset_ms",
                                  "offset_uncertainty_ms",
                                  "last_set",
                                  "last_set_by",
                                  "drift_ppm",
                                  "drift_seconds_per_day"};
// This list and TimeKeys stand above CommandKeys because it copies them while it is being built.
inline const QStringList SettingKeys{"set_to",          "offset_ms", "offset_uncertainty_ms",
                                     "offset_after_ms", "drift_ppm", "drift_seconds_per_day"};
// An empty list still makes the command known: its clocks carry the common keys and no more.
inline const QMap<QString, QStringList> CommandKeys{
    {"list", {"version"}},
    {"name", {}},
    {"get", {"parameters"}},
    {"set", {"parameters", "written"}},
    {"time", TimeKeys},
    {"set-time", SettingKeys},
    {"save-profile", {"file"}},
    {"load-profile", {"file"}},
    {"load-factory", {}},
    {"sync", QStringList{"offset"} + SettingKeys},
    {"status", TimeKeys},
    {"night", {"schedule", "own", "period", "until", "brightness", "sensor_on"}},
};
// A command without an entry here would have every successful clock refused, since the lookup then
// gives an empty list.
inline const QMap<QString, QStringList> Done{
    {"list", {"listed"}},
    {"name", {"named", "name-cleared"}},
    {"get", {"read"}},
    {"set", {"set"}},
    {"time", {"read"}},
    {"set-time", {"time-set"}},
    {"save-profile", {"profile-saved"}},
    {"load-profile", {"profile-loaded"}},
    {"load-factory", {"factory-loaded"}},
    {"sync", {"time-set", "left"}},
    {"status", {"read"}},
    {"night", {"read", "night-set", "night-cleared", "applied", "already-set", "left-as-set"}},
};
inline const QStringList ErrorCodes{"usage",       "choose-clock", "no-clock",     "no-such-clock",
                                    "no-access",   "refused",      "clock-failed", "clock-gone",
                                    "file-failed", "no-consent"};

// `where` starts the message: "document" or the clock's serial. QJsonObject::keys() comes sorted,
// so one comparison with the alphabetical pair catches missing and extra keys alike.
inline QString CheckError(const QJsonValue& value, const QString& where) {
    const QJsonObject error = value.toObject();
    if (!value.isObject() || error.keys() != QStringList{"code", "message"})
        return where + ": error is not {code, message}";
    // A code that is not a string reads as empty text, which is not in the list, so it is refused
    // too.
    if (!ErrorCodes.contains(error["code"].toString()))
        return where + ": unknown error code " + error["code"].toString();
    if (error["message"].toString().isEmpty()) return where + ": error without a message";
    return {};
}

// The first way `document` departs from the shape; empty when it does not.
inline QString Check(const QJsonObject& document) {
    for (const QString& key : document.keys())
        if (!DocumentKeys.contains(key)) return "undocumented key " + key;
    if (document["json_version"] != QJsonValue(1)) return "json_version is not 1";
    if (!document["ok"].isBool()) return "ok is not a boolean";
    if (!document["clocks"].isArray()) return "clocks is not an array";
    // Null is allowed, but an absent key is not: it reads as undefined, for which isNull() is
    // false, and its empty text is no known command.
    const QJsonValue command = document["command"];
    if (!command.isNull() && !CommandKeys.contains(command.toString()))
        return "unknown command " + command.toString();
    // Becomes true for an error of the document or, in the loop, of any clock; the last check
    // compares it with the document's `ok`.
    bool failed = document.contains("error");
    if (failed)
        if (const QString wrong = CheckError(document["error"], "document"); !wrong.isEmpty())
            return wrong;
    // Stands before the loop, so only the document's own error can excuse a null command, not a
    // clock's.
    if (command.isNull() && !failed) return "no command and no error";
    for (const QJsonValue& value : document["clocks"].toArray()) {
        const QJsonObject clock = value.toObject();
        if (!value.isObject()) return "a clock is not an object";
        const QStringList own = CommandKeys.value(command.toString());
        for (const QString& key : clock.keys())
            if (!ClockKeys.contains(key) && !own.contains(key))
                return "undocumented key " + key + " of a clock";
        if (!clock["serial"].isString()) return "a clock without serial";
        // A clock without a name must say null; leaving the key out fails, as undefined is
        // neither.
        if (!clock["name"].isString() && !clock["name"].isNull())
            return "a clock's name is neither a text nor null";
        if (!clock["ok"].isBool() || !clock["changed"].isBool())
            return "ok or changed of a clock is not a boolean";
        if (clock.contains("saved") && !clock["saved"].isBool()) return "saved is not a boolean";
        const bool clockFailed = clock.contains("error");
        // Equal values are the contradiction: true with an error, or false without one.
        if (clock["ok"].toBool() == clockFailed) return "a clock's ok disagrees with its error";
        if (clockFailed) {
            failed = true;
            if (const QString wrong = CheckError(clock["error"], clock["serial"].toString());
                !wrong.isEmpty())
                return wrong;
            // The key must be present and null, since an absent one reads as undefined and is
            // refused.
            if (!clock["done"].isNull()) return "a failed clock says what was done";
        } else if (!Done.value(command.toString()).contains(clock["done"].toString())) {
            return "done is " + clock["done"].toString();
        }
    }
    // One failed clock among several makes the whole document's `ok` false: with one good and one
    // failed, `failed` is true, so `ok` true is refused.
    if (document["ok"].toBool() == failed) return "ok disagrees with the errors";
    return {};
}

} // namespace JsonShape
