// The settings that survive a restart: what a start reads from the settings
// file, what closing writes, bad files, and the developer copy mode.

#include "common/filewrites.h"
#include "common/fullfolder.h"
#include "common/specialfiles.h"
#include "common/testfiles.h"
#include "fixture.h"

#include "dialogs/debugwindow.h"
#include "i18n/carriedlocales.h"
#include "i18n/localisation.h"
#include "settings/settingsfile.h"
#include "storage/linkwalk.h"
#include "storage/userfolders.h"
#include "storage/wholefile.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <cerrno>
#include <cstring>
#include <optional>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads the box from top to bottom, so comparing the result with a QStringList checks the order of
// the entries as well as their text. The recent list depends on that order: the newest profile
// stands first. An empty box gives an empty list.
QStringList Items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The section names of a settings file, in order.
QStringList Sections(const QByteArray& file) {
    QStringList out;
    // Splitting at '\n' leaves the '\r' of a CRLF line in place, and trimmed() takes it off:
    // "[Main]\r" becomes "[Main]". The bracket must be the first byte of its line, so an indented
    // header is not counted.
    for (const QByteArray& line : file.split('\n'))
        if (line.startsWith('[')) out << QString::fromLatin1(line.trimmed());
    return out;
}

} // namespace

// Qt Test runs initTestCase once, then each test slot, with its `_data` slot supplying the rows,
// and cleanupTestCase last. A restart is played by a second AppFixture given the settings file of
// the first. The environment and the working folder belong to the whole process, so a test that
// changes them has to put them back for the tests after it.
class TstSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The callback answers "en" whatever the locale of the machine, so a start whose settings
        // file names no usable language can be expected to show English texts such as "Exit".
        Localisation =
            std::make_unique<TLocalisation>(CarriedLocales, [] { return QString("en"); });
    }
    // The fixtures are locals of the test slots, so their windows are gone by the time the texts
    // are freed here.
    void cleanupTestCase() { Localisation.reset(); }

    // Beside the program only for a copy in a folder of its own that this
    // user may write by its permissions; root included, so `sudo` does not
    // put a settings file into /usr/bin or a folder of mode 555.
    void fileLocation_data() {
        QTest::addColumn<QString>("programDir"); // "TEMP" stands for a fresh folder
        QTest::addColumn<int>("mode");           // of this mode
        QTest::addColumn<bool>("beside");
        QTest::newRow("a folder that can be written") << "TEMP" << 0755 << true;
        QTest::newRow("mode 555") << "TEMP" << 0555 << false;
        // The mode 0 in this row and the ones below is not used: only a "TEMP" row makes a folder
        // and gives it its mode.
        QTest::newRow("missing folder") << "/nonexistent/bin" << 0 << false;
        QTest::newRow("/usr/bin") << "/usr/bin" << 0 << false;
        QTest::newRow("/usr/local/bin") << "/usr/local/bin" << 0 << false;
        QTest::newRow("under /opt") << "/opt/veltrix/bin" << 0 << false;
    }
    void fileLocation() {
        QFETCH(QString, programDir);
        QFETCH(int, mode);
        QFETCH(bool, beside);
        QTemporaryDir temp;
        if (programDir == "TEMP") {
            programDir = temp.filePath("bin");
            QVERIFY(QDir().mkpath(programDir));
            // A separate chmod sets exactly the mode of the row, because the folder mkpath makes
            // gets its bits through the umask. With mode 0555 the owner has no write bit, and the
            // rule must go by that bit even for root, whom the system would let write there
            // anyway.
            QVERIFY(::chmod(QFile::encodeName(programDir).constData(), mode) == 0);
        }
        // Only the path is computed and compared, so /home/u need not exist. For
        // "/opt/veltrix/bin" with `beside` false, the expected result is the veltrix folder below
        // the config home passed in.
        const QString expected = beside ? programDir + "/VELTRIX_Setup.ini"
                                        : "/home/u/.config/veltrix/VELTRIX_Setup.ini";
        QCOMPARE(SettingsFilePath(programDir, "/home/u/.config"), expected);
        ::chmod(QFile::encodeName(programDir).constData(), 0755);
    }

    void fileLocationByEnvironment_data() {
        QTest::addColumn<QString>("home"); // "-" for unset
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<QString>("expected"); // empty: no settings file
        QTest::newRow("HOME") << "/home/u"
                              << "-"
                              << "/home/u/.config/veltrix/VELTRIX_Setup.ini";
        QTest::newRow("XDG_CONFIG_HOME") << "/home/u"
                                         << "/cfg"
                                         << "/cfg/veltrix/VELTRIX_Setup.ini";
        // "cfg" names no fixed place, so the result is the same as with the variable unset:
        // .config below HOME.
        QTest::newRow("relative XDG_CONFIG_HOME is ignored")
            << "/home/u"
            << "cfg"
            << "/home/u/.config/veltrix/VELTRIX_Setup.ini";
        QTest::newRow("empty XDG_CONFIG_HOME is ignored")
            << "/home/u"
            << ""
            << "/home/u/.config/veltrix/VELTRIX_Setup.ini";
        QTest::newRow("no HOME, XDG_CONFIG_HOME") << "-"
                                                  << "/cfg"
                                                  << "/cfg/veltrix/VELTRIX_Setup.ini";
        QTest::newRow("no HOME and no XDG_CONFIG_HOME") << "-"
                                                        << "-"
                                                        << "";
        // A HOME of "/" counts as no home, as a relative one does. Otherwise the result would be
        // /.config/veltrix in the root folder. The expected empty path means that no settings file
        // is used.
        QTest::newRow("HOME=/") << "/"
                                << "-"
                                << "";
        QTest::newRow("relative HOME") << "home/u"
                                       << "-"
                                       << "";
        QTest::newRow("relative HOME, relative XDG_CONFIG_HOME") << "."
                                                                 << ".config"
                                                                 << "";
    }
    // With HOME and XDG_CONFIG_HOME unset, root's window made
    // /.config/veltrix/VELTRIX_Setup.ini; a relative XDG_CONFIG_HOME moved the
    // file with the working folder.
    void fileLocationByEnvironment() {
        QFETCH(QString, home);
        QFETCH(QString, configHome);
        QFETCH(QString, expected);
        // qgetenv gives an empty array both for an unset variable and for one set to nothing. The
        // two flags below keep these apart, so that restoring does not turn an unset HOME into an
        // empty one.
        const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
        const bool hadHome = qEnvironmentVariableIsSet("HOME");
        const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        // "-" removes the variable, while an empty string sets it to nothing. The row with the
        // empty XDG_CONFIG_HOME needs that difference.
        const auto set = [](const char* name, const QString& value) {
            if (value == "-")
                qunsetenv(name);
            else
                qputenv(name, value.toUtf8());
        };
        set("HOME", home);
        set("XDG_CONFIG_HOME", configHome);
        // /usr/bin is never a place for the settings file, as fileLocation checks, so the result
        // depends on the two variables alone.
        const QString path = SettingsFilePath("/usr/bin", UserConfigHome());
        // The environment is put back before the comparison, because a failing QCOMPARE leaves the
        // function at once and later tests would run with the HOME of this row.
        hadHome ? qputenv("HOME", oldHome) : qunsetenv("HOME");
        hadConfig ? qputenv("XDG_CONFIG_HOME", oldConfig) : qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(path, expected);
    }

    void startReadsDeviceLanguageAndFiles() {
        AppFixture f;
        f.AttachClock("SIM0001");
        f.AttachClock("SIM0002");
        // The device is written in lower case and is the second clock attached. Finding SIM0002
        // selected therefore shows that the name was matched without regard to case, and that the
        // window did not just take the first clock.
        QVERIFY(WriteAll(f.SettingsFile(), "[CONFIG]\r\nDEVICE=sim0002\r\nLANGUAGE=de\r\n"
                                           "[FILES]\r\nFile0=/p/a.vlx\r\nFile1=/p/b.vlx\r\n"
                                           "File2=/p/c.vlx\r\nCount=3\r\n"));
        QVERIFY(f.StartConnected());
        QCOMPARE(f.Ui->cbHid->currentText(), QString("SIM0002"));
        QCOMPARE(f.Ui->ButExit->text(), QString("Ende"));
        QCOMPARE(Items(f.Ui->cbFiles), (QStringList{"/p/a.vlx", "/p/b.vlx", "/p/c.vlx"}));
        // The stored profiles are only listed at a start. None is loaded, so none is shown as the
        // current one, and the three paths need not exist.
        QCOMPARE(f.Ui->cbFiles->currentIndex(), -1);
        QCOMPARE(f.Main->windowTitle(), QString("VELTRIX Setup Tool v13.5"));
    }

    void missingFileStartsInEnglishAndCloseWritesIt() {
        AppFixture f;
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        QCOMPARE(f.Ui->ButExit->text(), QString("Exit"));
        // A start only reads: with no settings file present it must not create one. The file
        // appears with the close below.
        QVERIFY(!QFile::exists(f.SettingsFile()));
        QVERIFY(f.Main->close());
        const QByteArray file = ReadAll(f.SettingsFile());
        QCOMPARE(Sections(file), (QStringList{"[Main]", "[CONFIG]", "[FILES]"}));
        // The search text runs over the line ends, so it also checks that DEVICE comes directly
        // after the section header, LANGUAGE directly after DEVICE, and that the lines end in
        // CRLF.
        QVERIFY(file.contains("[CONFIG]\r\nDEVICE=SIM0001\r\nLANGUAGE=en\r\n"));
        QVERIFY(file.contains("[FILES]\r\nCount=0\r\n"));
    }

    void abortKeepsTheWindowOpenWithTheSettingsWritten() {
        AppFixture f;
        f.AttachClock("SIM0001");
        QVERIFY(WriteAll(f.SettingsFile(),
                         "[CONFIG]\r\nLANGUAGE=de\r\n[FILES]\r\nFile0=/p/a.vlx\r\nCount=1\r\n"));
        QVERIFY(f.StartConnected());
        // Sets the changed mark directly, so that closing asks its question without an edit having
        // to reach the clock first.
        TMainProbe(*f.Main).SetChanged(true);
        // The answer is the text of the button to press. The settings file chose German, so it is
        // "Abbruch" here and not "Abort".
        f.AnswerWith = "Abbruch";
        QVERIFY(!f.Main->close());
        QVERIFY(f.Main->isVisible());
        const QByteArray file = ReadAll(f.SettingsFile());
        // The file written above has no DEVICE line. Finding one shows that the settings were
        // stored although the close was refused, and the two checks below show that the old
        // language and profile came through.
        QVERIFY2(file.contains("DEVICE=SIM0001\r\n"), file.constData());
        QVERIFY(file.contains("LANGUAGE=de\r\n"));
        QVERIFY(file.contains("File0=/p/a.vlx\r\n"));
    }

    void oneWritePerClose_data() {
        QTest::addColumn<bool>("fileBefore");
        QTest::addColumn<bool>("changed"); // answered "No" to the closing question
        QTest::newRow("no settings file") << false << false;
        QTest::newRow("an old settings file") << true << false;
        QTest::newRow("after the closing question") << true << true;
    }
    // A close wrote the file five times (the place, DEVICE, LANGUAGE, FILES
    // and once more at the end); killed in between, it held old and new
    // values mixed.
    void oneWritePerClose() {
        QFETCH(bool, fileBefore);
        QFETCH(bool, changed);
        AppFixture f;
        f.AttachClock("SIM0001");
        if (fileBefore)
            QVERIFY(WriteAll(f.SettingsFile(), "[CONFIG]\r\nDEVICE=SIM0009\r\nLANGUAGE=en\r\n"
                                               "[FILES]\r\nFile0=/p/a.vlx\r\nCount=1\r\n"));
        QVERIFY(f.StartConnected());
        // Watching begins after the start, so only writes made by the close are counted.
        TFileWrites writes(f.SettingsFile());
        QVERIFY(writes.Ok());
        if (changed) {
            TMainProbe(*f.Main).SetChanged(true);
            f.AnswerWith = "No";
        }
        QVERIFY(f.Main->close());
        // The window is destroyed before the count is taken, so a write made during its
        // destruction would be counted too.
        f.Main.reset();
        QCOMPARE(writes.Take(), 1);
        const QByteArray file = ReadAll(f.SettingsFile());
        QStringList sections = Sections(file);
        // A file that existed before can hold its sections in another order than a new one: here
        // it has [CONFIG] and [FILES] but no [Main]. Sorting lets one expected list serve all rows
        // and still shows a missing or doubled section.
        sections.sort();
        QCOMPARE(sections, (QStringList{"[CONFIG]", "[FILES]", "[Main]"}));
        QVERIFY2(file.contains("DEVICE=SIM0001\r\n"), file.constData());
    }

    // The profiles one window saved and loaded are the recent list of the
    // next start, above the ones the file held.
    void recentProfilesComeBack_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("stored"); // the list before the run
        QTest::newRow("no settings file") << QByteArray() << QStringList{};
        QTest::newRow("a list in the file")
            << QByteArray("[FILES]\r\nFile0=/p/old.vlx\r\nCount=1\r\n")
            << QStringList{"/p/old.vlx"};
    }
    void recentProfilesComeBack() {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, stored);
        QTemporaryDir profiles;
        const QString a = profiles.filePath("a.vlx"), b = profiles.filePath("b.vlx");
        AppFixture first;
        if (!before.isEmpty()) QVERIFY(WriteAll(first.SettingsFile(), before));
        first.AttachClock("SIM0001");
        QVERIFY(first.StartConnected());
        // Each save puts its profile on top: after a and b the list is b, a, followed by the
        // stored entries.
        for (const QString& path : {a, b}) {
            first.ChooseFile = path;
            first.Ui->butSaveProfile->click();
            QVERIFY(first.Settle());
        }
        // Loading through the dialog moves a profile already listed to the top and does not add it
        // twice: b, a becomes a, b. Picking an entry in the box itself would leave the order as it
        // is.
        first.ChooseFile = a;
        first.Ui->butLoadProfile->click();
        QVERIFY(first.Settle());
        QCOMPARE(first.Messages, QStringList());
        const QStringList shown = QStringList{a, b} + stored;
        QCOMPARE(Items(first.Ui->cbFiles), shown);
        // The loaded profile is in the clock's working copy: the closing
        // question asks, and "No" closes at once.
        first.AnswerWith = "No";
        QVERIFY(first.Main->close());

        AppFixture second;
        // The path has to be set before the start, since that is when the list is read. The second
        // window then sees what the close of the first one wrote.
        second.SettingsPath = first.SettingsFile();
        second.AttachClock("SIM0001");
        QVERIFY(second.StartConnected());
        QCOMPARE(Items(second.Ui->cbFiles), shown);
    }

    // Two windows closing together: the file held only the second one's list.
    void twoWindowsClosingKeepBothRecentLists() {
        QTemporaryDir profiles;
        const QString a = profiles.filePath("a.vlx"), b = profiles.filePath("b.vlx");
        AppFixture first, second;
        QVERIFY(
            WriteAll(first.SettingsFile(), "[FILES]\r\nFile0=/p/old.vlx\r\nCount=1\r\n; kept\r\n"));
        second.SettingsPath = first.SettingsFile();
        first.AttachClock("SIM0001");
        second.AttachClock("SIM0001");
        // Both windows start before either of them saves, so each has read only old.vlx and knows
        // nothing of the other's profile. This is what makes the second close able to lose the
        // first one's entry.
        QVERIFY(first.StartConnected());
        QVERIFY(second.StartConnected());
        first.ChooseFile = a;
        first.Ui->butSaveProfile->click();
        QVERIFY(first.Settle());
        second.ChooseFile = b;
        second.Ui->butSaveProfile->click();
        QVERIFY(second.Settle());
        QCOMPARE(Items(first.Ui->cbFiles), (QStringList{a, "/p/old.vlx"}));
        QCOMPARE(Items(second.Ui->cbFiles), (QStringList{b, "/p/old.vlx"}));

        QVERIFY(first.Main->close());
        QVERIFY(second.Main->close());
        AppFixture third;
        third.SettingsPath = first.SettingsFile();
        third.AttachClock("SIM0001");
        QVERIFY(third.StartConnected());
        // The first close leaves a, old in the file. The second window holds b, old, and its close
        // must merge that with the file as it is by then: its own b on top, then a, and old.vlx
        // only once.
        QCOMPARE(Items(third.Ui->cbFiles), (QStringList{b, a, "/p/old.vlx"}));
        // A line that is no setting, here a comment at the end of the file, has to outlive both
        // rewrites.
        QVERIFY(ReadAll(first.SettingsFile()).contains("; kept\r\n"));
    }

    // Two window processes that each saved a profile get the close request
    // at once: 88 of 100 rounds kept only one window's profile. Both learn
    // of the close in the same instant, as the end of one pipe.
    void twoWindowProcessesClosingTogetherKeepBothLists() {
        // Whether the two closes collide is a matter of timing, so a single round could pass by
        // luck. The test repeats the race and accepts no round that lost a profile.
        constexpr int Rounds = 20;
        QTemporaryDir folder;
        const QString settings = folder.filePath("VELTRIX_Setup.ini");
        int kept = 0;
        for (int round = 0; round < Rounds; ++round) {
            // The file is reset in each round. Otherwise the profiles kept by the round before
            // would still be listed and would hide a loss in this one.
            QVERIFY(WriteAll(settings, "[FILES]\r\nFile0=/p/old.vlx\r\nCount=1\r\n"));
            // The children write to `ready` to tell that they are up. Nothing is ever written to
            // `go`: its end of file is the signal to close, and it reaches both readers together.
            int ready[2], go[2];
            QVERIFY(::pipe(ready) == 0 && ::pipe(go) == 0);
            std::vector<pid_t> windows;
            for (int w = 0; w < 2; ++w) {
                const QByteArray profile =
                    QFile::encodeName(folder.filePath(QStringLiteral("w%1.vlx").arg(w)));
                const QByteArray settingsArg = QFile::encodeName(settings);
                const QByteArray program = VELTRIX_CLOSING_WINDOW;
                // posix_spawn wants pointers to non-const char. They point into the byte arrays
                // above, which therefore have to live until the call has returned.
                char* args[] = {const_cast<char*>(program.constData()),
                                const_cast<char*>(settingsArg.constData()),
                                const_cast<char*>(profile.constData()), nullptr};
                posix_spawn_file_actions_t actions;
                posix_spawn_file_actions_init(&actions);
                posix_spawn_file_actions_adddup2(&actions, go[0], STDIN_FILENO);
                posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
                // A child must not keep the writing end of `go`. A pipe ends only when its last
                // writer is closed, so a child holding one would wait for an end that cannot come
                // while it lives.
                posix_spawn_file_actions_addclose(&actions, go[1]);
                posix_spawn_file_actions_addclose(&actions, ready[0]);
                pid_t child = -1;
                const int spawned =
                    ::posix_spawn(&child, program.constData(), &actions, nullptr, args, environ);
                posix_spawn_file_actions_destroy(&actions);
                // posix_spawn returns the error number itself and does not report through errno,
                // so comparing with 0 shows the cause when it fails.
                QCOMPARE(spawned, 0);
                windows.push_back(child);
            }
            ::close(ready[1]);
            ::close(go[0]);
            QByteArray said;
            char buffer[64];
            ssize_t n;
            // One read may bring part of a line or the lines of both children, so the count is
            // taken over all that was gathered. With the parent's own writing end closed above,
            // read returns 0 once both children have exited, and a child that dies early ends the
            // loop and fails the check below instead of blocking it.
            while (said.count("ready\n") < 2 && (n = ::read(ready[0], buffer, sizeof buffer)) > 0)
                said.append(buffer, n);
            ::close(ready[0]);
            QCOMPARE(said, QByteArray("ready\nready\n"));
            ::close(go[1]); // both windows close now
            // Both children must have exited before the file is read, or the check could see it
            // between the two writes. Waiting also collects the processes, so none is left behind
            // as a zombie.
            for (const pid_t child : windows) {
                int status = 0;
                QVERIFY(::waitpid(child, &status, 0) == child);
                QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            const QByteArray file = ReadAll(settings);
            // A round counts only if both new profiles and the old one are there. Their order is
            // left open, since either window may write first.
            if (file.contains(QFile::encodeName(folder.filePath("w0.vlx"))) &&
                file.contains(QFile::encodeName(folder.filePath("w1.vlx"))) &&
                file.contains("/p/old.vlx"))
                ++kept;
        }
        qInfo("both lists kept in %d of %d rounds", kept, Rounds);
        QCOMPARE(kept, Rounds);
    }

    // Nonsense in the file gives the defaults for what cannot be used, and
    // the next close writes a sound file.
    void badFileStartsWithDefaults_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("negative count") << QByteArray("[FILES]\r\nCount=-5\r\n");
        QTest::newRow("huge count") << QByteArray("[FILES]\r\nCount=2000000000\r\n");
        QTest::newRow("unknown language") << QByteArray("[CONFIG]\r\nLANGUAGE=xx\r\n");
        QTest::newRow("long device")
            << QByteArray("[CONFIG]\r\nDEVICE=") + QByteArray(10000, 'A') + "\r\n";
        QTest::newRow("placement off every screen and show state 99")
            << QByteArray("[Main]\r\nShowCmd=99\r\nNormPos=-90000,-90000,-89000,-89000\r\n");
        // The length is given because the data begins with a zero byte: without it the array would
        // end there and this row would equal the empty one. The bytes C3 28 are not valid UTF-8,
        // and the last line opens a section that is never closed.
        QTest::newRow("not text") << QByteArray("\x00\xC3\x28=\xFF\n[\x01", 8);
        QTest::newRow("empty") << QByteArray();
    }
    void badFileStartsWithDefaults() {
        QFETCH(QByteArray, content);
        AppFixture f;
        f.AttachClock("SIM0001");
        QVERIFY(WriteAll(f.SettingsFile(), content));
        QVERIFY(f.StartConnected());
        QCOMPARE(f.Ui->cbHid->currentText(), QString("SIM0001"));
        QCOMPARE(f.Ui->cbFiles->count(), 0);
        // A window placed at the stored -90000 could not be reached by the user. It is enough that
        // some part of its frame lies on the primary screen, as the exact place is up to the
        // window system.
        QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().intersects(
            f.Main->frameGeometry()));
        QVERIFY(f.Main->close());
        const QByteArray file = ReadAll(f.SettingsFile());
        // In the row with the long device the file could hold 10000 characters in one line, so
        // only its beginning goes into the failure message.
        QVERIFY2(file.contains("DEVICE=SIM0001\r\n"), file.left(200).constData());
        QVERIFY(file.contains("Count=0\r\n"));
    }

    // With no clock attached at close, the clock to prefer next time is the
    // one chosen last, not nothing.
    void closingWithoutAClockKeepsThePreferredOne_data() {
        QTest::addColumn<bool>("connectFirst");
        QTest::addColumn<QString>("stored");
        // The file names SIM0002 in both rows. Without a clock in the run that name has to stay;
        // once SIM0001 was connected, it takes its place even though it is gone again at the
        // close.
        QTest::newRow("no clock during the run") << false << "SIM0002";
        QTest::newRow("a clock connected, then unplugged") << true << "SIM0001";
    }
    void closingWithoutAClockKeepsThePreferredOne() {
        QFETCH(bool, connectFirst);
        QFETCH(QString, stored);
        AppFixture f;
        QVERIFY(WriteAll(f.SettingsFile(), "[CONFIG]\r\nDEVICE=SIM0002\r\n"));
        if (connectFirst) {
            auto clock = f.AttachClock("SIM0001");
            QVERIFY(f.StartConnected());
            f.Bus.Remove(clock);
        } else {
            QVERIFY(f.Start());
            // The start-up has scanned once the empty list's hint shows.
            QTRY_VERIFY(Child<QLabel>(&f.Ui->Main, "LabHint")->isVisible());
        }
        // The window notices the removal only at a later scan. Closing before the list is empty
        // would test a close with a clock still listed.
        QTRY_COMPARE(f.Ui->cbHid->count(), 0);
        QVERIFY(f.Main->close());
        const QByteArray file = ReadAll(f.SettingsFile());
        QVERIFY2(file.contains("DEVICE=" + stored.toLatin1() + "\r\n"), file.constData());
    }

    // A settings file the program cannot read (over its size limit) is not
    // replaced by a default one at close; stderr says why.
    void unreadableFileIsLeftAlone() {
        AppFixture f;
        // The setting at the front is valid and asks for German. The semicolons only add 2 MiB, so
        // the size is the one thing that stops the file from being used, and the English "Exit"
        // below shows that nothing of it was taken.
        const QByteArray big = "[CONFIG]\r\nLANGUAGE=de\r\n" + QByteArray(2 * 1024 * 1024, ';');
        QVERIFY(WriteAll(f.SettingsFile(), big));
        // ignoreMessage does more than silence the warning: the test fails if no warning matching
        // the pattern arrives before it ends.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("too large.*left as it is"));
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        QCOMPARE(f.Ui->ButExit->text(), QString("Exit"));
        QVERIFY(f.Main->close());
        QVERIFY(ReadAll(f.SettingsFile()) == big);
    }

    void nonRegularSettingsFileIsLeftAlone_data() {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : TSpecialFile::Kinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    // A FIFO of that name kept the window from ever appearing.
    void nonRegularSettingsFileIsLeftAlone() {
        QFETCH(QString, kind);
        AppFixture f;
        // The special file is put in place before the start, so both the reading at the start and
        // the writing at the close meet it. A kind that this system or user cannot create is
        // skipped with its reason.
        const TSpecialFile special(kind, f.SettingsFile());
        if (!special.Problem.isEmpty()) QSKIP(qPrintable(special.Problem));
        // Only the type is compared, since reading a FIFO to check its content would block. A
        // close that replaced it by writing a new file would leave a regular one.
        const mode_t type = TSpecialFile::TypeAt(f.SettingsFile());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not a regular file.*left as it is"));
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        QVERIFY(f.Main->close());
        f.Main.reset();
        QCOMPARE(TSpecialFile::TypeAt(f.SettingsFile()), type);
    }

    void closeThatCannotKeepTheSettingsTells_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("cause"); // the end of the message
        QTest::newRow("full disk") << "full disk"
                                   << "en" << QString::fromLocal8Bit(std::strerror(ENOSPC));
        QTest::newRow("full disk, German") << "full disk"
                                           << "de" << QString::fromLocal8Bit(std::strerror(ENOSPC));
        // The test makes one extra link, so the file has two names, and that is the number the
        // message has to give.
        QTest::newRow("hard link") << "hard link"
                                   << "en" << QString::fromLatin1(HardLinksKept).arg(2);
        // "LINK" only holds the place: the message names the path of the link, which is known once
        // the temporary folder exists, so the test fills in the cause itself.
        QTest::newRow("another user's link, as root") << "planted link"
                                                      << "en"
                                                      << "LINK";
    }
    // A close that could not write the settings said nothing, anywhere.
    void closeThatCannotKeepTheSettingsTells() {
        QFETCH(QString, fault);
        QFETCH(QString, language);
        QFETCH(QString, cause);
        AppFixture f;
        std::optional<TFullFolder> full;
        QTemporaryDir other;
        const QByteArray before = "[CONFIG]\r\nLANGUAGE=" + language.toLatin1() + "\r\n";
        if (fault == "full disk") {
            full.emplace(TFullFolder::TKind::FullTmpfs);
            if (!full->Problem.isEmpty()) QSKIP(qPrintable(full->Problem));
            f.SettingsPath = full->FilePath("VELTRIX_Setup.ini");
            // The old settings are written while the folder still has room. They set the language
            // of the run and serve as the content that must still be there after the failed close.
            QVERIFY(WriteAll(f.SettingsFile(), before));
        } else if (fault == "hard link") {
            QVERIFY(WriteAll(f.SettingsFile(), before));
            QVERIFY(::link(QFile::encodeName(f.SettingsFile()).constData(),
                           QFile::encodeName(other.filePath("copy.ini")).constData()) == 0);
        } else {
            // nobody's link in nobody's folder to a file of root's, as
            // ~nobody/.config/veltrix/VELTRIX_Setup.ini -> /etc/... with sudo -E.
            if (::geteuid() != 0) QSKIP("the rule is root's");
            const QString folder = other.filePath("nobody");
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
            const QString target = other.filePath("etc-file");
            QVERIFY(WriteAll(target, before));
            f.SettingsPath = folder + "/VELTRIX_Setup.ini";
            QVERIFY(QFile::link(target, f.SettingsPath));
            // lchown changes the owner of the link itself. A plain chown would follow it and give
            // the target away, and the target has to stay root's for this case.
            QVERIFY(::lchown(QFile::encodeName(f.SettingsPath).constData(), 65534, 65534) == 0);
            cause = QString::fromLatin1(LinkNotFollowed).arg(f.SettingsPath);
        }
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        // The folder is filled only now, after the start has read the file, so that the close is
        // the step that runs out of space.
        if (full) QVERIFY(full->Fill());
        const qsizetype shown = f.Messages.size();
        // The cause holds a path or punctuation that a pattern would read as operators, hence the
        // escape. On stderr a space follows "FILE WRITE ERROR", whereas the message box, checked
        // below, puts the cause on a new line.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("FILE WRITE ERROR .*" +
                                                              QRegularExpression::escape(cause)));
        QVERIFY(f.Main->close());
        QCOMPARE(f.Messages.size(), shown + 1);
        const QString told = f.Messages.last();
        const QString lead =
            language == "de" ? "Die Einstellungen dieses Laufs können nicht gespeichert werden:\n"
                             : "The settings of this run cannot be kept:\n";
        QVERIFY2(told.startsWith(lead + "FILE WRITE ERROR\n"), qPrintable(told));
        QVERIFY2(told.endsWith(cause), qPrintable(told));
        // The refusal must also leave the data alone: the file behind the link, or in the other
        // rows the settings file itself, still holds exactly the old bytes and was not cut short.
        if (fault == "planted link") QCOMPARE(ReadAll(other.filePath("etc-file")), before);
        if (fault != "planted link") QCOMPARE(ReadAll(f.SettingsFile()), before);
    }

    void settingsPlaceByEnvironment_data() {
        QTest::addColumn<QString>("home");       // "TEMP": a fresh folder; "-": unset
        QTest::addColumn<QString>("configHome"); // "-": unset
        QTest::addColumn<QString>("language");   // chosen in the window
        QTest::addColumn<QString>("kept");       // below the fresh folder; empty: none
        QTest::newRow("no HOME, no XDG_CONFIG_HOME") << "-"
                                                     << "-"
                                                     << "en"
                                                     << "";
        QTest::newRow("no HOME, no XDG_CONFIG_HOME, German") << "-"
                                                             << "-"
                                                             << "de"
                                                             << "";
        QTest::newRow("relative XDG_CONFIG_HOME, no HOME") << "-"
                                                           << "cfg"
                                                           << "en"
                                                           << "";
        QTest::newRow("relative XDG_CONFIG_HOME") << "TEMP"
                                                  << "cfg"
                                                  << "en"
                                                  << ".config/veltrix/VELTRIX_Setup.ini";
    }
    // Run from a folder it may not write with no home, root's window made
    // /.config/veltrix/VELTRIX_Setup.ini; a relative XDG_CONFIG_HOME put the
    // file below the working folder.
    void settingsPlaceByEnvironment() {
        QFETCH(QString, home);
        QFETCH(QString, configHome);
        QFETCH(QString, language);
        QFETCH(QString, kept);
        QTemporaryDir temp, working;
        const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
        const bool hadHome = qEnvironmentVariableIsSet("HOME");
        const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        const QString oldWorking = QDir::currentPath();
        // The guard also runs when a check fails and returns early. Locals are destroyed in
        // reverse order, so the window goes first, while the environment of the row still holds.
        // Then the guard moves the process out of `working`, and only after that is the folder
        // deleted.
        const auto restore = qScopeGuard([&] {
            hadHome ? qputenv("HOME", oldHome) : qunsetenv("HOME");
            hadConfig ? qputenv("XDG_CONFIG_HOME", oldConfig) : qunsetenv("XDG_CONFIG_HOME");
            QDir::setCurrent(oldWorking);
        });
        home == "-" ? qunsetenv("HOME") : qputenv("HOME", QFile::encodeName(temp.path()));
        configHome == "-" ? qunsetenv("XDG_CONFIG_HOME")
                          : qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
        // The process works in an empty folder of its own, so a file created through a relative
        // path such as "cfg" turns up there and is found by the listing at the end.
        QVERIFY(QDir::setCurrent(working.path()));
        AppFixture f;
        // With this set, the place of the settings file follows from ProgramDir and the
        // environment, which is what the rows vary. /usr/bin rules out a file beside the program.
        f.OwnSettingsPlace = true;
        f.ProgramDir = "/usr/bin";
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        if (language == "de") {
            auto* cbLang = f.Main->findChild<QComboBox*>("cbLang");
            cbLang->setCurrentIndex(cbLang->findText("German"));
            // Choosing the language takes effect in the running window, so the message at the
            // close is expected in German although no file could have stored that choice.
            QCOMPARE(f.Ui->ButExit->text(), QString("Ende"));
        }
        const qsizetype shown = f.Messages.size();
        if (kept.isEmpty()) QTest::ignoreMessage(QtWarningMsg, QRegularExpression("HOME"));
        QVERIFY(f.Main->close());
        if (kept.isEmpty()) {
            QCOMPARE(f.Messages.size(), shown + 1);
            QCOMPARE(f.Messages.last(),
                     language == "de"
                         ? QString("Es gibt keinen Benutzerordner (HOME ist nicht gesetzt), daher "
                                   "werden die Einstellungen dieses Laufs nicht gespeichert")
                         : QString(NoHomeForSettings));
            // A second close (after "Abort", say) does not tell it again.
            f.Main->show();
            QVERIFY(f.Main->close());
            QCOMPARE(f.Messages.size(), shown + 1);
        } else {
            QCOMPARE(f.Messages.size(), shown);
            QVERIFY(QFileInfo::exists(temp.filePath(kept)));
        }
        // Hidden entries are listed too: a stray ".config" would otherwise go unnoticed.
        QCOMPARE(
            QDir(working.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
        QVERIFY(!QFileInfo::exists("/.config/veltrix/VELTRIX_Setup.ini"));
    }

    void placementComesBack() {
        QPoint placed;
        AppFixture first;
        first.AttachClock("SIM0001");
        QVERIFY(first.StartConnected());
        // The window is moved away from where the first start put it. If it stayed there, a second
        // start that ignored the stored place could end up at the same point and pass.
        first.Main->move(first.Main->pos() + QPoint(37, 23));
        placed = first.Main->pos();
        QVERIFY(first.Main->close());

        AppFixture second;
        second.AttachClock("SIM0001");
        // QFile::copy does not overwrite an existing file and returns false, so a file already at
        // the second fixture's path has to go first.
        QFile::remove(second.SettingsFile());
        QVERIFY(QFile::copy(first.SettingsFile(), second.SettingsFile()));
        QVERIFY(second.StartConnected());
        QCOMPARE(second.Main->pos(), placed);
    }

    void developerCopyMode_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("environment");
        QTest::addColumn<bool>("copies");
        QTest::newRow("code with a development session")
            << QStringList{"veltrix-setup", "4630217"} << true << true;
        QTest::newRow("code without one")
            << QStringList{"veltrix-setup", "4630217"} << false << false;
        // The development session is there in this row, so the extra argument alone must keep the
        // copy from being made: the code counts only as the sole argument.
        QTest::newRow("code plus a second argument")
            << QStringList{"veltrix-setup", "4630217", "x"} << true << false;
    }
    void developerCopyMode() {
        QFETCH(QStringList, args);
        QFETCH(bool, environment);
        QFETCH(bool, copies);
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkdir("dist"));
        const QString before = QDir::currentPath();
        // The copy goes to "dist" below the current folder, so the working folder is switched for
        // the start and put back before the results are checked through full paths.
        QDir::setCurrent(work.path());
        AppFixture f;
        f.AttachClock("SIM0001");
        f.Arguments = args;
        f.DevEnvironmentRunning = environment;
        QVERIFY(f.StartConnected());
        QDir::setCurrent(before);
        // The copy is named after the running test program with "135" appended. A program called
        // tst_settings gives dist/tst_settings135.
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName() + "135";
        QCOMPARE(QFile::exists(work.filePath("dist/" + name)), copies);
        TDebug& debug = f.Main->DebugWindow();
        // The debug window comes up only when a copy was made, and its lines name the copy, so one
        // flag decides all three checks.
        QCOMPARE(debug.isVisible(), copies);
        QCOMPARE(debug.Lines().contains(name), copies);
        debug.hide();
    }

private:
    // Built in initTestCase and shared by all tests of the class; no test replaces it.
    std::unique_ptr<TLocalisation> Localisation;
};

QTEST_MAIN(TstSettings)
#include "tst_settings.moc"
