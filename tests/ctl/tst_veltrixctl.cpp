// veltrixctl: the command lines a script types and what comes back (exit
// status, stdout, stderr), run as a process against simulated clocks whose
// permanent copies live in a folder of the test's own; and the library
// in-process for the time frame at the edge of a second, a misbehaving
// clock and a machine without a usable clock.

#include "common/fakepcclock.h"
#include "common/fullfolder.h"
#include "common/specialfiles.h"
#include "ctl/ctlrunner.h"
#include "link/clockparams.h"
#include "link/factoryblock.h"
#include "profiles/kvstore.h"
#include "sim/simbus.h"
#include "support/ctlprocess.h"
#include "support/fakehid.h"
#include "support/faultyclock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The PC's clock of the sync cases: 400 ms into a second, moving 1 ms a
// reading, and a script's sleep, which handles no messages.
FakePcClock SyncPcClock() {
    // The next full second from here is 09:41:08 on Tuesday, 13 January 2015, so cases built on
    // this clock expect 09:41:08 in their texts and 13 41 15 00 08 41 09 00 in the time frame.
    // Moving the start by a second or more means changing those expectations too.
    FakePcClock pcClock;
    pcClock.Time = QDateTime(QDate(2015, 1, 13), QTime(9, 41, 7, 400));
    pcClock.StepMs = 1;
    pcClock.HandleMessagesInSleep = false;
    return pcClock;
}

// Answers CmdEepSave with "Execution Failed" and everything else as usual.
class TSaveRefusingClock : public TFaultyClock {
public:
    using TFaultyClock::TFaultyClock;

protected:
    // Byte 2 of a frame is the command. Any other command goes to the base class before an answer
    // is begun, so reads and writes of the working block succeed and a load gets as far as its
    // save. The refusal comes back as status 0xC7 in the clockFailures row "save refused".
    void OnRequest(const uint8_t* frame) override {
        if (frame[2] != CmdEepSave) return TFaultyClock::OnRequest(frame);
        BeginAnswer(frame[2]);
        AnswerDone(ClockCode::ExecutionFailed);
    }
};

// Runs OnTimeSet as the time frame arrives (a clock plugged in meanwhile).
class TPluggingClock : public TFaultyClock {
public:
    using TFaultyClock::TFaultyClock;
    // Left empty unless a case wants the hook; OnRequest tests it first, because calling an empty
    // std::function throws std::bad_function_call.
    std::function<void()> OnTimeSet;

protected:
    // The base class handles the frame before the hook runs, so by the time another clock appears
    // on the bus this one has already received its time.
    void OnRequest(const uint8_t* frame) override {
        TFaultyClock::OnRequest(frame);
        if (frame[2] == CmdTimeSet && OnTimeSet) OnTimeSet();
    }
};

// Starts from the factory block and changes just the fields a case cares about, so signature,
// version and size stay valid unless the case alters them. The callback sees the block as a Teep
// record, while callers such as shortBlock index the same block by byte.
TSimClock::Block BlockWith(const std::function<void(Teep&)>& change) {
    TSimClock::Block block = TSimClock::DefaultBlock();
    change(block);
    return block;
}

// The order is the one in which clocks are attached, and the error texts list them in that order
// after "attached:".
const QString TwoClocks = QStringLiteral("SIM0001, SIM0002");
// Why a transfer of TFaultyClock::FailTransfers fails, as the link says it.
const QString TransferCause =
    QStringLiteral("feature report write failed: simulated transfer failure");

// A clock offset that stands for a clock showing 31 February.
constexpr int Invalid = std::numeric_limits<int>::min();
// One that stands for a clock showing 99:99:99, which no clock shows.
constexpr int Impossible = Invalid + 1;

} // namespace

// Qt Test pairs each slot with its "_data" slot and runs it once per row, calling init() before
// every row. Home and Work live as long as the test object, so files in Work pass from one case to
// the next. A case that depends on a file being absent has to remove it, as shortBlock and
// profileUnderTheNameGiven do.
class TstVeltrixctl : public QObject {
    Q_OBJECT

    QTemporaryDir Home; // XDG_DATA_HOME of the process: the permanent copies
    // Also the working folder of the processes Ctl starts, so a bare name such as "missing.vlx" or
    // "living-room" is looked up here.
    QTemporaryDir Work; // profiles

    // Runs the real program in the test's own data and state folders instead of the user's. An
    // empty dataHome means Home; fullDisk passes a folder with no room left. QT_LOGGING_RULES is
    // dropped because rules set in the developer's shell could add log lines to stderr, which the
    // cases compare as a whole text.
    TRun Ctl(const QStringList& args, const QString& dataHome = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dataHome.isEmpty() ? Home.path() : dataHome);
        env.insert("XDG_STATE_HOME", Home.path());
        env.remove("QT_LOGGING_RULES");
        return RunProgram(QStringLiteral(VELTRIXCTL_BIN), args, Work.path(), env);
    }

    // veltrixctl with arguments as bytes, as a shell passes them: a text
    // would carry only UTF-8 to the process.
    TRun CtlBytes(const QList<QByteArray>& args, const QString& workDir) const {
        // Each argument stands between single quotes, which keep every byte as it is except a
        // single quote itself, so an argument must not contain one. With exec the program takes
        // the shell's place, and its exit status is the one the test sees.
        QByteArray script = "exec '" + QFile::encodeName(QStringLiteral(VELTRIXCTL_BIN)) + "'";
        for (const QByteArray& arg : args)
            script += " '" + arg + "'";
        // The script lies beside workDir, not in it: for /tmp/abc it is /tmp/run-abc. namesAsBytes
        // compares the complete listing of workDir and would otherwise find one file too many.
        const QString file = QDir(workDir).filePath("../run-" + QFileInfo(workDir).fileName());
        QFile out(file);
        // The write has to take the whole script plus its newline, hence size + 1. On a failure
        // the caller gets an empty TRun and nothing is started.
        if (!out.open(QIODevice::WriteOnly) || out.write(script + '\n') != script.size() + 1)
            return {};
        // QFile buffers what it is given, so the file has to be closed before the shell reads it;
        // otherwise the shell could find it empty or cut short.
        out.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", Home.path());
        env.insert("XDG_STATE_HOME", Home.path());
        env.remove("QT_LOGGING_RULES");
        const TRun run = RunProgram("sh", {file}, workDir, env);
        QFile::remove(file);
        return run;
    }

    // The names in a folder, as bytes, sorted.
    static QList<QByteArray> EntriesOf(const QByteArray& folder) {
        // Reads the folder with opendir and readdir because QDir would turn names into text and
        // lose bytes that are not UTF-8. A folder that cannot be opened gives an empty list, the
        // same as one without entries.
        QList<QByteArray> names;
        DIR* dir = ::opendir(folder.constData());
        if (!dir) return names;
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..") names << name;
        }
        ::closedir(dir);
        // readdir returns entries in no defined order, so two listings can be compared only after
        // sorting.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The path matches what Ctl sets up with its default data folder. The file need not exist:
    // init() removes it, and several cases check that a run without --save did not create it.
    QString PermanentCopy(const QString& serial) const {
        return QDir(Home.path()).filePath("veltrix/veltrix-setup/" + serial + ".eep");
    }

    // Replaces an older file of the same name, since the rows of a case reuse names such as
    // "bad.vlx". An empty return means the file could not be opened.
    QString WriteFile(const QString& name, const QByteArray& bytes) const {
        const QString path = Work.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
        file.write(bytes);
        return path;
    }

    // In-process, against the clocks put on `bus`.
    static TCtlOutcome RunOn(TSimBus& bus, const QStringList& args, TCtlEnvironment env = {}) {
        // The environment is a copy, so the caller's own stays without a controller. The lambda
        // holds the bus by reference, which is enough because RunCtl returns before the bus goes
        // out of scope. The parsed options are ignored: --simulate has no part here, the clocks
        // come from the bus.
        env.Clock.MakeController = [&bus] { return std::make_unique<TSimHidController>(bus); };
        return RunCtl(QStringList{"veltrixctl"} + args, [&env](const TCtlOptions&) { return env; });
    }

private slots:
    // Removes the permanent copies a previous row may have saved, so SIM0001 starts from the
    // factory values again. Without it the result of a row would depend on the rows before it.
    // Profiles in Work are not touched.
    void init() { QDir(QDir(Home.path()).filePath("veltrix")).removeRecursively(); }

    // The rows also fix the exit statuses scripts rely on: 0 for success, 1 for a clock or file
    // that failed, 2 for a command line that cannot be carried out as written, 3 for a clock that
    // is not attached. Status 4, where some clocks were set and others not, appears in sync_data.
    void commandLines_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // a pattern the whole stdout matches
        QTest::addColumn<QString>("err");

        // A pattern, because the process reads the PC's real time, which no row can know
        // beforehand. It ends in its newline, so a second line would not match.
        const QString dateLine =
            R"(\d\d:\d\d:\d\d (Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday), )"
            R"(\d\d\.\d\d\.\d{4}\n)";
        QTest::newRow("list") << QStringList{"--simulate", "list"} << 0
                              << QString("SIM0001 0x4781\n") << QString();
        QTest::newRow("list of three")
            << QStringList{"list", "--simulate=3"} << 0
            << QString("SIM0001 0x4781\nSIM0002 0x4781\nSIM0003 0x4781\n") << QString();
        // The braces, brackets and dots of JSON mean something in a pattern, so the text is
        // escaped. The keys come in alphabetical order in the clocks and in the outer object, and
        // a change of that order fails the row.
        QTest::newRow("list as JSON")
            << QStringList{"--simulate=2", "list", "--json"} << 0
            << QRegularExpression::escape(
                   R"({"clocks":[{"changed":false,"done":"listed","name":null,"ok":true,)"
                   R"("serial":"SIM0001","version":"0x4781"},{"changed":false,"done":"listed",)"
                   R"("name":null,"ok":true,"serial":"SIM0002","version":"0x4781"}],)"
                   R"("command":"list",)"
                   R"("json_version":1,"ok":true})"
                   "\n")
            << QString();
        QTest::newRow("time") << QStringList{"--simulate", "time"} << 0 << dateLine << QString();
        QTest::newRow("set-time") << QStringList{"--simulate", "set-time"} << 0 << QString()
                                  << QString();
        // Against running clocks in a real process the line gives the offset in milliseconds
        // before and after the setting. The rows of sync_data use clocks with a fixed time and
        // expect whole seconds, "(was 0 s off)". The ten characters of [\d.]{10} are a date such
        // as 13.01.2015.
        QTest::newRow("sync of two, one line each")
            << QStringList{"--simulate=2", "sync", "--verbose"} << 0
            << QString(
                   R"(SIM0001 set to \d\d:\d\d:\d\d \w+, [\d.]{10} \(was [-+]?[\d.]+ ms, [^;]+; now [-+]?[\d.]+ ms\)\n)"
                   R"(SIM0002 set to \d\d:\d\d:\d\d \w+, [\d.]{10} \(was [-+]?[\d.]+ ms, [^;]+; now [-+]?[\d.]+ ms\)\n)")
            << QString();
        QTest::newRow("sync, quiet")
            << QStringList{"--simulate=2", "sync"} << 0 << QString() << QString();
        QTest::newRow("serial chosen, letter case ignored")
            << QStringList{"--simulate=2", "--serial", "sim0002", "time"} << 0 << dateLine
            << QString();
        QTest::newRow("serial as --serial=")
            << QStringList{"--simulate=2", "--serial=SIM0001", "set-time"} << 0 << QString()
            << QString();
        // Two clocks and no choice is status 2, since the command line has to change, while a
        // serial number that matches nothing is status 3, since plugging the clock in would help.
        QTest::newRow("two clocks without --serial")
            << QStringList{"--simulate=2", "time"} << 2 << QString()
            << "2 clocks attached, choose one with --serial: " + TwoClocks + "\n";
        QTest::newRow("unknown serial")
            << QStringList{"--simulate=2", "--serial", "SIM0009", "set-time"} << 3 << QString()
            << "No clock with serial number SIM0009 attached; attached: " + TwoClocks + "\n";
        QTest::newRow("list of one serial, letter case ignored")
            << QStringList{"--simulate=3", "--serial", "sim0002", "list"} << 0
            << QString("SIM0002 0x4781\n") << QString();
        QTest::newRow("list of one serial as JSON")
            << QStringList{"--simulate=2", "list", "--json", "--serial=SIM0001"} << 0
            << QRegularExpression::escape(
                   R"({"clocks":[{"changed":false,"done":"listed","name":null,"ok":true,)"
                   R"("serial":"SIM0001","version":"0x4781"}],"command":"list","json_version":1,)"
                   R"("ok":true})"
                   "\n")
            << QString();
        QTest::newRow("list of a serial not attached")
            << QStringList{"--simulate=2", "--serial", "SIM0009", "list"} << 3 << QString()
            << "No clock with serial number SIM0009 attached; attached: " + TwoClocks + "\n";
        // A value with one leading dash is taken as a serial number, so the failure is "not
        // attached" and not a usage error. The rows further down show the contrast: a command name
        // right after --serial counts as a missing value.
        QTest::newRow("serial that starts with a dash")
            << QStringList{"--simulate", "--serial", "-SIM1", "time"} << 3 << QString()
            << QString("No clock with serial number -SIM1 attached; attached: SIM0001\n");
        // Printed as they are, these bytes would change the terminal's title and clear its screen.
        // The expected text shows each control character as a backslash, an x and two upper-case
        // hex digits, so ESC becomes \x1B and BEL becomes \x07.
        QTest::newRow("serial with terminal escape codes")
            << QStringList{"--simulate", "--serial", "\x1b]0;owned\x07\x1b[2J", "time"} << 3
            << QString()
            << QString("No clock with serial number \\x1B]0;owned\\x07\\x1B[2J attached; "
                       "attached: SIM0001\n");
        QTest::newRow("option with terminal escape codes")
            << QStringList{"--simulate", "--\x1b[31mred", "time"} << 2 << QString()
            << QString("unknown option --\\x1B[31mred (see veltrixctl --help)\n");
        QTest::newRow("missing profile")
            << QStringList{"--simulate", "load-profile", "missing.vlx"} << 1 << QString()
            << QString("The file missing.vlx does not exist\n");
        // The test's stdout is a pipe, as in `veltrixctl save-profile /dev/stdout | cat`.
        QTest::newRow("save to the pipe of stdout")
            << QStringList{"--simulate", "save-profile", "/dev/stdout"} << 0
            << QString("\\[GLOBAL\\]\r\nID=925977669\r\n.*BRIGHT=80\r\n\r\n") << QString();
        // A dash stands for stdout and gives the same bytes as /dev/stdout. Only the start and the
        // end are spelled out; the ".*" between them spans lines because commandLines() lets the
        // dot match line ends. 925977669 is the signature, 0x37314C45, and 80 the factory
        // brightness.
        QTest::newRow("save to -")
            << QStringList{"--simulate", "save-profile", "-"} << 0
            << QString("\\[GLOBAL\\]\r\nID=925977669\r\n.*BRIGHT=80\r\n\r\n") << QString();

        // Usage errors share this tail, while errors about clocks or files come without it, so a
        // row that uses the helper also states which kind of failure it expects.
        const auto usage = [](const char* what) {
            return QString(what) + " (see veltrixctl --help)\n";
        };
        QTest::newRow("no command")
            << QStringList{"--simulate"} << 2 << QString() << usage("no command given");
        QTest::newRow("unknown command") << QStringList{"--simulate", "reset"} << 2 << QString()
                                         << usage("unknown command reset");
        QTest::newRow("unknown option") << QStringList{"--simulate", "list", "--every"} << 2
                                        << QString() << usage("unknown option --every");
        // The number of clocks was taken for the command.
        QTest::newRow("--simulate and its number apart")
            << QStringList{"--simulate", "2", "list"} << 2 << QString()
            << usage("--simulate takes its number after =, as in --simulate=2");
        // A single dash is not split into short options: "-json" is reported whole, as typed.
        QTest::newRow("one dash is no long option")
            << QStringList{"--simulate", "list", "-json"} << 2 << QString()
            << usage("unknown option -json");
        // After "--" the word "--json" is an operand, and list takes none, so it is refused as an
        // argument and not as an option.
        QTest::newRow("-- ends the options")
            << QStringList{"--simulate", "--", "list", "--json"} << 2 << QString()
            << usage("unexpected argument --json");
        // 0 and 9 lie just outside the range 1 to 8, "two" is no number, and the empty text makes
        // "--simulate=" with nothing behind the sign.
        for (const char* count : {"0", "9", "two", ""})
            QTest::addRow("--simulate=%s", count)
                << QStringList{QString("--simulate=") + count, "list"} << 2 << QString()
                << usage("--simulate takes a number of clocks from 1 to 8");
        QTest::newRow("--serial without value")
            << QStringList{"--simulate", "time", "--serial"} << 2 << QString()
            << usage("--serial needs a value");
        QTest::newRow("--serial with an empty value")
            << QStringList{"--simulate", "time", "--serial="} << 2 << QString()
            << usage("--serial needs a value");
        // The command was taken as the serial number.
        QTest::newRow("--serial before the command")
            << QStringList{"--simulate", "--serial", "list"} << 2 << QString()
            << usage("--serial needs a value");
        QTest::newRow("--serial before the command, with an option")
            << QStringList{"--simulate", "--serial", "sync", "--verbose"} << 2 << QString()
            << usage("--serial needs a value");
        QTest::newRow("profile without file")
            << QStringList{"--simulate", "save-profile"} << 2 << QString()
            << usage("save-profile needs a profile file");
        QTest::newRow("second file") << QStringList{"--simulate", "load-profile", "a.vlx", "b.vlx"}
                                     << 2 << QString() << usage("unexpected argument b.vlx");
        // list covers every attached clock without the option. The text names the commands that do
        // take --all, so adding one to them changes this row.
        QTest::newRow("--all with list")
            << QStringList{"--simulate", "list", "--all"} << 2 << QString()
            << usage("--all goes with get, set, time, set-time, save-profile, load-profile, "
                     "load-factory, status and night only");
        QTest::newRow("--all with --serial")
            << QStringList{"--simulate=2", "get", "--all", "--serial", "SIM0001"} << 2 << QString()
            << usage("--all and --serial exclude each other");
        // With a fixed name the profiles of the two clocks would go into one file, the second over
        // the first. {serial} gives each clock a file of its own, and the check comes before
        // anything is read or written.
        QTest::newRow("save-profile --all without {serial}")
            << QStringList{"--simulate=2", "save-profile", "--all", "kitchen.vlx"} << 2 << QString()
            << usage("save-profile --all needs a file name holding {serial}, one file per clock");
        // Both streams speak here: stderr has the usual text, and stdout still carries a JSON
        // object with the code "usage" and an empty clock list, so a script that asked for JSON
        // can parse the refusal too.
        QTest::newRow("save-profile - with --json")
            << QStringList{"--simulate", "save-profile", "-", "--json"} << 2
            << QString(
                   R"(\{"clocks":\[\],"command":"save-profile","error":\{"code":"usage",.*\}\n)")
            << usage("save-profile - writes the profile to stdout, where --json would write too");
        // The delimiter "re" is needed because the pattern itself contains a closing parenthesis
        // followed by a quote, which would end a plain raw string early. The offset may be -1, 0
        // or 1: clock and PC are read one after the other, and a second may pass in between. Drift
        // and last setting may be null.
        QTest::newRow("time as JSON")
            << QStringList{"--simulate", "time", "--json"} << 0
            << QString(
                   R"re(\{"clocks":\[\{"changed":false,"clock":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d",)re"
                   R"re("done":"read",)re"
                   R"re("drift_ppm":(null|-?[\d.]+),"drift_seconds_per_day":(null|-?[\d.]+),)re"
                   R"re("last_set":(null|"[\dT:.Z+-]+"),"last_set_by":(null|"\w+"),"name":null,)re"
                   R"re("offset":-?[01],"offset_ms":-?[\d.]+,"offset_uncertainty_ms":[\d.]+,)re"
                   R"re("ok":true,"pc":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})re"
                   R"re((Z|[+-]\d\d:\d\d)","serial":"SIM0001"\}\],"command":"time",)re"
                   R"re("json_version":1,"ok":true\}\n)re")
            << QString();
        QTest::newRow("--if-off with set-time")
            << QStringList{"--simulate", "set-time", "--if-off", "5"} << 2 << QString()
            << usage("--if-off goes with sync only");
        QTest::newRow("--verbose with list")
            << QStringList{"--simulate", "list", "--verbose"} << 2 << QString()
            << usage("--verbose goes with sync and night only");
        // -1 and 86401 are the nearest values outside the range, whose upper end is one day. The
        // value is attached with "=", so "-1" cannot be mistaken for an option of its own.
        for (const char* seconds : {"-1", "86401", "soon", ""})
            QTest::addRow("--if-off=%s", seconds)
                << QStringList{"--simulate", "sync", QString("--if-off=") + seconds} << 2
                << QString() << usage("--if-off takes a number of seconds from 0 to 86400");
        QTest::newRow("--if-off without value")
            << QStringList{"--simulate", "sync", "--if-off"} << 2 << QString()
            << usage("--if-off takes a number of seconds from 0 to 86400");
        QTest::newRow("--save with save-profile")
            << QStringList{"--simulate", "save-profile", "a.vlx", "--save"} << 2 << QString()
            << usage("--save goes with set, load-profile and load-factory only");
        // "reset" is no command, yet --help next to it gives the general help and status 0. The
        // row "list --help" does the same with --all, which list would refuse in a real run.
        QTest::newRow("help wins over a mistake")
            << QStringList{"reset", "--help"} << 0 << QString("Usage: veltrixctl \\[options\\].*")
            << QString();
        // The usage line is compared word for word. Of the rest only the sentence on the exit
        // status is fixed, so the explanations between them can be reworded without touching the
        // test.
        const QString syncHelp =
            QRegularExpression::escape(
                "Usage: veltrixctl [--serial S | --name NAME] [--simulate[=N]] sync "
                "[--json] [--if-off SECONDS] [--verbose]\n") +
            ".*Exit status: 0 every clock set.*";
        QTest::newRow("sync --help") << QStringList{"sync", "--help"} << 0 << syncHelp << QString();
        QTest::newRow("--help sync") << QStringList{"--help", "sync"} << 0 << syncHelp << QString();
        QTest::newRow("help sync") << QStringList{"help", "sync"} << 0 << syncHelp << QString();
        QTest::newRow("help sync, with a clock chosen")
            << QStringList{"--serial", "SIM0001", "help", "sync"} << 0 << syncHelp << QString();
        QTest::newRow("list --help")
            << QStringList{"list", "--help", "--all"} << 0
            << QRegularExpression::escape("Usage: veltrixctl [--serial S | --name NAME] "
                                          "[--simulate[=N]] list [--json]\n") +
                   ".*"
            << QString();
        QTest::newRow("help load-profile")
            << QStringList{"help", "load-profile"} << 0
            << QRegularExpression::escape("Usage: veltrixctl [--serial S | --name NAME] "
                                          "[--simulate[=N]] load-profile FILE [--json] "
                                          "[--all] [--save]\n") +
                   ".*"
            << QString();
        QTest::newRow("help") << QStringList{"help"} << 0
                              << QString("Usage: veltrixctl \\[options\\].*") << QString();
        QTest::newRow("help of an unknown command")
            << QStringList{"help", "reset"} << 2 << QString() << usage("unknown command reset");
        QTest::newRow("help of two commands") << QStringList{"help", "sync", "list"} << 2
                                              << QString() << usage("unexpected argument list");
        QTest::newRow("version") << QStringList{"--version"} << 0
                                 << QString("veltrixctl " VELTRIX_VERSION "\n") << QString();
    }

    // stderr is compared first because QCOMPARE leaves the function at the first mismatch, and the
    // error text says more about what went wrong than a wrong exit status.
    void commandLines() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const TRun run = Ctl(args);
        QCOMPARE(run.Err, err);
        QCOMPARE(run.ExitCode, exitCode);
        // The anchors make the pattern cover the whole of stdout, so a row with an empty pattern
        // demands that nothing was printed. The dot matches line ends as well, which the
        // multi-line help and profile rows need.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(out),
                                         QRegularExpression::DotMatchesEverythingOption);
        QVERIFY2(pattern.match(run.Out).hasMatch(), qPrintable(run.Out));
    }

    void nonRegularProfile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("command");
        for (const QString& kind : TSpecialFile::Kinds())
            for (const char* command : {"load-profile", "save-profile"})
                QTest::addRow("%s, %s", command, qPrintable(kind)) << kind << QString(command);
    }
    // Both commands waited for a FIFO's writer until killed, and a save
    // replaced a device node with a file.
    void nonRegularProfile() {
        // One path serves every kind. The type at that path is noted before the run and compared
        // after it, which shows that the program neither replaced nor removed what it found there.
        // A kind that cannot be made on this machine skips its row.
        QFETCH(QString, kind);
        QFETCH(QString, command);
        const QString path = Work.filePath("special.vlx");
        const TSpecialFile special(kind, path);
        if (!special.Problem.isEmpty()) QSKIP(qPrintable(special.Problem));
        const mode_t type = TSpecialFile::TypeAt(path);
        const TRun run = Ctl({"--simulate", command, path});
        QCOMPARE(run.Err, "Cannot open file " + path + ": not a regular file\n");
        QCOMPARE(run.ExitCode, 1);
        QCOMPARE(TSpecialFile::TypeAt(path), type);
    }

    // A FIFO where a simulated clock keeps its block hung every command.
    void nonRegularPermanentCopy_data() {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : TSpecialFile::Kinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    // init() has removed the folder, so it is made anew before the special file is put where the
    // block of SIM0001 would be. A listing and a save must both end, the first with a warning and
    // status 0, the second with an error.
    void nonRegularPermanentCopy() {
        QFETCH(QString, kind);
        const QString eep = PermanentCopy("SIM0001");
        QVERIFY(QDir().mkpath(QFileInfo(eep).path()));
        const TSpecialFile special(kind, eep);
        if (!special.Problem.isEmpty()) QSKIP(qPrintable(special.Problem));
        const mode_t type = TSpecialFile::TypeAt(eep);
        const TRun listed = Ctl({"--simulate", "list"});
        QCOMPARE(listed.Out, QString("SIM0001 0x4781\n"));
        QCOMPARE(listed.Err, "Cannot read the parameter block in " + eep +
                                 ": not a regular file; the simulated clock starts from the "
                                 "factory values and will not save over it\n");
        QCOMPARE(listed.ExitCode, 0);
        // "Save to clock" cannot keep the block: it fails with the cause
        // instead of looking successful, and the file stays what it is.
        const QString profile = Work.filePath("p.vlx");
        // Saving a profile only reads the clock, which runs on the factory values, so it works
        // although the block file is unusable. The profile then serves the load below.
        QCOMPARE(Ctl({"--simulate", "save-profile", profile}).ExitCode, 0);
        const TRun saved = Ctl({"--simulate", "load-profile", profile, "--save"});
        QCOMPARE(saved.ExitCode, 1);
        // Each run is a new process that finds the special file again, so the warning of the
        // listing comes first and the write error follows it. The 80C7 of the error code carries
        // the clock's status 0xC7 in its low byte.
        QCOMPARE(saved.Err, listed.Err +
                                "WRITE ERROR 000080C7: the clock answers with status "
                                "0xC7: cannot keep the parameter block in " +
                                eep + ": not a regular file\n");
        QCOMPARE(TSpecialFile::TypeAt(eep), type);
    }

    // The README promises the warning; veltrixctl used to swallow it.
    void wrongSizedPermanentCopyIsMovedAsideAndTold() {
        // Three bytes stand in for the 40 of a real block. The file is renamed, not deleted: its
        // contents must be found unchanged under ".bad". The second listing finds no file at the
        // old path and therefore has nothing to report.
        const QString eep = PermanentCopy("SIM0001");
        QVERIFY(QDir().mkpath(QFileInfo(eep).path()));
        QFile file(eep);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("abc") == 3);
        file.close();
        const TRun listed = Ctl({"--simulate", "list"});
        QCOMPARE(listed.Err, eep + " is not a parameter block of 40 bytes; it was moved to " + eep +
                                 ".bad and the simulated clock starts from the factory values\n");
        QCOMPARE(listed.ExitCode, 0);
        QFile aside(eep + ".bad");
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray("abc"));
        QCOMPARE(Ctl({"--simulate", "list"}).Err, QString()); // said once
    }

    // With no home the folder would have been made at the file system's root.
    void simulatedClocksWithoutHomeAreRefused() {
        // Ctl cannot be used here, as it sets XDG_DATA_HOME on each run. With both variables gone,
        // an empty home put before "/.local/share/veltrix" would give a path at the root, which
        // the last check looks for.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("HOME");
        env.remove("XDG_DATA_HOME");
        const TRun run =
            RunProgram(QStringLiteral(VELTRIXCTL_BIN), {"--simulate", "list"}, Work.path(), env);
        QCOMPARE(run.Err, QString("The simulated clocks keep their parameter blocks in the home "
                                  "folder, and HOME is not set\n"));
        QCOMPARE(run.ExitCode, 1);
        QVERIFY(!QFileInfo::exists("/.local/share/veltrix"));
    }

    // The markers are replaced in the test function, since the temporary folder exists only while
    // a row runs. An empty "kept" means the run must be refused; this holds for HOME=/ as well as
    // for no HOME at all.
    void simulatedBlocksFollowTheXdgRules_data() {
        QTest::addColumn<QString>("home");     // "HOME": the test's folder; "-": unset
        QTest::addColumn<QString>("dataHome"); // "-": unset
        QTest::addColumn<QString>("kept");     // where SIM0001.eep lands, below the test's folder
        QTest::newRow("relative XDG_DATA_HOME is ignored")
            << "HOME"
            << "data"
            << ".local/share/veltrix/veltrix-setup/SIM0001.eep";
        QTest::newRow("absolute XDG_DATA_HOME") << "HOME"
                                                << "ABS"
                                                << "abs/veltrix/veltrix-setup/SIM0001.eep";
        QTest::newRow("relative XDG_DATA_HOME, no HOME") << "-"
                                                         << "data"
                                                         << "";
        QTest::newRow("HOME=/") << "/"
                                << "-"
                                << "";
    }
    // A relative XDG_DATA_HOME was taken from the working folder, so the
    // simulated clocks changed with the folder the program started in.
    void simulatedBlocksFollowTheXdgRules() {
        QFETCH(QString, home);
        QFETCH(QString, dataHome);
        QFETCH(QString, kept);
        // A fresh folder for each row, so a block file left by one row cannot make the next one
        // pass.
        QTemporaryDir root;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("HOME");
        env.remove("XDG_DATA_HOME");
        if (home != "-") env.insert("HOME", home == "HOME" ? root.path() : home);
        if (dataHome != "-")
            env.insert("XDG_DATA_HOME", dataHome == "ABS" ? root.filePath("abs") : dataHome);
        env.remove("QT_LOGGING_RULES");
        const QString profile = Work.filePath("p.vlx");
        // The profile is made with the ordinary environment, because two of the rows describe one
        // in which no simulated clock starts. The run under test then uses --save, the step that
        // writes a block file and so shows which folder was chosen.
        QVERIFY(RunProgram(QStringLiteral(VELTRIXCTL_BIN), {"--simulate", "save-profile", profile},
                           Work.path(), QProcessEnvironment::systemEnvironment())
                    .ExitCode == 0);
        const TRun run =
            RunProgram(QStringLiteral(VELTRIXCTL_BIN),
                       {"--simulate", "load-profile", profile, "--save"}, Work.path(), env);
        if (kept.isEmpty()) {
            QCOMPARE(run.ExitCode, 1);
            QVERIFY(run.Err.contains("HOME is not set"));
        } else {
            QCOMPARE(run.Err, QString());
            QCOMPARE(run.ExitCode, 0);
            QVERIFY(QFileInfo::exists(root.filePath(kept)));
        }
        // The process works in Work, so this is where a relative "data" would have ended up.
        QVERIFY(!QFileInfo::exists(Work.filePath("data")));
        QVERIFY(!QFileInfo::exists("/.local/share/veltrix"));
    }

    // The window ran against --simulate while veltrixctl saved brightness
    // 11; the window's "Save to clock" (Mirror ticked) left its own 80.
    void windowAndVeltrixctlShareTheSimulatedClock() {
        // The clock on this bus plays the window: it keeps its blocks in the same folder as the
        // processes Ctl starts, and it is attached before they change anything. Its working copy
        // is therefore older than the file by the time it saves.
        const QString eep = PermanentCopy("SIM0001");
        QVERIFY(QDir().mkpath(QFileInfo(eep).path()));
        TSimBus bus;
        const auto windows = AttachSimulatedClocks(bus, 1, QFileInfo(eep).path());
        TSimClock& window = *windows.front();
        // If the factory brightness were 11, the final check could not tell the other program's
        // value from the window's own.
        QVERIFY(window.Working.normal_level != 11);

        const QString profile = Work.filePath("bright11.vlx");
        QCOMPARE(Ctl({"--simulate", "save-profile", profile}).ExitCode, 0);
        {
            // The braces end the store's life before the next process opens the file. Flush is
            // what has to succeed for the new value to be on disk, so its result is checked like
            // the others.
            TKvStore store(TKvStore::TPolicy::Profile);
            QVERIFY(store.SetFileName(profile).Ok());
            QVERIFY(store.WriteInteger("CONFIG\\BRIGHT", 11).Ok());
            QVERIFY(store.Flush().Ok());
        }
        QCOMPARE(Ctl({"--simulate", "load-profile", profile, "--save"}).ExitCode, 0);

        // The window's requests, as its link sends them.
        const uint32_t flags = window.Working.clk_flags ^ ClkFlag::Mirror;
        // Byte 1 counts what follows the command: two bytes of address and four of data make 6.
        // The address starts at byte 3 with its low byte, byte 4 stays 0, and the data starts at
        // byte 5.
        std::array<uint8_t, 64> frame{};
        frame[0] = 3;
        frame[1] = 2 + 4;
        frame[2] = CmdEepWrite;
        frame[3] = EepAddr::clk_flags;
        std::memcpy(&frame[5], &flags, 4);
        QVERIFY(window.ReceiveFeature(frame.data(), frame.size()));
        // Cleared so that the save request carries no length, address or data left over from the
        // write before it.
        frame = {};
        frame[0] = 3;
        frame[2] = CmdEepSave;
        QVERIFY(window.ReceiveFeature(frame.data(), frame.size()));
        // An empty cause means the block was kept. Without this check a refused save would show up
        // only later, as wrong bytes in the file.
        QCOMPARE(window.RefusalCause(), QString());

        QFile file(eep);
        QVERIFY(file.open(QIODevice::ReadOnly));
        Teep kept{};
        // The file must now hold both changes: brightness 11 from the other process and the flags
        // from the window. A save that wrote the window's whole working copy would bring back the
        // old brightness and fail here.
        QCOMPARE(file.read(reinterpret_cast<char*>(&kept), sizeof kept), qint64(sizeof kept));
        QCOMPARE(int(kept.normal_level), 11);
        QCOMPARE(kept.clk_flags, flags);
    }

    // A profile saved by one run and loaded back by another; only --save
    // reaches the clock's permanent copy, which the next run starts from.
    void profileRoundTrip_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("--save") << true;
        QTest::newRow("working copy only") << false;
    }

    void profileRoundTrip() {
        QFETCH(bool, save);
        // Four steps make the round trip: one process saves a profile, the test edits it, a second
        // process loads it, and a third saves again under another name. The third starts from the
        // permanent copy, so it shows what outlived the second.
        const QString saved = Work.filePath("saved.vlx");
        QCOMPARE(Ctl({"--simulate", "save-profile", saved}).ExitCode, 0);
        {
            TKvStore store(TKvStore::TPolicy::Profile);
            QVERIFY(store.SetFileName(saved).Ok());
            // The profile keeps the signature as a signed 32-bit number, hence the cast. The
            // default of 0 would not pass for it.
            QCOMPARE(store.ReadInteger("GLOBAL\\ID", 0).Value(), int32_t(EepSignature));
            QVERIFY(store.WriteInteger("CONFIG\\COL_HOUR", 0x85).Ok());
            QVERIFY(store.WriteInteger("CONFIG\\BRIGHT", 40).Ok());
            QVERIFY(store.Flush().Ok());
        }

        QStringList load{"--simulate", "load-profile", saved};
        if (save) load << "--save";
        const TRun loaded = Ctl(load);
        QCOMPARE(loaded.Err, QString());
        QCOMPARE(loaded.ExitCode, 0);

        // The file appears only when the block is saved, so its mere existence already separates
        // the two rows.
        QFile permanent(PermanentCopy("SIM0001"));
        QCOMPARE(permanent.exists(), save);
        const QString again = Work.filePath("again.vlx");
        QCOMPARE(Ctl({"--simulate", "save-profile", again}).ExitCode, 0);
        TKvStore store(TKvStore::TPolicy::Profile);
        QVERIFY(store.SetFileName(again).Ok());
        const Teep factory = TSimClock::DefaultBlock();
        // The default of -1 cannot be a colour or a brightness, so a missing key fails the
        // comparison instead of passing for a value. With --save the edited 0x85 and 40 are
        // expected, without it the factory values.
        QCOMPARE(store.ReadInteger("CONFIG\\COL_HOUR", -1).Value(),
                 save ? 0x85 : int(factory.hour_col));
        QCOMPARE(store.ReadInteger("CONFIG\\BRIGHT", -1).Value(),
                 save ? 40 : int(factory.normal_level));
    }

    // A profile is written under the name the user gave, with no ".ini"
    // added, and loads back under it.
    void profileUnderTheNameGiven_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("no extension") << "living-room";
        QTest::newRow("ending in a dot") << "dotend.";
        QTest::newRow("other letter case than a listed one") << "Living.VLX";
    }
    void profileUnderTheNameGiven() {
        QFETCH(QString, name);
        // The listing below must hold exactly one file, so profiles of earlier cases have to go.
        // removeRecursively deletes the folder itself too, which is why it is made again: the
        // processes need it as their working folder.
        QDir(Work.path()).removeRecursively();
        QVERIFY(QDir().mkpath(Work.path()));
        const TRun saved = Ctl({"--simulate", "save-profile", name});
        QCOMPARE(saved.Err, QString());
        QCOMPARE(saved.ExitCode, 0);
        QCOMPARE(QDir(Work.path()).entryList(QDir::Files), QStringList{name});
        QCOMPARE(Ctl({"--simulate", "load-profile", name}).ExitCode, 0);
    }

    // On a full disk nothing is reported as done, and the files written
    // before stay as they were: the profile and the clock's permanent copy.
    void fullDisk_data() {
        QTest::addColumn<TFullFolder::TKind>("kind");
        QTest::newRow("full tmpfs") << TFullFolder::TKind::FullTmpfs;
        QTest::newRow("file size limit") << TFullFolder::TKind::SizeLimit;
    }
    void fullDisk() {
        // Everything the runs touch lies in the limited folder: the data folder with the permanent
        // copy as well as the profile. Both files are put there first and the space is used up
        // afterwards, so that each run has an existing file it could damage.
        QFETCH(TFullFolder::TKind, kind);
        TFullFolder folder(kind);
        if (!folder.Problem.isEmpty()) QSKIP(qPrintable(folder.Problem));
        const QString dataHome = folder.FilePath("data");
        const QString eep = dataHome + "/veltrix/veltrix-setup/SIM0001.eep";
        QVERIFY(QDir().mkpath(QFileInfo(eep).path()));
        // 0x21 is 33, so a save from this clock would write COL_HOUR=33. The profile is edited
        // below so that it does not hold that value. A profile overwritten by the failed save, or
        // a block overwritten by the failed load, would then differ from the bytes remembered
        // here.
        const TSimClock::Block stored = BlockWith([](Teep& e) { e.hour_col = 0x21; });
        const QByteArray eepBytes = BlockBytes(stored);
        const QString profile = folder.FilePath("living.vlx");
        QCOMPARE(Ctl({"--simulate", "save-profile", profile}, dataHome).ExitCode, 0);
        QByteArray profileBytes;
        {
            QFile f(profile);
            QVERIFY(f.open(QIODevice::ReadWrite));
            profileBytes = f.readAll().replace("COL_HOUR=33", "COL_HOUR=34");
            // Emptied and written anew through the same open file, so no rest of the longer text
            // could remain behind a shorter one.
            QVERIFY(f.resize(0));
            QCOMPARE(f.write(profileBytes), profileBytes.size());
        }
        {
            QFile f(eep);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(eepBytes), eepBytes.size());
        }
        // From here on no new data fits, so this has to come after the last write of the
        // preparation.
        QVERIFY(folder.Fill());

        const TRun saved = Ctl({"--simulate", "save-profile", profile}, dataHome);
        QCOMPARE(saved.ExitCode, 1);
        QVERIFY2(saved.Err.startsWith("FILE WRITE ERROR"), qPrintable(saved.Err));
        // The save above must have left the profile whole, since this run reads it again. The load
        // reaches the working copy, and the refusal comes with the clock's save; only the start of
        // the text is compared, as the system's own words for the cause follow it.
        const TRun loaded = Ctl({"--simulate", "load-profile", profile, "--save"}, dataHome);
        // The clock's refusal, then why the simulated clock could not keep the block.
        QVERIFY2(loaded.Err.startsWith("WRITE ERROR 000080C7: the clock answers with status 0xC7: "
                                       "cannot keep the parameter block in " +
                                       eep + ": "),
                 qPrintable(loaded.Err));
        QCOMPARE(loaded.ExitCode, 1);

        // Compared byte for byte with what was written before the space ran out: neither run may
        // shorten, empty or partly replace a file.
        QFile p(profile), e(eep);
        QVERIFY(p.open(QIODevice::ReadOnly) && e.open(QIODevice::ReadOnly));
        QVERIFY(p.readAll() == profileBytes);
        QVERIFY(e.readAll() == eepBytes);
    }

    void badProfiles_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("err");
        // A header the clock accepts, so rows built on it fail at their [CONFIG] value and not
        // earlier.
        const QByteArray global = "[GLOBAL]\r\nID=925977669\r\nVERSION=13\r\nSIZE=40\r\n";
        QTest::newRow("empty") << QByteArray() << QString("File ID unknown");
        // SIZE is right here and missing from the empty profile, yet both are told about the ID:
        // the signature is judged before the size.
        QTest::newRow("other signature")
            << QByteArray("[GLOBAL]\r\nID=1\r\nSIZE=40\r\n") << QString("File ID unknown");
        QTest::newRow("other size") << QByteArray("[GLOBAL]\r\nID=925977669\r\nSIZE=41\r\n")
                                    << QString("Config size wrong");
        QTest::newRow("value not a number") << global + "[CONFIG]\r\nCOL_HOUR=red\r\n"
                                            << KvIntegerError("red");
        // The whole text reaches stderr, and its line ends.
        QTest::newRow("value with a byte 0")
            << global + "[CONFIG]\r\nCOL_HOUR=1" + QByteArray(1, '\0') + "2\r\n"
            << QString("'1\\x002' is not a valid integer value");
        QTest::newRow("value with an escape code")
            << global + "[CONFIG]\r\nCOL_HOUR=1\x1b[2J\r\n"
            << QString("'1\\x1B[2J' is not a valid integer value");
        // Out of range: nothing reaches the clock, let alone its permanent copy.
        QTest::newRow("ROTATE 60") << global + "[CONFIG]\r\nROTATE=60\r\n"
                                   << QString("ROTATE=60 is out of range 0 to 59");
        QTest::newRow("ROTATE -1") << global + "[CONFIG]\r\nROTATE=-1\r\n"
                                   << QString("ROTATE=-1 is out of range 0 to 59");
        QTest::newRow("BRIGHT 101") << global + "[CONFIG]\r\nBRIGHT=101\r\n"
                                    << QString("BRIGHT=101 is out of range 0 to 100");
        QTest::newRow("MIN_EFFECT 1001") << global + "[CONFIG]\r\nMIN_EFFECT=1001\r\n"
                                         << QString("MIN_EFFECT=1001 is out of range 0 to 1000");
        // The clock's flags are 4 and the profile asks for 5, so they differ by 1, which is bit 0.
        // The mask 0x7E covers bits 1 to 6 only, so the difference falls outside it and the value
        // is refused.
        QTest::newRow("FLAGS bit 0")
            << global + "[CONFIG]\r\nFLAGS=5\r\n"
            << QString("FLAGS=5 is out of range: only the option bits 0x0000007E may differ from "
                       "the clock's flags 0x00000004");
    }

    void badProfiles() {
        QFETCH(QByteArray, content);
        QFETCH(QString, err);
        // The load is given --save, so a value that slipped through would create the permanent
        // copy that init() removed. The last check therefore covers the writing as well as the
        // message.
        const QString path = WriteFile("bad.vlx", content);
        const TRun run = Ctl({"--simulate", "load-profile", path, "--save"});
        // The file is named: a script loads more than one.
        QCOMPARE(run.Err, path + ": " + err + "\n");
        QCOMPARE(run.ExitCode, 1);
        QCOMPARE(run.Out, QString());
        QVERIFY(!QFile::exists(PermanentCopy("SIM0001")));
    }

    // The frame goes out with the first PC reading past the edge: the time
    // and the date of that reading, even when the edge starts a new day.
    void setTimeAtEdge_data() {
        // The eight payload bytes are day, month with weekday, year, 0, seconds, minutes, hours,
        // 0, with two decimal digits to a byte. The weekday, Sunday being 0, sits in the top three
        // bits of the month byte: Tuesday in January is 2 * 32 + 1 = 0x41, Wednesday in April 3 *
        // 32 + 4 = 0x64.
        QTest::addColumn<QDateTime>("pc");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("mid-second") << QDateTime(QDate(2015, 3, 1), QTime(23, 59, 57, 400))
                                    << QByteArray::fromHex("0103150058592300");
        // Ten milliseconds before midnight the next second is 1 April, 00:00:00. A frame that
        // mixed the old date with the new time would show day 31 or month 3.
        QTest::newRow("edge starts a new day, month and weekday")
            << QDateTime(QDate(2015, 3, 31), QTime(23, 59, 59, 990))
            << QByteArray::fromHex("0164150000000000");
        // At 09:41:06.000 the second has just begun, but the frame waits for 09:41:07. Sending 06
        // at once would be wrong by whatever part of the second had gone by.
        QTest::newRow("right after an edge waits for the next one")
            << QDateTime(QDate(2015, 1, 13), QTime(9, 41, 6, 0))
            << QByteArray::fromHex("1341150007410900");
    }

    void setTimeAtEdge() {
        QFETCH(QDateTime, pc);
        QFETCH(QByteArray, payload);
        TSimBus bus;
        auto clock = std::make_shared<TFaultyClock>("SIM0001");
        bus.Attach(clock);
        FakePcClock pcClock;
        pcClock.Time = pc;
        pcClock.StepMs = 1;
        pcClock.HandleMessagesInSleep = false;
        TCtlEnvironment env;
        // Now and Sleep have to share one fake clock: each reading moves it by 1 ms and each sleep
        // by its length, so the wait for the edge ends without any real time passing.
        env.Clock.Now = [&pcClock] { return pcClock.Read(); };
        env.Clock.Sleep = [&pcClock](int ms) { pcClock.Sleep(ms); };

        const TCtlOutcome outcome = RunOn(bus, {"set-time"}, env);
        QCOMPARE(outcome.Err, QString());
        QCOMPARE(outcome.ExitCode, 0);
        const auto frames = clock->FramesOf(CmdTimeSet);
        QCOMPARE(frames.size(), std::size_t(1));
        // The payload starts at byte 3, after the three bytes that end with the command.
        QCOMPARE(FrameBytes(frames[0].Bytes, 3, 8), payload);
        // It slept to just before the edge rather than reading the clock
        // through the whole second.
        QVERIFY2(pcClock.Readings < 10, qPrintable(QString::number(pcClock.Readings)));
    }

    // sync sets every clock it is asked to at one second edge, each with the
    // time of that edge; with --if-off it reads first, and a clock within
    // the limit gets no write at all. --verbose (the service's journal)
    // names every clock set with how far it was off. A clock that cannot be
    // set costs its own line with the cause in words and exit status 1, and
    // the others are set all the same.
    void sync_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QList<int>>("offsets"); // seconds each clock is ahead of the PC
        QTest::addColumn<int>("failing");        // the clock whose transfers fail, or 0; negative:
                                                 // whose time reads fail
        QTest::addColumn<QString>("setOnes");    // the clocks that get CmdTimeSet, by number
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // The PC starts at 09:41:07.400, so the edge is 09:41:08. All clocks of a row share it,
        // which is why one text serves them all.
        const QString at = "set to 09:41:08 Tuesday, 13.01.2015";
        QTest::newRow("no clock") << QStringList{"sync"} << QList<int>{} << 0 << "" << 0 << ""
                                  << "";
        QTest::newRow("no clock, verbose")
            << QStringList{"sync", "--verbose"} << QList<int>{} << 0 << "" << 0 << ""
            << "";
        // Without --if-off the clock is set whatever it shows, and without --verbose nothing is
        // printed about it.
        QTest::newRow("one") << QStringList{"sync"} << QList<int>{5} << 0 << "1" << 0 << ""
                             << "";
        QTest::newRow("three, verbose")
            << QStringList{"sync", "--verbose"} << QList<int>{0, 0, 0} << 0 << "123" << 0
            << "SIM0001 " + at + " (was 0 s off)\nSIM0002 " + at + " (was 0 s off)\nSIM0003 " + at +
                   " (was 0 s off)\n"
            << "";
        QTest::newRow("verbose: ahead, behind, no valid date")
            << QStringList{"sync", "--verbose"} << QList<int>{7200, -61, Invalid} << 0 << "123" << 0
            << "SIM0001 " + at + " (was 7200 s off)\nSIM0002 " + at + " (was -61 s off)\nSIM0003 " +
                   at + " (it showed no valid date)\n"
            << "";
        // A time that cannot be read does not keep the clock from being set. The failed read shows
        // only in the remark of the line, and the exit status stays 0.
        QTest::newRow("verbose: a time that cannot be read")
            << QStringList{"sync", "--verbose"} << QList<int>{0, 5} << -1 << "12" << 0
            << "SIM0001 " + at +
                   " (its time could not be read: Illegal Value/Range: the clock answers with "
                   "status 0xC4)\nSIM0002 " +
                   at + " (was 5 s off)\n"
            << "";
        QTest::newRow("verbose: a time no clock shows")
            << QStringList{"sync", "--verbose"} << QList<int>{Impossible, 5} << 0 << "12" << 0
            << "SIM0001 " + at +
                   " (its time could not be read: the clock sent an impossible time: 99:99:99 "
                   "13.01.2015, weekday 2)\nSIM0002 " +
                   at + " (was 5 s off)\n"
            << "";
        // Clocks left alone are settled once their time is read, so their lines come before that
        // of SIM0002, which waits for the edge. SIM0003 is off by exactly the limit, -2 against 2,
        // and counts as within it.
        QTest::newRow("--if-off: only the one that is off")
            << QStringList{"sync", "--if-off", "2", "--verbose"} << QList<int>{0, 3600, -2} << 0
            << "2" << 0
            << "SIM0001 is 0 s off, left as it is\nSIM0003 is -2 s off, left as it is\n"
               "SIM0002 " +
                   at + " (was 3600 s off)\n"
            << "";
        // A limit of 0 still leaves a clock alone that shows the PC's second, while a difference
        // of one second, in either direction, is enough to set it.
        QTest::newRow("--if-off=0, quiet")
            << QStringList{"sync", "--if-off=0"} << QList<int>{0, -1, 0} << 0 << "2" << 0 << ""
            << "";
        QTest::newRow("--serial: that one only") << QStringList{"sync", "--serial", "sim0003"}
                                                 << QList<int>{0, 0, 0} << 0 << "3" << 0 << ""
                                                 << "";
        // Told on stderr, verbose or not: the clock named was not set.
        QTest::newRow("--serial not attached")
            << QStringList{"sync", "--serial", "SIM0009", "--verbose"} << QList<int>{0} << 0 << ""
            << 3 << ""
            << "No clock with serial number SIM0009 attached; attached: SIM0001\n";
        QTest::newRow("--serial not attached, quiet")
            << QStringList{"sync", "--serial", "SIM0009"} << QList<int>{0, 0} << 0 << "" << 3 << ""
            << "No clock with serial number SIM0009 attached; attached: SIM0001, SIM0002\n";
        const QString cantSet = "CAN'T SET TIME + DATE 0000E000: Communication Error: feature "
                                "report write failed: simulated transfer failure\n";
        // Status 4 tells a script that part of the clocks were set. When the only clock fails, as
        // in the next row, the status is 1.
        QTest::newRow("one of three cannot be set, with the cause")
            << QStringList{"sync", "--verbose"} << QList<int>{0, 0, 0} << 2 << "13" << 4
            << "SIM0001 " + at + " (was 0 s off)\nSIM0003 " + at + " (was 0 s off)\n"
            << "SIM0002: " + cantSet;
        QTest::newRow("the only clock cannot be set")
            << QStringList{"sync"} << QList<int>{0} << 1 << "" << 1 << ""
            << "SIM0001: " + cantSet;
        // A clock whose time cannot be read might be off by any amount, so it is not left alone
        // but tried, and the failed setting is what gets reported. The second clock is in step and
        // needs no write; as it is in order, the status is 4 and not 1.
        QTest::newRow("--if-off, unreadable one tried")
            << QStringList{"sync", "--if-off", "2"} << QList<int>{0, 0} << 1 << "" << 4 << ""
            << "SIM0001: " + cantSet;
    }

    void sync() {
        QFETCH(QStringList, args);
        QFETCH(QList<int>, offsets);
        QFETCH(int, failing);
        QFETCH(QString, setOnes);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // One function serves all rows: it builds a clock for each offset, runs the command once
        // and then checks the texts and the frames each clock received.
        FakePcClock pcClock = SyncPcClock();
        TSimBus bus;
        std::vector<std::shared_ptr<TFaultyClock>> clocks;
        for (qsizetype i = 0; i < offsets.size(); ++i) {
            auto clock = std::make_shared<TFaultyClock>(
                QString::asprintf("SIM%04d", int(i + 1)).toStdString());
            // The bytes are seconds, minutes, hours, day, month, weekday and the year with its low
            // byte first: 0xDF, 0x07 is 0x07DF, or 2015. The first special case is a date that
            // does not exist, the second a time of day outside any clock's range.
            if (offsets[i] == Invalid)
                clock->FixedTime = TSimClock::TimeBytes{0, 0, 0, 31, 2, 1, 0xDF, 0x07};
            else if (offsets[i] == Impossible)
                clock->FixedTime = TSimClock::TimeBytes{99, 99, 99, 13, 1, 2, 0xDF, 0x07};
            else
                clock->FixedTime = TSimClock::TimeBytesOf(pcClock.Time.addSecs(offsets[i]));
            // Clocks count from 1 and the index from 0. A positive number breaks all transfers of
            // that clock, a negative one only its time reads, and 0 matches neither test.
            clock->FailTransfers = failing == i + 1;
            if (failing == -(i + 1)) clock->RefuseTimeReads = true;
            bus.Attach(clock);
            clocks.push_back(clock);
        }
        TCtlEnvironment env;
        env.Clock.Now = [&pcClock] { return pcClock.Read(); };
        env.Clock.Sleep = [&pcClock](int ms) { pcClock.Sleep(ms); };

        const TCtlOutcome outcome = RunOn(bus, args, env);
        QCOMPARE(outcome.Err, err);
        QCOMPARE(outcome.Out, out);
        QCOMPARE(outcome.ExitCode, exitCode);
        // 13 January 2015, a Tuesday, at 09:41:08, in the payload form of setTimeAtEdge_data.
        // Every clock that is set must get the same bytes.
        const QByteArray edge = QByteArray::fromHex("1341150008410900");
        for (std::size_t i = 0; i < clocks.size(); ++i) {
            // A clock with broken transfers is not expected to have received a frame even if a row
            // names it. A negative "failing" does not count here, as such a clock is still set.
            // Searching for the digit works because no row has ten clocks.
            const bool set = setOnes.contains(QString::number(i + 1)) && failing != int(i + 1);
            const auto frames = clocks[i]->FramesOf(CmdTimeSet);
            QCOMPARE(frames.size(), std::size_t(set ? 1 : 0));
            if (set) QCOMPARE(FrameBytes(frames[0].Bytes, 3, 8), edge);
            // Nothing but reads reaches a clock that is left as it is.
            for (const auto& frame : clocks[i]->Received)
                QVERIFY(set || frame.Bytes[2] == CmdTimeRead);
        }
    }

    // A clock whose exchange outlasts the second its time was taken in
    // would get a time already past: the next clock waits for the next edge
    // and gets that one.
    void syncNeverSendsATimePast() {
        // The first clock gets 09:41:08. The delay then carries the PC to about 09:41:09.5, so
        // that second is over and the next edge is 09:41:10. The other two clocks share that edge,
        // which shows that the run waits once and not once for each clock.
        FakePcClock pcClock = SyncPcClock();
        TSimBus bus;
        std::vector<std::shared_ptr<TFaultyClock>> clocks;
        for (const char* serial : {"SIM0001", "SIM0002", "SIM0003"}) {
            clocks.push_back(std::make_shared<TFaultyClock>(serial));
            bus.Attach(clocks.back());
        }
        // The delay must happen a single time. Without this flag every later reading would jump by
        // another 1.5 seconds.
        bool slowExchangeSeen = false;
        TCtlEnvironment env;
        // The delay hangs on the PC's clock because the run reads it again before the next frame:
        // the first reading that finds the time frame at clock 1 is the one that jumps.
        env.Clock.Now = [&] {
            // The first clock's exchange takes one and a half seconds.
            if (!slowExchangeSeen && !clocks[0]->FramesOf(CmdTimeSet).empty()) {
                slowExchangeSeen = true;
                pcClock.Sleep(1500);
            }
            return pcClock.Read();
        };
        env.Clock.Sleep = [&pcClock](int ms) { pcClock.Sleep(ms); };

        // Given a fixed time equal to the PC's, the clocks all report 0 s off, so the lines differ
        // only in the second that was set.
        for (const auto& clock : clocks)
            clock->FixedTime = TSimClock::TimeBytesOf(pcClock.Time);
        const TCtlOutcome outcome = RunOn(bus, {"sync", "--verbose"}, env);
        QCOMPARE(outcome.Err, QString());
        QCOMPARE(outcome.Out,
                 QString("SIM0001 set to 09:41:08 Tuesday, 13.01.2015 (was 0 s off)\n"
                         "SIM0002 set to 09:41:10 Tuesday, 13.01.2015 (was 0 s off)\n"
                         "SIM0003 set to 09:41:10 Tuesday, 13.01.2015 (was 0 s off)\n"));
        const QList<QByteArray> payloads{QByteArray::fromHex("1341150008410900"),
                                         QByteArray::fromHex("1341150010410900"),
                                         QByteArray::fromHex("1341150010410900")};
        for (std::size_t i = 0; i < clocks.size(); ++i) {
            const auto frames = clocks[i]->FramesOf(CmdTimeSet);
            QCOMPARE(frames.size(), std::size_t(1));
            QCOMPARE(FrameBytes(frames[0].Bytes, 3, 8), payloads[qsizetype(i)]);
        }
    }

    // Between the edge of the second and each clock's time frame there is
    // nothing but the frames: every clock was opened before the wait (the
    // kernel's first open of a node takes 50 ms), and the answers are
    // gathered once the last frame is out.
    void timeFramesFollowTheEdgeAlone_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("clocks");
        // --verbose and --if-off both need the clock's present time, the first for its text and
        // the second for its decision. In those rows the fake node must have an answer to the time
        // read ready before the one to the setting.
        QTest::addColumn<bool>("reads"); // the clocks' time is read first
        QTest::newRow("set-time") << QStringList{"set-time"} << 1 << false;
        QTest::newRow("sync of one") << QStringList{"sync"} << 1 << false;
        QTest::newRow("sync of three") << QStringList{"sync"} << 3 << false;
        QTest::newRow("sync --verbose of three") << QStringList{"sync", "--verbose"} << 3 << true;
        QTest::newRow("sync --if-off of two") << QStringList{"sync", "--if-off=1"} << 2 << true;
    }

    void timeFramesFollowTheEdgeAlone() {
        QFETCH(QStringList, args);
        QFETCH(int, clocks);
        QFETCH(bool, reads);
        FakePcClock pcClock = SyncPcClock();
        // One log for all nodes and for the readings of the PC's clock. Only a common sequence can
        // show what happened between the edge and the frames; separate logs would lose the order
        // among the nodes.
        auto log = std::make_shared<TFakeLog>();
        std::vector<std::shared_ptr<TFakeNode>> nodes;
        for (int i = 1; i <= clocks; ++i) {
            auto node = std::make_shared<TFakeNode>();
            node->Serial = QString::asprintf("VX-%d", i).toStdString();
            node->Log = log;
            // An hour ahead, so that the row with --if-off=1 finds every clock out of step and
            // sends a frame to each.
            const auto time = TSimClock::TimeBytesOf(pcClock.Time.addSecs(3600));
            // The answers have to be in the order of the requests. The first argument of
            // AnswerFrame matches the number of data bytes: 8 for the time, 0 for the setting,
            // which answers with a status alone.
            std::vector<TFakeNode::Step> script;
            if (reads)
                script.push_back({AnswerFrame(
                    0x08, CmdTimeRead,
                    {time[0], time[1], time[2], time[3], time[4], time[5], time[6], time[7]})});
            script.push_back({AnswerFrame(0x00, CmdTimeSet)});
            node->Answer(script);
            nodes.push_back(node);
        }
        TCtlEnvironment env;
        env.Clock.MakeController = [&nodes] {
            auto controller = std::make_unique<TFakeHidController>();
            controller->Nodes = nodes;
            return controller;
        };
        // Each reading passes through the log, which is how the log can tell where the second
        // changed.
        env.Clock.Now = [&] { return log->Reading(pcClock.Read()); };
        env.Clock.Sleep = [&pcClock](int ms) { pcClock.Sleep(ms); };

        const TCtlOutcome outcome =
            RunCtl(QStringList{"veltrixctl"} + args, [&env](const TCtlOptions&) { return env; });
        QCOMPARE(outcome.Err, QString());
        QCOMPARE(outcome.ExitCode, 0);
        // The result is the text of whatever came between, so an empty one is a pass. On a failure
        // the message adds the complete log, as the stray entry alone does not say what led to it.
        const QString between = log->BetweenEdgeAndFrames(CmdTimeSet);
        QVERIFY2(between.isEmpty(), qPrintable(between + "\n" + log->Lines.join('\n')));
        // Counted for each node, so a clock that was left out or written twice is noticed even
        // when the timing was right.
        for (const auto& node : nodes)
            QCOMPARE(log->Lines.count(
                         QStringLiteral("write %1 A1").arg(QString::fromStdString(node->Serial))),
                     1);
    }

    // systemd folds the start a clock's plug-in asks for into a sync already
    // running: the run itself must set a clock plugged in while it runs.
    void syncSetsAClockPluggedDuringTheRun_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("when"); // "wait": during the wait for the edge,
                                           // "frames": as the first frames go out
        QTest::addColumn<int>("offset");   // of the clock plugged in
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("out");
        const QString first = "SIM0001 set to 09:41:08 Tuesday, 13.01.2015 (was 0 s off)\n";
        // The new clock is given its fixed time while the PC still shows second 07 and is compared
        // once the PC has reached 08: it is 7200 seconds behind at the start and 7201 when read.
        // In the next row it arrives after the edge, so the difference stays -7200. Either way it
        // is set at the following edge, 09:41:09.
        QTest::newRow("during the wait for the edge")
            << QStringList{"sync", "--verbose"} << "wait" << -7200 << true
            << first + "SIM0002 set to 09:41:09 Tuesday, 13.01.2015 (was -7201 s off)\n";
        QTest::newRow("as the frames go out")
            << QStringList{"sync", "--verbose"} << "frames" << -7200 << true
            << first + "SIM0002 set to 09:41:09 Tuesday, 13.01.2015 (was -7200 s off)\n";
        QTest::newRow("quiet") << QStringList{"sync"} << "wait" << -7200 << true << "";
        QTest::newRow("--if-off: off, set")
            << QStringList{"sync", "--if-off", "2"} << "frames" << 3 << true << "";
        // The first clock is an hour off in the --if-off rows, so it gets a time frame and that
        // frame triggers the plug-in. The new clock is 1 s off against a limit of 2: it is looked
        // at but not written to.
        QTest::newRow("--if-off: within the limit, left")
            << QStringList{"sync", "--if-off", "2", "--verbose"} << "frames" << 1 << false
            << "SIM0001 set to 09:41:08 Tuesday, 13.01.2015 (was 3600 s off)\n"
               "SIM0002 is 1 s off, left as it is\n";
    }

    void syncSetsAClockPluggedDuringTheRun() {
        QFETCH(QStringList, args);
        QFETCH(QString, when);
        QFETCH(int, offset);
        QFETCH(bool, set);
        QFETCH(QString, out);
        FakePcClock pcClock = SyncPcClock();
        TSimBus bus;
        // This clock can run a hook when its time frame arrives, which is how the "frames" rows
        // plug in the second clock at that exact point.
        auto present = std::make_shared<TPluggingClock>("SIM0001");
        present->FixedTime =
            TSimClock::TimeBytesOf(pcClock.Time.addSecs(args.contains("--if-off") ? 3600 : 0));
        bus.Attach(present);
        auto plugged = std::make_shared<TFaultyClock>("SIM0002");
        const auto plugIn = [&] {
            // Sleep may be called more than once in a run, and the clock must be attached a single
            // time. Its time is taken at the moment of plugging in, so the offset counts from
            // there.
            if (bus.Devices().size() > 1) return;
            plugged->FixedTime = TSimClock::TimeBytesOf(pcClock.Time.addSecs(offset));
            bus.Attach(plugged);
        };
        if (when == "frames") present->OnTimeSet = plugIn;
        TCtlEnvironment env;
        env.Clock.Now = [&pcClock] { return pcClock.Read(); };
        // The clock is plugged in before the fake time moves on, that is, at the beginning of the
        // wait and not at its end.
        env.Clock.Sleep = [&](int ms) {
            if (when == "wait") plugIn();
            pcClock.Sleep(ms);
        };

        const TCtlOutcome outcome = RunOn(bus, args, env);
        QCOMPARE(outcome.Err, QString());
        QCOMPARE(outcome.Out, out);
        QCOMPARE(outcome.ExitCode, 0);
        QCOMPARE(present->FramesOf(CmdTimeSet).size(), std::size_t(1));
        QCOMPARE(plugged->FramesOf(CmdTimeSet).size(), std::size_t(set ? 1 : 0));
    }

    // A device that keeps coming back as a new one ends the run all the same.
    void syncEndsWhileClocksKeepComing() {
        FakePcClock pcClock = SyncPcClock();
        TSimBus bus;
        std::vector<std::shared_ptr<TFaultyClock>> clocks;
        TCtlEnvironment env;
        env.Clock.Now = [&pcClock] { return pcClock.Read(); };
        // Every sleep adds another device with the same serial number, so each round of the run
        // finds something new to set and another wait brings the next one. The loop has to end by
        // a limit of its own, not by running out of clocks.
        env.Clock.Sleep = [&](int ms) {
            clocks.push_back(std::make_shared<TFaultyClock>("SIM0001"));
            bus.Attach(clocks.back());
            pcClock.Sleep(ms);
        };
        clocks.push_back(std::make_shared<TFaultyClock>("SIM0001"));
        bus.Attach(clocks.back());
        const TCtlOutcome outcome = RunOn(bus, {"sync"}, env);
        QCOMPARE(outcome.ExitCode, 0);
        // More than two shows that the run did go on to clocks that came later; fewer than 40
        // shows that it stopped by itself. The exact number of rounds is left open.
        QVERIFY(clocks.size() > 2);
        QVERIFY(clocks.size() < 40);
        QCOMPARE(outcome.Err, QString());
    }

    // The window's texts for a clock that fails, one line each, followed by
    // the cause of the exchange that failed, as the debug log has it.
    void clockFailures_data() {
        // The "failure" column holds keywords that clockFailures() turns into settings of the fake
        // clock. A new keyword needs a line there, or the clock simply works and the row fails on
        // its missing error.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("err");
        const QString refusedC4 = ": the clock answers with status 0xC4";
        QTest::newRow("time read refused") << QStringList{"time"} << "code C4"
                                           << "TIME READ ERROR" + refusedC4;
        QTest::newRow("time read as JSON refused") << QStringList{"time", "--json"} << "code C4"
                                                   << "TIME READ ERROR" + refusedC4;
        // The 100 ms are counted on the fake poll clock of the test, so the row does not wait for
        // them.
        QTest::newRow("time read never answered")
            << QStringList{"time"} << "busy"
            << "TIME READ ERROR: no final answer within 100 ms";
        // A short answer would print zeros, an impossible one nonsense.
        QTest::newRow("time answer short") << QStringList{"time"} << "short time"
                                           << "TIME READ ERROR: the clock sent 3 of the 8 bytes "
                                              "of its time";
        QTest::newRow("time answer short, as JSON")
            << QStringList{"time", "--json"} << "short time"
            << "TIME READ ERROR: the clock sent 3 of the 8 bytes of its time";
        QTest::newRow("time answer impossible")
            << QStringList{"time"} << "impossible time"
            << "TIME READ ERROR: the clock sent an impossible time: 99:99:99 13.01.2015, weekday 2";
        // The number is built around the cause: 80 before the clock's status C4 when the clock
        // refuses, and E000 in the next row, where the transfer failed and there is no status to
        // give.
        QTest::newRow("time setting refused") << QStringList{"set-time"} << "code C4"
                                              << "CAN'T SET TIME + DATE 000080C4" + refusedC4;
        QTest::newRow("transfer fails") << QStringList{"set-time"} << "transfers"
                                        << "CAN'T SET TIME + DATE 0000E000: " + TransferCause;
        QTest::newRow("block read refused") << QStringList{"save-profile", "x.vlx"} << "code C4"
                                            << "PARAMETER READ ERROR" + refusedC4;
        QTest::newRow("block read fails") << QStringList{"load-profile", "x.vlx"} << "transfers"
                                          << "PARAMETER READ ERROR: " + TransferCause;
        QTest::newRow("signature") << QStringList{"save-profile", "x.vlx"} << "signature"
                                   << "EEPROM signature wrong";
        // The window's text has two lines. Here they are joined by a space, because a script
        // expects one line for each failure.
        QTest::newRow("version, two lines as one")
            << QStringList{"load-profile", "x.vlx"} << "version 14"
            << "EEPROM version doesn't match Please use tool v14.x";
        QTest::newRow("save refused") << QStringList{"load-profile", "x.vlx", "--save"} << "save"
                                      << "WRITE ERROR 000080C7: the clock answers with status 0xC7";
    }

    void clockFailures() {
        QFETCH(QStringList, args);
        QFETCH(QString, failure);
        QFETCH(QString, err);
        TSimBus bus;
        std::shared_ptr<TFaultyClock> clock;
        // Only this failure needs a class of its own, as the clock has to accept the write and
        // refuse just the save after it. A forced code would already stop the block read.
        if (failure == "save")
            clock = std::make_shared<TSaveRefusingClock>("SIM0001");
        else
            clock = std::make_shared<TFaultyClock>("SIM0001");
        if (failure == "code C4") clock->ForceCode = ClockCode::IllegalValue;
        if (failure == "transfers") clock->FailTransfers = true;
        if (failure == "busy") clock->BusyForever = true;
        // Three bytes are seconds, minutes and hours without a date: 09:41:07 and nothing more.
        // Filled up with zeros it would look like an answer, so the count is what must be noticed.
        if (failure == "short time")
            clock->ScriptedAnswers = {AnswerFrame(0x03, CmdTimeRead, {7, 41, 9})};
        if (failure == "impossible time")
            clock->FixedTime = TSimClock::TimeBytes{99, 99, 99, 13, 1, 2, 0xDF, 0x07};
        // One more than the proper signature: 925977669 is 0x37314C45, and this ends in 46.
        if (failure == "signature")
            clock->SetBlock(BlockWith([](Teep& eep) { eep.SysId = 0x37314C46; }));
        if (failure == "version 14")
            clock->SetBlock(BlockWith([](Teep& eep) { eep.eep_version = 14; }));
        bus.Attach(clock);
        // A profile that fits the clock, for the loads.
        const QString profile =
            WriteFile("x.vlx", "[GLOBAL]\r\nID=925977669\r\nSIZE=40\r\n[CONFIG]\r\nBRIGHT=40\r\n");
        // The rows cannot know the temporary folder, so they hold the bare name and the full path
        // is put in here. In the save-profile rows the file exists as well, but those runs fail
        // before they write to it.
        args.replaceInStrings("x.vlx", profile);
        TStepPollClock linkTime;
        TCtlEnvironment env;
        env.Clock.Sleep = [](int) {};
        // The link measures its time limits on this clock, which moves without real waiting. It is
        // passed by pointer, so it is declared before the environment and outlives the run.
        env.Clock.PollClock = &linkTime;
        const TCtlOutcome outcome = RunOn(bus, args, env);
        QCOMPARE(outcome.Err, err + "\n");
        QCOMPARE(outcome.ExitCode, 1);
        // Without --json a failure leaves stdout empty, so a script that captures it gets nothing
        // it could take for a time.
        if (!args.contains("--json")) {
            QCOMPARE(outcome.Out, QString());
            return;
        }
        // The same failure for a script, and nothing else on stdout.
        const QJsonObject answer = QJsonDocument::fromJson(outcome.Out.toUtf8()).object();
        QCOMPARE(answer["ok"], QJsonValue(false));
        // The message inside the JSON must be the line from stderr without its newline. The code
        // is what a script should test, since it is the same for all these causes.
        const QJsonObject told = answer["clocks"].toArray().at(0).toObject()["error"].toObject();
        QCOMPARE(told["code"].toString(), QString("clock-failed"));
        QCOMPARE(told["message"].toString(), err);
        QCOMPARE(outcome.Out.count(u'\n'), 1);
    }

    // Nothing to talk to: no clock at all, or only clocks whose node this
    // user may not open (the udev rule is missing).
    void noUsableClock_data() {
        // The clocks on the bus and the closed nodes are set separately, which allows the last
        // row: a node without access although no clock is listed. Closed nodes give status 1 and
        // the hint, while nothing attached at all gives 3.
        QTest::addColumn<int>("clocks");
        QTest::addColumn<QStringList>("closedNodes");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("exitCode");
        const QString noAccess = "No VELTRIX clock can be opened: no access to %1; install the "
                                 "udev rule 70-veltrix-clock.rules and plug the clock in again";
        QTest::newRow("none attached") << 0 << QStringList() << "No VELTRIX clock attached" << 3;
        QTest::newRow("listed, node closed")
            << 1 << QStringList{"/dev/hidraw3"} << noAccess.arg("/dev/hidraw3") << 1;
        QTest::newRow("two listed, both closed") << 2 << QStringList{"/dev/hidraw3", "/dev/hidraw5"}
                                                 << noAccess.arg("/dev/hidraw3, /dev/hidraw5") << 1;
        QTest::newRow("node closed, not listed")
            << 0 << QStringList{"/dev/hidraw3"} << noAccess.arg("/dev/hidraw3") << 1;
    }

    void noUsableClock() {
        QFETCH(int, clocks);
        QFETCH(QStringList, closedNodes);
        QFETCH(QString, err);
        QFETCH(int, exitCode);
        TSimBus bus;
        for (int i = 1; i <= clocks; ++i)
            bus.Attach(std::make_shared<TFaultyClock>(QString::asprintf("C%d", i).toStdString()));
        TCtlEnvironment env;
        // Stands in for the look at the real /dev, so the outcome does not depend on the devices
        // or rights of the machine running the test.
        env.InaccessibleNodes = [closedNodes] { return closedNodes; };
        // Commands that read, write, choose a clock or take all of them must end with the same
        // line. With C1 chosen, the text still speaks of the missing access and not of an unknown
        // serial number, even where C1 is listed.
        for (const QStringList& args :
             {QStringList{"time"}, QStringList{"set-time"}, QStringList{"--serial", "C1", "time"},
              QStringList{"load-profile", "x.vlx"}, QStringList{"get", "--all"},
              QStringList{"set", "brightness=10", "--all"}}) {
            const TCtlOutcome outcome = RunOn(bus, args, env);
            QCOMPARE(outcome.Err, err + "\n");
            QCOMPARE(outcome.ExitCode, exitCode);
        }
    }

    // A serial number the device reports goes to the terminal escaped.
    void deviceSerialShownEscaped() {
        TSimBus bus;
        bus.Attach(std::make_shared<TFaultyClock>("VX\x1b[2J\x01"));
        const TCtlOutcome text = RunOn(bus, {"list"});
        QCOMPARE(text.Out, QString("VX\\x1B[2J\\x01 0x4781\n"));
        const TCtlOutcome json = RunOn(bus, {"list", "--json"});
        QVERIFY2(json.Out.contains(QString("\"serial\":\"VX\\u001b[2J\\u0001\"")),
                 qPrintable(json.Out));
    }

    // A clock whose block is shorter than the record (eep_size 8 or 20):
    // the fields it did not send are neither saved nor written back, so its
    // permanent copy keeps them.
    void shortBlock_data() {
        // The editable fields begin at byte 8, so a block of 8 bytes has none of them. In 20 bytes
        // there is room for the flags, 4 bytes, and for four colours of 2 bytes each: 8 + 4 + 4 *
        // 2 = 20. COL_05MIN would be next and is cut off.
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("keys"); // of the CONFIG section saved
        QTest::newRow("8") << 8 << QStringList();
        QTest::newRow("20") << 20
                            << QStringList{"FLAGS", "COL_FILL", "COL_HOUR", "COL_MIN", "COL_SEC"};
    }
    void shortBlock() {
        QFETCH(int, size);
        QFETCH(QStringList, keys);
        TSimBus bus;
        auto clock = std::make_shared<TFaultyClock>("SIM0001");
        // hour_col lies inside the 20 bytes and normal_level beyond them. Both get values of their
        // own, so the comparison at the end notices if either is replaced by a default.
        const TSimClock::Block block = BlockWith([size](Teep& eep) {
            eep.eep_size = uint16_t(size);
            eep.hour_col = 15;
            eep.normal_level = 33;
        });
        clock->SetBlock(block);
        bus.Attach(clock);

        const QString saved = Work.filePath(QString("short%1.vlx").arg(size));
        // The name differs by size only, so a file from an earlier run of the row could still hold
        // keys this one must not write.
        QFile::remove(saved);
        QCOMPARE(RunOn(bus, {"save-profile", saved}).ExitCode, 0);
        TKvStore store(TKvStore::TPolicy::Profile);
        QVERIFY(store.SetFileName(saved).Ok());
        QCOMPARE(store.ReadInteger("GLOBAL\\SIZE", -1).Value(), size);
        QStringList written;
        // All ten keys a full block has are looked for, so a surplus key counts as much as a
        // missing one.
        for (const char* key : {"FLAGS", "COL_FILL", "COL_HOUR", "COL_MIN", "COL_SEC", "COL_05MIN",
                                "COL_15MIN", "MIN_EFFECT", "ROTATE", "BRIGHT"})
            if (store.Contains(QString("CONFIG\\") + key)) written << key;
        QCOMPARE(written, keys);
        if (size >= 16) QCOMPARE(store.ReadInteger("CONFIG\\COL_HOUR", -1).Value(), 15);

        const QString profile = WriteFile(
            "load.vlx", QString("[GLOBAL]\r\nID=925977669\r\nSIZE=%1\r\n[CONFIG]\r\nCOL_MIN=5\r\n")
                            .arg(size)
                            .toLatin1());
        const TCtlOutcome loaded = RunOn(bus, {"load-profile", profile, "--save"});
        QCOMPARE(loaded.Err, QString());
        QCOMPARE(loaded.ExitCode, 0);
        TSimClock::Block expected = block;
        // COL_MIN is bytes 16 and 17, so it is complete from a size of 18 on. With 20 bytes the 5
        // from the profile arrives at byte 16; with 8 the key has no place in the block and
        // nothing changes. The whole permanent copy is compared, including the part the clock did
        // not send.
        if (size >= 18) expected[16] = 5;
        QCOMPARE(BlockBytes(clock->Permanent), BlockBytes(expected));
    }

    // load-factory writes the factory's editable range, bytes 8 to 38, in
    // one frame as a profile load does; --save then keeps it.
    void loadFactory_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("working copy") << false;
        QTest::newRow("--save") << true;
    }
    void loadFactory() {
        QFETCH(bool, save);
        TSimBus bus;
        auto clock = std::make_shared<TFaultyClock>("SIM0001");
        // Three fields across the editable range are moved away from the usual block, so a load
        // that wrote just a part of it would leave one of them behind.
        const TSimClock::Block block = BlockWith([](Teep& eep) {
            eep.hour_col = 0x21;
            eep.led_offset = 12;
            eep.normal_level = 33;
        });
        clock->SetBlock(block);
        bus.Attach(clock);

        QStringList args{"load-factory"};
        if (save) args << "--save";
        const TCtlOutcome outcome = RunOn(bus, args);
        QCOMPARE(outcome.Err, QString());
        QCOMPARE(outcome.ExitCode, 0);
        // Bytes 8 to 38 are 31 bytes. What lies before them, signature, version and size,
        // describes the clock itself and is not part of the write.
        const QByteArray factory = BlockBytes(FactoryBlock(), 8, 31);
        const auto writes = clock->FramesOf(0xA3);
        QCOMPARE(writes.size(), std::size_t(1));
        // The address is 8, low byte first. The length is given to QByteArray because the second
        // byte is zero and would otherwise end the text. The data follows at byte 5.
        QCOMPARE(FrameBytes(writes[0].Bytes, 3, 2), QByteArray("\x08\x00", 2));
        QCOMPARE(FrameBytes(writes[0].Bytes, 5, 31), factory);
        QCOMPARE(BlockBytes(clock->Working, 8, 31), factory);
        // 0xA3 above is the write to the working copy and 0xA4 the save. Without --save the
        // working copy has the factory values while the permanent one keeps what the case put
        // there.
        QCOMPARE(clock->FramesOf(0xA4).size(), std::size_t(save ? 1 : 0));
        QCOMPARE(BlockBytes(clock->Permanent, 8, 31), save ? factory : BlockBytes(block, 8, 31));
    }

    // time --json: the clock's reading, the PC's right after it and the
    // offset as sync --if-off compares them (wall clock against wall clock,
    // the PC's milliseconds dropped).
    void timeJson_data() {
        // The weekday counts Monday as 1, and the year is given whole. The offset is what the
        // clock shows minus what the PC shows: 23:59:58 the day before is 2 s before midnight, and
        // 09:41:07 is 34867 s after it, which makes -34869.
        QTest::addColumn<QList<int>>("shown"); // the clock's s, min, h, day, month, dow, year
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QJsonValue>("offset");
        QTest::newRow("in step") << QList<int>{7, 41, 9, 13, 1, 2, 2015} << "2015-01-13T09:41:07"
                                 << QJsonValue(0);
        QTest::newRow("an hour ahead")
            << QList<int>{7, 41, 10, 13, 1, 2, 2015} << "2015-01-13T10:41:07" << QJsonValue(3600);
        QTest::newRow("behind, the day before") << QList<int>{58, 59, 23, 12, 1, 1, 2015}
                                                << "2015-01-12T23:59:58" << QJsonValue(-34869);
        // A default QJsonValue is null. The clock's text is still given as shown, 2015-02-31
        // included, but no offset can be worked out from a date that does not exist. A weekday
        // that contradicts the date, as in the next row, is treated the same way.
        QTest::newRow("impossible date")
            << QList<int>{7, 41, 9, 31, 2, 2, 2015} << "2015-02-31T09:41:07" << QJsonValue();
        QTest::newRow("weekday that does not fit")
            << QList<int>{7, 41, 9, 13, 1, 5, 2015} << "2015-01-13T09:41:07" << QJsonValue();
    }
    void timeJson() {
        QFETCH(QList<int>, shown);
        QFETCH(QString, clock);
        QFETCH(QJsonValue, offset);
        FakePcClock pcClock = SyncPcClock();
        TSimBus bus;
        // A second clock is attached so that the answer proves --serial was followed; the fixed
        // time belongs to the one chosen.
        bus.Attach(std::make_shared<TFaultyClock>("SIM0001"));
        auto chosen = std::make_shared<TFaultyClock>("SIM0002");
        // The year goes into two bytes, low byte first: 2015 is 0x07DF, so the last two are 0xDF
        // and 0x07.
        chosen->FixedTime = TSimClock::TimeBytes{
            uint8_t(shown[0]), uint8_t(shown[1]), uint8_t(shown[2]),        uint8_t(shown[3]),
            uint8_t(shown[4]), uint8_t(shown[5]), uint8_t(shown[6] & 0xFF), uint8_t(shown[6] >> 8)};
        bus.Attach(chosen);
        TCtlEnvironment env;
        env.Clock.Now = [&pcClock] { return pcClock.Read(); };
        env.Clock.Sleep = [&pcClock](int ms) { pcClock.Sleep(ms); };

        const TCtlOutcome outcome = RunOn(bus, {"time", "--json", "--serial", "sim0002"}, env);
        QCOMPARE(outcome.Err, QString());
        QCOMPARE(outcome.ExitCode, 0);
        QVERIFY(outcome.Out.endsWith(u'\n'));
        QCOMPARE(outcome.Out.count(u'\n'), 1);
        const QJsonObject object = QJsonDocument::fromJson(outcome.Out.toUtf8())
                                       .object()["clocks"]
                                       .toArray()
                                       .at(0)
                                       .toObject();
        // QJsonObject returns its keys sorted, so the list is in alphabetical order. It is
        // complete: a new key in the answer has to be added here.
        QCOMPARE(object.keys(),
                 (QStringList{"changed", "clock", "done", "drift_ppm", "drift_seconds_per_day",
                              "last_set", "last_set_by", "name", "offset", "offset_ms",
                              "offset_uncertainty_ms", "ok", "pc", "serial"}));
        QCOMPARE(object["serial"].toString(), QString("SIM0002"));
        QCOMPARE(object["clock"].toString(), clock);
        QCOMPARE(object["offset"], offset);
        // The PC's reading after the clock's, with its offset from UTC.
        const QDateTime pc = QDateTime::fromString(object["pc"].toString(), Qt::ISODateWithMs);
        QVERIFY2(pc.isValid(), qPrintable(object["pc"].toString()));
        // A newly made clock still stands at the starting time, 09:41:07.400, so the PC's time in
        // the answer must come from the first reading of the run.
        QCOMPARE(pc, SyncPcClock().Time);
        // Comparing two QDateTime values compares moments and would accept a text without its
        // offset from UTC if it happened to be read as local time. The pattern therefore looks at
        // the text itself.
        QVERIFY(QRegularExpression(R"(\.400(Z|[+-]\d\d:\d\d)$)")
                    .match(object["pc"].toString())
                    .hasMatch());
    }

    // Each command's help names the options that go with it, and the
    // command line takes exactly those with it.
    void commandHelpAgreesWithParser() {
        // Each option is written in a form the parser accepts, such as --if-off=2, so a refusal
        // can only mean that it does not go with the command.
        const QStringList own{"--json", "--save", "--if-off=2", "--verbose", "--all"};
        for (const QString& name : CtlCommandNames()) {
            // The words have to make a valid command line before an option is added, otherwise
            // every option would be refused for the wrong reason. The {serial} in the file name is
            // there because save-profile takes --all only with it.
            QStringList words{name};
            QString operand;
            if (name.endsWith("-profile")) {
                words << "x-{serial}.vlx";
                operand = " FILE";
            } else if (name == "set") {
                words << "brightness=10";
                operand = " NAME=VALUE...";
            } else if (name == "get") {
                operand = " [NAME...]";
            } else if (name == "name") {
                words << "SIM0001"
                      << "Kitchen";
                operand = " SERIAL [NAME]";
            } else if (name == "night") {
                words << "show";
                operand = " show|set|clear|apply";
            }
            // Only the command's name follows "help"; its operands would be surplus arguments
            // there.
            const TResult<TCtlOptions> help =
                ParseCtlArguments(QStringList{"veltrixctl", "help"} + words.mid(0, 1));
            QVERIFY(help.Ok() && help.Value().HelpOn);
            const TCtlCommand command = *help.Value().HelpOn;
            const QString text = CtlCommandUsage(command);
            QVERIFY2(text.contains(" " + name + operand), qPrintable(text));
            const QStringList listed = CtlCommandOptions(command);
            for (const QString& option : own) {
                const QString bare = option.section('=', 0, 0);
                const bool goes = listed.contains(bare);
                // The two spaces before the option find its entry in the list of explanations. In
                // the usage line it stands behind a bracket, as in [--json], which does not count.
                QCOMPARE(text.contains("  " + bare), goes);
                // night's options go each with one of its actions.
                const QStringList line = name == "night" && option == "--verbose"
                                             ? QStringList{"night", "apply"}
                                             : words;
                const TResult<TCtlOptions> parsed =
                    ParseCtlArguments(QStringList{"veltrixctl"} + line + QStringList{option});
                // Checked in both directions: an option the help lists must be accepted, and one
                // it does not list must be refused. An option added to the parser but not to the
                // help fails here as well.
                QVERIFY2(parsed.Ok() == goes, qPrintable(name + " " + option));
            }
            // The name command's clock is its operand, attached or not.
            const QStringList common = name == "name" ? QStringList{"--help"}
                                                      : QStringList{"--serial S", "--name NAME",
                                                                    "--simulate[=N]", "--help"};
            for (const QString& option : common)
                QVERIFY2(text.contains(option), qPrintable(name + " " + option));
            QVERIFY(text.contains("Exit status: 0 "));
        }
    }

    // A name whose bytes are no UTF-8 (Latin-1) would come back from a text
    // as other bytes, and another file would be read or written: such a
    // name is refused, and one in UTF-8 reaches exactly its file.
    void namesAsBytes_data() {
        // E9 and E8 are é and è in Latin-1, one byte each, and not valid UTF-8 at these places. C3
        // A9 and C3 A8 are the same letters in UTF-8. The refusals show the bytes in hex, so the
        // user can tell which name was meant.
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        const auto refused = [](const char* escaped) {
            return QString("cannot take the argument %1: it is not valid UTF-8 "
                           "(see veltrixctl --help)\n")
                .arg(escaped);
        };
        QTest::newRow("load of an existing Latin-1 name")
            << QByteArray("load-profile") << QByteArray("caf\xe9.vlx") << 2
            << refused("caf\\xE9.vlx");
        QTest::newRow("save to an existing Latin-1 name")
            << QByteArray("save-profile") << QByteArray("caf\xe9.vlx") << 2
            << refused("caf\\xE9.vlx");
        QTest::newRow("save to a new Latin-1 name")
            << QByteArray("save-profile") << QByteArray("caf\xe8.vlx") << 2
            << refused("caf\\xE8.vlx");
        QTest::newRow("save into a Latin-1 folder")
            << QByteArray("save-profile") << QByteArray("d\xe9j\xe0/p.vlx") << 2
            << refused("d\\xE9j\\xE0/p.vlx");
        QTest::newRow("save to a UTF-8 name")
            << QByteArray("save-profile") << QByteArray("caf\xc3\xa8.vlx") << 0 << QString();
        QTest::newRow("load of a UTF-8 name")
            << QByteArray("load-profile") << QByteArray("caf\xc3\xa9.vlx") << 0 << QString();
    }
    void namesAsBytes() {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, name);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        // QTemporaryDir cannot remove what a text cannot name.
        QByteArray made = QFile::encodeName(QDir::tempPath()) + "/tst_veltrixctl-XXXXXX";
        QVERIFY(::mkdtemp(made.data()));
        // Runs however the function is left, also when a failed check returns early. FTW_DEPTH
        // visits what is inside a folder before the folder, which remove needs, and FTW_PHYS keeps
        // it from following links out of the folder.
        const auto removeAll = qScopeGuard([made] {
            ::nftw(
                made.constData(),
                [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 8,
                FTW_DEPTH | FTW_PHYS);
        });
        const QByteArray folder = made + '/';
        const QString workDir = QFile::decodeName(made);
        // A profile under both names, by their bytes.
        const QByteArray profile =
            "[GLOBAL]\r\nID=925977669\r\nSIZE=40\r\n[CONFIG]\r\nBRIGHT=40\r\n";
        // Created with open and write, as QFile would first turn the name into text. Both
        // spellings exist side by side, so a program that mixed them up would find a file and not
        // fail by chance.
        for (const QByteArray& existing :
             {QByteArray("caf\xe9.vlx"), QByteArray("caf\xc3\xa9.vlx")}) {
            const int fd = ::open((folder + existing).constData(), O_WRONLY | O_CREAT, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, profile.constData(), size_t(profile.size())), profile.size());
            ::close(fd);
        }
        QVERIFY(::mkdir((folder + "d\xe9j\xe0").constData(), 0755) == 0);
        const QList<QByteArray> before = EntriesOf(folder);

        const TRun run = CtlBytes({"--simulate", command, name}, workDir);
        QCOMPARE(run.Err, err);
        QCOMPARE(run.ExitCode, exitCode);
        QList<QByteArray> after = EntriesOf(folder);
        QList<QByteArray> expected = before;
        // Only a successful save under a name that is not there yet adds an entry. Refused runs
        // and loads must leave the listing as it was, so a file under a changed spelling of the
        // name shows up as a surplus one.
        if (exitCode == 0 && !expected.contains(name)) expected << name;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(after, expected);
        // The listing above covers one level only, so a profile written inside the Latin-1 folder
        // has to be looked for separately.
        QVERIFY(EntriesOf(folder + "d\xe9j\xe0/").isEmpty());
        if (exitCode != 0 || command != "save-profile") return;
        // The new file is the clock's profile, and loads back by its name.
        QFile saved(QFile::decodeName(folder + name));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().contains("[CONFIG]"));
        // Loading by the same bytes closes the circle: the save and the load must agree on the
        // name, not merely each succeed.
        QCOMPARE(CtlBytes({"--simulate", "load-profile", name}, workDir).ExitCode, 0);
    }

    void listWithoutClocks_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");
        QTest::newRow("text") << QStringList{"list"} << QString();
        QTest::newRow("JSON") << QStringList{"list", "--json"}
                              << QString(R"({"clocks":[],"command":"list","json_version":1,)"
                                         R"("ok":true})"
                                         "\n");
    }

    void listWithoutClocks() {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        TSimBus bus;
        // A device that is no clock is on the bus, so an empty result shows that it was passed
        // over. Finding no clock is a valid answer for list, with status 0, where the commands in
        // noUsableClock end with an error.
        bus.Attach(TSimBus::MakeOtherDevice("MOUSE"));
        const TCtlOutcome outcome = RunOn(bus, args);
        QCOMPARE(outcome.ExitCode, 0);
        QCOMPARE(outcome.Out, out);
        QCOMPARE(outcome.Err, QString());
    }
};

// The main function creates a QCoreApplication without a GUI, so the test runs on a machine
// without a display. The moc file is included after it because a class with Q_OBJECT declared in a
// source file needs its generated code in the same unit.
QTEST_GUILESS_MAIN(TstVeltrixctl)
#include "tst_veltrixctl.moc"
