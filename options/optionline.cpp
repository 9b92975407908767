#include "options/optionline.h"

#include <QFile>

namespace {

const QString SimulateName = QStringLiteral("simulate");

// The option's name as QCommandLineParser sees it: dashes and "=value" gone.
QString OptionName(const QString& arg) {
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    return equals < 0 ? name : name.left(equals);
}

bool IsOption(const QString& arg) {
    return arg.size() > 1 && arg.startsWith(QLatin1Char('-'));
}

// A word behind one dash ("-json") is no option: long options take two.
bool IsSingleDashWord(const QString& arg) {
    return IsOption(arg) && !arg.startsWith(QLatin1String("--")) && OptionName(arg).size() > 1;
}

} // namespace

TArguments DecodeArguments(int argc, const char* const* argv) {
    TArguments out;
    for (int i = 0; i < argc; ++i) {
        const QByteArray given(argv[i]);
        const QString decoded = QFile::decodeName(given);
        out.Args << decoded;
        if (QFile::encodeName(decoded) != given) out.Undecodable << given;
    }
    return out;
}

QString EscapedBytes(const QByteArray& bytes) {
    QString out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F)
            out += QChar(byte);
        else
            out += QStringLiteral("\\x") +
                   QStringLiteral("%1").arg(unsigned(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

TOptionLine::TOptionLine(const QList<QCommandLineOption>& options, int maxSimulated)
    : MaxSimulated(maxSimulated) {
    // "-abc" is neither -a -b -c nor --abc (Parse reports it as unknown).
    Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    Parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    Parser.addOption(QCommandLineOption(SimulateName, QString(), QStringLiteral("N")));
    ValueOptions << SimulateName;
    for (const QCommandLineOption& option : options) {
        Parser.addOption(option);
        if (!option.valueName().isEmpty()) ValueOptions << option.names();
    }
}

bool TOptionLine::TakesNextAsValue(const QString& arg) const {
    if (!arg.startsWith(QLatin1String("--")) || arg.contains(QLatin1Char('='))) return false;
    const QString name = OptionName(arg);
    // A bare --simulate is one clock and takes no value.
    return name != SimulateName && ValueOptions.contains(name);
}

void TOptionLine::Parse(const QStringList& args) {
    // QCommandLineParser has no optional values: a bare --simulate is made
    // explicit, so the word after it stays a word.
    // The word after an option that takes a value is that value, whatever
    // it looks like ("--serial -A1" names the clock "-A1").
    QStringList line{args.value(0)};
    bool optionsEnd = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!optionsEnd && i > 1 && TakesNextAsValue(args[i - 1])) {
            line << arg;
            continue;
        }
        if (arg == QLatin1String("--")) optionsEnd = true;
        if (!optionsEnd && arg == QLatin1String("--simulate"))
            line << QStringLiteral("--simulate=1");
        else if (optionsEnd || !IsSingleDashWord(arg))
            line << arg;
    }
    // Its own error text is not used: the mistakes are found below, with
    // the argument as typed.
    (void)Parser.parse(line);

    const QStringList unknown = Parser.unknownOptionNames();
    optionsEnd = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!optionsEnd && i > 1 && TakesNextAsValue(args[i - 1])) continue;
        if (arg == QLatin1String("--")) optionsEnd = true;
        if (optionsEnd || !IsOption(arg)) continue;
        const QString name = OptionName(arg);
        if (IsSingleDashWord(arg) || unknown.contains(name)) {
            Found.append({Mistake::TKind::UnknownOption, arg, name});
        } else if (ValueOptions.contains(name) && !arg.contains(QLatin1Char('=')) &&
                   i + 1 == args.size() && name != SimulateName) {
            Found.append({Mistake::TKind::MissingValue, arg, name});
        } else if (name == SimulateName) {
            bool ok = false;
            const QString value = arg.contains(QLatin1Char('='))
                                      ? arg.mid(arg.indexOf(QLatin1Char('=')) + 1)
                                      : QStringLiteral("1");
            const int n = value.toInt(&ok);
            if (ok && n >= 1 && n <= MaxSimulated)
                SimulatedClocks = n;
            else
                Found.append({Mistake::TKind::BadSimulate, arg, name});
        }
    }
}
