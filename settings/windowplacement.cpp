#include "settings/windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace {

// Show commands of the window placement the files were first written with.
constexpr int SwNormal = 1;
constexpr int SwMinimized = 2;
constexpr int SwMaximized = 3;
// Placement flag: a minimized window comes back maximized.
constexpr int WpfRestoreToMaximized = 2;

int ShowCmdOf(Qt::WindowStates states) {
    if (states & Qt::WindowMinimized) return SwMinimized;
    if (states & Qt::WindowMaximized) return SwMaximized;
    return SwNormal;
}

Qt::WindowStates StatesOf(int showCmd) {
    switch (showCmd) {
    case 2:
    case 6:
    case 7:
        return Qt::WindowMinimized;
    case 3:
        return Qt::WindowMaximized;
    default:
        return Qt::WindowNoState;
    }
}

QString FourNumbers(qint64 a, qint64 b, qint64 c, qint64 d) {
    return QStringLiteral("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d);
}

// The numbers of a position value, at blanks and commas; a part that is no
// number is empty.
QList<std::optional<int>> Numbers(const QString& text) {
    // Split by hand: a regular expression would load its engine at start,
    // half a megabyte of memory for two separators.
    QString blanks = text;
    blanks.replace(QLatin1Char(','), QLatin1Char(' '));
    QList<std::optional<int>> out;
    for (const QString& part : blanks.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int v = part.toInt(&ok);
        out.append(ok ? std::optional(v) : std::nullopt);
    }
    return out;
}

int NumberOr(const QList<std::optional<int>>& numbers, int i, int def) {
    return i < numbers.size() && numbers[i] ? *numbers[i] : def;
}

// A point in 64 bits: a stored place plus the window's size may lie past
// the range of int, and must then simply be on no monitor.
bool OnAMonitor(const QList<QRect>& monitors, qint64 x, qint64 y) {
    for (const QRect& m : monitors)
        if (x >= m.left() && x <= m.right() && y >= m.top() && y <= m.bottom()) return true;
    return false;
}

} // namespace

TPlacementScreens TPlacementScreens::Current() {
    TPlacementScreens s;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return s;
    s.Desktop = primary->virtualSize();
    s.PixelsPerInch = int(std::lround(primary->logicalDotsPerInch()));
    for (const QScreen* screen : QGuiApplication::screens())
        s.Monitors.append(screen->geometry());
    return s;
}

QRect TWindowTarget::NormalGeometry() const {
    return Window.frameGeometry();
}

Qt::WindowStates TWindowTarget::States() const {
    return Window.windowStates();
}

void TWindowTarget::MoveTo(QPoint topLeft) {
    Window.setFramePosition(topLeft);
}

void TWindowTarget::SetStates(Qt::WindowStates states) {
    Window.setWindowStates(states);
}

TWindowPlacement::TWindowPlacement(TKvStore& store, QString formName)
    : Store(store), Section(std::move(formName)) {}

QString TWindowPlacement::SizedKey(const QString& key, QSize desktop) {
    return key + QString::asprintf("(%dx%d)", desktop.width(), desktop.height());
}

TStatus TWindowPlacement::Save(const TPlacementTarget& window, const TPlacementScreens& screens) {
    const Qt::WindowStates states = window.States();
    const QRect r = window.NormalGeometry();
    // No platform here keeps a minimized or maximized position; -1 is what
    // the placement reports for a position never set.
    const QString minMax = FourNumbers(-1, -1, -1, -1);
    const QString norm =
        FourNumbers(r.left(), r.top(), qint64(r.left()) + r.width(), qint64(r.top()) + r.height());
    const bool restoreMaximized = (states & Qt::WindowMinimized) && (states & Qt::WindowMaximized);

    TKvGroupedWrite group(Store);
    for (const TStatus& s : {
             Store.WriteInteger(Path("FormVersion"), 0),
             Store.WriteInteger(Path("ShowCmd"), ShowCmdOf(states)),
             Store.WriteInteger(Path("Flags"), restoreMaximized ? WpfRestoreToMaximized : 0),
             Store.WriteInteger(Path("PixelsPerInch"), screens.PixelsPerInch),
             Store.WriteString(Path(SizedKey("MinMaxPos", screens.Desktop)), minMax),
             Store.WriteString(Path("MinMaxPos"), minMax),
             Store.WriteString(Path(SizedKey("NormPos", screens.Desktop)), norm),
             Store.WriteString(Path("NormPos"), norm),
         })
        if (!s) return s;
    return {};
}

int TWindowPlacement::IntegerOr(const QString& key, int def) {
    const auto v = Store.ReadInteger(Path(key), def);
    return v ? v.Value() : def;
}

std::optional<QString> TWindowPlacement::PositionText(const QString& key, QSize desktop) {
    for (const QString& name : {SizedKey(key, desktop), key})
        if (Store.Contains(Path(name))) return Store.ReadString(Path(name), {}).Value();
    return std::nullopt;
}

TRestoredPlace TWindowPlacement::Read(const TPlacementScreens& screens, const QRect& current,
                                      Qt::WindowStates states) {
    TRestoredPlace out{std::nullopt, states};
    if (IntegerOr("FormVersion", 0) < 0) return out;
    (void)IntegerOr("Flags", 0); // read for its place in the order; nothing here uses it
    const auto minMax = PositionText("MinMaxPos", screens.Desktop);
    const auto norm = PositionText("NormPos", screens.Desktop);
    const auto normNumbers = Numbers(norm.value_or(QString()));
    const int left = NumberOr(normNumbers, 0, current.left());
    const int top = NumberOr(normNumbers, 1, current.top());
    // The numbers come from the file: any int, so the sums need more room.
    const qint64 right = qint64(left) + current.width();
    const qint64 bottom = qint64(top) + current.height();
    // The minimized position has no use where no platform keeps one.
    (void)minMax;
    const bool found = minMax || norm;
    const bool sameDensity =
        IntegerOr("PixelsPerInch", screens.PixelsPerInch) == screens.PixelsPerInch;
    if (found && sameDensity && left < right && OnAMonitor(screens.Monitors, left, top) &&
        OnAMonitor(screens.Monitors, right - 1, bottom - 1))
        out.TopLeft = QPoint(left, top);
    if (Store.Contains(Path("ShowCmd"))) out.States = StatesOf(IntegerOr("ShowCmd", SwNormal));
    return out;
}

void TWindowPlacement::Restore(TPlacementTarget& window, const TPlacementScreens& screens) {
    const TRestoredPlace place = Read(screens, window.NormalGeometry(), window.States());
    if (place.TopLeft) window.MoveTo(*place.TopLeft);
    window.SetStates(place.States);
}
