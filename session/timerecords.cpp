/*
 * Keeps a history of when each clock was set and how far off it was, as a small text file per
 * folder, and works out a clock's drift from it. Add rewrites the file in the own folder only,
 * under a file lock; Of merges the own folder with the others into one list sorted by time, the
 * order DriftOf needs. Encode and Decode are a pair: a change of the line layout must be made in
 * both.
 */
#include "session/timerecords.h"

#include "storage/filelock.h"
#include "storage/wholefile.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

const QString FileName = QStringLiteral("clocks");
const QByteArray Header = "veltrix-time-records 1";

// One decimal is kept: 12.34 is stored as 12.3.
QByteArray Number(double ms) {
    return QByteArray::number(ms, 'f', 1);
}

// A missing offset still fills two fields, so a set line has seven fields either way.
QByteArray OffsetFields(const std::optional<TMeasuredOffset>& offset) {
    if (!offset) return "- -";
    return Number(offset->Ms) + ' ' + Number(offset->UncertaintyMs);
}

// The dashes of a missing offset fail to parse and so come back as no offset. "nan" and "inf" do
// parse as doubles, hence the check for finite values.
std::optional<TMeasuredOffset> OffsetFrom(const QByteArray& ms, const QByteArray& uncertainty) {
    bool ok1 = false, ok2 = false;
    const double value = ms.toDouble(&ok1);
    const double spread = uncertainty.toDouble(&ok2);
    if (!ok1 || !ok2 || !std::isfinite(value) || !std::isfinite(spread)) return std::nullopt;
    return TMeasuredOffset{value, spread};
}

} // namespace

QString SetByWord(TSetBy by) {
    switch (by) {
    case TSetBy::Window:
        return QStringLiteral("window");
    case TSetBy::Veltrixctl:
        return QStringLiteral("veltrixctl");
    case TSetBy::Service:
        return QStringLiteral("service");
    }
    return {};
}

// Compares against SetByWord, so the words are spelled in one place; a new TSetBy value must also
// join this list to be read back.
std::optional<TSetBy> SetByFromWord(const QString& word) {
    for (const TSetBy by : {TSetBy::Window, TSetBy::Veltrixctl, TSetBy::Service})
        if (word == SetByWord(by)) return by;
    return std::nullopt;
}

// Goes from the newest pair of neighbouring sets to the oldest and answers with the first usable
// one. The drift is what the clock gained between the end of one set and the start of the next:
// from 0 ms after a set to 864 ms before the next one, a day (86,400,000 ms) later, is 10 ppm.
// Fewer than two sets give no drift.
std::optional<TDrift> DriftOf(const std::vector<TTimeSetRecord>& sets) {
    for (std::size_t k = sets.size(); k-- > 1;) {
        const TTimeSetRecord& earlier = sets[k - 1];
        const TTimeSetRecord& later = sets[k];
        if (!later.Before) continue;
        const qint64 spanMs = earlier.At.msecsTo(later.At);
        // Over a short span the uncertainty of the two offsets would outweigh the drift. Sets out
        // of order give a negative span and are passed over here as well.
        if (spanMs < qint64(MinDriftSpanSeconds) * 1000) continue;
        const TMeasuredOffset start = earlier.After.value_or(TMeasuredOffset{});
        const double gathered = later.Before->Ms - start.Ms;
        const double ppm = gathered / double(spanMs) * 1e6;
        // Such a jump is not taken as drift; the search goes on with the next older pair.
        if (std::abs(ppm) > MaxDriftPpm) continue;
        // Both uncertainties add up as the worst case: 5 ms and 3 ms over a day make about 0.09
        // ppm.
        const double spread =
            (later.Before->UncertaintyMs + start.UncertaintyMs) / double(spanMs) * 1e6;
        return TDrift{ppm, spread, earlier.At, later.At};
    }
    return std::nullopt;
}

TTimeRecords::TTimeRecords(QString ownFolder, QStringList otherFolders)
    : Own(std::move(ownFolder)), Others(std::move(otherFolders)) {}

QByteArray TTimeRecords::Encode(const std::vector<TFileClock>& clocks) {
    QByteArray out = Header + '\n';
    for (const TFileClock& clock : clocks) {
        // Percent-encoding keeps a space or line break in a serial from splitting the line. The
        // set lines that follow belong to this clock until the next clock line.
        out += "clock " + QUrl::toPercentEncoding(clock.Serial) + ' ' +
               Number(clock.Records.LeadMs) + '\n';
        for (const TTimeSetRecord& set : clock.Records.Sets)
            out += "set " + set.At.toUTC().toString(Qt::ISODateWithMs).toLatin1() + ' ' +
                   SetByWord(set.By).toLatin1() + ' ' + OffsetFields(set.Before) + ' ' +
                   OffsetFields(set.After) + '\n';
    }
    return out;
}

// A wrong first line gives no records at all; after that, a line that does not fit is skipped by
// itself. The header has two fields, so the loop passes over it.
std::vector<TTimeRecords::TFileClock> TTimeRecords::Decode(const QByteArray& text) {
    std::vector<TFileClock> clocks;
    const QList<QByteArray> lines = text.split('\n');
    if (lines.value(0).trimmed() != Header) return clocks;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() == 3 && f[0] == "clock") {
            bool ok = false;
            const double lead = f[2].toDouble(&ok);
            // An unreadable lead becomes 0 instead of dropping the clock, since its set lines
            // would otherwise be added to the clock before it.
            clocks.push_back(
                {QUrl::fromPercentEncoding(f[1]), {ok && std::isfinite(lead) ? lead : 0.0, {}}});
        } else if (f.size() == 7 && f[0] == "set" && !clocks.empty()) {
            const QDateTime at =
                QDateTime::fromString(QString::fromLatin1(f[1]), Qt::ISODateWithMs);
            const std::optional<TSetBy> by = SetByFromWord(QString::fromLatin1(f[2]));
            if (!at.isValid() || !by) continue;
            clocks.back().Records.Sets.push_back(
                {at.toUTC(), *by, OffsetFrom(f[3], f[4]), OffsetFrom(f[5], f[6])});
        }
    }
    return clocks;
}

std::vector<TTimeRecords::TFileClock> TTimeRecords::ReadFolder(const QString& folder) const {
    if (folder.isEmpty()) return {};
    QFile file(QDir(folder).filePath(FileName));
    // A file that is not there or cannot be read holds no records: the
    // clocks are set all the same.
    if (!file.open(QIODevice::ReadOnly)) return {};
    // At most 1 MiB is read, whatever the file's size.
    constexpr qint64 MostBytes = 1 << 20;
    return Decode(file.read(MostBytes));
}

TClockTimeRecords TTimeRecords::Of(const QString& serial) const {
    TClockTimeRecords merged;
    QDateTime leadFrom;
    QStringList folders = Others;
    folders.prepend(Own);
    // The service reads its own folder as its own, not twice.
    folders.removeDuplicates();
    for (const QString& folder : folders) {
        for (const TFileClock& clock : ReadFolder(folder)) {
            if (clock.Serial != serial) continue;
            for (const TTimeSetRecord& set : clock.Records.Sets)
                merged.Sets.push_back(set);
            // The lead of the file that set the clock last: the newest
            // measurement of how late its frames arrive.
            const TTimeSetRecord* last = clock.Records.Last();
            const QDateTime at = last ? last->At : QDateTime();
            // Until a file with a valid last set turns up, the latest one read gives the lead. On
            // equal times the earlier folder wins, and the own folder comes first.
            if (!leadFrom.isValid() || (at.isValid() && at > leadFrom)) {
                merged.LeadMs = clock.Records.LeadMs;
                leadFrom = at;
            }
        }
    }
    // Each file is in its own order, so the merged list has to be sorted; sets of the same time
    // stay in folder order, own first.
    std::stable_sort(merged.Sets.begin(), merged.Sets.end(),
                     [](const TTimeSetRecord& a, const TTimeSetRecord& b) { return a.At < b.At; });
    return merged;
}

TStatus TTimeRecords::Add(const QString& serial, const TTimeSetRecord& set, double leadMs) {
    // Without an own folder nothing is kept, and that is no error.
    if (Own.isEmpty()) return {};
    if (!QDir().mkpath(Own))
        return TError{
            QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(Own))};
    const QString path = QDir(Own).filePath(FileName);
    // Two programs of one user setting clocks at once each keep the other's
    // record: the read, the change and the write are one step for both.
    const TFileLock lock(path);
    std::vector<TFileClock> clocks = ReadFolder(Own);
    auto found = std::find_if(clocks.begin(), clocks.end(),
                              [&](const TFileClock& c) { return c.Serial == serial; });
    if (found == clocks.end()) {
        clocks.push_back({serial, {}});
        // Adding may move the vector's storage, so the iterator is taken anew.
        found = clocks.end() - 1;
    }
    found->Records.LeadMs = leadMs;
    std::vector<TTimeSetRecord>& sets = found->Records.Sets;
    sets.push_back(set);
    sets.back().At = set.At.toUTC();
    // The oldest entries are at the front, as each set is added at the end; the newest KeptSets
    // remain.
    if (sets.size() > std::size_t(KeptSets)) sets.erase(sets.begin(), sets.end() - KeptSets);
    // Asked before the write, which creates the file.
    const bool fresh = !QFile::exists(path);
    const TFileWrite written = WriteWholeFile(path, Encode(clocks));
    if (!written)
        return TError{QStringLiteral("cannot keep the clock's time records in %1: %2")
                          .arg(QDir::toNativeSeparators(path), written.Error)};
    // The service's umask keeps its files to itself; these are for everyone
    // to read.
    if (fresh)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::ReadOther);
    return {};
}

QString UserTimeRecordFolder() {
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored like an empty one, and the folder is then
    // .local/state/veltrix in the home directory.
    const QString base = !state.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(state))
                             ? QString::fromLocal8Bit(state)
                             : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/veltrix");
}

QString ServiceTimeRecordFolder() {
    // systemd hands the service its folder; the others read it where the
    // unit's StateDirectory= puts it.
    const QByteArray given = qgetenv("STATE_DIRECTORY");
    // systemd separates several state directories with colons; the first one is used.
    if (!given.isEmpty()) return QString::fromLocal8Bit(given.split(':').first());
    return QStringLiteral("/var/lib/veltrix-clock-sync");
}
