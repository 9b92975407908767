// What the README and the man pages promise about veltrixctl, held to the
// program: the parameters' names in the program's order, the JSON keys and
// error codes of the documented shape, the exit statuses in every help, the
// ENVIRONMENT sections, and every example for many clocks and of EXAMPLES
// taken from the documents and run as it stands, against simulated clocks
// (a `veltrixctl` on the PATH that adds --simulate).

#include "ctl/ctloptions.h"
#include "jsonshape.h"
#include "model/parameters.h"
#include "support/ctlprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QString ManPage(const char* name) {
    return Read(QStringLiteral(VELTRIX_SOURCE_DIR "/packaging/") + QLatin1String(name));
}

// A section of a man page, from its .SH line to the next one.
QString ManSection(const QString& page, const QString& title) {
    const qsizetype start = page.indexOf(".SH " + title + "\n");
    if (start < 0) return {};
    const qsizetype end = page.indexOf("\n.SH ", start + 1);
    return page.mid(start, end < 0 ? -1 : end - start);
}

// The man page's text as a reader copies it.
QString Unescaped(QString text) {
    text.replace("\\-", "-").replace("\\(aq", "'").replace("\\e", "\\");
    return text;
}

// The .nf blocks of a section, as a reader copies them.
QStringList ManBlocks(const QString& section) {
    QStringList blocks;
    const QRegularExpression block(R"((?<=\n)\.nf\n(.*?)\n\.fi(?=\n|$))",
                                   QRegularExpression::DotMatchesEverythingOption);
    for (auto it = block.globalMatch(section); it.hasNext();) {
        QStringList lines;
        for (const QString& line : it.next().captured(1).split('\n'))
            if (!line.startsWith('.')) lines << Unescaped(line);
        blocks << lines.join('\n');
    }
    return blocks;
}

// The fenced blocks of a README section (from its heading to the next one
// of the same or a higher level).
QStringList ReadmeBlocks(const QString& heading) {
    const QString readme = Read(QStringLiteral(VELTRIX_SOURCE_DIR "/README.md"));
    const qsizetype start = readme.indexOf("\n" + heading + "\n");
    if (start < 0) return {};
    const qsizetype end = readme.indexOf(QRegularExpression("\n#{1,3} "), start + 1);
    const QString section = readme.mid(start, end < 0 ? -1 : end - start);
    QStringList blocks;
    const QRegularExpression block(R"((?<=\n)```\w*\n(.*?)\n```(?=\n))",
                                   QRegularExpression::DotMatchesEverythingOption);
    for (auto it = block.globalMatch(section); it.hasNext();)
        blocks << it.next().captured(1);
    return blocks;
}

// The value of a YAML line "key: value" of a block, by its key.
QStringList YamlValues(const QString& block, const QString& key) {
    QStringList values;
    const QRegularExpression line("^\\s*(?:- )?" + QRegularExpression::escape(key) + ": (.+)$",
                                  QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(block); it.hasNext();)
        values << it.next().captured(1);
    return values;
}

} // namespace

class TstCtlDocs : public QObject {
    Q_OBJECT

    QTemporaryDir Home;
    QTemporaryDir Bin;  // the veltrixctl of the examples
    QTemporaryDir Work; // where they run

    // A shell line as a user types it, `veltrixctl` being the built one on
    // `clocks` simulated clocks.
    TRun Shell(const QString& line, int clocks) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", Home.path());
        env.insert("XDG_STATE_HOME", Home.path());
        env.insert("PATH", Bin.path() + ":" + env.value("PATH"));
        env.insert("VELTRIX_EXAMPLE_CLOCKS", QString::number(clocks));
        env.remove("QT_LOGGING_RULES");
        return RunProgram("sh", {"-c", line}, Work.path(), env);
    }

    static QJsonObject Json(const QString& out) {
        return QJsonDocument::fromJson(out.toUtf8()).object();
    }

private slots:
    void initTestCase() {
        QFile wrapper(Bin.filePath("veltrixctl"));
        QVERIFY(wrapper.open(QIODevice::WriteOnly));
        wrapper.write("#!/bin/sh\nexec '" + QFile::encodeName(VELTRIXCTL_BIN) +
                      "' --simulate=\"$VELTRIX_EXAMPLE_CLOCKS\" \"$@\"\n");
        wrapper.close();
        QVERIFY(wrapper.setPermissions(wrapper.permissions() | QFile::ExeOwner));
    }
    void init() { QDir(QDir(Home.path()).filePath("veltrix")).removeRecursively(); }

    // The names are the table's, in its order, in the man page's PARAMETERS
    // and in the README.
    void parameterNamesAsDocumented() {
        const QString section = Unescaped(ManSection(ManPage("veltrixctl.1"), "PARAMETERS"));
        QVERIFY(!section.isEmpty());
        qsizetype at = 0;
        for (const QString& name : ParameterNames()) {
            const QRegularExpression word("(^|[ \"])" + QRegularExpression::escape(name) +
                                              "($|[ \",])",
                                          QRegularExpression::MultilineOption);
            const QRegularExpressionMatch found = word.match(section, at);
            QVERIFY2(found.hasMatch(), qPrintable(name + " is not in PARAMETERS, or out of order"));
            at = found.capturedEnd();
        }
        QStringList quoted;
        for (const QString& name : ParameterNames())
            quoted << "`" + name + "`";
        const QString readme = Read(QStringLiteral(VELTRIX_SOURCE_DIR "/README.md")).simplified();
        const QString last = quoted.takeLast();
        QVERIFY2(readme.contains(quoted.join(", ") + " and " + last),
                 "the README does not list the parameters in their order");
    }

    // Every key, every "done" and every error code of the shape the tests
    // check documents against is in the man page's JSON OUTPUT.
    void jsonShapeAsDocumented() {
        const QString section = Unescaped(ManSection(ManPage("veltrixctl.1"), "JSON OUTPUT"));
        QVERIFY(!section.isEmpty());
        QVERIFY(section.contains("Its shape is version 1"));
        QStringList words = JsonShape::DocumentKeys + JsonShape::ClockKeys + JsonShape::ErrorCodes;
        for (auto it = JsonShape::CommandKeys.begin(); it != JsonShape::CommandKeys.end(); ++it)
            words << it.key() << it.value();
        for (const QStringList& done : JsonShape::Done)
            words << done;
        words.removeDuplicates();
        for (const QString& word : words) {
            const QRegularExpression bold("(^\\.BR? |[ \"(])" + QRegularExpression::escape(word) +
                                              "($|[ \",;)])",
                                          QRegularExpression::MultilineOption);
            QVERIFY2(bold.match(section).hasMatch(), qPrintable(word + " is not documented"));
        }
        // The example of the section has the shape it describes.
        const QStringList blocks = ManBlocks(section);
        QVERIFY(!blocks.isEmpty());
        QString example = blocks.first();
        QCOMPARE(JsonShape::Check(Json(example.replace('\n', ' '))), QString());
    }

    // The exit statuses, the same everywhere a user looks.
    void exitStatusesAsDocumented() {
        const QString man = ManSection(ManPage("veltrixctl.1"), "EXIT STATUS");
        for (const int status :
             {CtlExit::Ok, CtlExit::Failure, CtlExit::Usage, CtlExit::NoClock, CtlExit::SomeFailed})
            QVERIFY2(man.contains(QString(".TP\n.B %1\n").arg(status)), qPrintable(man));
        const QString usage = CtlUsage();
        for (const char* line :
             {"  0  success", "  1  the clock or a file failed", "  2  usage error",
              "  3  no clock attached", "  4  some clocks failed"})
            QVERIFY2(usage.contains(line), line);
        for (const QString& name : CtlCommandNames()) {
            const TResult<TCtlOptions> help =
                ParseCtlArguments(QStringList{"veltrixctl", "help", name});
            QVERIFY(help.Ok() && help.Value().HelpOn);
            const QString text = CtlCommandUsage(*help.Value().HelpOn).simplified();
            for (const char* status : {" 0 ", " 2 usage error", " 3 "})
                QVERIFY2(text.contains(status), qPrintable(name + ": " + text));
            if (name != "list") QVERIFY2(text.contains(" 4 "), qPrintable(name + ": " + text));
        }
    }

    void environmentAsDocumented_data() {
        QTest::addColumn<QString>("page");
        QTest::newRow("veltrixctl") << "veltrixctl.1";
        QTest::newRow("veltrix-setup") << "veltrix-setup.1";
    }
    void environmentAsDocumented() {
        QFETCH(QString, page);
        const QString section = ManSection(ManPage(qPrintable(page)), "ENVIRONMENT");
        for (const char* variable :
             {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TZ", "QT_LOGGING_RULES"})
            QVERIFY2(section.contains(QString(".TP\n.B %1\n").arg(variable)), variable);
    }

    // The README and the man page show the same examples for many clocks.
    void manyClocksAlike() {
        const QStringList readme = ReadmeBlocks("### Many clocks");
        QCOMPARE(readme.size(), 3);
        QCOMPARE(ManBlocks(ManSection(ManPage("veltrixctl.1"), "MANY CLOCKS")), readme);
    }

    // The crontab's lines, as cron runs them: the command after the five
    // time fields, with the shell.
    void cronExample() {
        const QString crontab = ReadmeBlocks("### Many clocks").value(0);
        const QStringList lines = crontab.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        for (const QString& line : lines) {
            const QString command = line.section(' ', 5);
            QVERIFY2(command.startsWith("veltrixctl "), qPrintable(line));
            const TRun run = Shell(command, 3);
            QCOMPARE(run.Err, QString());
            QCOMPARE(run.ExitCode, 0);
            QCOMPARE(run.Out, QString());
        }
        // What the night's line does to each clock, as a script would ask.
        const TRun json = Shell(lines[0].section(' ', 5) + " --json", 3);
        for (const QJsonValue& clock : Json(json.Out)["clocks"].toArray())
            QCOMPARE(clock.toObject()["parameters"].toObject()["brightness"], QJsonValue(10));
    }

    // The Ansible task: its command as Ansible runs it (no shell), and its
    // changed_when, which reads the document's "changed": changed the first
    // time, not the second.
    void ansibleExample() {
        const QString task = ReadmeBlocks("### Many clocks").value(1);
        const QStringList commands = YamlValues(task, "ansible.builtin.command");
        QCOMPARE(commands.size(), 1);
        // The expression the test evaluates below, as it stands in the task.
        QCOMPARE(YamlValues(task, "changed_when"),
                 QStringList{"(clock.stdout | from_json).clocks | selectattr('changed') | list | "
                             "length > 0"});
        const auto changedWhen = [](const TRun& run) {
            bool any = false;
            for (const QJsonValue& clock : Json(run.Out)["clocks"].toArray())
                any = any || clock.toObject()["changed"].toBool();
            return any;
        };
        const TRun first = Shell(commands[0], 2);
        QCOMPARE(first.ExitCode, 0);
        QCOMPARE(JsonShape::Check(Json(first.Out)), QString());
        QVERIFY(changedWhen(first));
        const TRun second = Shell(commands[0], 2);
        QCOMPARE(second.ExitCode, 0);
        QVERIFY(!changedWhen(second));
    }

    // Home Assistant's sensor and switch: the commands, the sensor's value
    // by its template's path (through jq, as value_json reads it), the
    // switch's state by its template after each command.
    void homeAssistantExample() {
        const QString config = ReadmeBlocks("### Many clocks").value(2);
        const QStringList sensor = YamlValues(config, "command");
        QCOMPARE(sensor.size(), 1);
        const QStringList templates = YamlValues(config, "value_template");
        QCOMPARE(templates, (QStringList{R"("{{ value_json.clocks[0].offset }}")",
                                         R"("{{ value == 'mirror=on' }}")"}));
        const TRun offset = Shell(sensor[0] + " | jq '.clocks[0].offset'", 2);
        QCOMPARE(offset.Err, QString());
        QCOMPARE(offset.ExitCode, 0);
        QVERIFY2(QRegularExpression("^-?\\d+\\n$").match(offset.Out).hasMatch(),
                 qPrintable(offset.Out));

        const QStringList on = YamlValues(config, "command_on");
        const QStringList off = YamlValues(config, "command_off");
        const QStringList state = YamlValues(config, "command_state");
        QCOMPARE(on.size() + off.size() + state.size(), 3);
        // Home Assistant compares the output without its line end.
        const auto isOn = [this, &state] {
            return Shell(state[0], 2).Out.trimmed() == "mirror=on";
        };
        QVERIFY(!isOn());
        QCOMPARE(Shell(on[0], 2).ExitCode, 0);
        QVERIFY(isOn());
        QCOMPARE(Shell(off[0], 2).ExitCode, 0);
        QVERIFY(!isOn());
    }

    // The man page's EXAMPLES, one clock attached, each line as it stands.
    void manPageExamples() {
        const QStringList blocks = ManBlocks(ManSection(ManPage("veltrixctl.1"), "EXAMPLES"));
        QCOMPARE(blocks.size(), 4);
        for (const QString& block : blocks)
            for (const QString& line : block.split('\n', Qt::SkipEmptyParts)) {
                const TRun run = Shell(line, 1);
                QCOMPARE(run.Err, QString());
                QVERIFY2(run.ExitCode == 0, qPrintable(line));
            }
        // "How far off is the clock, in milliseconds": a number, to a tenth.
        const TRun offset = Shell(blocks[2], 1);
        QVERIFY2(QRegularExpression("^-?\\d+(\\.\\d)?\\n$").match(offset.Out).hasMatch(),
                 qPrintable(offset.Out));
    }
};

QTEST_GUILESS_MAIN(TstCtlDocs)
#include "tst_ctldocs.moc"
