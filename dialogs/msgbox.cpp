#include "dialogs/msgbox.h"

#include "dialogs/centre.h"
#include "dialogs/designfont.h"
#include "model/linefold.h"
#include "translate/translate.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <utility>

namespace {
constexpr int IconSize = 32;
constexpr int MinWidth = 280;
constexpr int MinHeight = 120;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25; // the row sits 55 above the bottom edge with this height in mind
constexpr int ButtonStep = 85;   // button width plus the 10 pixel gap
// The widest a line of the message may be before it is folded: the window's
// texts stay well inside it; a cause naming a long path would otherwise
// stretch the box across the screen.
constexpr int MaxLineWidth = 480;

struct Kind {
    const char* title;
    int icon; // index into IconImg, -1 for none
};
constexpr Kind Kinds[] = {
    {"Warning", 0}, {"Error", 1}, {"Information", 2}, {"Confirmation", 3}, {"Message", -1}};

struct ButtonKind {
    TMsgDlgBtn member;
    const char* caption;
    int result;
};
// The order in which they stand, left to right; not the order of the set's bits.
constexpr ButtonKind ButtonKinds[] = {
    {mbClose, "Close", mrCancel}, {mbYes, "Yes", mrYes},          {mbNo, "No", mrNo},
    {mbOK, "Ok", mrOk},           {mbIgnore, "Ignore", mrIgnore}, {mbAbort, "Abort", mrAbort}};
} // namespace

TMsgBox::TMsgBox(QWidget* mainWindow)
    : QDialog(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      MainWindow(mainWindow) {
    setObjectName(QStringLiteral("MsgBox"));
    setWindowTitle(QStringLiteral("MsgBox"));
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));
    setFixedSize(299, 127);

    Img = new QLabel(this);
    Img->setObjectName(QStringLiteral("Img"));
    Img->setGeometry(16, 16, IconSize, IconSize);

    InfoLabel = new QLabel(this);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setFont(DesignFont(QStringLiteral("Tahoma"), 11));
    InfoLabel->setTextFormat(Qt::PlainText); // a failure's message may hold '<'
    InfoLabel->setWordWrap(false);
    InfoLabel->move(72, 8);
}

const QPixmap& TMsgBox::KindPicture(int icon) {
    // Drawn when a message of the kind is first shown: most runs show none.
    QPixmap& picture = IconImg[static_cast<std::size_t>(icon)];
    if (picture.isNull()) {
        const QStyle::StandardPixmap pictures[] = {
            QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
            QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
        // Drawn onto a transparent square, so every icon fills the picture the same way
        // even when the style has no picture of exactly this size.
        picture = QPixmap(IconSize, IconSize);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        style()->standardIcon(pictures[icon], nullptr, this).paint(&painter, picture.rect());
    }
    return picture;
}

TMsgBox::~TMsgBox() = default;

int TMsgBox::Execute(const QString& MsgText, TMsgDlgType DlgType, const QString& CaptionTitle,
                     TMsgBut Buttons, bool MsgBeep) {
    const Kind& kind = Kinds[std::clamp(static_cast<int>(DlgType), 0, int(mtCustom))];
    const QString defaultTitle = TranslateText(QString::fromLatin1(kind.title));

    Img->setVisible(kind.icon >= 0);
    InfoLabel->move(kind.icon >= 0 ? Img->x() + Img->width() + 20 : 20, 8);
    Img->setPixmap(kind.icon >= 0 ? KindPicture(kind.icon) : QPixmap());

    setWindowTitle(CaptionTitle.isEmpty() ? defaultTitle : CaptionTitle);

    // The label breaks lines at LF only; callers write their line breaks as CR LF.
    QString text = MsgText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A screen reader reads the message as written, without the folds.
    InfoLabel->setAccessibleName(text);
    InfoLabel->setText(
        FoldLines(text, LineWidthLimit(), [metrics = InfoLabel->fontMetrics()](QStringView piece) {
            return metrics.horizontalAdvance(piece.toString());
        }));
    InfoLabel->adjustSize();

    setFixedSize(std::max(MinWidth, InfoLabel->x() + InfoLabel->width() + 20),
                 std::max(MinHeight, InfoLabel->height() + 75));

    // A box without buttons could never be closed; no caller asks for one.
    if ((Buttons & MsgButtons({mbYes, mbNo, mbOK, mbClose, mbIgnore, mbAbort})) == 0)
        Buttons = MsgButtons({mbOK});
    for (const ButtonKind& b : ButtonKinds)
        if (Buttons & MsgButtons({b.member}))
            AddButton(TranslateText(QString::fromLatin1(b.caption)), b.result);
    Cancel = CancellingAnswer(Buttons);

    // Centred anew on every call: the main window may have moved since the last one.
    CentreOverMainWindow(*this, MainWindow);

    if (MsgBeep) Beep();

    const int result = exec();

    for (QPushButton* b : Buttons_)
        delete b;
    Buttons_.clear();
    return result;
}

int TMsgBox::LineWidthLimit() const {
    const QScreen* screen = MainWindow ? MainWindow->screen() : this->screen();
    if (!screen) return MaxLineWidth;
    // The label's margins and the window's frame stay on the screen too.
    const int onScreen = screen->availableGeometry().width() - InfoLabel->x() - 60;
    return std::clamp(onScreen, 100, MaxLineWidth);
}

void TMsgBox::Beep() {
    emit Beeping();
    if (Audible) QApplication::beep();
}

void TMsgBox::AddButton(const QString& caption, int result) {
    auto* button = new QPushButton(caption, this);
    Buttons_.push_back(button);
    button->setObjectName(QStringLiteral("But%1").arg(Buttons_.size()));
    button->setGeometry(0, height() - 55, ButtonWidth, ButtonHeight);
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    button->show();

    const int n = static_cast<int>(Buttons_.size());
    int left = width() / 2 - (ButtonStep * n - 10) / 2;
    for (QPushButton* b : Buttons_) {
        b->move(left, b->y());
        left += ButtonStep;
    }
}

void TMsgBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (auto* first = findChild<QPushButton*>(QStringLiteral("But1"))) first->setFocus();
}

std::optional<int> TMsgBox::CancellingAnswer(TMsgBut buttons) {
    for (const auto& [member, result] :
         {std::pair{mbAbort, mrAbort}, std::pair{mbClose, mrCancel}, std::pair{mbNo, mrNo}})
        if (buttons & MsgButtons({member})) return result;
    for (const ButtonKind& b : ButtonKinds)
        if (buttons == MsgButtons({b.member})) return b.result;
    return std::nullopt;
}

void TMsgBox::reject() {
    if (Cancel) done(*Cancel);
}
