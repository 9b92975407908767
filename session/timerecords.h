#pragma once
// What the program knows of each clock's timekeeping, kept on the PC (never
// on the clock): every setting with the offset measured right before and
// right after it, who set it, and how early its time frame is sent. Two
// settings in a row give the clock's drift: the offset it gathered from the
// one to the other.
//
// Each program keeps its own file and reads the others': the sync service
// in its state folder (systemd's StateDirectory, readable by every user),
// the window and veltrixctl in the user's state folder. A clock's records
// are those of every file together, by the time of each setting.
//
// The file, "clocks" in its folder, is text, a line each:
//   veltrix-time-records 1
//   clock SERIAL LEAD_MS                  (the serial percent-encoded)
//   set UTC_TIME BY BEFORE_MS BEFORE_UNCERTAINTY_MS AFTER_MS AFTER_UNCERTAINTY_MS
// with "-" for an offset not measured; the set lines follow their clock's.
// Lines it does not know are skipped, so a later version's file still reads.

#include "storage/result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

enum class TSetBy { Window, Veltrixctl, Service };
// "window", "veltrixctl", "service": the words the file and the JSON use.
QString SetByWord(TSetBy by);
std::optional<TSetBy> SetByFromWord(const QString& word);

struct TMeasuredOffset {
    double Ms = 0;
    double UncertaintyMs = 0;
};

struct TTimeSetRecord {
    QDateTime At; // the PC's time the clock was given, in UTC
    TSetBy By = TSetBy::Veltrixctl;
    std::optional<TMeasuredOffset> Before; // how far off it was right before
    std::optional<TMeasuredOffset> After;  // and right after
};

struct TDrift {
    double Ppm = 0; // positive: the clock gains
    double UncertaintyPpm = 0;
    double SecondsPerDay() const { return Ppm * 86400e-6; }
    QDateTime From, To; // the two settings it was measured between
};

struct TClockTimeRecords {
    double LeadMs = 0;                // how early its time frame goes out
    std::vector<TTimeSetRecord> Sets; // oldest first
    const TTimeSetRecord* Last() const { return Sets.empty() ? nullptr : &Sets.back(); }
};

// The drift of the newest pair of settings in a row far enough apart to
// tell it: the offset before the later one, less the offset after the
// earlier one (0 when not measured), over the time between them. A pair
// whose offset grew beyond what a running clock drifts (the clock or the
// PC was set otherwise meanwhile, a daylight-saving change) tells none.
std::optional<TDrift> DriftOf(const std::vector<TTimeSetRecord>& sets);
// Two settings closer than this tell the measurement's scatter, not a drift.
constexpr int MinDriftSpanSeconds = 15 * 60;
// Beyond this no quartz drifts: such a pair was set otherwise meanwhile.
constexpr double MaxDriftPpm = 1000;

class TTimeRecords {
public:
    // `ownFolder`: where this program keeps its file (empty: nowhere, the
    // records are only read); `otherFolders`: the other programs' folders.
    TTimeRecords(QString ownFolder, QStringList otherFolders);

    // The clock's records from every file; none when there are no files.
    TClockTimeRecords Of(const QString& serial) const;
    // Adds a setting of the clock and its lead for the next one to this
    // program's file. The file is created readable by everyone, as the
    // window reads the service's.
    TStatus Add(const QString& serial, const TTimeSetRecord& set, double leadMs);

    // How many settings a file keeps per clock.
    static constexpr int KeptSets = 8;

    // The file's text and its reading, for the tests.
    struct TFileClock {
        QString Serial;
        TClockTimeRecords Records;
    };
    static QByteArray Encode(const std::vector<TFileClock>& clocks);
    static std::vector<TFileClock> Decode(const QByteArray& text);

private:
    std::vector<TFileClock> ReadFolder(const QString& folder) const;

    QString Own;
    QStringList Others;
};

// Where each program keeps its file: the service's folder ($STATE_DIRECTORY
// when systemd starts it), the user's ($XDG_STATE_HOME/veltrix, or
// ~/.local/state/veltrix), and the service's folder as installed.
QString UserTimeRecordFolder();
QString ServiceTimeRecordFolder();
