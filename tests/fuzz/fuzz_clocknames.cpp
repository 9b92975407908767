// The clock names file over any bytes. Whatever a hand or a broken disk left
// in it: a name found is one the writer would accept, a clock is found by
// its name, the file written back reads to the same names and nights and
// writes the same bytes again, a content the writer accepts stays accepted
// once written, and a night's period holds the moment it was asked for.

#include "clocknames/clocknames.h"
#include "clocknames/nightschedule.h"
#include "support/require.h"

#include <QDateTime>
#include <QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(TClockNames::MaxFileSize)) return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TClockNames names = TClockNames::FromBytes(bytes);
    const QStringList problems = names.Problems();
    const QByteArray written = names.ToBytes();
    const TClockNames again = TClockNames::FromBytes(written);
    Require(again.ToBytes() == written, "the file written back writes the same bytes");
    Require(!problems.isEmpty() || again.Problems().isEmpty(),
            "accepted content stays accepted once written");

    const QDateTime moment(QDate(2026, 3, 29), QTime(1, 30), QTimeZone::utc());
    const QTimeZone berlin("Europe/Berlin");
    QStringList serials = names.Serials();
    serials << TClockNames::AllClocks;
    for (const QString& serial : serials) {
        const QString name = names.Name(serial);
        RequireSame(again.Name(serial), name, "a name reads back");
        Require(again.Night(serial) == names.Night(serial), "a night reads back");
        if (!name.isEmpty()) {
            const TResult<QString> checked = CheckedName(name);
            Require(checked.Ok() && checked.Value() == name, "a name found is a valid name");
            Require(names.SerialsNamed(name).contains(serial), "a clock is found by its name");
        }
        if (const auto night = names.Night(serial)) {
            const TPeriodAt at = PeriodAt(*night, moment, berlin);
            Require(at.Since.isValid() == night->HasNight() &&
                        at.Until.isValid() == night->HasNight(),
                    "a night has switches, no night none");
            if (night->HasNight())
                Require(at.Since <= moment && moment < at.Until, "the period holds its moment");
        }
    }
    return 0;
}
