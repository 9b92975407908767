#include "fixture.h"

#include "common/children.h"
#include "dialogs/msgbox.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

bool PollStopsAfter(const MainUi& m, const TFaultyClock& clock, int pollsBefore) {
    const auto polls = [&] { return AppFixture::CountFrames(clock, CmdTimeRead); };
    if (!QTest::qWaitFor([&] { return polls() > pollsBefore && !m.Timer1->isActive(); }, 5000))
        return false;
    const int stoppedAt = polls();
    return StaysFor([&] { return !m.Timer1->isActive() && polls() == stoppedAt; }, 200);
}

AppFixture::AppFixture() {
    // Number formats in the controls follow the locale; the tests read them as written here.
    QLocale::setDefault(QLocale::c());
}

#define FIND(name) name(Child<std::remove_pointer_t<decltype(name)>>(main, #name))
#define FIND_IN(dialog, name) name(Child<std::remove_pointer_t<decltype(name)>>(dialog, #name))
MainUi::MainUi(TMain& main)
    : TMainControls(static_cast<const TMainControls&>(main)), Main(main),
      Timer1(TMainProbe(main).Timer1()), MsgBox(TopLevel<TMsgBox>("MsgBox")),
      FIND_IN(MsgBox, InfoLabel) {}
#undef FIND_IN
#undef FIND

AppFixture::~AppFixture() {
    PcClock.Abandon();
    if (Main) Main->hide();
    Ui.reset();
    Main.reset();
}

std::shared_ptr<TFaultyClock> AppFixture::AttachClock(const QString& serial) {
    auto clock = std::make_shared<TFaultyClock>(serial.toStdString());
    Bus.Attach(clock);
    Clocks.push_back(clock);
    return clock;
}

void AppFixture::FollowPcClock(TSimClock& clock, double offsetMs) {
    clock.HostClock = [this] { return PcClock.Peek(); };
    const QDateTime now = PcClock.Peek();
    clock.SetTime(QDateTime(now.date(), now.time(), Qt::UTC).addMSecs(qint64(offsetMs)));
}

bool AppFixture::Start(const QString& saveSnr) {
    TMain::Environment env;
    env.Clock.MakeController = [this]() -> std::unique_ptr<THidController> {
        if (GuardAccess) return std::make_unique<TGuardedSimController>(Bus, Access);
        return std::make_unique<TSimHidController>(Bus);
    };
    env.Clock.Now = [this] { return PcClock.Read(); };
    env.Clock.Sleep = [this](int ms) { PcClock.Sleep(ms); };
    env.Clock.PollClock = &LinkTime;
    // Each window gets a settings file of its own, never the user's.
    if (!OwnSettingsPlace) env.SettingsFile = SettingsFile();
    env.Arguments = Arguments;
    env.ProgramDir = ProgramDir;
    env.DevEnvironmentRunning = [this] { return DevEnvironmentRunning; };
    // The names and nights of the test's own, never the PC's; no pkexec.
    Names.File = ClockNamesFile();
    env.ClockNamesFile = ClockNamesFile();
    env.NightRecordFiles = {NightStateFile()};
    env.MakeNamesWriter = [this] { return std::make_unique<TFakeNamesWriter>(Names); };
    // The design's 100 ms and 200 ms are tested once (tst_connection); every
    // other test runs without sitting through them.
    env.Clock.StartupDelayMs = StartupDelayMs;
    env.Clock.PollIntervalMs = PollIntervalMs;
    env.Clock.MeasureOffsets = MeasureOffsets;
    env.Clock.Records = TTimeRecords(RecordFolder, {});
    // No test shows a real file dialog.
    const auto fileDialog = [this](bool save) {
        return [this, save](QWidget*, const TMain::FileDialogRequest& request) {
            FileDialogs.push_back({save, request});
            return ChooseFile;
        };
    };
    env.AskOpenFile = fileDialog(false);
    env.AskSaveFile = fileDialog(true);
    if (!saveSnr.isEmpty()) {
        // The clock used last comes from the settings file, as in a real run.
        QFile file(SettingsFile());
        if (!file.open(QIODevice::WriteOnly) ||
            file.write("[CONFIG]\r\nDEVICE=" + saveSnr.toUtf8() + "\r\n") < 0) {
            qWarning("Cannot write %s: %s", qPrintable(file.fileName()),
                     qPrintable(file.errorString()));
            return false;
        }
    }
    Main = std::make_unique<TMain>(env);
    Ui = std::make_unique<MainUi>(*Main);
    QObject::connect(Main.get(), &TMain::ProgramEnd, [this](int) { ++ProgramEnds; });
    Ui->MsgBox->SetAudible(false);
    WatchMessageBoxes();
    Main->show();
    return true;
}

bool AppFixture::StartConnected(const QString& saveSnr) {
    if (!Start(saveSnr)) return false;
    if (WaitConnected()) return true;
    qWarning("No clock was connected; messages shown: %s", qPrintable(Messages.join(" | ")));
    return false;
}

bool AppFixture::WaitConnected() {
    // Connected() alone is not enough, as the hour field may still hold "---" instead of a time.
    return QTest::qWaitFor([this] { return Main->Connected() && Ui->edHours->text() != "---"; },
                           5000);
}

bool AppFixture::Settle() {
    const TMainProbe probe(*Main);
    if (!QTest::qWaitFor([&] { return probe.Idle(); }, 5000)) {
        qWarning("The window's session did not finish its requests");
        return false;
    }
    // What the last request signalled is queued for the window by now.
    QCoreApplication::processEvents();
    return true;
}

void AppFixture::WatchMessageBoxes() {
    // The message box is modal: answer it from a timer, recording its text.
    auto* timer = new QTimer(Main.get());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [this] {
        TMsgBox* box = Ui->MsgBox;
        if (!box->isVisible() || box->ButCnt() == 0) return;
        // The message as written: a line too wide for the box is folded on screen.
        Messages << Ui->InfoLabel->accessibleName();
        Titles << box->windowTitle();
        QPushButton* answer = nullptr;
        for (int n = 1; n <= box->ButCnt(); ++n) {
            auto* b = Child<QPushButton>(box, QStringLiteral("But%1").arg(n));
            if (!answer || b->text() == AnswerWith) answer = b;
        }
        answer->click();
    });
    timer->start();
}

std::vector<EepWriteFrame> AppFixture::Writes(const TFaultyClock& clock) {
    std::vector<EepWriteFrame> out;
    for (const auto& f : clock.FramesOf(0xA3)) {
        // The length byte also counts the two address bytes, low byte first. A length of 4 with
        // address bytes 0x10, 0x01 gives address 0x0110 and two value bytes from offset 5; a
        // length below 2 gives an empty value.
        const int length = f.Bytes[1];
        out.push_back(
            {f.Bytes[3] | f.Bytes[4] << 8, FrameBytes(f.Bytes, 5, std::max(length - 2, 0))});
    }
    return out;
}

int AppFixture::CountFrames(const TFaultyClock& clock, uint8_t command) {
    return static_cast<int>(clock.FramesOf(command).size());
}
