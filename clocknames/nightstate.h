#pragma once
// What `veltrixctl night apply` keeps between its runs: each clock's last
// switch, and which clocks the last run saw, attached how, in which boot of
// the PC. A clock the last run did not see, one plugged in again since (in
// less than the minute between two runs too), or one seen before a reboot,
// powered up from its saved block since: its working copy no longer holds
// what was written.

#include "clocknames/clocknames.h"
#include "clocknames/nightschedule.h"
#include "storage/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

struct TNightState {
    // The PC's boot the clocks were seen in (/proc/sys/kernel/random/boot_id).
    QString Boot;
    // The clocks attached at the last run, serial numbers as listed, each
    // with its THidDevice::AttachmentKey.
    QMap<QString, QString> Seen;
    // By serial number as listed.
    QMap<QString, TSwitchRecord> Records;

    // Whether the clock, attached now as `attachment`, was plugged in or
    // the PC booted since the last run.
    bool AttachedSince(const QString& serial, const QString& attachment, const QString& boot) const;
    bool operator==(const TNightState&) const = default;
};

// The state folder's file: $STATE_DIRECTORY/night.json for the service,
// else $XDG_STATE_HOME/veltrix/night.json (~/.local/state/veltrix).
QString NightStateFile();
// Where the night service keeps its state (its StateDirectory).
inline constexpr char ServiceNightStateFile[] = "/var/lib/veltrix-clock-night/night.json";
// The last switch written to the clock with this serial number, from the
// first of these state files that has one; none when none has (or none can
// be read).
std::optional<TSwitchRecord> LastSwitchOf(const QString& serial, const QStringList& files);
// Where the records of the night's switches are read: the night service's
// file, then the user's own (NightStateFile).
QStringList NightRecordFiles();
// The day values the clock with this serial number is to keep when it is
// saved now, while its working copy holds `current`: DayValuesToSave with
// the clock's night from `names` and its last switch from `recordFiles`.
std::optional<TLightValues> DayValuesToKeep(const TClockNames& names, const QString& serial,
                                            const TLightValues& current,
                                            const QStringList& recordFiles, const QDateTime& now);
// The state as it is written; a state that cannot be read (damaged, of
// another shape) is a fresh one, with the cause, so every clock is written
// anew.
QByteArray NightStateBytes(const TNightState& state);
TResult<TNightState> ParseNightState(QByteArrayView bytes);
// The file's state; a missing file is a fresh state and no failure.
TResult<TNightState> ReadNightState(const QString& path);
// Replaced whole or left as it was, readable for every user (the window
// reads a dimmed clock's day values from it); the folder is made when
// missing.
TStatus WriteNightState(const QString& path, const TNightState& state);
// This boot's id; empty where the system gives none.
QString CurrentBootId();
