#include "session/timesync.h"

#include <cmath>

double NextLead(double leadMs, const TClockOffset& after) {
    // Behind after the setting: the frame arrived late by that much. A
    // figure within the measurement's own uncertainty says nothing.
    const double late = -after.Ms;
    if (std::abs(late) <= std::max(LandingToleranceMs, after.UncertaintyMs)) return leadMs;
    return leadMs + late;
}

std::vector<TClockSetOutcome> SetClocksLanding(TClockLink& link, TTimeRecords& records, TSetBy by,
                                               const std::vector<int>& indexes,
                                               const TSecondEdgeWait& wait,
                                               std::vector<std::optional<TClockOffset>> before,
                                               bool measure) {
    const int chosenBefore = link.ChosenIndex();
    std::vector<TClockSetOutcome> outcomes(indexes.size());
    before.resize(indexes.size());
    std::vector<double> leads(indexes.size());
    for (std::size_t k = 0; k < indexes.size(); ++k) {
        const QString serial = link.Clocks().value(indexes[k]);
        leads[k] = records.Of(serial).LeadMs;
        if (!before[k] && measure) {
            // A clock whose offset cannot be measured is set all the same:
            // what goes to it is the PC's time.
            const TClockResult<TClockOffset> measured = link.MeasureOffset(indexes[k], wait);
            if (measured) before[k] = measured.Value();
        }
        outcomes[k].Before = before[k];
    }

    // The first round sets every clock; a second one those that landed
    // off by more than the aim, with the lead the first one taught.
    std::vector<std::size_t> toSet(indexes.size());
    for (std::size_t k = 0; k < toSet.size(); ++k)
        toSet[k] = k;
    for (int round = 0; round < 2 && !toSet.empty() && !wait.Cancelled(); ++round) {
        std::vector<int> clocks;
        std::vector<double> roundLeads;
        for (const std::size_t k : toSet) {
            clocks.push_back(indexes[k]);
            roundLeads.push_back(leads[k]);
        }
        const std::vector<TClockLink::TTimeSet> set =
            link.SetTimeOfClocks(clocks, wait, roundLeads);
        std::vector<std::size_t> again;
        for (std::size_t j = 0; j < toSet.size(); ++j) {
            const std::size_t k = toSet[j];
            TClockSetOutcome& outcome = outcomes[k];
            // A correction that fails leaves the first setting standing: the
            // clock has the PC's time, a few milliseconds off.
            if (round > 0 && !set[j].Status) continue;
            outcome.Status = set[j].Status;
            outcome.At = set[j].At;
            outcome.After.reset();
            if (!outcome.Status || !measure) continue;
            // Right after a setting the clock's edge is near the PC's.
            const TClockResult<TClockOffset> after = link.MeasureOffset(indexes[k], wait, 0.0);
            if (!after) continue;
            outcome.After = after.Value();
            leads[k] = NextLead(leads[k], after.Value());
            if (std::abs(after.Value().Ms) > LandingAimMs) again.push_back(k);
        }
        toSet = std::move(again);
    }

    for (std::size_t k = 0; k < indexes.size(); ++k) {
        TClockSetOutcome& outcome = outcomes[k];
        if (!outcome.Status) continue;
        const QString serial = link.Clocks().value(indexes[k]);
        const auto offset =
            [](const std::optional<TClockOffset>& o) -> std::optional<TMeasuredOffset> {
            if (!o) return std::nullopt;
            return TMeasuredOffset{o->Ms, o->UncertaintyMs};
        };
        const TTimeSetRecord record{outcome.At.toUTC(), by, offset(outcome.Before),
                                    offset(outcome.After)};
        if (const TStatus kept = records.Add(serial, record, leads[k]); !kept)
            outcome.RecordError = kept.Message();
        outcome.Drift = DriftOf(records.Of(serial).Sets);
        if (!outcome.Drift) {
            // Without its own file (nothing kept) the drift still comes
            // from the records read and this setting.
            std::vector<TTimeSetRecord> sets = records.Of(serial).Sets;
            if (sets.empty() || sets.back().At != record.At) sets.push_back(record);
            outcome.Drift = DriftOf(sets);
        }
    }
    link.Choose(chosenBefore);
    return outcomes;
}
