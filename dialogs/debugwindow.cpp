#include "dialogs/debugwindow.h"

#include "dialogs/centre.h"
#include "dialogs/designfont.h"
#include "model/hexdump.h"
#include "translate/translate.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cstdarg>

namespace {
// The unsigned cast shows a negative number as its 32 bit pattern instead of with a minus sign: -1
// gives FFFFFFFF, 255 gives 000000FF.
QString Hex8(int32_t n) {
    return QStringLiteral("%1").arg(static_cast<uint32_t>(n), 8, 16, QLatin1Char('0')).toUpper();
}
} // namespace

TDebug::TDebug(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Debug"));
    setWindowTitle(QStringLiteral("Debug"));
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));
    setFixedSize(590, 531);
    move(1237, 221);
    // The log is looked at beside the main window; the keyboard stays there.
    setAttribute(Qt::WA_ShowWithoutActivating);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->viewport()->installEventFilter(this);
    NameControls();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo);
}

void TDebug::NameControls() {
    Memo->setAccessibleName(TranslateText(QStringLiteral("Debug log")));
}

void TDebug::showEvent(QShowEvent* event) {
    // The designed place lies off most screens; a small screen or 2x gets a
    // smaller log.
    // Its frame is taken to be another window's of the program until the
    // window manager has framed it.
    if (!event->spontaneous()) {
        // A spontaneous show, such as a restore from minimised, skips this and leaves the window
        // where it is.
        const QWidget* framed = nullptr;
        for (const QWidget* w : QApplication::topLevelWidgets())
            if (w != this && w->isVisible() && !framed) framed = w;
        PlaceOnScreen(*this, windowHandle() ? windowHandle()->framePosition() : pos(), framed,
                      true);
    }
    // The log is hidden in most runs; its fixed-width font is loaded only
    // when somebody looks at it.
    if (!FontSet) {
        FontSet = true;
        Memo->setFont(DesignFont(QStringLiteral("Courier New"), 11));
    }
    QWidget::showEvent(event);
}

void TDebug::Append(const QString& line) {
    QScrollBar* bar = Memo->verticalScrollBar();
    // Read before the insertion, which can raise the maximum. A log too short to scroll has both
    // at 0 and counts as being at its end.
    const bool atBottom = bar->value() == bar->maximum();
    QTextCursor cursor(Memo->document());
    cursor.movePosition(QTextCursor::End);
    // The break goes before each line but the first, so no empty line trails the log.
    if (HasLines) cursor.insertBlock();
    cursor.insertText(line);
    HasLines = true;
    // Follow the log while the reader is at its end, but leave an older place alone.
    if (atBottom) bar->setValue(bar->maximum());
}

void TDebug::AppendDump(const uint8_t* data, int32_t count) {
    for (const QString& line : HexDumpLines(data, static_cast<std::size_t>(std::max(count, 0))))
        Append(line);
}

void TDebug::F(const char* Form, ...) {
    va_list args;
    va_start(args, Form);
    const QString line = QString::vasprintf(Form, args);
    va_end(args);
    Append(line);
}

void TDebug::S(const QString& s1) {
    Append(s1);
}

void TDebug::D(int32_t n) {
    Append(QString::number(n));
}

void TDebug::H(int32_t n) {
    Append(Hex8(n));
}

void TDebug::B(bool b) {
    Append(b ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

void TDebug::L(QChar c) {
    Append(QString(60, c));
}

void TDebug::TH(const QString& txt, int32_t n) {
    Append(txt + QStringLiteral(": ") + Hex8(n));
}

void TDebug::DUMP(std::span<const uint8_t> arr, int32_t anz) {
    // Replaced before the heading is written, so -1 on a 16 byte array reports 16.
    if (anz == -1) anz = static_cast<int32_t>(arr.size());
    Append(QStringLiteral("Anzahl: ") + QString::number(anz));
    AppendDump(arr.data(), anz);
}

void TDebug::BUFF(const uint8_t* buf, int32_t anz) {
    AppendDump(buf, anz);
}

void TDebug::C() {
    Memo->clear();
    HasLines = false;
}

QStringList TDebug::Lines() const {
    // Splitting an empty text would give one empty string, not an empty list.
    if (!HasLines) return {};
    return Memo->toPlainText().split(QLatin1Char('\n'));
}

void TDebug::MemoDblClick() {
    C();
}

bool TDebug::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        MemoDblClick();
        // Keeps the double click from the text box, which would select a word.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
