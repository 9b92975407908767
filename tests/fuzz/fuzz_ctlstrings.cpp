// What veltrixctl prints from strings a device hands it: the serial numbers
// of the attached clocks and the clock's time answer. Whatever they hold,
// the terminal gets no control character but the line ends, one line per
// clock; JSON gives the serial numbers back unchanged; a serial number
// chooses the clock it names; and the time line says what the answer's bytes
// say, by a model written here apart from the program.
//
// Input: one byte for the number of clocks (1 to 4), the 8 bytes of the time
// answer, then the serial numbers separated by bytes 0xFF.

#include "ctl/ctlrunner.h"
#include "session/clocklink.h"
#include "sim/simbus.h"
#include "support/faultyclock.h"
#include "support/require.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsControl(QChar c) {
    return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0);
}

// Whole lines, each without a control character.
bool CleanLines(const QString& text) {
    if (text.isEmpty()) return true;
    if (!text.endsWith(u'\n')) return false;
    for (const QString& line : text.chopped(1).split(u'\n'))
        for (QChar c : line)
            if (IsControl(c)) return false;
    return true;
}

QString Model(const QString& serial) {
    QString out;
    for (QChar c : serial)
        out += IsControl(c) ? QString::asprintf("\\x%02X", c.unicode()) : QString(c);
    return out;
}

// A clock without a serial number is listed under this text.
QString Shown(const std::string& serial) {
    return serial.empty() ? QStringLiteral("SERIAL IS MISSING") : QString::fromStdString(serial);
}

QString TimeLine(const uint8_t* t) {
    static const char* const days[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                       "Friday", "Saturday", "Sunday"};
    const char* day = t[5] >= 1 && t[5] <= 7 ? days[t[5] - 1] : "";
    return QString::asprintf("%02d:%02d:%02d %s, %02d.%02d.%04d\n", t[2], t[1], t[0], day, t[3],
                             t[4], t[6] | t[7] << 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_ctlstrings";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (size < 9 || size > 4096) return 0;
    const int clocks = 1 + data[0] % 4;
    TSimClock::TimeBytes time;
    std::copy(data + 1, data + 9, time.begin());
    std::vector<std::string> serials;
    std::string rest(reinterpret_cast<const char*>(data + 9), size - 9);
    for (int i = 0; i < clocks; ++i) {
        const std::size_t end = rest.find('\xFF');
        serials.push_back(rest.substr(0, end));
        rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    }

    TSimBus bus;
    for (const std::string& serial : serials) {
        auto clock = std::make_shared<TFaultyClock>(serial);
        clock->FixedTime = time;
        bus.Attach(clock);
    }
    const auto run = [&bus](const QStringList& args) {
        return RunCtl(QStringList{"veltrixctl"} + args, [&bus](const TCtlOptions&) {
            TCtlEnvironment env;
            env.Clock.MakeController = [&bus] { return std::make_unique<TSimHidController>(bus); };
            env.Clock.Sleep = [](int) {};
            return env;
        });
    };

    const TCtlOutcome list = run({"list"});
    Require(list.ExitCode == 0 && list.Err.isEmpty(), "list succeeds");
    Require(CleanLines(list.Out), "list: whole lines without control characters");
    QString expected;
    for (const std::string& serial : serials)
        expected += Model(Shown(serial)) + QStringLiteral(" 0x4781\n");
    RequireSame(list.Out, expected, "list: one line per clock, control characters escaped");

    const TCtlOutcome json = run({"list", "--json"});
    const QJsonArray array =
        QJsonDocument::fromJson(json.Out.toUtf8()).object()[QStringLiteral("clocks")].toArray();
    Require(array.size() == qsizetype(serials.size()), "JSON: one object per clock");
    for (qsizetype i = 0; i < array.size(); ++i)
        Require(array[i].toObject()[QStringLiteral("serial")].toString() ==
                    Shown(serials[std::size_t(i)]),
                "JSON: the serial number unchanged");

    const QString first = Shown(serials[0]);
    int same = 0;
    for (const std::string& serial : serials)
        same += Shown(serial).compare(first, Qt::CaseInsensitive) == 0;
    const TCtlOutcome timed = run({"--serial", first, "time"});
    Require(CleanLines(timed.Out) && CleanLines(timed.Err), "time: clean lines");
    Require(timed.Err.count(u'\n') <= 1, "an error is one line");
    TDt answered{};
    std::memcpy(&answered, time.data(), sizeof answered);
    if (!first.isEmpty() && same == 1 && !PlausibleClockTime(answered)) {
        Require(timed.ExitCode != 0 && timed.Out.isEmpty(),
                "a time no clock shows is a failed read, nothing printed");
        Require(timed.Err.startsWith(QStringLiteral("TIME READ ERROR")), "the read error is told");
    } else if (!first.isEmpty() && same == 1) {
        Require(timed.ExitCode == 0, "a serial number that names one clock chooses it");
        RequireSame(timed.Out, TimeLine(time.data()), "the time line says what the answer says");
    } else {
        Require(timed.ExitCode != 0 && timed.Out.isEmpty(), "no clock chosen, nothing printed");
    }
    return 0;
}
