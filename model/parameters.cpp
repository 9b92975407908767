/*
 * Turns NAME=VALUE arguments into settings of the clock's parameters, and fields of the clock's
 * block back into text. Parsing looks the name up in the parameter table and checks the value by
 * the parameter's kind, without needing a block. A flag or a hue name changes only part of a
 * field, so the final field value is worked out later, against the block's current contents, and
 * then written back. Reading goes the other way, from the raw field to text by the same kinds.
 */
#include "model/parameters.h"

#include "link/clockparams.h"
#include "link/clockproto.h"
#include "model/clockview.h"
#include "translate/translate.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace {

QString Tr(const char* text) {
    return TranslateText(QString::fromLatin1(text));
}

// The colour names a user may write: those a screen reader says for a
// panel, one per hue; the first hue of a name is the one it sets.
std::optional<int> HueNamed(QStringView word) {
    // The code is built at full brightness, so it is never 0, and off is ruled out: hue 0 becomes
    // 0x0F and gets a colour's name. Counting up makes the lowest hue win where several share a
    // name.
    for (int hue = 0; hue < 16; ++hue)
        if (word.compare(QLatin1String(ColorName(uint16_t(hue << 4 | 0x0F), false)),
                         Qt::CaseInsensitive) == 0)
            return hue;
    return std::nullopt;
}

// Lists a name shared by several hues once, at its first hue, which is also the one HueNamed
// picks.
QString HueNames() {
    QStringList names;
    for (int hue = 0; hue < 16; ++hue) {
        const QString name = QLatin1String(ColorName(uint16_t(hue << 4 | 0x0F), false));
        if (!names.contains(name)) names << name;
    }
    return names.join(QStringLiteral(", "));
}

// What the parameter takes, for a refusal.
QString Takes(const TParameter& p) {
    switch (p.Kind) {
    case TParameter::TKind::Color:
        return (p.CanOff ? Tr("takes a colour code from 00 to FFFF, off, or a colour: %1")
                         : Tr("takes a colour code from 00 to FFFF or a colour: %1"))
            .arg(HueNames());
    case TParameter::TKind::Rotation:
        return Tr("takes a whole number from -29 to 30");
    case TParameter::TKind::Option:
        return Tr("takes on or off");
    case TParameter::TKind::Brightness:
        return Tr("takes a percentage from 0 to %1").arg(EepMax::normal_level);
    case TParameter::TKind::MinuteEffect:
        // The limit is kept in hundredths of a second, hence the division for the message.
        return Tr("takes seconds from 0 to %1, with at most two decimals")
            .arg(EepMax::minute_time / 100);
    }
    return {};
}

// "2.5", "2,5", "10", "0.25" as hundredths; nothing for anything else.
std::optional<uint32_t> Hundredths(QStringView text) {
    if (text.endsWith(u's')) text.chop(1);
    // If both separators occur, the later one splits the text; the other stays in the whole part
    // and fails the digit test there.
    const qsizetype point = std::max(text.indexOf(u'.'), text.indexOf(u','));
    const QStringView whole = point < 0 ? text : text.left(point);
    const QStringView decimals = point < 0 ? QStringView() : text.mid(point + 1);
    // At most three whole digits keep the result at 99999 or less, far from overflow. A separator
    // needs digits on both sides, so ".5" and "5." are refused.
    if (whole.isEmpty() || whole.size() > 3 || decimals.size() > 2 ||
        (point >= 0 && decimals.isEmpty()))
        return std::nullopt;
    uint32_t value = 0;
    for (const QChar c : whole) {
        // isDigit also accepts digits of other scripts, which the subtraction of '0' would turn
        // into wrong numbers; the second test keeps to 0 to 9.
        if (!c.isDigit() || c.unicode() > u'9') return std::nullopt;
        value = value * 10 + uint32_t(c.unicode() - u'0');
    }
    // Always takes two places, filling in zeros: "2.5" goes 2, 25, 250, and "10" ends as 1000.
    for (qsizetype i = 0; i < 2; ++i) {
        const QChar c = i < decimals.size() ? decimals[i] : QChar(u'0');
        if (!c.isDigit() || c.unicode() > u'9') return std::nullopt;
        value = value * 10 + uint32_t(c.unicode() - u'0');
    }
    return value;
}

std::optional<int> WholeNumber(QStringView text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // toInt takes "+5" and " 5"; a user's "5" is enough.
    if (!ok || text.trimmed() != text || text.startsWith(u'+')) return std::nullopt;
    return value;
}

// Checks the text against the parameter's kind and range and returns nothing on refusal, leaving
// the message to the caller. The setting keeps a pointer to `p`, so `p` must outlive it.
std::optional<TParameterSetting> Value(const TParameter& p, QStringView text) {
    TParameterSetting setting;
    setting.Parameter = &p;
    switch (p.Kind) {
    case TParameter::TKind::Color: {
        if (text.compare(u"off", Qt::CaseInsensitive) == 0) {
            if (!p.CanOff) return std::nullopt;
            setting.Value = 0;
            return setting;
        }
        if (const std::optional<int> hue = HueNamed(text)) {
            // Only the hue is known here; SettingField adds the brightness from the block.
            setting.Hue = hue;
            return setting;
        }
        QStringView code = text;
        if (code.startsWith(u"0x", Qt::CaseInsensitive)) code = code.mid(2);
        bool ok = false;
        const uint value = code.toUInt(&ok, 16);
        // The length limit caps the code at FFFF. As with whole numbers, toUInt would let
        // surrounding blanks and a plus sign through.
        if (!ok || code.isEmpty() || code.size() > 4 || code.trimmed() != code ||
            code.startsWith(u'+'))
            return std::nullopt;
        setting.Value = value;
        return setting;
    }
    case TParameter::TKind::Rotation: {
        const std::optional<int> r = WholeNumber(text);
        if (!r || *r < -29 || *r > 30) return std::nullopt;
        // The block holds the rotation as an LED offset; ParameterText converts it back with
        // ShownRotation.
        setting.Value = RotationToLedOffset(*r);
        return setting;
    }
    case TParameter::TKind::Option:
        if (text.compare(u"on", Qt::CaseInsensitive) == 0)
            setting.Value = 1;
        else if (text.compare(u"off", Qt::CaseInsensitive) != 0)
            return std::nullopt;
        return setting;
    case TParameter::TKind::Brightness: {
        if (text.endsWith(u'%')) text.chop(1);
        const std::optional<int> percent = WholeNumber(text);
        if (!percent || *percent < 0 || uint32_t(*percent) > EepMax::normal_level)
            return std::nullopt;
        setting.Value = uint32_t(*percent);
        return setting;
    }
    case TParameter::TKind::MinuteEffect: {
        const std::optional<uint32_t> hundredths = Hundredths(text);
        if (!hundredths || *hundredths > EepMax::minute_time) return std::nullopt;
        setting.Value = *hundredths;
        return setting;
    }
    }
    return std::nullopt;
}

} // namespace

const TParameter* ParameterNamed(const QString& name) {
    for (const TParameter& p : Parameters)
        if (name == QLatin1String(p.Name)) return &p;
    return nullptr;
}

QStringList ParameterNames() {
    QStringList names;
    for (const TParameter& p : Parameters)
        names << QLatin1String(p.Name);
    return names;
}

// Copies Width bytes from the field's offset into a zeroed integer, so the unused high bytes read
// as 0. This relies on a little-endian host and a Width of at most 4.
uint32_t ParameterField(const TParameter& parameter, const Teep& eep) {
    uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const char*>(&eep) + parameter.Address,
                std::size_t(parameter.Width));
    return value;
}

// Overwrites the whole field, including flags that other parameters may keep in it, so an option's
// value must first be merged by SettingField.
void SetParameterField(const TParameter& parameter, Teep& eep, uint32_t value) {
    std::memcpy(reinterpret_cast<char*>(&eep) + parameter.Address, &value,
                std::size_t(parameter.Width));
}

bool ParameterSent(const TParameter& parameter, const TClockBlock& block) {
    return block.HasField(parameter.Address, int(parameter.Width));
}

QString ParameterText(const TParameter& parameter, const Teep& eep) {
    const uint32_t field = ParameterField(parameter, eep);
    switch (parameter.Kind) {
    case TParameter::TKind::Color:
        if (parameter.CanOff && field == 0) return QStringLiteral("off");
        return QString::asprintf("%02X", field);
    case TParameter::TKind::Rotation:
        return QString::number(ShownRotation(uint8_t(field)));
    case TParameter::TKind::Option:
        return (field & parameter.Mask) ? QStringLiteral("on") : QStringLiteral("off");
    case TParameter::TKind::Brightness:
        // The stored percentage as it is, not rounded to a multiple of 5 as the window's control
        // shows it.
        return QString::number(field);
    case TParameter::TKind::MinuteEffect:
        // Two fixed decimals guarantee a point before the zeros being cut: 250 gives "2.50" and
        // then "2.5", 1000 gives "10.00" and then "10". Without the point, "10" would shrink to
        // "1".
        return QString::number(field / 100.0, 'f', 2)
            .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    }
    return {};
}

TResult<TParameterSetting> ParseParameterSetting(const QString& argument) {
    const qsizetype equals = argument.indexOf(u'=');
    // Catches both a missing '=' and an empty name before it.
    if (equals <= 0)
        return TError{Tr("%1 is no NAME=VALUE; the names: %2")
                          .arg(argument, ParameterNames().join(QStringLiteral(", ")))};
    const QString name = argument.left(equals);
    const TParameter* parameter = ParameterNamed(name);
    if (!parameter)
        return TError{Tr("unknown parameter %1; the names: %2")
                          .arg(name, ParameterNames().join(QStringLiteral(", ")))};
    std::optional<TParameterSetting> setting =
        Value(*parameter, QStringView(argument).mid(equals + 1));
    // One arg call fills all three places at once, so a "%1" inside the user's own text is not
    // replaced in turn.
    if (!setting) return TError{QStringLiteral("%1: %2 %3").arg(argument, name, Takes(*parameter))};
    setting->Given = argument;
    return *setting;
}

// Gives the complete new field for a setting. It depends on the field's present value, so when
// several settings touch one field, each must be written before the next is worked out.
uint32_t SettingField(const TParameterSetting& setting, const Teep& eep) {
    const TParameter& p = *setting.Parameter;
    const uint32_t current = ParameterField(p, eep);
    if (p.Kind == TParameter::TKind::Option) return WithFlag(current, p.Mask, setting.Value != 0);
    if (setting.Hue) {
        // The code's brightness stays; a field that is off, or dark, comes
        // on at full brightness.
        const uint32_t brightness = (current & 0x0F) ? (current & 0x0F) : 0x0F;
        // With hue 4, a field of 0x27 becomes 0x47, while 0x20 or 0 becomes 0x4F.
        return uint32_t(*setting.Hue) << 4 | brightness;
    }
    return setting.Value;
}
