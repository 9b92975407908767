// The clock names file as owners meet it: no file, a file they edited by
// hand (comments, letter case, repeats, mistakes), one an old editor saved
// in another encoding, one that cannot be read; the names and nights found
// in it, the changes a user makes and the file written from them; and the
// choice of a clock by its name.

#include "clocknames/clocknames.h"
#include "common/specialfiles.h"
#include "common/testfiles.h"
#include "session/clockchoice.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// QTest::addColumn and QFETCH pass column values through Qt's meta type system, so the optional
// schedule is declared to it for the "night" column.
Q_DECLARE_METATYPE(std::optional<TNightSchedule>)

namespace {

// Times of a schedule count minutes from midnight: 23 * H + 30 is 1410, which is 23:30.
constexpr int H = 60;

// A hand-edited file: comments, blank lines, letter case as a person types.
const char HandEdited[] = "; Our clocks\n"
                          "[*]\n"
                          "night = 22:00-07:00\n"
                          "\n"
                          "[4781a01]\n"
                          "# the one above the stove\n"
                          "NAME =  Kitchen  \n"
                          "Night=23:30-6:00\n"
                          "NightBrightness=5\n"
                          "NightSensorOff=NO\n"
                          "[4781B13]\n"
                          "Name=Bedroom\n"
                          "Night=off\n"
                          "[4781A07]\n"
                          "Name=Hall\n"
                          "[4781a07]\n"
                          "Name=Ignored repeat\n";

// The mask 07777 drops the file type and keeps the permission bits with setuid, setgid and sticky,
// so an unexpected special bit shows too. A path that cannot be examined gives 0, which no
// expected mode equals.
unsigned ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// The tests share one temporary folder and one path in it, so each must leave the path in a state
// that init() can clear.
class TestClockNames : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    // The file lies one folder deeper than the temporary one, so a test can remove that folder and
    // see it made anew by a write.
    QString Path() const { return Dir.filePath("veltrix/clocks.conf"); }

private slots:
    // QtTest calls this before every test function and again before every data row, so no row sees
    // the file of the one before.
    void init() {
        // This removes a file but not a folder, which is why tests that put a folder at this path
        // remove it themselves.
        QFile::remove(Path());
        QDir(Dir.path()).mkpath("veltrix");
    }

    void aMissingFileGivesNoNamesAndNoFailure() {
        const TClockNames names = TClockNames::Read(Path());
        QVERIFY(!names.ReadFailure());
        QCOMPARE(names.Name("4781A01"), QString());
        QVERIFY(!names.Night("4781A01"));
        QVERIFY(names.Problems().isEmpty());
    }

    void theVariableNamesAnotherFile() {
        qputenv(ClockNamesFileVariable, QFile::encodeName(Path()));
        QCOMPARE(ClockNamesFile(), Path());
        // The variable belongs to the whole process. It must be gone before the default path is
        // checked, and before chooseByName() asks for ClockNamesFile() in its expected message.
        qunsetenv(ClockNamesFileVariable);
        QCOMPARE(ClockNamesFile(), QString("/etc/veltrix/clocks.conf"));
    }

    void aFileThatCannotBeReadGivesNoNamesWithTheCause_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        QTest::newRow("a folder") << "folder"
                                  << "not a regular file";
        QTest::newRow("a fifo") << "fifo"
                                << "not a regular file";
        QTest::newRow("too large") << "large"
                                   << "larger than 256 KiB";
    }

    void aFileThatCannotBeReadGivesNoNamesWithTheCause() {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        std::unique_ptr<TSpecialFile> special;
        if (kind == "folder") {
            // mkpath() is given the path of the file itself, so a folder stands where the file is
            // looked for.
            QVERIFY(QDir().mkpath(Path()));
        } else if (kind == "fifo") {
            // Held by a pointer outside this branch, the object lives on past the Read() below.
            special = std::make_unique<TSpecialFile>(kind, Path());
        } else {
            // The valid section at the start shows that a file over the limit is refused whole:
            // reading just its first part would find Kitchen. 300 KiB of semicolons put it past
            // 256 KiB.
            QVERIFY(WriteAll(Path(), QByteArray("[4781A01]\nName=Kitchen\n") +
                                         QByteArray(300 * 1024, ';')));
        }
        const TClockNames names = TClockNames::Read(Path());
        // Removed before the checks, since a failed check leaves the function at once and init()
        // could not clear a folder away.
        if (kind == "folder") QDir(Path()).removeRecursively();
        QVERIFY(names.ReadFailure());
        QCOMPARE(names.ReadFailure()->Kind, TError::TKind::FileAccess);
        QVERIFY2(names.ReadFailure()->Message.contains(Path()),
                 qPrintable(names.ReadFailure()->Message));
        QVERIFY2(names.ReadFailure()->Message.endsWith(cause),
                 qPrintable(names.ReadFailure()->Message));
        QCOMPARE(names.Name("4781A01"), QString());
    }

    void aHandEditedFile_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<TNightSchedule>>("night");
        // The section is spelled 4781a01 and its keys NAME and Night, yet the lookup finds them.
        // 23:30 gives 1410, 6:00 with its single-digit hour gives 360, and NO gives false.
        QTest::newRow("letter case of serial and keys, blanks dropped")
            << "4781A01"
            << "Kitchen" << std::optional(TNightSchedule{23 * H + 30, 6 * H, 5, false});
        // "Night=off" is read as a schedule that starts and ends at 0, not as a missing one. A
        // missing one would fall back to the [*] section.
        QTest::newRow("off overrides every clock's night")
            << "4781b13"
            << "Bedroom" << std::optional(TNightSchedule{0, 0});
        // The first section of this serial has no night, so the times come from [*]. That section
        // gives the times alone; 10 and true stand in for the two keys left out.
        QTest::newRow("a repeated section counts the first time")
            << "4781A07"
            << "Hall" << std::optional(TNightSchedule{22 * H, 7 * H, 10, true});
        QTest::newRow("a clock the file does not name has every clock's night")
            << "SIM0001"
            << "" << std::optional(TNightSchedule{22 * H, 7 * H, 10, true});
    }

    void aHandEditedFile() {
        QFETCH(QString, serial);
        QFETCH(QString, name);
        QFETCH(std::optional<TNightSchedule>, night);
        QVERIFY(WriteAll(Path(), HandEdited));
        const TClockNames names = TClockNames::Read(Path());
        QVERIFY(!names.ReadFailure());
        QCOMPARE(names.Name(serial), name);
        QCOMPARE(names.Night(serial), night);
        // A repeated section is passed over without being told as a problem, so the list is empty
        // even for this file.
        QVERIFY2(names.Problems().isEmpty(), qPrintable(names.Problems().join('\n')));
    }

    void otherEncodings_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("[4781A01]\r\nName=K\u00FCche\r\n");
        QTest::newRow("UTF-8") << text.toUtf8();
        QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        // The length is given because the mark is followed by raw two-byte units. FF FE announces
        // the low byte first, which is how a little-endian machine holds each QChar copied below.
        QByteArray utf16("\xFF\xFE", 2);
        for (QChar c : text)
            utf16 += QByteArray::fromRawData(reinterpret_cast<const char*>(&c), 2);
        QTest::newRow("UTF-16 with its mark") << utf16;
        // FC followed by a plain letter is not valid UTF-8, so the bytes must be taken as the
        // older encoding. The literal is split there because the "c" of "che" would otherwise be
        // read as another hex digit.
        QTest::newRow("Windows-1252 of an old editor") << QByteArray("[4781A01]\nName=K\xFC"
                                                                     "che\n");
    }

    void otherEncodings() {
        QFETCH(QByteArray, bytes);
        QVERIFY(WriteAll(Path(), bytes));
        TClockNames names = TClockNames::Read(Path());
        QCOMPARE(names.Name("4781A01"), QString::fromUtf8("K\u00fcche"));
        // Written back, it is UTF-8.
        QVERIFY(names.SetName("4781A07", "Hall").Ok());
        QVERIFY(names.Write(Path()).Ok());
        // The rewritten text has plain line feeds even where the input had carriage returns, no
        // mark at its start, and a blank line after each section.
        QCOMPARE(ReadAll(Path()), QByteArray("[4781A01]\nName=K\xC3\xBC"
                                             "che\n\n[4781A07]\nName=Hall\n\n"));
    }

    void checkedNames_data() {
        QTest::addColumn<QString>("given");
        // Null and empty differ here: an empty string means the name was accepted and stands for
        // no name, a null one that it was refused.
        QTest::addColumn<QString>("kept"); // null: refused
        QTest::newRow("plain") << "Kitchen"
                               << "Kitchen";
        QTest::newRow("blanks at the ends dropped") << "  Living room "
                                                    << "Living room";
        QTest::newRow("only blanks: no name") << "   "
                                              << "";
        QTest::newRow("letters of any script") << "K\u00fcche \u53a8\u623f"
                                               << "K\u00fcche \u53a8\u623f";
        QTest::newRow("40 characters") << QString(40, 'x') << QString(40, 'x');
        QTest::newRow("41 characters") << QString(41, 'x') << QString();
        QTest::newRow("a line break") << "Kitchen\nHall" << QString();
        QTest::newRow("a tab") << "Kitchen\tHall" << QString();
        QTest::newRow("a line separator") << "Kitchen\u2028Hall" << QString();
        // The control stands at the end, where blanks are dropped, and must still cause a refusal
        // instead of being trimmed away.
        QTest::newRow("a C1 control") << "Kitchen\u0085" << QString();
    }

    void checkedNames() {
        QFETCH(QString, given);
        QFETCH(QString, kept);
        const TResult<QString> checked = CheckedName(given);
        // Only the null check tells a refusal from the accepted empty name; comparing with an
        // empty string would mix up the two.
        QCOMPARE(checked.Ok(), !kept.isNull());
        if (checked)
            QCOMPARE(checked.Value(), kept);
        else
            QVERIFY(!checked.Message().isEmpty());
    }

    void mistakesOfAHandEditedFileAreSkippedAndTold() {
        QVERIFY(WriteAll(Path(), "[4781A01]\nName=Kitchen\nNight=22-07\nNightBrightness=150\n"
                                 "NightSensorOff=maybe\nColour=red\n"
                                 "[4781A02]\nName=kitchen\n"
                                 "[*]\nNight=21:00-06:00\n"));
        const TClockNames names = TClockNames::Read(Path());
        // The night given badly is not the clock's: every clock's holds.
        QCOMPARE(names.Night("4781A01"), std::optional(TNightSchedule{21 * H, 6 * H}));
        const QStringList problems = names.Problems();
        // Four bad lines of 4781A01 make four problems, and the shared name makes one more for
        // each of its two clocks, as Kitchen and kitchen count as the same.
        QCOMPARE(problems.size(), 6);
        // Problems come section by section, with the shared name ahead of the section's bad lines,
        // which follow in file order.
        QVERIFY2(problems[0].startsWith("[4781A01] the name Kitchen is given to several clocks: "
                                        "4781A01, 4781A02"),
                 qPrintable(problems[0]));
        // "22-07" is split at the dash and its first half already fails, so the message quotes
        // that half and the value is told once.
        QCOMPARE(problems[1], QString("[4781A01] '22' is no time of day (HH:MM)"));
        QCOMPARE(problems[2], QString("[4781A01] '150' is no brightness from 0 to 100"));
        QCOMPARE(problems[3], QString("[4781A01] 'maybe' is neither yes nor no"));
        QCOMPARE(problems[4], QString("[4781A01] unknown key Colour"));
        QVERIFY(problems[5].startsWith("[4781A02] the name kitchen"));
    }

    void changesAreWrittenWholeKeepingTheOwnersNotes() {
        QVERIFY(WriteAll(Path(), HandEdited));
        TClockNames names = TClockNames::Read(Path());
        QVERIFY(names.SetName("4781A01", " Cooking ").Ok());
        // An empty name takes the Name line out of the section, and the null schedule below does
        // the same with Night. The bare section header stays in the file.
        QVERIFY(names.SetName("4781B13", "").Ok());
        QVERIFY(names.SetNight("4781B13", std::nullopt).Ok());
        // A clock without a section gets one at the end of the file. Brightness 0 is a real value
        // and is written out, not treated as unset.
        QVERIFY(names.SetNight("SIM0001", TNightSchedule{21 * H, 21 * H + 30, 0, false}).Ok());
        QVERIFY(
            names.SetNight(TClockNames::AllClocks, TNightSchedule{23 * H, 6 * H, 15, true}).Ok());
        QVERIFY(names.Write(Path()).Ok());
        // A changed key keeps the owner's spelling, as in "night" and "NAME", while added keys use
        // the standard one. Lines not touched stay as typed, such as "6:00" and "NO", and so does
        // the repeated section, though it is never read.
        QCOMPARE(ReadAll(Path()), QByteArray("; Our clocks\n"
                                             "[*]\n"
                                             "night=23:00-06:00\n"
                                             "NightBrightness=15\n"
                                             "NightSensorOff=yes\n"
                                             "\n"
                                             "[4781a01]\n"
                                             "# the one above the stove\n"
                                             "NAME=Cooking\n"
                                             "Night=23:30-6:00\n"
                                             "NightBrightness=5\n"
                                             "NightSensorOff=NO\n"
                                             "\n"
                                             "[4781B13]\n"
                                             "\n"
                                             "[4781A07]\n"
                                             "Name=Hall\n"
                                             "\n"
                                             "[4781a07]\n"
                                             "Name=Ignored repeat\n"
                                             "\n"
                                             "[SIM0001]\n"
                                             "Night=21:00-21:30\n"
                                             "NightBrightness=0\n"
                                             "NightSensorOff=no\n"
                                             "\n"));
        const TClockNames again = TClockNames::Read(Path());
        // With its own "Night=off" gone, this clock now follows the new night of [*].
        QCOMPARE(again.Night("4781B13"), std::optional(TNightSchedule{23 * H, 6 * H, 15, true}));
        QVERIFY(again.Problems().isEmpty());
    }

    void changesThatAreRefused_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // Names are compared without regard to letter case, and the message gives the name as the
        // file spells it, not as the user typed it.
        QTest::newRow("a name another clock has, in other letters")
            << "SIM0001"
            << "HALL"
            << "The clock 4781A07 is named Hall already";
        // The message shows the line break as a backslash and an n, so it stays on one line.
        QTest::newRow("a serial number with a line break")
            << "SERIAL\nIS MISSING"
            << "Kitchen"
            << "The serial number 'SERIAL\\nIS MISSING' cannot be kept in the clock names file";
        // The section of every clock can hold a night, as SetNight() with AllClocks shows, but not
        // a name.
        QTest::newRow("the section of every clock") << "*"
                                                    << "All"
                                                    << "The serial number '*' cannot be kept in "
                                                       "the clock names file";
        QTest::newRow("a name with a tab") << "SIM0001"
                                           << "A\tB"
                                           << "A clock's name may hold no line break or tab";
    }

    void changesThatAreRefused() {
        QFETCH(QString, serial);
        QFETCH(QString, name);
        QFETCH(QString, message);
        TClockNames names = TClockNames::FromBytes(HandEdited);
        // The whole text is taken before the attempt, so the comparison at the end catches even an
        // added empty section after a refusal.
        const QByteArray before = names.ToBytes();
        const TStatus status = names.SetName(serial, name);
        QCOMPARE(status.Message(), message);
        QCOMPARE(names.ToBytes(), before);
    }

    void theClocksOwnNameMayBeGivenAgain() {
        TClockNames names = TClockNames::FromBytes(HandEdited);
        // The search for a name already in use must leave out the clock being named, or a change
        // of letter case alone would be refused.
        QVERIFY(names.SetName("4781A01", "KITCHEN").Ok());
        QCOMPARE(names.Name("4781A01"), QString("KITCHEN"));
    }

    void theFileIsReadableForEveryUserWhateverTheUmask() {
        // With this umask a plain create would give 0600 for the file and 0700 for the folder, so
        // Write() has to set the modes itself.
        const mode_t old = ::umask(077);
        TClockNames names;
        QVERIFY(names.SetName("4781A01", "Kitchen").Ok());
        // Removed so that Write() must make the folder too and its mode can be checked.
        QDir(Dir.filePath("veltrix")).removeRecursively();
        const TStatus written = names.Write(Path());
        ::umask(old);
        QVERIFY2(written.Ok(), qPrintable(written.Message()));
        QCOMPARE(ModeOf(Path()), 0644u);
        QCOMPARE(ModeOf(Dir.filePath("veltrix")), 0755u);
        QCOMPARE(TClockNames::Read(Path()).Name("4781a01"), QString("Kitchen"));
    }

    void aFailedWriteLeavesTheFileAsItWas() {
        // A folder where the file's folder should be cannot be made, even by root.
        QVERIFY(WriteAll(Dir.filePath("plain"), "a file"));
        const QString path = Dir.filePath("plain/clocks.conf");
        TClockNames names;
        QVERIFY(names.SetName("4781A01", "Kitchen").Ok());
        const TStatus written = names.Write(path);
        QVERIFY(!written.Ok());
        QVERIFY2(written.Message().startsWith("Cannot write the clock names file " + path + ": "),
                 qPrintable(written.Message()));
        QCOMPARE(ReadAll(Dir.filePath("plain")), QByteArray("a file"));
    }

    void chooseByName_data() {
        QTest::addColumn<QStringList>("attached");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index"); // -1: refused
        QTest::addColumn<QString>("message");
        // The expected index is a position in this list, not in the file: Kitchen belongs to
        // 4781A01, which stands second here and so gives 1.
        const QStringList three{"4781A07", "4781A01", "4781B13"};
        QTest::newRow("letter case and blanks of the name ignored")
            << three << " kitchen " << 1 << "";
        QTest::newRow("the serial number's case in the file ignored") << three << "Hall" << 0 << "";
        QTest::newRow("no clock of that name")
            << three << "Garage" << -1 << "No clock is named Garage in %1";
        QTest::newRow("no name at all") << three << "  " << -1 << "No clock has an empty name";
        // The missing serial is spelled as in the file, the attached ones as they were passed in.
        QTest::newRow("a named clock not attached")
            << QStringList{"4781A07", "4781B13"} << "Kitchen" << -1
            << "The clock Kitchen (4781a01) is not attached; attached: 4781A07, 4781B13";
        QTest::newRow("its serial number on two attached clocks")
            << QStringList{"4781A01", "4781A01"} << "Kitchen" << -1
            << "2 clocks have the serial number 4781a01; attach only one of them";
        // Just one of the twins is attached, yet the choice is refused: names are checked across
        // the file before attached clocks count.
        QTest::newRow("a name given to two clocks")
            << three << "Twin" << -1
            << "2 clocks are named Twin: 4781B13, 4781C01; give them names of their own";
    }

    void chooseByName() {
        QFETCH(QStringList, attached);
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(QString, message);
        // A repeated section is never read, so its name is no third twin.
        const TClockNames names = TClockNames::FromBytes("[4781a01]\nName=Kitchen\n"
                                                         "[4781A07]\nName=Hall\n"
                                                         "[4781B13]\nName=Twin\n"
                                                         "[4781C01]\nName=twin\n"
                                                         "[4781a07]\nName=Twin\n");
        const TResult<int> chosen = ChooseClockByName(attached, names, name);
        // A refusal is folded into -1, so one column covers both outcomes.
        QCOMPARE(chosen.Ok() ? chosen.Value() : -1, index);
        // Names made from bytes have no path of their own, so the message falls back to
        // ClockNamesFile(), filled in here because the environment can change it.
        if (message.contains("%1")) message = message.arg(ClockNamesFile());
        if (index < 0) QCOMPARE(chosen.Message(), message);
    }

    void chooseByNameNamesTheFileItRead() {
        QVERIFY(WriteAll(Path(), "[4781A01]\nName=Kitchen\n"));
        const TResult<int> chosen =
            ChooseClockByName({"4781A01"}, TClockNames::Read(Path()), "Garage");
        // The path is the one the names were read from, not the default one.
        QCOMPARE(chosen.Message(), "No clock is named Garage in " + Path());
    }

    void chooseByNameTellsWhyTheFileGaveNone() {
        QVERIFY(QDir().mkpath(Path()));
        const TClockNames names = TClockNames::Read(Path());
        QDir(Path()).removeRecursively();
        const TResult<int> chosen = ChooseClockByName({"4781A01"}, names, "Kitchen");
        // A read failure is passed on as the cause; otherwise the user would be told that no clock
        // has this name, though the file was never read.
        QCOMPARE(chosen.Message(), "No clock is known by the name Kitchen: Cannot read the clock "
                                   "names file " +
                                       Path() + ": not a regular file");
    }

    void serialWithName() {
        QCOMPARE(SerialWithName("4781A01", "Kitchen"), QString("4781A01 \u2013 Kitchen"));
        // Without a name the dash is left out as well.
        QCOMPARE(SerialWithName("4781A01", ""), QString("4781A01"));
    }
};

// The guiless main runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestClockNames)
#include "tst_clocknames.moc"
