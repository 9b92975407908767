#include "dialogs/setcolor.h"

#include "dialogs/centre.h"
#include "dialogs/designfont.h"
#include "dialogs/dialogresult.h"
#include "dialogs/enterkey.h"

#include "model/colorcode.h"
#include "model/contrast.h"
#include "translate/translate.h"

#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

constexpr int HueMax = 12;
constexpr int DesignWidth = 136;
constexpr int DesignHeight = 223;
constexpr int TitleHeight = 16;
constexpr int TitleMargin = 2;
constexpr int ValMax = 15;

// A bar whose tick marks can be read on any desktop: styles draw them in a
// shade of the window colour (Fusion: grey on grey in a dark palette), so
// the bar leaves them out of the style's part and draws them in a text
// colour that stands out from the window, where the style would.
class TTrack : public QSlider {
public:
    using QSlider::QSlider;

protected:
    void paintEvent(QPaintEvent*) override {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        QPainter painter(this);
        const QStyleOptionSlider marks = opt;
        opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
        if (isSliderDown()) opt.activeSubControls = QStyle::SC_SliderHandle;
        style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);
        if (tickPosition() == NoTicks || tickInterval() <= 0) return;
        const QRgb window = palette().color(backgroundRole()).rgb() & 0xFFFFFF;
        painter.setPen(QColor::fromRgb(ReadableColor(
            window, {palette().color(foregroundRole()).rgb() & 0xFFFFFF, TextColorOn(window)})));
        const int length = style()->pixelMetric(QStyle::PM_SliderLength, &marks, this);
        const int available = style()->pixelMetric(QStyle::PM_SliderSpaceAvailable, &marks, this);
        const int size = style()->pixelMetric(QStyle::PM_SliderTickmarkOffset, &marks, this);
        for (int v = minimum(); v <= maximum(); v += tickInterval()) {
            const int y = QStyle::sliderPositionFromValue(minimum(), maximum(), v, available,
                                                          marks.upsideDown) +
                          length / 2;
            painter.drawLine(width() - size, y, width() - 1, y);
        }
    }
};

QSlider* MakeTrack(QWidget* parent, const char* name, int x, int max, int pageStep) {
    auto* track = new TTrack(Qt::Vertical, parent);
    track->setObjectName(QString::fromLatin1(name));
    track->setGeometry(x, 14, 33, 154);
    track->setRange(0, max);
    track->setPageStep(pageStep);
    track->setTickPosition(QSlider::TicksRight);
    track->setTickInterval(1);
    return track;
}

QLabel* MakeValueLabel(QWidget* parent, const char* name, int x) {
    auto* label = new QLabel(QStringLiteral("-"), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11, true));
    label->setGeometry(x, 168, 32, 13);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// No Qt parent: the picker is made once and owned by whoever made it; a parent
// would delete it behind the owner's back when the main window goes.
TSetColor::TSetColor(QWidget* mainWindow)
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      MainWindow(mainWindow) {
    setObjectName(QStringLiteral("SetColor"));
    setWindowTitle(QStringLiteral("SetColor"));
    setFont(DesignFont(QStringLiteral("MS Sans Serif")));
    setFixedSize(DesignWidth, TitleHeight + DesignHeight);

    // Window managers give a tool window's title little room ("H…y" under
    // openbox), so the picker says what it edits in a line of its own above
    // the designed controls, which keep their places below it.
    LabTitle = new QLabel(this);
    LabTitle->setObjectName(QStringLiteral("LabTitle"));
    LabTitle->setGeometry(0, 0, DesignWidth, TitleHeight);
    LabTitle->setAlignment(Qt::AlignCenter);
    Design = new QWidget(this);
    auto* design = Design;
    design->setObjectName(QStringLiteral("Design"));
    design->setGeometry(0, TitleHeight, DesignWidth, DesignHeight);

    // Design captions are the English source texts: the window translation
    // puts them into the chosen language, whatever language is current now.
    const QFont tahoma = DesignFont(QStringLiteral("Tahoma"));
    Label2 = new QLabel(QStringLiteral("Hue"), design);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(tahoma);
    Label2->setGeometry(42, 0, 46, 13);
    Label1 = new QLabel(QStringLiteral("Bright"), design);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(tahoma);
    Label1->setGeometry(88, 0, 48, 13);

    // Page Up/Down jumps two hues, but only one brightness level, so that
    // every level can be reached by page keys alone.
    TrackHue = MakeTrack(design, "TrackHue", 40, HueMax, 2);
    TrackVal = MakeTrack(design, "TrackVal", 88, ValMax, 1);
    // A screen reader names each bar after its caption.
    Label2->setBuddy(TrackHue);
    Label1->setBuddy(TrackVal);
    LabHue = MakeValueLabel(design, "LabHue", 36);
    LabVal = MakeValueLabel(design, "LabVal", 84);

    // Panel1 (red) stands at the bottom, level with hue 0 on the bar.
    for (int n = 1; n <= static_cast<int>(Swatches.size()); ++n) {
        auto* panel = new QLabel(design);
        panel->setObjectName(QStringLiteral("Panel%1").arg(n));
        panel->setGeometry(8, 150 - 11 * (n - 1), 25, 12);
        panel->setFrameStyle(QFrame::Box | QFrame::Plain);
        panel->setLineWidth(1);
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, QColor::fromRgb(HueColors[n - 1]));
        panel->setPalette(pal);
        panel->setAutoFillBackground(true);
        Swatches[n - 1] = panel;
    }

    auto* footer = new QFrame(design);
    footer->setObjectName(QStringLiteral("Footer"));
    footer->setFrameStyle(QFrame::Panel | QFrame::Raised);
    footer->setGeometry(0, DesignHeight - 37, DesignWidth, 37);
    ButAbort = new QPushButton(QStringLiteral("Abort"), footer);
    ButAbort->setObjectName(QStringLiteral("ButAbort"));
    ButAbort->setGeometry(14, 7, 55, 23);
    ButOk = new QPushButton(QStringLiteral("OK"), footer);
    ButOk->setObjectName(QStringLiteral("ButOk"));
    ButOk->setGeometry(73, 7, 55, 23);
    // Neither button is a default button: QDialog would make Abort the
    // default as the first one, and Return on a bar would then throw the
    // picked colour away. keyPressEvent lets Return press a focused button.
    ButAbort->setAutoDefault(false);
    ButOk->setAutoDefault(false);

    connect(ButAbort, &QPushButton::clicked, this, [this] { done(mrAbort); });
    connect(ButOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    AttachTracks(true);
}

TSetColor::~TSetColor() = default;

uint8_t TSetColor::CurrentCode() const {
    return static_cast<uint8_t>((TrackHue->value() << 4) | TrackVal->value());
}

int TSetColor::HuePosition() const {
    return HueMax - TrackHue->value();
}

int TSetColor::ValPosition() const {
    return ValMax - TrackVal->value();
}

void TSetColor::showEvent(QShowEvent* event) {
    // A spontaneous show is the window system restoring the window; the
    // caller has set nothing new, and the title may carry our own suffix.
    if (!event->spontaneous()) {
        FitTitle();
        ::CentreOverMainWindow(*this, MainWindow);
        FitCaptions();
        FormShow();
        // The picker is made once and would start where the last use left
        // the focus; every use is about the colour, so it starts on the hue.
        TrackHue->setFocus(Qt::OtherFocusReason);
    }
    QDialog::showEvent(event);
}

void TSetColor::done(int result) {
    ExitColor_ = result == mrOk ? CurrentCode() : StartColor_;
    QDialog::done(result);
}

void TSetColor::keyPressEvent(QKeyEvent* event) {
    if (PressFocusedButton(*event, focusWidget())) return;
    QDialog::keyPressEvent(event);
}

void TSetColor::FitCaptions() {
    // The designed captions start at their bar and end at the window's edge,
    // too short for some translations ("Helligkeit"): each stands centred
    // over its bar instead, as wide as its text, inside the window.
    for (const auto& [caption, track] :
         {std::pair{Label2, TrackHue}, std::pair{Label1, TrackVal}}) {
        const int textWidth = caption->fontMetrics().horizontalAdvance(caption->text()) + 2;
        const int w = std::min(textWidth, DesignWidth);
        const int centre = track->geometry().center().x();
        caption->setGeometry(std::clamp(centre - w / 2, 0, DesignWidth - w), caption->y(), w,
                             caption->height());
        caption->setAlignment(Qt::AlignCenter);
    }
}

void TSetColor::FitTitle() {
    // Only a name too long for the designed width ("15 Min. Markierung (aus)")
    // widens the picker, and then the designed controls stand centred in it.
    // Sized once as it shows: the " (off)" suffix comes and goes while open.
    QString longest = windowTitle();
    if (CanOff_) longest += TranslateText(QStringLiteral(" (off)"));
    const int needed = LabTitle->fontMetrics().horizontalAdvance(longest) + 2 * TitleMargin;
    const int w = std::max(DesignWidth, needed);
    setFixedSize(w, TitleHeight + DesignHeight);
    LabTitle->setGeometry(0, 0, w, TitleHeight);
    Design->move((w - DesignWidth) / 2, TitleHeight);
}

void TSetColor::FormShow() {
    OrgCaption = windowTitle();
    // Only the user's moves are previews; putting the start colour on the
    // bars must not write to the clock.
    AttachTracks(false);
    // The slider clamps a hue above 12 to white, as the clock shows it.
    TrackHue->setValue(StartColor_ >> 4);
    TrackVal->setValue(StartColor_ & 0x0F);
    ShowValues();
    AttachTracks(true);
}

void TSetColor::ShowValues() {
    LabVal->setText(QString::number(TrackVal->value(), 16).toUpper());
    LabHue->setText(QString::number(TrackHue->value(), 16).toUpper());
    if (CanOff_ && CurrentCode() == 0)
        setWindowTitle(OrgCaption + TranslateText(QStringLiteral(" (off)")));
    else
        setWindowTitle(OrgCaption);
    LabTitle->setText(windowTitle());
}

void TSetColor::TrackChange() {
    ShowValues();
    emit ChangeColor(CurrentCode());
}

void TSetColor::AttachTracks(bool attach) {
    if (attach) {
        connect(TrackHue, &QSlider::valueChanged, this, &TSetColor::TrackChange,
                Qt::UniqueConnection);
        connect(TrackVal, &QSlider::valueChanged, this, &TSetColor::TrackChange,
                Qt::UniqueConnection);
    } else {
        disconnect(TrackHue, &QSlider::valueChanged, this, &TSetColor::TrackChange);
        disconnect(TrackVal, &QSlider::valueChanged, this, &TSetColor::TrackChange);
    }
}
