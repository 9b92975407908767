#include "dialogs/about.h"

#include "dialogs/centre.h"
#include "dialogs/clicklabel.h"
#include "dialogs/designfont.h"
#include "dialogs/dialogresult.h"
#include "face/clockface.h"
#include "link/factoryblock.h"
#include "translate/translate.h"

#include <QDesktopServices>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <array>

#ifndef VELTRIX_ABOUT_URL
#define VELTRIX_ABOUT_URL "https://veltrix-clock.example"
#endif

namespace {

template <typename W> W* Make(W* widget, const char* name, int x, int y, int w, int h) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

} // namespace

QString SmallMarkupToHtml(const QString& text) {
    static constexpr std::array<QLatin1StringView, 3> tags{
        QLatin1StringView("<br>"), QLatin1StringView("<b>"), QLatin1StringView("</b>")};
    QString html;
    qsizetype plainFrom = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const QStringView rest = QStringView(text).mid(at);
        const auto tag = std::find_if(tags.begin(), tags.end(), [rest](QLatin1StringView t) {
            return rest.startsWith(t, Qt::CaseInsensitive);
        });
        if (tag == tags.end()) {
            ++at;
            continue;
        }
        html += text.mid(plainFrom, at - plainFrom).toHtmlEscaped();
        html += *tag;
        at += tag->size();
        plainFrom = at;
    }
    html += text.mid(plainFrom).toHtmlEscaped();
    return html;
}

// No Qt parent: the box is made once and owned by whoever made it; a parent
// would delete it behind the owner's back when the main window goes.
TAbout::TAbout(QWidget* mainWindow)
    : QDialog(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      MainWindow(mainWindow) {
    setObjectName(QStringLiteral("About"));
    // The window translation switches the design texts, title and caption.
    setWindowTitle(QStringLiteral("About"));
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));
    setFixedSize(341, 204);

    Panel1 = Make(new QFrame(this), "Panel1", 0, 0, 341, 204);
    // Box and Sunken: a lowered outer and a raised inner bevel.
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

    LabApp = Make(new QLabel(Panel1), "LabApp", 8, 12, 313, 25);
    LabApp->setFont(DesignFont(QStringLiteral("Verdana"), 15, true));
    LabApp->setAlignment(Qt::AlignCenter);

    Image1 = Make(new QLabel(Panel1), "Image1", 8, 40, 153, 153);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The picture is drawn when the box is first shown (FormShow): most runs
    // never open it, and drawing it cost the program's start a few percent.

    // Taller than designed (73), down to just above the link: the desktop's
    // stand-in for "MS Sans Serif" is wider, and the German text then wraps
    // to one line more than the designed box holds.
    htLabInfo = Make(new QLabel(Panel1), "htLabInfo", 176, 43, 153, 92);
    htLabInfo->setTextFormat(Qt::RichText);
    htLabInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A translation may word a line longer than the English one.
    htLabInfo->setWordWrap(true);
    htLabInfo->setTextInteractionFlags(Qt::NoTextInteraction);

    const QString address = QStringLiteral(VELTRIX_ABOUT_URL);
    JvLabel1 = Make(new TClickLabel(address, Panel1), "JvLabel1", 176, 136, 120, 13);
    JvLabel1->ShowAsLink();
    // The address must be readable whole: wider than designed when it needs
    // to, up to the panel's inner edge (inside its bevel).
    const int room = Panel1->contentsRect().right() + 1 - JvLabel1->x();
    const int needed = QFontMetrics(JvLabel1->font()).horizontalAdvance(address) + 2;
    JvLabel1->resize(std::clamp(needed, JvLabel1->width(), room), JvLabel1->height());
    connect(JvLabel1, &TClickLabel::clicked, this, &TAbout::JvLabel1Click);

    ButClose = Make(new QPushButton(QStringLiteral("Close"), Panel1), "ButClose", 246, 168, 83, 25);
    ButClose->setDefault(true);
    // Closing acknowledges the box: OK, however it is closed.
    connect(ButClose, &QPushButton::clicked, this, [this] { done(mrOk); });
}

TAbout::~TAbout() = default;

void TAbout::showEvent(QShowEvent* event) {
    // A spontaneous show is the window system restoring the window.
    if (!event->spontaneous()) {
        ::CentreOverMainWindow(*this, MainWindow);
        FormShow();
    }
    QDialog::showEvent(event);
}

void TAbout::reject() {
    done(mrOk);
}

void TAbout::FormShow() {
    if (Image1->pixmap().isNull())
        Image1->setPixmap(
            QPixmap::fromImage(DrawFace(FactoryBlock(), QTime(10, 10, 30), QSize(150, 148))));
    // The link comes first in the tab order, as it stands above the button;
    // Enter on opening still closes the box rather than start a browser.
    ButClose->setFocus();
    LabApp->setText(ApplicationTitle);
    htLabInfo->setText(SmallMarkupToHtml(TranslateText(QString::fromUtf8(AboutInfoText))));
}

// The desktop's browser opens the address; a program that must not start
// one (a test) hands the address elsewhere with QDesktopServices::setUrlHandler.
// What openUrl returns is ignored: a browser that does not open leaves
// nothing to do.
void TAbout::JvLabel1Click() {
    QDesktopServices::openUrl(QUrl(JvLabel1->text()));
}
