#pragma once
// The night schedule of a clock and what it asks of the clock at a given
// moment. Nothing here talks to a clock or reads a file: the window shows
// what it computes, and the sync service decides from it what to write.
//
// A schedule is kept in local wall time: 22:00 stays 22:00 across a change
// of daylight saving time or of the PC's time zone. The moments it gives are
// absolute (QDateTime in the zone asked about), so a caller may compare them
// with any clock.

#include "link/clockblock.h"

#include <QDateTime>
#include <QTimeZone>

#include <optional>

struct TNightSchedule {
    static constexpr int MinutesPerDay = 24 * 60;
    // Minutes after local midnight, 0 to 1439. From after To spans midnight
    // (22:00 to 07:00); From equal to To is no night at all.
    int From = 22 * 60;
    int To = 7 * 60;
    // The brightness during the night, in percent, as the clock's fixed
    // brightness takes it (0 to 100).
    int Brightness = 10;
    // Whether the light sensor is switched off during the night, so the
    // fixed brightness holds.
    bool SensorOff = true;

    bool HasNight() const { return From != To; }
    bool operator==(const TNightSchedule&) const = default;
};

// The two light settings the schedule changes in the clock's working copy.
struct TLightValues {
    int Brightness = 0; // normal_level
    bool SensorOn = false;
    bool operator==(const TLightValues&) const = default;
};

// The brightness and the sensor bit of a block.
TLightValues LightValuesOf(const Teep& block);
// `block` with those two set, every other field as it was.
Teep WithLightValues(Teep block, const TLightValues& values);
// What the night asks for: the schedule's brightness; the sensor off when
// the schedule says so, else as by day.
TLightValues NightValues(const TNightSchedule& schedule, const TLightValues& day);

enum class TPeriod { Day, Night };

struct TPeriodAt {
    TPeriod Period = TPeriod::Day;
    // When this period began and when the next switch is. Both invalid for
    // a schedule without night, which is day for ever.
    QDateTime Since;
    QDateTime Until;
};

// The period that holds at `moment`, with the schedule's times read as wall
// times of `zone`. A switch time that a change to summer time skips happens
// at the first moment after the gap; one that the change back repeats, at
// its first occurrence.
TPeriodAt PeriodAt(const TNightSchedule& schedule, const QDateTime& moment,
                   const QTimeZone& zone = QTimeZone::systemTimeZone());

// What a switch wrote into a clock's working copy, kept by the caller until
// the next one (the sync service in its state folder).
struct TSwitchRecord {
    QDateTime At; // when it was written
    TPeriod Period = TPeriod::Day;
    TLightValues Written;
    // The clock's own day values, written back when the night ends.
    TLightValues Day;
    bool operator==(const TSwitchRecord&) const = default;
};

struct TApplyInput {
    TNightSchedule Schedule;
    QDateTime Now;
    QTimeZone Zone = QTimeZone::systemTimeZone();
    // The last switch applied to this clock; none after a boot or before
    // the first.
    std::optional<TSwitchRecord> Last;
    // The values in the clock's working copy now.
    TLightValues Current;
    // The clock was plugged in (or the PC booted) since the last switch: it
    // powered up from its saved block, so Current is that block's.
    bool Attached = false;
};

struct TApplyDecision {
    enum class TAction {
        Write,      // write Values and keep Record
        AlreadySet, // the clock holds what the period asks for
        LeftAsSet,  // the user changed the clock by hand since the switch
    };
    TAction Action = TAction::AlreadySet;
    TPeriodAt Period;
    TLightValues Values;  // what the period asks for
    TSwitchRecord Record; // to keep after the write (Write only)
};

// Whether to write the night or day values into a clock now. A period that
// began after the last switch (or a PC clock moved back before it, or a
// clock just plugged in) is written; within the period of the last switch a
// clock whose values are no longer those written was changed by hand and is
// left as its user set it until the next switch.
//
// The day values are the clock's own: what its working copy held before the
// switch into night (the saved block, unless its user changed it since
// without saving), or, for a clock that just powered up, its saved block.
// They travel in the record through the night, since the working copy holds
// the night's values then.
TApplyDecision DecideApply(const TApplyInput& input);

// The light values "Save to clock" keeps while the night's are in the
// working copy: the clock's day values, which the switch into this night
// recorded, so that the clock powers up bright by day whatever its user
// saved at night. None when the working copy holds anything else (the day's
// values, or a brightness its user set by hand): that is saved as it is.
std::optional<TLightValues> DayValuesToSave(const TNightSchedule& schedule,
                                            const std::optional<TSwitchRecord>& last,
                                            const TLightValues& current, const QDateTime& now,
                                            const QTimeZone& zone = QTimeZone::systemTimeZone());
