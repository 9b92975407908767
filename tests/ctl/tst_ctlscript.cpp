// veltrixctl as a script uses it: parameters read and set by name with the
// bytes each clock receives, every clock at once with one outcome each,
// the JSON document of every command checked against its documented shape
// in success and failure, the exit statuses, profiles through pipes, and
// output that cannot be written; the clocks' names from the names file in
// every document, chosen by --name, given with the name command as root and
// through pkexec, and in the journal lines of sync.

#include "clocknames/clocknames.h"
#include "common/fakepcclock.h"
#include "common/testfiles.h"
#include "ctl/ctlrunner.h"
#include "jsonshape.h"
#include "link/clockparams.h"
#include "runresults.h"
#include "sim/simbus.h"
#include "support/bytes.h"
#include "support/ctlprocess.h"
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

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Exercises the command line at two levels. RunOn runs it inside the test process through RunCtl,
// on a TSimBus whose TFaultyClock objects the test keeps, so both the answer and the frames a
// clock received can be compared. Ctl, Shell and one direct posix_spawn start the built program
// instead, for what takes a real process: its environment, pipes, /dev/full and the exit status.
// Many tests come in pairs, a _data function filling rows and a body that fetches them by column
// name and runs once for each row. The temporary folders last for the whole run, so a test puts
// down the files it starts from.
extern char** environ;

namespace {

// Goes away from its bus at its first parameter write, as a clock pulled
// out in the middle of a run.
class TVanishingClock : public TFaultyClock {
public:
    // Keeps a reference to the bus, not a share in it, so the bus has to outlive the clock. In
    // allClocks it does: TClocks is declared before the clock is made.
    TVanishingClock(std::string serial, TSimBus& bus) : TFaultyClock(std::move(serial)), Bus(bus) {}
    // The clock's share in itself, which Bus.Remove needs to find it. Set after construction,
    // since no shared_ptr exists earlier. It makes an ownership cycle, so the test must reset it
    // after the run or the clock is never freed. While it is null the clock behaves as a plain
    // TFaultyClock.
    std::shared_ptr<TSimClock> Self;

protected:
    // Byte 2 of a frame is the command. Reads go on to the base class, so the clock still answers
    // the parameter read that comes before a write and disappears between the two.
    void OnRequest(const uint8_t* frame) override {
        if (frame[2] == CmdEepWrite && Self) {
            // Two things make the clock gone: transfers fail for a controller that still has it
            // open, and the bus no longer holds it for one that looks again. Returning here keeps
            // the write from the base class.
            FailTransfers = true;
            Bus.Remove(Self);
            return;
        }
        TFaultyClock::OnRequest(frame);
    }

private:
    TSimBus& Bus;
};

// Each clock object's value of `key`, in order.
QJsonArray ClockValues(const QJsonObject& document, const QString& key) {
    // A document without a "clocks" array gives an empty result, not a failure. chooseByName
    // relies on that for its error rows, which expect no serial numbers.
    QJsonArray values;
    for (const QJsonValue& clock : document["clocks"].toArray())
        values.append(clock.toObject()[key]);
    return values;
}

// A names file as a person may have left it: a comment, a clock that is
// not attached, one attached clock named.
const QByteArray NamesByHand = "; the clocks of the house\n"
                               "[SIM0002]\n"
                               "Name=Kitchen\n"
                               "\n"
                               "[4781B13]\n"
                               "Name=Bedroom\n"
                               "Night=off\n";

} // namespace

// QtTest runs the private slots in the order of their declaration and calls init() before each
// test and each data row. The helpers above the slots section are not run as tests. Home, Work and
// NamesDir are shared by all of them, and init() clears just one folder in Home.
class TstCtlScript : public QObject {
    Q_OBJECT

    QTemporaryDir Home; // XDG_DATA_HOME of the process: the permanent copies
    // The working directory of the started programs, and the place for profiles and captured
    // stderr. It is not emptied between tests, so file names must not collide: serialInTheFileName
    // counts the files called all-* and would fail if another test left one there.
    QTemporaryDir Work;

    // The bus together with the test's own pointers to the clocks on it, through which a test sets
    // up faults beforehand and reads received frames and the working copy afterwards. The list
    // starts at 0 and the serial numbers at 1: Clocks[1] is SIM0002.
    struct TClocks {
        // Declared before Clocks so that it is destroyed after that list: a TVanishingClock in the
        // list holds a reference to this bus.
        TSimBus Bus;
        std::vector<std::shared_ptr<TFaultyClock>> Clocks;
    };
    // `count` clocks SIM0001...; the ones in `failing` fail every transfer.
    static void Attach(TClocks& clocks, int count, const QList<int>& failing = {}) {
        // Counts from 1, so the numbers in `failing` are those of the serial numbers and not list
        // indexes: {2} makes SIM0002 fail, which is Clocks[1].
        for (int i = 1; i <= count; ++i) {
            auto clock =
                std::make_shared<TFaultyClock>(QString::asprintf("SIM%04d", i).toStdString());
            clock->FailTransfers = failing.contains(i);
            clocks.Bus.Attach(clock);
            clocks.Clocks.push_back(clock);
        }
    }

    // Takes the environment by value, so the caller's copy stays as it was and can serve a second
    // run. The controller and the sleep are replaced whatever the caller put there; the rest, such
    // as Clock.Now, NamesFile or ReadDescriptor, passes through.
    static TCtlOutcome RunOn(TSimBus& bus, const QStringList& args, TCtlEnvironment env = {}) {
        env.Clock.MakeController = [&bus] { return std::make_unique<TSimHidController>(bus); };
        // Waiting costs no time in these runs. A test that needs a certain time of day has to
        // supply it through Clock.Now.
        env.Clock.Sleep = [](int) {};
        // The first argument stands for the program's own name, as in argv. The environment is the
        // same whatever the options say, so the clocks come from the bus given here.
        return RunCtl(QStringList{"veltrixctl"} + args, [&env](const TCtlOptions&) { return env; });
    }

    // Runs the built program in Work with both XDG folders moved to Home, so neither the profile
    // data nor the state of the user running the tests is read or changed.
    TRun Ctl(const QStringList& args, const QStringList& extraEnv = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", Home.path());
        env.insert("XDG_STATE_HOME", Home.path());
        // A logging rule set in the developer's shell could add lines to stderr, which the tests
        // compare as exact text.
        env.remove("QT_LOGGING_RULES");
        // Splits at the first '=' alone, so a value may contain more of them: "A=b=c" sets A to
        // "b=c". These pairs are inserted last and therefore win over the settings above.
        for (const QString& pair : extraEnv)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        return RunProgram(QStringLiteral(VELTRIXCTL_BIN), args, Work.path(), env);
    }

    // A shell line, with veltrixctl as $CTL.
    TRun Shell(const QString& shell, const QString& line) const {
        // The program's path goes in as a variable instead of being pasted into the line, so
        // "$CTL" in quotes works for a path with blanks too. In a pipeline the exit status is that
        // of the last command, while the stderr of all of them arrives together.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", Home.path());
        env.insert("XDG_STATE_HOME", Home.path());
        env.insert("CTL", QStringLiteral(VELTRIXCTL_BIN));
        env.remove("QT_LOGGING_RULES");
        return RunProgram(shell, {"-c", line}, Work.path(), env);
    }

    // The names file of the in-process runs, in a folder of its own.
    QTemporaryDir NamesDir;
    // The folder "veltrix" does not exist until PutNames makes it, so a test calls PutNames first,
    // also when it wants no file.
    QString NamesFile() const { return NamesDir.filePath("veltrix/clocks.conf"); }
    // Tells a null array from an empty one: QByteArray() leaves no file at all, QByteArray("")
    // leaves a file of zero bytes. The old file is removed instead of overwritten, so permission
    // bits that an earlier row set, such as the 0600 of nameAsRoot, do not carry over.
    [[nodiscard]] bool PutNames(const QByteArray& content) const {
        QDir(NamesDir.path()).mkpath("veltrix");
        QFile::remove(NamesFile());
        return content.isNull() || WriteAll(NamesFile(), content);
    }
    // Sets nothing but the path. Whether a file stands there is up to PutNames, and a test of the
    // name command also has to choose who writes it.
    TCtlEnvironment NamedEnv() const {
        TCtlEnvironment env;
        env.NamesFile = NamesFile();
        return env;
    }
    // A pkexec that behaves as `script` says; $1 is the writer.
    QString FakePkexec(const QByteArray& script) const {
        // Gives the path of the script, or an empty string when it could not be written, which the
        // caller has to check. A script of an earlier row is replaced.
        const QString path = NamesDir.filePath("pkexec");
        QFile::remove(path);
        if (!WriteAll(path, "#!/bin/sh\n" + script + "\n")) return {};
        // Adds the execute bit to the permissions the new file already has; without it the script
        // could not be started as a program.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }

private slots:
    // Each test and row starts without permanent copies from an earlier one. Otherwise the
    // brightness of 10 that secondRunOfSimulatedClocks saves could still be found by
    // valuesOnAGermanDesktop, which expects 80.
    void init() { QDir(QDir(Home.path()).filePath("veltrix")).removeRecursively(); }

    // The name stands beside the serial number in list, and every clock's
    // object of every command has it, null for a clock without one.
    void namesInEveryDocument_data() {
        QTest::addColumn<QByteArray>("file"); // null: no file
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("text");     // stdout without --json
        QTest::addColumn<QJsonArray>("names"); // with --json
        // Two clocks are attached, hence two entries, in the order SIM0001, SIM0002. QJsonValue()
        // is JSON null, so a clock without a name must not be given an empty string.
        const QJsonArray none{QJsonValue(), QJsonValue()};
        const QJsonArray kitchen{QJsonValue(), "Kitchen"};
        QTest::newRow("list, no file")
            << QByteArray() << QStringList{"list"} << "SIM0001 0x4781\nSIM0002 0x4781\n"
            << none;
        QTest::newRow("list, an empty file")
            << QByteArray("") << QStringList{"list"} << "SIM0001 0x4781\nSIM0002 0x4781\n"
            << none;
        // The file also names 4781B13, which is not attached and must not show up in the list. An
        // en dash with a blank on each side stands between serial number and name.
        QTest::newRow("list, one named")
            << NamesByHand << QStringList{"list"}
            << QString::fromUtf8("SIM0001 0x4781\nSIM0002 \u2013 Kitchen 0x4781\n") << kitchen;
        QTest::newRow("list, the section in other letter case")
            << QByteArray("[sim0002]\nName=Kitchen\n") << QStringList{"list"}
            << QString::fromUtf8("SIM0001 0x4781\nSIM0002 \u2013 Kitchen 0x4781\n") << kitchen;
        // The name is in this command's JSON alone: the plain lines keep the serial number as
        // their prefix, so a script that splits them sees no change when a clock is named.
        QTest::newRow("get --all") << NamesByHand << QStringList{"get", "mirror", "--all"}
                                   << "SIM0001 mirror=off\nSIM0002 mirror=off\n"
                                   << kitchen;
        QTest::newRow("set --all")
            << NamesByHand << QStringList{"set", "mirror=on", "--all"} << QString() << kitchen;
        QTest::newRow("load-factory --all")
            << NamesByHand << QStringList{"load-factory", "--all"} << QString() << kitchen;
        QTest::newRow("set-time --all")
            << NamesByHand << QStringList{"set-time", "--all"} << QString() << kitchen;
    }

    // Runs each command twice on the same clocks, plain and then with --json. The second run meets
    // what the first one wrote, so for `set mirror=on` there is nothing left to change; that does
    // not matter here, as just the names are compared.
    void namesInEveryDocument() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, args);
        QFETCH(QString, text);
        QFETCH(QJsonArray, names);
        QVERIFY(PutNames(file));
        TClocks clocks;
        Attach(clocks, 2);
        const TCtlOutcome plain = RunOn(clocks.Bus, args, NamedEnv());
        QCOMPARE(plain.Err, QString());
        QCOMPARE(plain.ExitCode, 0);
        QCOMPARE(plain.Out, text);
        const TCtlOutcome json = RunOn(clocks.Bus, args + QStringList{"--json"}, NamedEnv());
        QCOMPARE(json.ExitCode, 0);
        const QJsonObject document = Json(json.Out);
        // Check answers with an empty string for a document of the right shape, so on a mismatch
        // QCOMPARE prints what it found instead.
        QCOMPARE(JsonShape::Check(document), QString());
        QCOMPARE(ClockValues(document, "name"), names);
    }

    // --name goes wherever --serial goes, letter case ignored; a name that
    // does not choose one attached clock is no such clock.
    void chooseByName_data() {
        // Three exit statuses divide the rows: 0 when the name picks one attached clock, 3 when it
        // picks none, 2 when the options themselves do not go together.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");       // the document's error code, or empty
        QTest::addColumn<QStringList>("serials"); // the clocks of the document
        QTest::newRow("get, other letter case")
            << NamesByHand << QStringList{"get", "mirror", "--name", "kITCHEN"} << 0 << ""
            << QStringList{"SIM0002"};
        // The blanks are inside the one argument, around the value after the '=', as they would be
        // if a script quoted it that way.
        QTest::newRow("blanks at either end")
            << NamesByHand << QStringList{"time", "--name= Kitchen "} << 0 << ""
            << QStringList{"SIM0002"};
        QTest::newRow("list of one") << NamesByHand << QStringList{"list", "--name", "kitchen"} << 0
                                     << "" << QStringList{"SIM0002"};
        QTest::newRow("sync of one") << NamesByHand << QStringList{"sync", "--name", "Kitchen"} << 0
                                     << "" << QStringList{"SIM0002"};
        QTest::newRow("a name of no clock") << NamesByHand << QStringList{"get", "--name", "Hall"}
                                            << 3 << "no-such-clock" << QStringList{};
        QTest::newRow("no file") << QByteArray() << QStringList{"list", "--name", "Kitchen"} << 3
                                 << "no-such-clock" << QStringList{};
        QTest::newRow("a named clock not attached")
            << NamesByHand << QStringList{"set", "mirror=on", "--name", "bedroom"} << 3
            << "no-such-clock" << QStringList{};
        QTest::newRow("a named clock not attached, sync")
            << NamesByHand << QStringList{"sync", "--name", "bedroom"} << 3 << "no-such-clock"
            << QStringList{};
        // The names differ in letter case alone, so "Hall" matches both clocks and chooses
        // neither. Such a file has to be written by hand, because the name command refuses a name
        // that another clock has.
        QTest::newRow("two clocks of one name")
            << QByteArray("[SIM0001]\nName=Hall\n[SIM0002]\nName=hall\n")
            << QStringList{"get", "--name", "Hall"} << 3 << "no-such-clock" << QStringList{};
        // Refused although both options point to the same clock, SIM0002: the combination counts,
        // not whether the two agree.
        QTest::newRow("--name and --serial")
            << NamesByHand << QStringList{"get", "--name", "Kitchen", "--serial", "SIM0002"} << 2
            << "usage" << QStringList{};
        QTest::newRow("--name and --all")
            << NamesByHand << QStringList{"get", "--name", "Kitchen", "--all"} << 2 << "usage"
            << QStringList{};
        QTest::newRow("--name without a value")
            << NamesByHand << QStringList{"get", "--name="} << 2 << "usage" << QStringList{};
    }

    // Uses --json for each row, so one comparison covers success and failure. SIM0001 has no name
    // in NamesByHand and serves as the clock that must stay untouched when Kitchen is chosen.
    void chooseByName() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        QFETCH(QStringList, serials);
        QVERIFY(PutNames(file));
        TClocks clocks;
        Attach(clocks, 2);
        const TCtlOutcome outcome = RunOn(clocks.Bus, args + QStringList{"--json"}, NamedEnv());
        QCOMPARE(outcome.ExitCode, exitCode);
        const QJsonObject document = Json(outcome.Out);
        QCOMPARE(JsonShape::Check(document), QString());
        // A document without an "error" object gives an empty string here, which is what the
        // successful rows expect.
        QCOMPARE(document["error"].toObject()["code"].toString(), error);
        QStringList got;
        for (const QJsonValue& serial : ClockValues(document, "serial"))
            got << serial.toString();
        QCOMPARE(got, serials);
        // The other clock was not touched: a sync of one sets only that one.
        if (args.first() == "sync")
            QCOMPARE(clocks.Clocks[0]->FramesOf(CmdTimeSet).size(), std::size_t(0));
    }

    // As root the name command writes the file itself: whole, readable for
    // every user, its other clocks and its comments kept; the clock need
    // not be attached.
    void nameAsRoot_data() {
        // `serial` is the spelling under which the file is searched afterwards. It can differ from
        // the one in `args`, which is what the document repeats.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("name"); // the clock's name afterwards
        QTest::addColumn<QString>("done");
        QTest::addColumn<bool>("changed");
        QTest::newRow("a name") << QStringList{"name", "SIM0001", "Hall"} << "SIM0001"
                                << "Hall"
                                << "named" << true;
        QTest::newRow("blanks dropped") << QStringList{"name", "SIM0001", "  Hall "} << "SIM0001"
                                        << "Hall"
                                        << "named" << true;
        // Typed in small letters, the serial number must still find the section [SIM0002] and
        // rename it. The document gives back "sim0002" as typed, while the file is looked up under
        // SIM0002.
        QTest::newRow("another name") << QStringList{"name", "sim0002", "Living room"} << "SIM0002"
                                      << "Living room"
                                      << "named" << true;
        QTest::newRow("the same name") << QStringList{"name", "SIM0002", "Kitchen"} << "SIM0002"
                                       << "Kitchen"
                                       << "named" << false;
        // Letter case is ignored when names are compared between clocks, but this is the clock's
        // own name, so it is no collision. The spelling in the file does change, and so `changed`
        // is true.
        QTest::newRow("its own name in other letter case")
            << QStringList{"name", "SIM0002", "KITCHEN"} << "SIM0002"
            << "KITCHEN"
            << "named" << true;
        QTest::newRow("cleared") << QStringList{"name", "SIM0002", "--clear"} << "SIM0002"
                                 << ""
                                 << "name-cleared" << true;
        QTest::newRow("cleared, had none") << QStringList{"name", "SIM0001", "--clear"} << "SIM0001"
                                           << ""
                                           << "name-cleared" << false;
        // The file has no section for this serial number and no such clock is on the bus; the
        // command has to add the section all the same.
        QTest::newRow("a clock not attached") << QStringList{"name", "4781A07", "Hall"} << "4781A07"
                                              << "Hall"
                                              << "named" << true;
    }

    void nameAsRoot() {
        QFETCH(QStringList, args);
        QFETCH(QString, serial);
        QFETCH(QString, name);
        QFETCH(QString, done);
        QFETCH(bool, changed);
        QVERIFY(PutNames(NamesByHand));
        // Starts the file at 0600 so that the mode tells afterwards whether it was written: a
        // rewrite leaves 0644, an untouched file still has 0600.
        QFile::setPermissions(NamesFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        TClocks clocks;
        // One clock is attached, SIM0001, so the rows about SIM0002 name a clock that is in the
        // file but not on the bus.
        Attach(clocks, 1);
        TCtlEnvironment env = NamedEnv();
        // Stands for running as root, so the test itself needs no special rights. With no writer
        // handed out by the next line, the command has to write the file on its own.
        env.WritesNamesItself = [] { return true; };
        env.MakeNamesWriter = [] { return std::unique_ptr<TNamesWriter>(); };
        const TCtlOutcome outcome = RunOn(clocks.Bus, args + QStringList{"--json"}, env);
        QCOMPARE(outcome.Err, QString());
        QCOMPARE(outcome.ExitCode, 0);
        const QJsonObject document = Json(outcome.Out);
        QCOMPARE(JsonShape::Check(document), QString());
        const QJsonObject clock = document["clocks"].toArray().at(0).toObject();
        // Compares with the argument as typed, not with the `serial` column: for "sim0002" the
        // document says "sim0002".
        QCOMPARE(clock["serial"].toString(), args[1]);
        // A removed name is null in the document, just as for a clock that never had one, and not
        // an empty string.
        QCOMPARE(clock["name"], name.isEmpty() ? QJsonValue() : QJsonValue(name));
        QCOMPARE(clock["done"].toString(), done);
        QCOMPARE(clock["changed"].toBool(), changed);

        // Reads the result back with the same reader the program uses. An empty list of problems
        // means that the rewritten file as a whole still parses, beyond the one name that was
        // changed.
        const TClockNames after = TClockNames::Read(NamesFile());
        QCOMPARE(after.Name(serial), name);
        QCOMPARE(after.Problems(), QStringList());
        const QByteArray bytes = ReadAll(NamesFile());
        QVERIFY2(bytes.startsWith("; the clocks of the house\n"), bytes.constData());
        // The parts of the file that the command had no reason to touch: another clock's name, and
        // in the next check the line "Night=off", a key other than Name in that clock's section.
        QCOMPARE(after.Name("4781B13"), QString("Bedroom"));
        QVERIFY(bytes.contains("Night=off\n"));
        // Rows that rename or clear SIM0002 itself are left out here, since Kitchen is then meant
        // to be gone.
        if (serial != "SIM0002") QCOMPARE(after.Name("SIM0002"), QString("Kitchen"));
        // A name unchanged writes nothing; a written file is readable for all.
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(NamesFile()).constData(), &st), 0);
        // The mask drops the file type from st_mode and keeps the permission bits with setuid,
        // setgid and sticky, so one of those set by mistake would fail the comparison too.
        QCOMPARE(st.st_mode & 07777, changed ? 0644u : 0600u);
    }

    // A name the file's rules refuse is a usage error that names the rule,
    // and the file stays as it was.
    void nameRefused_data() {
        // The messages are compared as beginnings of stderr, so a row gives as much of the text as
        // identifies the rule.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QStringList{"name", "SIM0001", ""}
                               << "a clock's name cannot be empty; name SERIAL --clear removes it "
                                  "(see veltrixctl --help)";
        QTest::newRow("blanks only") << QStringList{"name", "SIM0001", "   "}
                                     << "a clock's name cannot be empty; name SERIAL --clear "
                                        "removes it (see veltrixctl --help)";
        QTest::newRow("a tab") << QStringList{"name", "SIM0001", "A\tB"}
                               << "A clock's name may hold no line break or tab";
        // One character over the limit of 40, the shortest name that this rule refuses.
        QTest::newRow("too long") << QStringList{"name", "SIM0001", QString(41, u'x')}
                                  << "A clock's name may be at most 40 characters";
        // The other clock is not attached, so the comparison has to cover the sections of the file
        // and not the clocks on the bus.
        QTest::newRow("another clock's, other letter case")
            << QStringList{"name", "SIM0001", "bedroom"}
            << "The clock 4781B13 is named Bedroom already";
        QTest::newRow("a serial number no section can hold")
            << QStringList{"name", "*", "Hall"}
            << "The serial number '*' cannot be kept in the clock names file";
        QTest::newRow("no name") << QStringList{"name", "SIM0001"}
                                 << "name needs a NAME, or --clear to remove the name (see "
                                    "veltrixctl --help)";
        QTest::newRow("a name and --clear") << QStringList{"name", "SIM0001", "Hall", "--clear"}
                                            << "name --clear takes no NAME (see veltrixctl --help)";
        // The option stands before the command here, where it would otherwise be accepted, and it
        // even names the same clock.
        QTest::newRow("--serial") << QStringList{"--serial", "SIM0001", "name", "SIM0001", "Hall"}
                                  << "name takes the clock's serial number as its first argument, "
                                     "not --serial or --name (see veltrixctl --help)";
        QTest::newRow("--clear elsewhere") << QStringList{"list", "--clear"}
                                           << "--clear goes with name only (see veltrixctl --help)";
    }

    void nameRefused() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QVERIFY(PutNames(NamesByHand));
        TClocks clocks;
        Attach(clocks, 1);
        TCtlEnvironment env = NamedEnv();
        // The run is allowed to write directly, so the unchanged bytes at the end show that the
        // name was refused before any write.
        env.WritesNamesItself = [] { return true; };
        const TCtlOutcome outcome = RunOn(clocks.Bus, args + QStringList{"--json"}, env);
        QCOMPARE(outcome.ExitCode, 2);
        const QJsonObject document = Json(outcome.Out);
        QCOMPARE(JsonShape::Check(document), QString());
        QCOMPARE(document["error"].toObject()["code"].toString(), QString("usage"));
        QVERIFY2(outcome.Err.startsWith(message), qPrintable(outcome.Err));
        // Compares the bytes, not the parsed names, so a rewrite that merely reordered or
        // reformatted the file would fail.
        QCOMPARE(ReadAll(NamesFile()), NamesByHand);
    }

    // Any other user has the file written through pkexec and the privileged
    // writer, with the window's outcomes: without consent nothing changes.
    void nameThroughPkexec_data() {
        QTest::addColumn<QByteArray>("pkexec");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error"); // the clock's error code, or empty
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("name"); // SIM0001's name in the file afterwards
        // The fake passes control to the real writer program and points it at the test's file.
        // With exec the writer takes the script's place, so its stdin and its exit status are
        // those of the fake pkexec.
        const QByteArray consents = "exec \"$1\" --file " + QFile::encodeName(NamesFile());
        QTest::newRow("consent given") << consents << 0 << ""
                                       << ""
                                       << "Hall";
        // Status 126 is what pkexec gives when the dialog is dismissed, and 127 in the next row
        // when no authorization could be obtained; both become no-consent with different messages.
        // The cat reads stdin to its end first, so that whoever sends data to the script does not
        // meet a closed pipe.
        QTest::newRow("consent refused")
            << QByteArray("cat >/dev/null; exit 126") << 1 << "no-consent"
            << "The administrator's consent was not given. Nothing was changed."
            << "";
        QTest::newRow("nobody to ask")
            << QByteArray("cat >/dev/null; exit 127") << 1 << "no-consent"
            << "The administrator's consent could not be asked for: no authentication agent "
               "answered. Nothing was changed."
            << "";
        // Any status can come from the writer itself once consent is given. Status 1 must count as
        // a failed write and not as missing consent, and the line on stderr has to turn up inside
        // the message, without its line break.
        QTest::newRow("the writer fails")
            << QByteArray("cat >/dev/null; echo 'disk full' >&2; exit 1") << 1 << "file-failed"
            << "The clock names file was not written: disk full. Nothing was changed."
            << "";
    }

    void nameThroughPkexec() {
        QFETCH(QByteArray, pkexec);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        QFETCH(QString, message);
        QFETCH(QString, name);
        QVERIFY(PutNames(NamesByHand));
        const QString program = FakePkexec(pkexec);
        QVERIFY(!program.isEmpty());
        // No clock is attached: naming works on the file alone, and an error here must come from
        // the writer and not from an empty bus.
        TClocks clocks;
        TCtlEnvironment env = NamedEnv();
        // Takes the way through the writer even when the tests themselves run as root.
        env.WritesNamesItself = [] { return false; };
        // Captures the path by value and makes a fresh writer for each call. The first argument is
        // the real writer binary, so the row with consent runs the whole chain of command, script
        // and writer.
        env.MakeNamesWriter = [program] {
            return std::make_unique<TPkexecNamesWriter>(QStringLiteral(VELTRIX_NAMES_WRITER_BIN),
                                                        program);
        };
        const TCtlOutcome outcome = RunOn(clocks.Bus, {"name", "SIM0001", "Hall", "--json"}, env);
        QCOMPARE(outcome.ExitCode, exitCode);
        const QJsonObject document = Json(outcome.Out);
        QCOMPARE(JsonShape::Check(document), QString());
        const QJsonObject clock = document["clocks"].toArray().at(0).toObject();
        QCOMPARE(clock["error"].toObject()["code"].toString(), error);
        QCOMPARE(clock["changed"].toBool(), error.isEmpty());
        // The whole of stderr is compared, so the message must come once, with one line break, and
        // nothing may be added to it.
        QCOMPARE(outcome.Err, message.isEmpty() ? QString() : message + u'\n');
        QCOMPARE(TClockNames::Read(NamesFile()).Name("SIM0001"), name);
        if (!error.isEmpty()) QCOMPARE(ReadAll(NamesFile()), NamesByHand);
    }

    // A names file that cannot be read costs the names and says why; the
    // name command refuses to replace it with one that lost its clocks.
    void namesFileThatCannotBeRead() {
        QVERIFY(PutNames(QByteArray()));
        // Puts a folder where the file should be. Reading it fails for root as well, whereas a
        // file without read permission would open for root and the test would prove nothing there.
        QVERIFY(QDir().mkpath(NamesFile()));
        // PutNames removes a file but not a folder, so a folder left behind would break the set-up
        // of the tests that follow. The guard also runs when a failed check leaves the function
        // early.
        const auto cleanup = qScopeGuard([this] { QDir(NamesFile()).removeRecursively(); });
        TClocks clocks;
        Attach(clocks, 1);
        TCtlEnvironment env = NamedEnv();
        env.WritesNamesItself = [] { return true; };
        const TCtlOutcome listed = RunOn(clocks.Bus, {"list"}, env);
        QCOMPARE(listed.ExitCode, 0);
        QCOMPARE(listed.Out, QString("SIM0001 0x4781\n"));
        // The reason after the colon is the system's own text and is not compared. Listing still
        // succeeds with status 0, because the names are an addition to what the clocks tell.
        QVERIFY2(listed.Err.startsWith("Cannot read the clock names file " + NamesFile() + ": "),
                 qPrintable(listed.Err));
        const TCtlOutcome named = RunOn(clocks.Bus, {"name", "SIM0001", "Hall", "--json"}, env);
        QCOMPARE(named.ExitCode, 1);
        const QJsonObject document = Json(named.Out);
        QCOMPARE(JsonShape::Check(document), QString());
        QCOMPARE(document["error"].toObject()["code"].toString(), QString("file-failed"));
        // The folder is still in place, so the command neither removed it nor put a new file over
        // it.
        QVERIFY(QFileInfo(NamesFile()).isDir());
    }

    // The program as a script runs it: the name given as root, then shown.
    void nameThenListAsAProcess() {
        QVERIFY(PutNames(NamesByHand));
        // The variable directs the started program to the test's names file; the in-process runs
        // get the same path through NamesFile in their environment.
        const QStringList env{"VELTRIX_CLOCKS_FILE=" + NamesFile()};
        // Runs without --simulate, as naming needs no clock. The next run simulates two clocks and
        // has to find the new name beside the Kitchen that was there before.
        const TRun named = Ctl({"name", "SIM0001", "Hall"}, env);
        QCOMPARE(named.Err, QString());
        QCOMPARE(named.ExitCode, 0);
        QCOMPARE(named.Out, QString());
        const TRun listed = Ctl({"--simulate=2", "list"}, env);
        QCOMPARE(listed.Err, QString());
        QCOMPARE(listed.Out, QString::fromUtf8("SIM0001 \u2013 Hall 0x4781\n"
                                               "SIM0002 \u2013 Kitchen 0x4781\n"));
    }

    // The journal's lines of sync name a clock by its name, its serial
    // number after it; a clock without one by its serial number.
    void syncLinesNameTheClock_data() {
        // `out` is a regular expression for the whole of stdout and `err` a plain beginning of
        // stderr, because times and offsets differ from run to run.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QList<int>>("failing");
        QTest::addColumn<QString>("out"); // a pattern
        QTest::addColumn<QString>("err");
        QTest::newRow("set")
            << QStringList{"sync", "--verbose"} << QList<int>{}
            << R"(SIM0001 set to \d\d:\d\d:\d\d .*\nKitchen \(SIM0002\) set to \d\d:\d\d:\d\d .*\n)"
            << "";
        // 86400 seconds are one day. The simulated clocks are nearer than that to the PC's time,
        // so neither is set; the sign is optional in the pattern because an offset can go either
        // way.
        QTest::newRow("left as it is")
            << QStringList{"sync", "--verbose", "--if-off", "86400"} << QList<int>{}
            << R"(SIM0001 is -?\d+ s off, left as it is\nKitchen \(SIM0002\) is -?\d+ s off, )"
               R"(left as it is\n)"
            << "";
        // Without --verbose the clock that was set prints nothing, so stdout is expected empty,
        // and the failing one alone is reported, on stderr.
        QTest::newRow("failed") << QStringList{"sync"} << QList<int>{2} << ""
                                << "Kitchen (SIM0002): ";
    }

    void syncLinesNameTheClock() {
        QFETCH(QStringList, args);
        QFETCH(QList<int>, failing);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QVERIFY(PutNames(NamesByHand));
        TClocks clocks;
        Attach(clocks, 2, failing);
        // The simulated clocks keep the PC's time: within a day of it.
        FakePcClock pcClock;
        // The real time, unlike the fixed date in allClocksSetTimeAndProfiles: the row with
        // --if-off compares it with the simulated clocks, and a date years away would have them
        // set.
        pcClock.Time = QDateTime::currentDateTime();
        pcClock.StepMs = 1;
        pcClock.HandleMessagesInSleep = false;
        TCtlEnvironment env = NamedEnv();
        // Captures pcClock by reference, which is fine as the run ends before this function
        // returns.
        env.Clock.Now = [&pcClock] { return pcClock.Read(); };
        const TCtlOutcome outcome = RunOn(clocks.Bus, args, env);
        // The pattern is tied to both ends and '.' does not match a line break, so another line of
        // text before, between or after the expected ones fails the test.
        QVERIFY2(QRegularExpression("^" + out + "$").match(outcome.Out).hasMatch(),
                 qPrintable(outcome.Out));
        if (err.isEmpty())
            QCOMPARE(outcome.Err, QString());
        else
            QVERIFY2(outcome.Err.startsWith(err), qPrintable(outcome.Err));
    }

    // A set writes exactly the changed fields, each as the window's control
    // would (CmdEepWrite at the field's address with its width), in the
    // order given; a value the clock has already is not written. --save
    // sends one CmdEepSave, also when nothing had to be written: the
    // permanent copy cannot be read to tell.
    void setWritesTheFields_data() {
        // Each write is given in hex, the address with its low byte first: "25 00 0a" is address
        // 0x0025 and the value 10.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("writes"); // address (2 bytes), then the value
        QTest::addColumn<int>("saves");
        QTest::addColumn<bool>("changed");
        // The simulated clock's block: hour 0F, sensor on, brightness 80,
        // minute effect 1.5 s, rotation 30 (led_offset 0).
        QTest::newRow("brightness")
            << QStringList{"brightness=10"} << QStringList{"25 00 0a"} << 0 << true;
        QTest::newRow("hour colour by code")
            << QStringList{"hour-color=C8"} << QStringList{"0e 00 c8 00"} << 0 << true;
        // The block has 0F and the result is 7F: the name replaces the first digit, the colour,
        // and the second digit, the brightness, stays F. A code such as C8 replaces both.
        QTest::newRow("hour colour by name keeps its brightness")
            << QStringList{"hour-color=azure"} << QStringList{"0e 00 7f 00"} << 0 << true;
        QTest::newRow("second colour off")
            << QStringList{"second-color=off"} << QStringList{"12 00 00 00"} << 0 << true;
        // The stored byte is the rotation plus 30, wrapped at 60: -29 gives 01, 0 gives 30, which
        // is 1e, and the clock's own 30 gives 60, stored as 0. Both writes are expected because
        // the same field is set twice to different values.
        QTest::newRow("rotation -29 and 0") << QStringList{"rotation=-29", "rotation=0"}
                                            << QStringList{"19 00 01", "19 00 1e"} << 0 << true;
        // The field counts hundredths of a second in two bytes, low byte first: 2.5 s is 250, or
        // fa 00.
        QTest::newRow("minute effect 2.5 s")
            << QStringList{"minute-effect=2.5"} << QStringList{"1e 00 fa 00"} << 0 << true;
        // Each option writes the whole flags word, the bits set before kept.
        QTest::newRow("two options, in order")
            << QStringList{"mirror=on", "minute-pulse=on"}
            << QStringList{"08 00 0c 00 00 00", "08 00 1c 00 00 00"} << 0 << true;
        // The flags start as 08, the sensor's bit alone, so clearing it leaves 00. By the same
        // count mirror=on gives 08 + 04 = 0c in the row above, and minute-pulse=on then builds on
        // that, not on the original word: 0c + 10 = 1c.
        QTest::newRow("sensor off") << QStringList{"brightness-sensor=off"}
                                    << QStringList{"08 00 00 00 00 00"} << 0 << true;
        QTest::newRow("only what differs") << QStringList{"brightness=80", "mirror=on"}
                                           << QStringList{"08 00 0c 00 00 00"} << 0 << true;
        // The comparison is made on the stored value: rotation=30 equals the stored 0, and
        // hour-color=0F equals the code in the block, so each of the four is skipped.
        QTest::newRow("the values it has: nothing written")
            << QStringList{"brightness=80", "hour-color=0F", "rotation=30", "mirror=off"}
            << QStringList() << 0 << false;
        QTest::newRow("--save after the writes")
            << QStringList{"brightness=10", "--save"} << QStringList{"25 00 0a"} << 1 << true;
        // `changed` speaks of the working copy, so it stays false although a save command was
        // sent.
        QTest::newRow("--save with nothing to write")
            << QStringList{"brightness=80", "--save"} << QStringList() << 1 << false;
    }
    void setWritesTheFields() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, writes);
        QFETCH(int, saves);
        QFETCH(bool, changed);
        TClocks clocks;
        Attach(clocks, 1);
        const TCtlOutcome outcome = RunOn(clocks.Bus, QStringList{"set", "--json"} + args);
        QCOMPARE(outcome.Err, QString());
        QCOMPARE(outcome.ExitCode, 0);
        // Compares the full list, so an extra write, a missing one or another order fails, and not
        // just a wrong value.
        QCOMPARE(WritesOf(*clocks.Clocks[0]), writes);
        QCOMPARE(clocks.Clocks[0]->FramesOf(CmdEepSave).size(), std::size_t(saves));
        const QJsonObject json = Json(outcome.Out);
        QCOMPARE(JsonShape::Check(json), QString());
        const QJsonObject clock = json["clocks"].toArray().at(0).toObject();
        QCOMPARE(clock["changed"].toBool(), changed);
        // The key is present when --save was given and absent otherwise, so a script can tell "not
        // asked for" from "saved".
        QCOMPARE(clock.contains("saved"), saves > 0);
        // Where the options go, the working copy has the values set.
        QCOMPARE(clocks.Clocks[0]->Working.normal_level,
                 uint8_t(args.contains("brightness=10") ? 10 : 80));
    }

    // Every value is checked before anything is sent, so one bad value of
    // several writes nothing at all; the refusal names it. The names and
    // values refused are the parameters' own test; here: nothing reaches
    // the clock and the exit status is that of a usage error.
    void badValueWritesNothing_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("err");
        // The first value is good and would change the clock, so a run that wrote as it went along
        // would be noticed. 101 is the first whole percentage over the limit.
        QTest::newRow("out of range after a good one")
            << QStringList{"set", "hour-color=C8", "brightness=101"}
            << "brightness=101: brightness takes a percentage from 0 to 100";
        // The expected message takes the names from ParameterNames() itself, so a new parameter
        // does not need a change here.
        QTest::newRow("unknown name")
            << QStringList{"set", "colour=red"}
            << "unknown parameter colour; the names: " + ParameterNames().join(", ");
        QTest::newRow("nothing to set") << QStringList{"set"} << QString("set needs NAME=VALUE");
        // The first name is valid, yet it must not be read either: the list of names is checked as
        // a whole before a clock is opened.
        QTest::newRow("get of an unknown name")
            << QStringList{"get", "hour-color", "volume"}
            << "unknown parameter volume; the names: " + ParameterNames().join(", ");
    }
    void badValueWritesNothing() {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        TClocks clocks;
        Attach(clocks, 2);
        const TCtlOutcome outcome = RunOn(clocks.Bus, args + QStringList{"--all", "--json"});
        QCOMPARE(outcome.ExitCode, 2);
        QCOMPARE(outcome.Err, err + " (see veltrixctl --help)\n");
        const QJsonObject json = Json(outcome.Out);
        QCOMPARE(JsonShape::Check(json), QString());
        QCOMPARE(json["error"].toObject()["code"].toString(), QString("usage"));
        // Not even a read may have been sent, and that holds for both clocks.
        for (const auto& clock : clocks.Clocks)
            QVERIFY(clock->Received.empty());
    }

    // get prints the window's order, or the names asked for in their
    // order; JSON gives numbers as numbers.
    void get() {
        TClocks clocks;
        Attach(clocks, 1);
        const TCtlOutcome all = RunOn(clocks.Bus, {"get"});
        QCOMPARE(all.ExitCode, 0);
        QStringList names;
        // The part before the first '=' is the name, so the comparison below covers the order and
        // completeness of the list, not the values.
        for (const QString& line : all.Out.split('\n', Qt::SkipEmptyParts))
            names << line.section('=', 0, 0);
        QCOMPARE(names, ParameterNames());
        const TCtlOutcome some =
            RunOn(clocks.Bus, {"get", "minute-effect", "hour-color", "mirror"});
        QCOMPARE(some.Out, QString("minute-effect=1.5\nhour-color=0F\nmirror=off\n"));
        const TCtlOutcome json = RunOn(clocks.Bus, {"get", "--json", "brightness", "second-color",
                                                    "rotation", "minute-effect", "mirror"});
        const QJsonObject values =
            Json(json.Out)["clocks"].toArray().at(0).toObject()["parameters"].toObject();
        // Percentages, minutes and seconds come as numbers, colours as their two-digit code and
        // switches as "on" or "off". A JSON object keeps no order, so this compares names and
        // values; the order asked for is covered by the plain text above.
        QCOMPARE(values, (QJsonObject{{"brightness", 80},
                                      {"second-color", "8F"},
                                      {"rotation", 30},
                                      {"minute-effect", 1.5},
                                      {"mirror", "off"}}));
        // Only reads reach the clock.
        for (const auto& frame : clocks.Clocks[0]->Received)
            QCOMPARE(frame.Bytes[2], uint8_t(CmdEepRead));
    }

    // A clock whose block ends before a field has no such parameter: get
    // lists the fields it sent, and a parameter asked for by name that it
    // did not send fails the clock, a set of it writing nothing at all.
    void clockWithAShortBlock() {
        TClocks clocks;
        Attach(clocks, 1);
        TSimClock::Block block = TSimClock::DefaultBlock();
        // The second colour is at 0x12 and two bytes wide, so it ends at 0x14, which is 20. The
        // flags at 0x08 are inside the block and their options are still listed; rotation at 0x19,
        // minute effect at 0x1e and brightness at 0x25 are not.
        block.eep_size = 20; // up to the second colour
        clocks.Clocks[0]->SetBlock(block);
        const TCtlOutcome all = RunOn(clocks.Bus, {"get"});
        QCOMPARE(all.ExitCode, 0);
        QCOMPARE(all.Out, QString("hour-color=0F\nminute-color=4F\nsecond-color=8F\n"
                                  "empty-color=off\nmin-hour-flash=off\nbrightness-sensor=on\n"
                                  "mirror=off\nminute-pulse=off\nempty-seconds=off\n"
                                  "wheel-direction=off\n"));
        // Status 1 and not 2: the name is a valid one and the request is in order, but this clock
        // cannot answer it.
        const TCtlOutcome asked = RunOn(clocks.Bus, {"get", "brightness"});
        QCOMPARE(asked.ExitCode, 1);
        QCOMPARE(asked.Err, QString("The clock's parameter block holds no brightness\n"));
        // mirror is inside the block and would be a change. It must still not be written, so the
        // fields of all the values asked for have to be checked against the block before the first
        // write.
        const TCtlOutcome set = RunOn(clocks.Bus, {"set", "mirror=on", "brightness=10"});
        QCOMPARE(set.ExitCode, 1);
        QCOMPARE(set.Err, QString("The clock's parameter block holds no brightness\n"));
        QVERIFY(clocks.Clocks[0]->FramesOf(CmdEepWrite).empty());
    }

    // --all: each clock its own outcome; one that fails or goes away does
    // not stop the others, and the exit status tells some from all.
    void allClocks_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QList<int>>("failing");
        QTest::addColumn<bool>("vanishing"); // clock 2 goes away at its first write
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        // Begins with the colon, so that a row can put the serial number in front of it and string
        // several clocks' lines together in bus order.
        const QString readError = ": PARAMETER READ ERROR: feature report write failed: "
                                  "simulated transfer failure\n";
        QTest::newRow("set, every clock")
            << QStringList{"set", "brightness=10"} << QList<int>{} << false << 0 << QString();
        QTest::newRow("set, one fails") << QStringList{"set", "brightness=10"} << QList<int>{2}
                                        << false << 4 << "SIM0002" + readError;
        QTest::newRow("set, all fail")
            << QStringList{"set", "brightness=10"} << QList<int>{1, 2, 3} << false << 1
            << "SIM0001" + readError + "SIM0002" + readError + "SIM0003" + readError;
        // The clock answers its parameter read and disappears at the write, so the message is
        // about writing, unlike those of the rows that fail from the start. The text after these
        // words is not compared.
        QTest::newRow("set, one goes away") << QStringList{"set", "brightness=10"} << QList<int>{}
                                            << true << 4 << QString("SIM0002: WRITE ERROR");
        QTest::newRow("set --save, one fails")
            << QStringList{"set", "minute-effect=3", "--save"} << QList<int>{3} << false << 4
            << "SIM0003" + readError;
    }
    void allClocks() {
        QFETCH(QStringList, args);
        QFETCH(QList<int>, failing);
        QFETCH(bool, vanishing);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        TClocks clocks;
        std::shared_ptr<TVanishingClock> vanisher;
        // Does by hand what Attach does, because one of the three may have to be a
        // TVanishingClock.
        for (int i = 1; i <= 3; ++i) {
            std::shared_ptr<TFaultyClock> clock;
            const std::string serial = QString::asprintf("SIM%04d", i).toStdString();
            if (vanishing && i == 2) {
                vanisher = std::make_shared<TVanishingClock>(serial, clocks.Bus);
                vanisher->Self = vanisher;
                clock = vanisher;
            } else {
                clock = std::make_shared<TFaultyClock>(serial);
            }
            clock->FailTransfers = failing.contains(i);
            clocks.Bus.Attach(clock);
            clocks.Clocks.push_back(clock);
        }
        const TCtlOutcome outcome = RunOn(clocks.Bus, args + QStringList{"--all", "--json"});
        // Breaks the cycle the clock holds on itself. It comes before the first comparison, since
        // a failed QCOMPARE returns at once and would leave the clock in memory.
        if (vanisher) vanisher->Self.reset();
        QCOMPARE(outcome.ExitCode, exitCode);
        QVERIFY2(outcome.Err.startsWith(err), qPrintable(outcome.Err));
        const QJsonObject json = Json(outcome.Out);
        QCOMPARE(JsonShape::Check(json), QString());
        const QJsonArray told = json["clocks"].toArray();
        // A clock that went away during the run keeps its place in the document: it was there when
        // the clocks were chosen, and its outcome has to be told.
        QCOMPARE(told.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QJsonObject clock = told[i].toObject();
            QCOMPARE(clock["serial"].toString(), QString::asprintf("SIM%04d", i + 1));
            // The loop counts from 0 while `failing` counts from 1, so i == 1 is the vanishing
            // clock, SIM0002.
            const bool fails = failing.contains(i + 1) || (vanishing && i == 1);
            QCOMPARE(clock["ok"].toBool(), !fails);
            QCOMPARE(clock["changed"].toBool(), !fails);
            if (vanishing && i == 1)
                QCOMPARE(clock["error"].toObject()["code"].toString(), QString("clock-gone"));
            // The clocks that work got their write, whatever happened to the others.
            if (!fails)
                QCOMPARE(clocks.Clocks[std::size_t(i)]->FramesOf(CmdEepWrite).size(),
                         std::size_t(1));
        }
    }

    // set-time --all gives every clock the time of one edge; save-profile
    // --all writes one file per clock, named by its serial number.
    void allClocksSetTimeAndProfiles() {
        TClocks clocks;
        Attach(clocks, 3);
        FakePcClock pcClock;
        // 400 ms into second 7, so the next full second is 09:41:08. The clocks have to get that
        // time and not 09:41:07, and all three the same one.
        pcClock.Time = QDateTime(QDate(2015, 1, 13), QTime(9, 41, 7, 400));
        pcClock.StepMs = 1;
        pcClock.HandleMessagesInSleep = false;
        TCtlEnvironment env;
        env.Clock.Now = [&pcClock] { return pcClock.Read(); };
        const TCtlOutcome set = RunOn(clocks.Bus, {"set-time", "--all", "--json"}, env);
        QCOMPARE(set.ExitCode, 0);
        QCOMPARE(JsonShape::Check(Json(set.Out)), QString());
        for (const auto& clock : clocks.Clocks) {
            const auto frames = clock->FramesOf(CmdTimeSet);
            QCOMPARE(frames.size(), std::size_t(1));
            // Eight bytes from index 3, just after the command byte. The run 08 41 09 in them is
            // 09:41:08 with the seconds first, two decimal digits to a byte.
            QCOMPARE(FrameBytes(frames[0].Bytes, 3, 8), QByteArray::fromHex("1341150008410900"));
        }
        for (const auto& told : Json(set.Out)["clocks"].toArray())
            QCOMPARE(told.toObject()["set_to"].toString(), QString("2015-01-13T09:41:08"));

        // Makes one clock differ from the others, so that a profile saved under the wrong serial
        // number shows.
        clocks.Clocks[1]->Working.normal_level = 35;
        const QString pattern = Work.filePath("clock-{serial}.vlx");
        const TCtlOutcome saved = RunOn(clocks.Bus, {"save-profile", "--all", pattern});
        QCOMPARE(saved.Err, QString());
        QCOMPARE(saved.ExitCode, 0);
        // In the loop the comparison with a QByteArray compares the text; two bare char pointers
        // would compare addresses.
        for (const char* serial : {"SIM0001", "SIM0002", "SIM0003"}) {
            QFile file(Work.filePath(QString("clock-%1.vlx").arg(serial)));
            QVERIFY2(file.open(QIODevice::ReadOnly), serial);
            QVERIFY(file.readAll().contains(serial == QByteArray("SIM0002") ? "BRIGHT=35"
                                                                            : "BRIGHT=80"));
        }
        // Loaded back, each clock its own.
        clocks.Clocks[1]->Working.normal_level = 80;
        // SIM0002 was put back to 80 and its file says 35, so it changes, while the others load
        // what they already have. Had each clock been given the same file, this pattern would be
        // different.
        const TCtlOutcome loaded = RunOn(clocks.Bus, {"load-profile", "--all", pattern, "--json"});
        QCOMPARE(loaded.ExitCode, 0);
        const QJsonArray told = Json(loaded.Out)["clocks"].toArray();
        QCOMPARE(told[1].toObject()["changed"].toBool(), true);
        QCOMPARE(told[0].toObject()["changed"].toBool(), false);
        QCOMPARE(clocks.Clocks[1]->Working.normal_level, uint8_t(35));
    }

    // {serial} names the file of one clock too; a serial number that could
    // lead the file elsewhere fails its clock, and the others are saved.
    void serialInTheFileName() {
        TSimBus bus;
        // The middle serial number would lead out of the folder if it were put into the pattern as
        // it is. The clock behind it is still attached, so a run over all has to get past the
        // failure to SIM0003.
        for (const char* serial : {"SIM0001", "../up", "SIM0003"})
            bus.Attach(std::make_shared<TFaultyClock>(serial));
        const TCtlOutcome one =
            RunOn(bus, {"save-profile", "--serial", "SIM0003", Work.filePath("one-{serial}.vlx")});
        QCOMPARE(one.ExitCode, 0);
        QVERIFY(QFile::exists(Work.filePath("one-SIM0003.vlx")));
        const TCtlOutcome all =
            RunOn(bus, {"save-profile", "--all", Work.filePath("all-{serial}.vlx")});
        QCOMPARE(all.ExitCode, 4);
        QCOMPARE(all.Err,
                 QString("../up: The serial number ../up cannot be part of a file name\n"));
        QVERIFY(QFile::exists(Work.filePath("all-SIM0001.vlx")));
        QVERIFY(QFile::exists(Work.filePath("all-SIM0003.vlx")));
        // Counts the files as well, so that a third one under some altered name would be noticed.
        QCOMPARE(QDir(Work.path()).entryList({"all-*"}, QDir::Files).size(), 2);
    }

    // Every command's JSON, in success and failure, has the documented
    // shape; the exit status and the error's code say the same.
    void jsonOfEveryCommand_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("clocks");
        QTest::addColumn<QList<int>>("failing");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("code"); // of the document's or the first failed clock's error
        // Carries one setting, BRIGHT. The lines end in CR and LF, as in the profiles the program
        // saves itself.
        const QString profile = "[GLOBAL]\r\nID=925977669\r\nSIZE=40\r\n[CONFIG]\r\nBRIGHT=40\r\n";
        WriteFile("good.vlx", profile.toLatin1());
        // A profile in form, but its ID is not the one that saved profiles carry, so loading it
        // must fail as a bad file.
        WriteFile("bad.vlx", "[GLOBAL]\r\nID=1\r\n");
        const QString good = Work.filePath("good.vlx");
        const QString bad = Work.filePath("bad.vlx");
        const QString saved = Work.filePath("saved-{serial}.vlx");
        // Gives each row's fields a type, so the table below can be written as plain braces, with
        // {} for no failing clocks.
        struct TRow {
            const char* Name;
            QStringList Args;
            int Clocks;
            QList<int> Failing;
            int Exit;
            QString Code;
        };
        // With no clock attached, list, sync and status succeed, while get ends with 3 and
        // "no-clock". With two attached and none chosen, get asks for a choice and ends with 2,
        // whereas sync and status take both without --all, and so can end with 4 when one of them
        // fails.
        const QList<TRow> rows{
            {"list", {"list"}, 2, {}, 0, ""},
            {"list, none", {"list"}, 0, {}, 0, ""},
            {"list, no such serial", {"list", "--serial", "X"}, 2, {}, 3, "no-such-clock"},
            {"get", {"get"}, 1, {}, 0, ""},
            {"get, two clocks, none chosen", {"get"}, 2, {}, 2, "choose-clock"},
            {"get, no clock", {"get"}, 0, {}, 3, "no-clock"},
            {"get, clock fails", {"get"}, 1, {1}, 1, "clock-failed"},
            {"set", {"set", "mirror=on"}, 1, {}, 0, ""},
            {"set --all, some fail", {"set", "mirror=on", "--all"}, 2, {1}, 4, "clock-failed"},
            {"set, bad value", {"set", "mirror=maybe"}, 1, {}, 2, "usage"},
            {"time", {"time"}, 1, {}, 0, ""},
            {"time --all", {"time", "--all"}, 3, {}, 0, ""},
            {"time, no such serial", {"time", "--serial", "NOPE"}, 1, {}, 3, "no-such-clock"},
            {"set-time", {"set-time"}, 1, {}, 0, ""},
            {"set-time, fails", {"set-time"}, 1, {1}, 1, "clock-failed"},
            {"save-profile", {"save-profile", Work.filePath("s.vlx")}, 1, {}, 0, ""},
            {"save-profile --all", {"save-profile", saved, "--all"}, 2, {}, 0, ""},
            {"save-profile, no folder",
             {"save-profile", Work.filePath("no/s.vlx")},
             1,
             {},
             1,
             "file-failed"},
            {"load-profile", {"load-profile", good}, 1, {}, 0, ""},
            {"load-profile, bad file", {"load-profile", bad}, 1, {}, 1, "file-failed"},
            {"load-profile, missing", {"load-profile", "missing.vlx"}, 1, {}, 1, "file-failed"},
            {"load-factory --save", {"load-factory", "--save"}, 1, {}, 0, ""},
            {"sync", {"sync"}, 2, {}, 0, ""},
            {"sync, none attached", {"sync"}, 0, {}, 0, ""},
            {"sync, one of two fails", {"sync"}, 2, {2}, 4, "clock-failed"},
            {"sync, no such serial", {"sync", "--serial", "NOPE"}, 2, {}, 3, "no-such-clock"},
            {"sync --if-off", {"sync", "--if-off", "5"}, 2, {}, 0, ""},
            {"status", {"status"}, 2, {}, 0, ""},
            {"status, none attached", {"status"}, 0, {}, 0, ""},
            {"status, one of two fails", {"status"}, 2, {2}, 4, "clock-failed"},
            {"status, no such serial", {"status", "--serial", "NOPE"}, 2, {}, 3, "no-such-clock"},
            {"unknown command", {"reset"}, 1, {}, 2, "usage"},
        };
        for (const TRow& row : rows)
            QTest::newRow(row.Name)
                << row.Args << row.Clocks << row.Failing << row.Exit << row.Code;
    }
    void jsonOfEveryCommand() {
        QFETCH(QStringList, args);
        QFETCH(int, clocks);
        QFETCH(QList<int>, failing);
        QFETCH(int, exitCode);
        QFETCH(QString, code);
        TClocks attached;
        Attach(attached, clocks, failing);
        const TCtlOutcome outcome = RunOn(attached.Bus, args + QStringList{"--json"});
        QCOMPARE(outcome.ExitCode, exitCode);
        // One document, one line, nothing else.
        QVERIFY(outcome.Out.endsWith('\n'));
        // One line break at the end and none inside lets a script read the answer as a single
        // line.
        QCOMPARE(outcome.Out.count('\n'), 1);
        QJsonParseError parsed{};
        const QJsonDocument document = QJsonDocument::fromJson(outcome.Out.toUtf8(), &parsed);
        QCOMPARE(parsed.error, QJsonParseError::NoError);
        const QJsonObject json = document.object();
        QCOMPARE(JsonShape::Check(json), QString());
        QCOMPARE(json["ok"].toBool(), exitCode == 0);
        // Takes the document's own error first and otherwise that of the first clock that has one,
        // since a failure of one clock is told in its object. Empty means that neither place
        // reports anything, which matches status 0.
        QString told = json["error"].toObject()["code"].toString();
        for (const QJsonValue& clock : json["clocks"].toArray())
            if (told.isEmpty()) told = clock.toObject()["error"].toObject()["code"].toString();
        QCOMPARE(told, code);
        // The person at the terminal reads the failure on stderr as ever.
        QCOMPARE(outcome.Err.isEmpty(), code.isEmpty());
    }

    // "-" is stdin or stdout; a pipe's profile is read once for every clock.
    void profilesThroughDescriptors() {
        TClocks clocks;
        Attach(clocks, 2);
        // Differs from the 80 of the other clock, so that the later load changes SIM0002 and
        // leaves SIM0001 as it is.
        clocks.Clocks[0]->Working.normal_level = 25;
        const TCtlOutcome saved = RunOn(clocks.Bus, {"save-profile", "-", "--serial", "SIM0001"});
        QCOMPARE(saved.ExitCode, 0);
        // The profile's bytes are kept apart from the text output: they are in Data, and Out must
        // stay empty so that nothing is mixed into the file.
        QCOMPARE(saved.Out, QString());
        QVERIFY2(saved.Data.startsWith("[GLOBAL]\r\nID=925977669\r\n"), saved.Data.constData());
        QVERIFY(saved.Data.contains("BRIGHT=25\r\n"));

        int reads = 0;
        TCtlEnvironment env;
        // Stands for the pipe. It answers for descriptor 0 alone, so a "-" taken for some other
        // descriptor fails the load, and it counts the calls.
        env.ReadDescriptor = [&reads, &saved](int fd) -> TResult<QByteArray> {
            ++reads;
            if (fd != 0) return TError{"not stdin"};
            return saved.Data;
        };
        const TCtlOutcome loaded = RunOn(clocks.Bus, {"load-profile", "-", "--all", "--json"}, env);
        QCOMPARE(loaded.Err, QString());
        QCOMPARE(loaded.ExitCode, 0);
        // A real pipe is empty after the first read. Reading again for SIM0002 would give it no
        // profile, so the bytes have to be kept for all the clocks.
        QCOMPARE(reads, 1);
        QCOMPARE(clocks.Clocks[1]->Working.normal_level, uint8_t(25));
        const QJsonArray told = Json(loaded.Out)["clocks"].toArray();
        QCOMPARE(told[0].toObject()["changed"].toBool(), false);
        QCOMPARE(told[1].toObject()["changed"].toBool(), true);

        // A descriptor that cannot be read is told with its name.
        env.ReadDescriptor = [](int) -> TResult<QByteArray> {
            return TError{"Bad file descriptor", TError::TKind::FileAccess};
        };
        // The path is taken as descriptor 9, not opened as an ordinary file. The failed read is
        // told for both clocks, each line with the path the user gave.
        const TCtlOutcome closed = RunOn(clocks.Bus, {"load-profile", "/dev/fd/9", "--all"}, env);
        QCOMPARE(closed.ExitCode, 1);
        QCOMPARE(closed.Err, QString("SIM0001: /dev/fd/9: Bad file descriptor\nSIM0002: /dev/fd/9: "
                                     "Bad file descriptor\n"));

        // What stdin gave that is no profile names where it came from.
        env.ReadDescriptor = [](int) -> TResult<QByteArray> { return QByteArray("junk"); };
        // Here the read works and the content is refused, so the message comes from the profile
        // reader; the path still has to stand in front of it.
        const TCtlOutcome junk = RunOn(clocks.Bus, {"load-profile", "/dev/stdin", "--all"}, env);
        QCOMPARE(junk.ExitCode, 1);
        QCOMPARE(junk.Err, QString("SIM0001: /dev/stdin: File ID unknown\nSIM0002: /dev/stdin: "
                                   "File ID unknown\n"));
    }

    // The same as a shell runs it: a pipe between two runs, /dev/stdout,
    // and a process substitution.
    void profilesThroughShellPipes_data() {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QString>("line");
        QTest::newRow("pipe") << "sh"
                              << "\"$CTL\" --simulate save-profile - | \"$CTL\" --simulate "
                                 "load-profile - --json";
        QTest::newRow("/dev/stdout, /dev/stdin")
            << "sh"
            << "\"$CTL\" --simulate save-profile /dev/stdout | \"$CTL\" --simulate load-profile "
               "/dev/stdin --json";
        // Needs bash, as plain sh has no <(...). The shell replaces it with a path to an open
        // descriptor, which the program then loads like a file.
        QTest::newRow("process substitution")
            << "bash"
            << "\"$CTL\" --simulate load-profile <(\"$CTL\" --simulate save-profile -) "
               "--json";
    }
    void profilesThroughShellPipes() {
        QFETCH(QString, shell);
        QFETCH(QString, line);
        const TRun run = Shell(shell, line);
        // Both runs write to the same stderr, so this covers the saving one as well. The exit
        // status below is that of the loading run alone.
        QCOMPARE(run.Err, QString());
        QCOMPARE(run.ExitCode, 0);
        const QJsonObject json = Json(run.Out);
        QCOMPARE(JsonShape::Check(json), QString());
        QCOMPARE(json["clocks"].toArray().at(0).toObject()["done"].toString(),
                 QString("profile-loaded"));
    }

    // Output that does not arrive fails the run: a full disk, and a reader
    // that went away (no death by SIGPIPE either).
    void outputThatCannotBeWritten_data() {
        // The three rows cover the three kinds of output: plain lines, a JSON document and the
        // bytes of a profile.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("list") << QStringList{"--simulate=2", "list"};
        QTest::newRow("get --json") << QStringList{"--simulate", "get", "--json"};
        QTest::newRow("save-profile -") << QStringList{"--simulate", "save-profile", "-"};
    }
    void outputThatCannotBeWritten() {
        QFETCH(QStringList, args);
        // Quotes each argument for the shell. The arguments in the rows contain no single quote,
        // which this would not carry through.
        QStringList quoted;
        for (const QString& arg : args)
            quoted << "'" + arg + "'";
        // A write to /dev/full always fails with "no space left on device". The output is short
        // enough to sit in a buffer, so the program has to notice the error when it flushes, not
        // just when it prints.
        const TRun full = Shell("sh", "\"$CTL\" " + quoted.join(' ') + " > /dev/full");
        QCOMPARE(full.ExitCode, 1);
        QCOMPARE(full.Err,
                 QString("veltrixctl: cannot write to stdout: No space left on device\n"));

        // A pipe whose reading end is closed before the program writes.
        int fds[2];
        // The reading end is closed before the program starts, so its first write is certain to
        // fail. A shell pipe to a command that exits early would leave that to timing.
        QVERIFY(::pipe(fds) == 0);
        ::close(fds[0]);
        const int errFile = ::open(QFile::encodeName(Work.filePath("err.txt")).constData(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(errFile >= 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These run in the child: the pipe becomes its stdout and the file its stderr. The file
        // lets the message be read after the end without a second pipe to empty.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errFile, STDERR_FILENO);
        // Owns the argument bytes. The list of pointers made from it, and the environment strings
        // below, are merely looked at by posix_spawn, so these objects must live until that call
        // returns.
        QList<QByteArray> argv{QByteArray(VELTRIXCTL_BIN)};
        for (const QString& arg : args)
            argv << arg.toUtf8();
        std::vector<char*> pointers;
        for (QByteArray& arg : argv)
            pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        QByteArray dataHome = "XDG_DATA_HOME=" + QFile::encodeName(Home.path());
        QByteArray stateHome = "XDG_STATE_HOME=" + QFile::encodeName(Home.path());
        std::vector<char*> envp{dataHome.data(), stateHome.data()};
        // Copies the rest of the environment and leaves out the two variables set above, which
        // would otherwise be there twice. The lengths 14 and 15 include the '=', so a longer name
        // with the same beginning is not dropped.
        for (char** e = environ; *e; ++e)
            if (qstrncmp(*e, "XDG_DATA_HOME=", 14) != 0 && qstrncmp(*e, "XDG_STATE_HOME=", 15) != 0)
                envp.push_back(*e);
        envp.push_back(nullptr);
        pid_t pid = 0;
        QCOMPARE(posix_spawn(&pid, VELTRIXCTL_BIN, &actions, nullptr, pointers.data(), envp.data()),
                 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        ::close(errFile);
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        // A program killed by SIGPIPE has no exit status, and WEXITSTATUS would mean nothing. This
        // has to be checked first.
        QVERIFY2(WIFEXITED(status), "ended by a signal");
        QCOMPARE(WEXITSTATUS(status), 1);
        QFile err(Work.filePath("err.txt"));
        QVERIFY(err.open(QIODevice::ReadOnly));
        QCOMPARE(err.readAll(), QByteArray("veltrixctl: cannot write to stdout: Broken pipe\n"));
    }

    // Simulated clocks keep their permanent copy in a file and their working
    // copy in the process: a second run starts from the permanent copy. So
    // a second `set` without --save changes the clocks again, and after one
    // with --save it changes none.
    void secondRunOfSimulatedClocks() {
        // Brightness starts at 80 in a simulated clock, so writing 10 is a change for as long as
        // the permanent copy still says 80.
        const QStringList set{"--simulate=3", "--all", "set", "brightness=10", "--json"};
        const auto changed = [](const TRun& run) {
            int n = 0;
            for (const QJsonValue& clock : Json(run.Out)["clocks"].toArray())
                n += clock.toObject()["changed"].toBool();
            return n;
        };
        QCOMPARE(changed(Ctl(set)), 3);
        // The first run's 10 ended with its process, so again all three clocks change. The third
        // run changes them once more and saves, after which the last one starts at 10 and has
        // nothing to write.
        QCOMPARE(changed(Ctl(set)), 3);
        QCOMPARE(changed(Ctl(set + QStringList{"--save"})), 3);
        const TRun again = Ctl(set);
        QCOMPARE(again.ExitCode, 0);
        QCOMPARE(changed(again), 0);
    }

    // A German desktop writes numbers with a comma; a script's values and
    // JSON do not change with it.
    void valuesOnAGermanDesktop() {
        const TRun run = Ctl({"--simulate", "get", "minute-effect", "brightness"},
                             {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8"});
        QCOMPARE(run.Out, QString("minute-effect=1.5\nbrightness=80\n"));
        // A comma is accepted in a value given by hand: "2,5" is read as 2.5.
        const TRun json = Ctl({"--simulate", "set", "minute-effect=2,5", "--json"},
                              {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8"});
        QCOMPARE(json.ExitCode, 0);
        // Searches the text itself and does not parse it, because the point is the character
        // between the digits.
        QVERIFY2(json.Out.contains("\"minute-effect\":2.5"), qPrintable(json.Out));
    }

private:
    // Writes the bytes as they are, without converting line ends, into Work, replacing an older
    // file. Gives the path, or an empty string when the file cannot be opened.
    QString WriteFile(const QString& name, const QByteArray& bytes) const {
        const QString path = Work.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
        file.write(bytes);
        return path;
    }
};

// Makes the main function with an application object that needs no display, so the test also runs
// where there is no desktop.
QTEST_GUILESS_MAIN(TstCtlScript)
#include "tst_ctlscript.moc"
