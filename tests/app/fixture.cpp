#include "fixture.h"

#include "dialogs/msgbox.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

AppFixture::AppFixture() {
    // Number formats in the controls follow the locale; the tests read them as written here.
    QLocale::setDefault(QLocale::c());
}

AppFixture::~AppFixture() {
    if (Main) Main->hide();
    Main.reset();
}

std::shared_ptr<TSimClock> AppFixture::AttachClock(const QString& serial) {
    auto clock = std::make_shared<TSimClock>(serial.toStdString());
    Bus.Attach(clock);
    Clocks.push_back(clock);
    return clock;
}

void AppFixture::Start(const QString& saveSnr) {
    TMain::Environment env;
    env.MakeController = [this] { return std::make_unique<TSimHidController>(Bus); };
    env.Now = [this] { return PcClock.Read(); };
    Main = std::make_unique<TMain>(env);
    Main->SaveSnr = saveSnr;
    QObject::connect(Main.get(), &TMain::ProgramEnd, [this](int) { ++ProgramEnds; });
    Main->MsgBox->Beep = [] {};
    WatchMessageBoxes();
    Main->show();
}

void AppFixture::StartConnected(const QString& saveSnr) {
    Start(saveSnr);
    QVERIFY(WaitConnected());
}

bool AppFixture::WaitConnected() {
    return QTest::qWaitFor([this] { return Main->Connected() && Main->edHours->text() != "---"; },
                           5000);
}

void AppFixture::WatchMessageBoxes() {
    // The message box is modal: answer it from a timer, recording its text.
    auto* timer = new QTimer(Main.get());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [this] {
        TMsgBox* box = Main->MsgBox.get();
        if (!box->isVisible() || box->But().empty()) return;
        Messages << box->InfoLabel->text();
        Titles << box->windowTitle();
        QPushButton* answer = box->But().front();
        for (QPushButton* b : box->But())
            if (b->text() == AnswerWith) answer = b;
        answer->click();
    });
    timer->start();
}

std::vector<EepWriteFrame> AppFixture::Writes(const TSimClock& clock) {
    std::vector<EepWriteFrame> out;
    for (const auto& f : clock.FramesOf(0xA3)) {
        const int length = f.Bytes[1];
        out.push_back({f.Bytes[3] | f.Bytes[4] << 8,
                       QByteArray(reinterpret_cast<const char*>(&f.Bytes[5]), length - 2)});
    }
    return out;
}

int AppFixture::CountFrames(const TSimClock& clock, uint8_t command) {
    return static_cast<int>(clock.FramesOf(command).size());
}
