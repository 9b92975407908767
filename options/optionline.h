#pragma once
// The command line of both programs, on QCommandLineParser: each program
// names its own options, and both share --simulate[=N] (N simulated clocks;
// a bare --simulate is one clock). Options may
// stand anywhere; "--" ends them. What was not understood is kept as the
// user typed it, in the order given, so each program can report it its way.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The process's arguments, program name first, each decoded as a file name
// is (QFile::decodeName). A text holds only what decodes: a name in another
// encoding (Latin-1 on a UTF-8 system) would come back as other bytes and
// reach another file, so such an argument is kept aside, as given.
struct TArguments {
    QStringList Args;
    QList<QByteArray> Undecodable; // the arguments that do not encode back
};
TArguments DecodeArguments(int argc, const char* const* argv);
// Bytes for a message: printable ASCII as it is, every other byte \xHH.
QString EscapedBytes(const QByteArray& bytes);

class TOptionLine {
public:
    // `options`: the program's own options besides --simulate; at most
    // `maxSimulated` simulated clocks.
    TOptionLine(const QList<QCommandLineOption>& options, int maxSimulated);

    // Parses `args`, the program's name first.
    void Parse(const QStringList& args);

    bool IsSet(const QString& name) const { return Parser.isSet(name); }
    // The option's last value; empty when it is not set.
    QString Value(const QString& name) const { return Parser.value(name); }
    // The words that are no options, in order.
    QStringList Words() const { return Parser.positionalArguments(); }

    // The number of simulated clocks; nothing for real devices (also when
    // the number given is out of range: see Mistakes).
    std::optional<int> Simulated() const { return SimulatedClocks; }

    struct Mistake {
        enum class TKind {
            UnknownOption, // an option neither program part knows
            BadSimulate,   // --simulate=N with N out of range or no number
            MissingValue,  // an option that takes a value, at the end of the line
        };
        TKind Kind;
        QString Argument; // as typed
        QString Option;   // the option's name, without dashes
    };
    // What was not understood, in the order of the line.
    const QList<Mistake>& Mistakes() const { return Found; }

private:
    // Whether `arg` is an option whose value is the next word.
    bool TakesNextAsValue(const QString& arg) const;

    QCommandLineParser Parser;
    QStringList ValueOptions;
    int MaxSimulated;
    std::optional<int> SimulatedClocks;
    QList<Mistake> Found;
};
