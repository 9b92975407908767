#pragma once
// The clock names file: the name an owner gives each clock and the night
// schedules, kept by serial number in one system-wide file that every user
// and the sync service read (/etc/veltrix/clocks.conf). Only root writes it:
// from the window through the privileged writer (veltrix-clock-names), from
// the command line with sudo.
//
// The file is a key-value file a person may edit by hand:
//
//   ; Names and night schedules of the VELTRIX clocks
//   [*]
//   Night=22:00-07:00
//   NightBrightness=10
//   NightSensorOff=yes
//
//   [4781A01]
//   Name=Kitchen
//   Night=23:30-06:00
//   NightBrightness=5
//   NightSensorOff=no
//
//   [4781B13]
//   Name=Bedroom
//   Night=off
//
// One section per clock, named by its serial number (letter case ignored);
// the section "*" is the night of every clock without a Night of its own.
// Name: 1 to MaxNameLength characters, no line break or other control
// character; blanks at either end are dropped. Night: FROM-TO in local time,
// 24-hour HH:MM (a night over midnight has FROM after TO), or "off" (no
// night for this clock, whatever "*" says). NightBrightness: percent, 0 to
// 100, 10 when absent; NightSensorOff: yes or no, yes when absent. Lines
// starting with ";" or "#" are comments and stay where they are when the
// file is written again; so do lines no key reads. A section or key given
// twice counts the first time.
//
// The file is read as UTF-8, or in the encoding its byte-order mark names
// (UTF-8, UTF-16); a file that is not valid UTF-8 is read as Windows-1252,
// the way an old editor may have left it. It is always written as UTF-8,
// with LF line ends and mode 0644, whole or not at all.

#include "clocknames/nightschedule.h"
#include "profiles/kvdocument.h"
#include "storage/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// The environment variable that names another file (tests, a machine that
// keeps /etc read-only).
inline constexpr char ClockNamesFileVariable[] = "VELTRIX_CLOCKS_FILE";
// /etc/veltrix/clocks.conf, or the file the build was configured with.
QString DefaultClockNamesFile();
// The file this program reads: the variable's, else the default.
QString ClockNamesFile();

// The name as it is kept (blanks at either end dropped), or why it cannot
// be a clock's name. An empty name is no name: it clears one.
inline constexpr int MaxNameLength = 40;
TResult<QString> CheckedName(const QString& name);
// Why a serial number cannot name a section of the file (a line break, a
// blank at either end, "*"); ok when it can.
TStatus CheckSerial(const QString& serial);
// The schedule's written form and back: "22:00-07:00", "off".
QString NightText(const TNightSchedule& schedule);
TResult<TNightSchedule> ParseNightPeriod(const QString& text);
// "07:00"
QString MinuteText(int minutes);

class TClockNames {
public:
    // The section that holds the night of every clock.
    static inline const QString AllClocks = QStringLiteral("*");
    static constexpr qint64 MaxFileSize = 256 * 1024;

    TClockNames() = default;

    // The file's names and schedules. A missing file gives none and no
    // failure; one that cannot be read (no permission, too big, not a file)
    // gives none, with the cause in ReadFailure.
    static TClockNames Read(const QString& path = ClockNamesFile());
    // The content of a file's bytes; never fails, see Problems.
    static TClockNames FromBytes(QByteArrayView bytes);

    // The file read; empty for content from bytes.
    QString FileName() const { return Path; }
    // Why the file could not be read; none for a missing file.
    const std::optional<TError>& ReadFailure() const { return Failure; }
    // Entries that were skipped as they are not valid, in file order, each
    // with its section; the writer refuses a content with any.
    QStringList Problems() const;

    // The serial numbers the file has a section for, in file order (a
    // repeated one once, "*" not).
    QStringList Serials() const;
    // The clock's name; empty when it has none.
    QString Name(const QString& serial) const;
    // The serial numbers of the clocks named `name` (letter case ignored),
    // in file order.
    QStringList SerialsNamed(const QString& name) const;
    // The night of the clock: its own, else that of every clock; none when
    // neither is given. A schedule without night (Night=off) is returned as
    // one.
    std::optional<TNightSchedule> Night(const QString& serial) const;
    // The clock's own night only (AllClocks: the night of every clock).
    std::optional<TNightSchedule> OwnNight(const QString& serial) const;

    // Sets or clears (empty name) the clock's name. A name another clock
    // has already is refused.
    TStatus SetName(const QString& serial, const QString& name);
    // Gives the clock (or AllClocks) a night of its own; one without night
    // is written as Night=off. None removes it, so the clock follows "*".
    TStatus SetNight(const QString& serial, const std::optional<TNightSchedule>& night);

    // The file's bytes as Write writes them.
    QByteArray ToBytes() const;
    // Replaces `path` whole, or leaves it as it was; the folder is made when
    // missing. The file is made readable for every user.
    TStatus Write(const QString& path = ClockNamesFile()) const;

private:
    QString Path;
    TKvDocument Doc;
    std::optional<TError> Failure;
};

// A clock as lists show it: "4781A01 – Kitchen", or the serial number alone
// for a clock without a name.
QString SerialWithName(const QString& serial, const QString& name);
