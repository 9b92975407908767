#pragma once
// The parameters a user reads and sets by name, one row each in the order
// of the window: their stable names, what a user writes for a value, and
// the field each one is. veltrixctl's get and set, its help, the completions
// and the man page all take the names from this table. A value is checked
// with the same range rules as a profile's key before anything reaches a
// clock; the block's own rules are link/clockparams.h.

#include "link/clockblock.h"
#include "link/comhid.h"
#include "storage/result.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

struct TParameter {
    enum class TKind { Color, Rotation, Option, Brightness, MinuteEffect };
    const char* Name; // English and stable: scripts and the JSON name it so
    TKind Kind;
    int Address; // of the field in the block
    TWidth Width;
    bool CanOff = false; // a colour whose code 0 means off
    uint32_t Mask = 0;   // an option's bit of clk_flags
};

inline constexpr std::array<TParameter, 15> Parameters{{
    {"hour-color", TParameter::TKind::Color, EepAddr::hour_col, TWidth::TWORD},
    {"minute-color", TParameter::TKind::Color, EepAddr::min_col, TWidth::TWORD},
    {"second-color", TParameter::TKind::Color, EepAddr::sec_col, TWidth::TWORD, true},
    {"empty-color", TParameter::TKind::Color, EepAddr::fill_col, TWidth::TWORD, true},
    {"marker15-color", TParameter::TKind::Color, EepAddr::disp_15_col, TWidth::TWORD, true},
    {"marker5-color", TParameter::TKind::Color, EepAddr::disp_05_col, TWidth::TWORD, true},
    {"rotation", TParameter::TKind::Rotation, EepAddr::led_offset, TWidth::TBYTE},
    {"min-hour-flash", TParameter::TKind::Option, EepAddr::clk_flags, TWidth::TLONG, false,
     ClkFlag::MinHour},
    {"brightness-sensor", TParameter::TKind::Option, EepAddr::clk_flags, TWidth::TLONG, false,
     ClkFlag::Sensor},
    {"mirror", TParameter::TKind::Option, EepAddr::clk_flags, TWidth::TLONG, false,
     ClkFlag::Mirror},
    {"minute-pulse", TParameter::TKind::Option, EepAddr::clk_flags, TWidth::TLONG, false,
     ClkFlag::MinPulse},
    {"empty-seconds", TParameter::TKind::Option, EepAddr::clk_flags, TWidth::TLONG, false,
     ClkFlag::EmptySecs},
    {"wheel-direction", TParameter::TKind::Option, EepAddr::clk_flags, TWidth::TLONG, false,
     ClkFlag::EncDir},
    {"brightness", TParameter::TKind::Brightness, EepAddr::normal_level, TWidth::TBYTE},
    {"minute-effect", TParameter::TKind::MinuteEffect, EepAddr::minute_time, TWidth::TWORD},
}};

// The row of that name (letter case as given), or null.
const TParameter* ParameterNamed(const QString& name);
QStringList ParameterNames();

// The field of the parameter as the block holds it (an option: the whole
// flags word).
uint32_t ParameterField(const TParameter& parameter, const Teep& eep);
// Whether the clock sent the parameter's field (TClockBlock::Sent).
bool ParameterSent(const TParameter& parameter, const TClockBlock& block);

// The value as a user writes it and `get` prints it: a colour's code in
// upper-case hex (at least two digits) or "off", the rotation -29..30,
// "on"/"off", the brightness in percent, the minute effect in seconds
// ("2.5").
QString ParameterText(const TParameter& parameter, const Teep& eep);

// One NAME=VALUE of a command line, checked: the value is in the range a
// profile's key may bring (link/clockblock.h, EepMax). A colour by name sets
// the hue and keeps the field's brightness (full brightness for a field that
// is off), so the new code depends on the block it goes to.
struct TParameterSetting {
    const TParameter* Parameter = nullptr;
    uint32_t Value = 0;     // the code, LED index, 0/1, percent or hundredths
    std::optional<int> Hue; // a colour by name: its hue, the brightness the field's
    QString Given;          // as typed, for messages
};
// The refusal names the argument and says what the parameter takes.
TResult<TParameterSetting> ParseParameterSetting(const QString& argument);
// The field's new value when `setting` goes to a block `eep`.
uint32_t SettingField(const TParameterSetting& setting, const Teep& eep);
// Puts a field value into the block.
void SetParameterField(const TParameter& parameter, Teep& eep, uint32_t value);
