// Profiles in the main window against the simulated clock: the file a save
// writes, the frames a load sends, what the window shows, and the recent list
// as the user works it through cbFiles. The core's rules (keys, widths,
// list order) are tested in tests/profiles.

#include "common/modalhelper.h"
#include "fixture.h"

#include "common/specialfiles.h"
#include "support/bytes.h"
#include "support/knownprofile.h"

#include "dialogs/debugwindow.h"
#include "dialogs/msgbox.h"
#include "dialogs/setcolor.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

namespace {

using Block = TSimClock::Block;

// The one frame a load sends: the editable range, bytes 8 to 38.
std::vector<EepWriteFrame> LoadFrame(const QByteArray& block) {
    return {{8, block.mid(8, 31)}};
}

QStringList Entries(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Opens the list and clicks the entry `row`, as a user picks it, and waits
// until the window has done what the pick asked.
[[nodiscard]] bool Pick(AppFixture& f, QComboBox* box, int row) {
    box->showPopup();
    QAbstractItemView* view = box->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); })) return false;
    const QRect item = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    return QTest::qWaitFor([view] { return !view->isVisible(); }) && f.Settle();
}

// A connected main window whose clock carries `block`, and a folder for profiles.
struct Connected {
    explicit Connected(const Block& block = KnownBlock()) {
        clock = f.AttachClock("SIM0001");
        clock->SetBlock(block);
        Ready = dir.isValid() && f.StartConnected();
        if (!Ready) return;
        QObject::connect(f.Ui->MsgBox, &TMsgBox::Beeping, [this] { ++beeps; });
        clock->Received.clear();
    }
    MainUi& m() { return *f.Ui; }
    std::vector<EepWriteFrame> writes() const { return AppFixture::Writes(*clock); }
    // Frames other than the time poll's.
    std::size_t sent() const {
        return std::count_if(clock->Received.begin(), clock->Received.end(),
                             [](const auto& frame) { return frame.Bytes[2] != 0xA0; });
    }
    QString file(const QString& name) const { return dir.filePath(name); }
    // A save or load is done, and its outcome shown, when these return true.
    [[nodiscard]] bool save(const QString& path) {
        f.ChooseFile = path;
        m().butSaveProfile->click();
        return f.Settle();
    }
    [[nodiscard]] bool load(const QString& path) {
        f.ChooseFile = path;
        m().butLoadProfile->click();
        return f.Settle();
    }

    QTemporaryDir dir;
    AppFixture f;
    std::shared_ptr<TFaultyClock> clock;
    int beeps = 0;
    // Whether the window came up connected; each test checks it first.
    bool Ready = false;
};

} // namespace

class TstProfiles : public QObject {
    Q_OBJECT

private slots:
    void profileRow() {
        AppFixture f;
        QVERIFY(f.Start());
        MainUi& m = *f.Ui;
        QCOMPARE(m.butLoadProfile->toolTip(), QString("Load Profile"));
        QCOMPARE(m.butSaveProfile->toolTip(), QString("Save Profile"));
        // The theme's icon or the one carried in the program: never none.
        QVERIFY(!m.butLoadProfile->icon().isNull());
        QVERIFY(!m.butSaveProfile->icon().isNull());
        QVERIFY(!m.cbFiles->isEditable());
        QCOMPARE(m.cbFiles->maxVisibleItems(), 10);
        // Nothing to save or load into before a clock's block is read.
        for (QWidget* w :
             std::initializer_list<QWidget*>{m.cbFiles, m.butLoadProfile, m.butSaveProfile})
            QVERIFY(!w->isEnabled());
    }

    void saveChangeAndLoadBringsTheOldColoursBack() {
        Connected c;
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        const QString path = c.file("evening.vlx");

        QVERIFY(c.save(path));
        QCOMPARE(ReadAll(path), KnownProfile);
        QCOMPARE(c.f.FileDialogs.size(), std::size_t(1));
        const TMain::FileDialogRequest& saveDialog = c.f.FileDialogs[0].Request;
        QVERIFY(c.f.FileDialogs[0].Save);
        QCOMPARE(saveDialog.Title, QString("Save VELTRIX configuration"));
        QCOMPARE(saveDialog.Filter, QString("VELTRIX Files (*.vlx)"));
        QCOMPARE(saveDialog.DefaultSuffix, QString("vlx"));
        QVERIFY(saveDialog.Folder.isEmpty() && saveDialog.FileName.isEmpty());
        QCOMPARE(Entries(m.cbFiles), QStringList{path});
        QCOMPARE(m.cbFiles->currentText(), path);
        QVERIFY(m.Main.DebugWindow().Lines().contains(path));
        // Saving sends nothing and leaves the changed mark alone.
        QCOMPARE(c.sent(), std::size_t(0));
        QVERIFY(!TMainProbe(m.Main).Changed());

        // Another hour colour, kept in the clock for good.
        modal::WhenShown([&](QWidget*) {
            m.TrackHue->setValue(4);
            m.ButOk->click();
        });
        QTest::mouseClick(m.PanHourColor, Qt::LeftButton);
        QVERIFY(c.f.Settle());
        QCOMPARE(m.PanHourColor->text(), QString("48"));
        m.ButSave->click();
        QVERIFY(c.f.Settle());
        QVERIFY(!TMainProbe(m.Main).Changed());
        c.clock->Received.clear();

        QVERIFY(c.load(path));
        const TMain::FileDialogRequest& openDialog = c.f.FileDialogs.at(1).Request;
        QVERIFY(!c.f.FileDialogs[1].Save);
        QCOMPARE(openDialog.Title, QString("Open VELTRIX configuration"));
        QCOMPARE(openDialog.Folder, c.dir.path()); // the folder of the profile shown
        QCOMPARE(openDialog.Filter, QString("VELTRIX Files (*.vlx)"));
        QCOMPARE(c.writes(), LoadFrame(BlockBytes(KnownBlock())));
        QCOMPARE(BlockBytes(c.clock->Working), BlockBytes(KnownBlock()));
        QCOMPARE(BlockBytes(TMainProbe(m.Main).Block()), BlockBytes(KnownBlock()));
        QCOMPARE(m.PanHourColor->text(), QString("C8"));
        QVERIFY(c.f.Messages.isEmpty());
        QCOMPARE(Entries(m.cbFiles), QStringList{path});

        // Only the working copy holds the profile: closing asks.
        QVERIFY(m.ButSave->isEnabled());
        c.f.AnswerWith = "No";
        QVERIFY(m.Main.close());
        QCOMPARE(c.f.Messages,
                 QStringList{"Parameters changed\nDo you want to save data to clock?"});
    }

    // living.vlx and Living.vlx are two profiles: saving the second must not
    // leave the first in the list for the next save to propose.
    void pathsDifferingInLetterCaseAreTwoEntries() {
        Connected c;
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        const QString lower = c.file("living.vlx"), upper = c.file("Living.vlx");
        QVERIFY(c.save(lower));
        QVERIFY(c.load(lower));
        QVERIFY(c.save(upper));
        QCOMPARE(Entries(m.cbFiles), (QStringList{upper, lower}));
        QCOMPARE(m.cbFiles->currentText(), upper);
        QVERIFY(c.save(upper));
        QCOMPARE(c.f.FileDialogs.back().Request.FileName, upper);
        QVERIFY(QFile::exists(lower) && QFile::exists(upper));
    }

    void recentListThroughTheComboBox() {
        Connected c;
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        const QString a = c.file("a.vlx"), b = c.file("b.vlx"), x = c.file("x.vlx");
        QVERIFY(c.save(a));
        m.chkMirror->click(); // b and x carry another clk_flags
        QVERIFY(c.f.Settle());
        QVERIFY(c.save(b));
        // The save dialog proposes the profile shown.
        QCOMPARE(c.f.FileDialogs.back().Request.FileName, a);
        QCOMPARE(c.f.FileDialogs.back().Request.Folder, c.dir.path());
        QVERIFY(c.save(x));
        QCOMPARE(Entries(m.cbFiles), (QStringList{x, b, a}));
        QCOMPARE(m.cbFiles->currentText(), x);
        const QByteArray blockA = BlockBytes(KnownBlock());
        c.clock->Received.clear();

        // Picking the entry shown loads nothing.
        QVERIFY(Pick(c.f, m.cbFiles, 0));
        QCOMPARE(c.sent(), std::size_t(0));

        // Picking another one loads it; the list keeps its order.
        QVERIFY(Pick(c.f, m.cbFiles, 2));
        QCOMPARE(c.writes(), LoadFrame(blockA));
        QCOMPARE(BlockBytes(TMainProbe(m.Main).Block()), blockA);
        QVERIFY(!m.chkMirror->isChecked());
        QCOMPARE(m.cbFiles->currentText(), a);
        QCOMPARE(Entries(m.cbFiles), (QStringList{x, b, a}));
        QVERIFY(c.f.Messages.isEmpty());
        c.clock->Received.clear();

        // A deleted file: the entry picked leaves the list, not the first one,
        // and the profile shown before stays shown. The message names it.
        QVERIFY(QFile::remove(b));
        QVERIFY(Pick(c.f, m.cbFiles, 1));
        QCOMPARE(c.f.Messages, QStringList{"The file " + b + " does not exist"});
        QCOMPARE(Entries(m.cbFiles), (QStringList{x, a}));
        QCOMPARE(m.cbFiles->currentText(), a);
        QVERIFY(c.writes().empty());
        QCOMPARE(BlockBytes(TMainProbe(m.Main).Block()), blockA);
    }

    void nonRegularFileInTheRecentList_data() {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : TSpecialFile::Kinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    // The window froze on a FIFO in the list, waiting for a writer.
    void nonRegularFileInTheRecentList() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString special = dir.filePath("special.vlx");
        const TSpecialFile made(kind, special);
        if (!made.Problem.isEmpty()) QSKIP(qPrintable(made.Problem));
        const QString a = dir.filePath("a.vlx");
        AppFixture f;
        QVERIFY(WriteAll(
            f.SettingsFile(),
            ("[FILES]\r\nFile0=" + a + "\r\nFile1=" + special + "\r\nCount=2\r\n").toUtf8()));
        auto clock = f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        clock->Received.clear();
        QVERIFY(Pick(f, f.Ui->cbFiles, 1));
        QCOMPARE(f.Messages, QStringList{"Cannot open file " + special + ": not a regular file"});
        // A file that is there but cannot be read stays listed.
        QCOMPARE(Entries(f.Ui->cbFiles), (QStringList{a, special}));
        QVERIFY(AppFixture::Writes(*clock).empty());
        QCOMPARE(TSpecialFile::TypeAt(special) == S_IFREG, false);
    }

    void failedLoadChangesNothing_data() {
        QTest::addColumn<QByteArray>("file"); // empty: no file
        QTest::addColumn<bool>("clockRefuses");
        QTest::addColumn<QString>("message");
        QTest::newRow("other ID") << Crlf("[GLOBAL]|ID=1|SIZE=40|[CONFIG]|COL_HOUR=15|") << false
                                  << "File ID unknown";
        QTest::newRow("missing file") << QByteArray() << false << "The file PATH does not exist";
        QTest::newRow("empty file") << QByteArray("\r\n") << false << "File ID unknown";
        QTest::newRow("other size") << Crlf("[GLOBAL]|ID=925977669|SIZE=41|[CONFIG]|COL_HOUR=15|")
                                    << false << "Config size wrong";
        QTest::newRow("not an integer")
            << Crlf("[GLOBAL]|ID=925977669|SIZE=40|[CONFIG]|COL_HOUR=15|COL_MIN=12a|") << false
            << "'12a' is not a valid integer value";
        // Told with its cause, as a refused write of one field is.
        QTest::newRow("clock refuses the write")
            << Crlf("[GLOBAL]|ID=925977669|SIZE=40|[CONFIG]|COL_HOUR=15|") << true
            << "WRITE ERROR 00008081\nthe clock answers with status 0x81";
        QTest::newRow("rotation out of range")
            << Crlf("[GLOBAL]|ID=925977669|SIZE=40|[CONFIG]|COL_HOUR=15|ROTATE=-1|") << false
            << "ROTATE=-1 is out of range 0 to 59";
        QTest::newRow("brightness out of range")
            << Crlf("[GLOBAL]|ID=925977669|SIZE=40|[CONFIG]|BRIGHT=101|") << false
            << "BRIGHT=101 is out of range 0 to 100";
        QTest::newRow("flags the window never sets")
            << Crlf("[GLOBAL]|ID=925977669|SIZE=40|[CONFIG]|FLAGS=-2147483392|") << false
            << "FLAGS=-2147483392 is out of range: only the option bits 0x0000007E may differ "
               "from the clock's flags 0x80000042";
    }
    void failedLoadChangesNothing() {
        QFETCH(QByteArray, file);
        QFETCH(bool, clockRefuses);
        QFETCH(QString, message);
        Connected c;
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        const QString path = c.file("bad.vlx");
        if (!file.isEmpty()) QVERIFY(WriteAll(path, file));
        if (clockRefuses) c.clock->ForceCode = 0x81;

        QVERIFY(c.load(path));
        QCOMPARE(c.f.Messages, QStringList{message.replace("PATH", path)});
        QCOMPARE(c.beeps, 2); // the default beep, then the message box's
        QCOMPARE(c.writes().size(), std::size_t(clockRefuses ? 1 : 0));
        QCOMPARE(BlockBytes(c.clock->Working), BlockBytes(KnownBlock()));
        QCOMPARE(BlockBytes(TMainProbe(m.Main).Block()), BlockBytes(KnownBlock()));
        QCOMPARE(m.PanHourColor->text(), QString("C8"));
        QVERIFY(!m.ButSave->isEnabled());
        QCOMPARE(m.cbFiles->count(), 0);
    }

    // A clock that sends 20 bytes of its block: a save holds only the keys
    // of the fields it sent, a load writes back only those bytes.
    void shortBlock() {
        Block block = KnownBlock();
        block[6] = 20;
        Connected c(block);
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        const QString path = c.file("short.vlx");
        QVERIFY(c.save(path));
        QCOMPARE(ReadAll(path), Crlf("[GLOBAL]|ID=925977669|VERSION=13|SIZE=20||"
                                     "[CONFIG]|FLAGS=-2147483582|COL_FILL=1|COL_HOUR=200|"
                                     "COL_MIN=63|COL_SEC=42||"));

        QVERIFY(WriteAll(path, Crlf("[GLOBAL]|ID=925977669|SIZE=20||[CONFIG]|COL_HOUR=5|BRIGHT=10|"
                                    "ROTATE=99|")));
        QVERIFY(c.load(path));
        QCOMPARE(c.f.Messages, QStringList());
        Block expected = block;
        expected[14] = 5;
        QCOMPARE(c.writes(), (std::vector<EepWriteFrame>{{8, BlockBytes(expected).mid(8, 12)}}));
        QCOMPARE(BlockBytes(c.clock->Working), BlockBytes(expected));
        QCOMPARE(m.PanHourColor->text(), QString("05"));
        QVERIFY(m.ButSave->isEnabled());
    }

    void saveToAReadOnlyFileIsReported() {
        Connected c;
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        const QString path = c.file("locked.vlx");
        const QByteArray before = Crlf("[OTHER]|KEEP=1|");
        QVERIFY(WriteAll(path, before));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));

        QVERIFY(c.save(path));
        QCOMPARE(c.f.Messages,
                 QStringList{"FILE WRITE ERROR\n" + path + ": the file is read-only"});
        QCOMPARE(ReadAll(path), before);
        QCOMPARE(m.cbFiles->count(), 0);
    }

    void cancelledDialogsDoNothing() {
        Connected c;
        QVERIFY(c.Ready);
        QVERIFY(c.save({}));
        QVERIFY(c.load({}));
        QCOMPARE(c.f.FileDialogs.size(), std::size_t(2));
        QCOMPARE(c.sent(), std::size_t(0));
        QVERIFY(c.f.Messages.isEmpty());
        QCOMPARE(c.m().cbFiles->count(), 0);
        QVERIFY(QDir(c.dir.path()).isEmpty());
    }
};

QTEST_MAIN(TstProfiles)
#include "tst_profiles.moc"
