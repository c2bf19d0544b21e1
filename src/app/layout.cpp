// The widgets of the main window: the video area with its cover panel, and
// the control bar below it (seek bar; buttons, knobs and the status panel).
#include "app/vindaro1form.h"

#include "app/application.h"
#include "controls/dstrackbar.h"
#include "controls/imagelist.h"
#include "controls/tsumami.h"
#include "engine/videowindow.h"

#include <QBoxLayout>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <functional>

namespace vindaro::app {

namespace {

constexpr int kButtonSize = 24;        // the control bar's flat buttons
constexpr int kButtonsPanelWidth = 96;
constexpr int kBarRowHeight = 48;      // the lower row: buttons, knobs, status
constexpr int kTsumamiPanelWidth = 228;
constexpr int kKnobPitch = 32;         // knob to knob, left to right
constexpr int kDigiLabelInset = 5;

// The window font as the player was designed with; fontconfig has no alias
// for it, so the installed Japanese Gothic faces stand in.
void registerFontSubstitutes()
{
    const QString family = QStringLiteral("ＭＳ Ｐゴシック");
    if (!QFont::substitutes(family).isEmpty())
        return;
    QFont::insertSubstitutions(family, {QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic"),
                                        QStringLiteral("Noto Sans CJK JP"),
                                        QStringLiteral("TakaoPGothic")});
}

void setBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QFrame* makePanel(QWidget* parent, const char* name)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::NoFrame);
    return panel;
}

// Runs `onResize` after every resize of the watched widget.
class ResizeHook : public QObject {
public:
    ResizeHook(QWidget* watched, std::function<void()> onResize)
        : QObject(watched), onResize_(std::move(onResize))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            onResize_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onResize_;
};

// The cover panel: it takes the pointer over the control bar in full screen
// and lets the picture beneath show through, so that the bar it covers
// stays out of sight.
class CoverPanel : public QFrame {
public:
    CoverPanel(engine::TVideoWindow* picture) : QFrame(picture), picture_(picture)
    {
        setObjectName(QStringLiteral("HidePanel1"));
        setFrameStyle(QFrame::NoFrame);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.translate(-pos());
        picture_->paintPicture(painter);
    }

private:
    engine::TVideoWindow* picture_;
};

}  // namespace

void TVindaro1Form::buildLayout()
{
    registerFontSubstitutes();
    QFont windowFont(QStringLiteral("ＭＳ Ｐゴシック"));
    windowFont.setPointSize(9);
    setFont(windowFont);
    resize(588, 491);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildVideoArea(), 1);

    PanelAll1 = makePanel(this, "PanelAll1");
    PanelAll1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    opensPopupMenu(PanelAll1);
    auto* bar = new QVBoxLayout(PanelAll1);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    bar->addWidget(buildSeekRow());

    Panel2 = makePanel(PanelAll1, "Panel2");
    Panel2->setFixedHeight(kBarRowHeight);
    auto* row = new QHBoxLayout(Panel2);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildButtons());
    row->addWidget(buildKnobs());
    row->addWidget(buildStatusPanel(), 1);
    bar->addWidget(Panel2);
    column->addWidget(PanelAll1);

    const auto layoutHandler = [this] { runGuarded([this] { PanelAll1Resize(); }); };
    new ResizeHook(this, layoutHandler);
    new ResizeHook(PanelAll1, layoutHandler);
    new ResizeHook(VideoWindow, [this] {
        runGuarded([this] {
            placeControlBarInPicture();
            PanelAll1Resize();
        });
    });
}

// Right clicks on `widget` open the context menu at the pointer, and the
// menu's own shortcut acts while the focus lies inside `widget`.
void TVindaro1Form::opensPopupMenu(QWidget* widget)
{
    widget->addAction(MenuLoop1);
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(widget, &QWidget::customContextMenuRequested, this, [this, widget](const QPoint& pos) {
        runGuarded([&] { PopupMenu1->popup(widget->mapToGlobal(pos)); });
    });
}

// The picture, and the cover panel that the window modes lay over it.
QWidget* TVindaro1Form::buildVideoArea()
{
    VideoWindow = new engine::TVideoWindow(this);
    VideoWindow->setObjectName(QStringLiteral("VideoWindow"));
    setBackground(VideoWindow, Qt::black);
    opensPopupMenu(VideoWindow);

    HidePanel1 = new CoverPanel(VideoWindow);
    HidePanel1->setGeometry(0, 0, 185, 41);
    opensPopupMenu(HidePanel1);
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(HidePanel1);
        button->setCheckable(true);
        button->setGeometry(4 + i * 28, 8, 24, 24);
        button->hide();
    }
    HidePanel1->hide();
    return VideoWindow;
}

QWidget* TVindaro1Form::buildSeekRow()
{
    Panel1 = makePanel(PanelAll1, "Panel1");
    auto* seekRow = new QHBoxLayout(Panel1);
    seekRow->setContentsMargins(2, 1, 2, 1);
    DSTrackBar1 = new controls::TDSTrackBar(Panel1);
    DSTrackBar1->setObjectName(QStringLiteral("DSTrackBar1"));
    DSTrackBar1->setOrientation(Qt::Horizontal);
    DSTrackBar1->setTickPosition(QSlider::NoTicks);
    DSTrackBar1->setTimerInterval(controls::TDSTrackBar::kStepMs);
    DSTrackBar1->setRange(0, 0);
    DSTrackBar1->setEnabled(false);
    DSTrackBar1->setFilterGraph(FilterGraph1);   // created before the layout
    seekRow->addWidget(DSTrackBar1);
    return Panel1;
}

namespace {

// One flat button of the control bar: its place (column, line), picture,
// hint, whether it stays down, and what a click runs: a command of the
// window, or else a handler of its own.
struct ButtonRow {
    QToolButton* TVindaro1Form::*field;
    const char* name;
    int column;
    int line;
    int image;
    const char* hint;
    bool toggle;
    QAction* TVindaro1Form::*runs;
    void (TVindaro1Form::*handler)();
};

}  // namespace

// The control bar's buttons; a friend of the window, which keeps its buttons
// and actions private.
struct ButtonTable {
    static const ButtonRow kButtons[];
};

using F = TVindaro1Form;
#define FIELD(name) &F::name, #name
const ButtonRow ButtonTable::kButtons[] = {
    {FIELD(SpeedButtonPlay1),       0, 0, controls::ImagePlay,       "再生",             false, &F::ActionPlay1,        nullptr},
    {FIELD(SpeedButtonStop1),       1, 0, controls::ImageStop,       "停止",             false, &F::ActionStop1,        nullptr},
    {FIELD(SpeedButtonLoop1),       2, 0, controls::ImageLoop,       "リピート",         true,  nullptr,                &F::SpeedButtonLoop1Click},
    {FIELD(SpeedButtonSnap2),       3, 0, controls::ImageCamera,     "スナップショット", false, &F::ActionSnap1,        nullptr},
    {FIELD(SpeedButtonOpen1),       0, 1, controls::ImageOpen,       "開く",             false, nullptr,                &F::SpeedButtonOpen1Click},
    {FIELD(SpeedButtonParent1),     1, 1, controls::ImageParent,     "親フォルダを開く", false, &F::ActionParent1,      nullptr},
    {FIELD(SpeedButtonFullScreen1), 2, 1, controls::ImageFullScreen, "フルスクリーン",   true,  &F::ActionFullScreeen1, nullptr},
    {FIELD(SpeedButtonTopMost1),    3, 1, controls::ImageTopMost,    "常に最前面",       true,  &F::ActionTopMost1,     nullptr},
};
#undef FIELD

namespace {

// A flat button that keeps clicks to itself (no context menu, no focus).
QToolButton* makeFlatButton(QWidget* parent, const QString& name, const QIcon& icon,
                            const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(QSize(controls::ImageListSize, controls::ImageListSize));
    b->setIcon(icon);
    b->setToolTip(hint);
    b->setContextMenuPolicy(Qt::PreventContextMenu);
    return b;
}

}  // namespace

// Play, stop, repeat, snapshot above; open, parent folder, full screen,
// always on top below.
QWidget* TVindaro1Form::buildButtons()
{
    ButtonsPanel1 = makePanel(Panel2, "ButtonsPanel1");
    ButtonsPanel1->setFixedSize(kButtonsPanelWidth, kBarRowHeight);
    for (const ButtonRow& row : ButtonTable::kButtons) {
        QToolButton* b = makeFlatButton(ButtonsPanel1, QString::fromLatin1(row.name),
                                        ImageList1.value(row.image), QString::fromUtf8(row.hint));
        b->setCheckable(row.toggle);
        b->setGeometry(row.column * kButtonSize, row.line * kButtonSize, kButtonSize, kButtonSize);
        this->*row.field = b;
        if (row.handler)
            connectHandler(b, &QToolButton::clicked, row.handler);
        else
            connect(b, &QToolButton::clicked, this->*row.runs, &QAction::trigger);
    }
    return ButtonsPanel1;
}

// Knobs V R C B H S with their letters below, then the reset button.
QWidget* TVindaro1Form::buildKnobs()
{
    TsumamiPanel1 = makePanel(Panel2, "TsumamiPanel1");
    TsumamiPanel1->setFixedSize(kTsumamiPanelWidth, kBarRowHeight);
    auto* dummyMenu = new QMenu(this);
    dummyMenu->setObjectName(QStringLiteral("PopupMenuDummy1"));
    auto* rateMenu = new QMenu(this);
    rateMenu->setObjectName(QStringLiteral("PopupMenuRate1"));
    const auto knob = [&](const char* name, int index, const char* letter, const char* hint) {
        auto* k = new controls::TTsumami(TsumamiPanel1);
        k->setObjectName(QString::fromLatin1(name));
        const int x = 4 + index * kKnobPitch;
        k->setGeometry(x, 2, controls::TTsumami::DefaultSize, controls::TTsumami::DefaultSize);
        k->setToolTip(QString::fromLatin1(hint));
        k->setPopupmenu(dummyMenu);
        auto* label = new QLabel(QString::fromLatin1(letter), TsumamiPanel1);
        label->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setGeometry(x, 31, controls::TTsumami::DefaultSize, 15);
        return k;
    };
    TsumamiVol1 = knob("TsumamiVol1", 0, "V", "Volume");
    TsumamiRate1 = knob("TsumamiRate1", 1, "R", "Rate");
    TsumamiContrast1 = knob("TsumamiContrast1", 2, "C", "Contrast");
    TsumamiBright1 = knob("TsumamiBright1", 3, "B", "Brightness");
    TsumamiHue1 = knob("TsumamiHue1", 4, "H", "Hue");
    TsumamiSaturation1 = knob("TsumamiSaturation1", 5, "S", "Saturation");
    TsumamiRate1->setPopupmenu(rateMenu);
    for (auto* k : {TsumamiRate1, TsumamiContrast1, TsumamiBright1, TsumamiHue1, TsumamiSaturation1})
        k->setPosition(50);
    TsumamiVol1->setPosition(100);

    const int resetX = 4 + 6 * kKnobPitch;
    auto* resetLabel = new QLabel(QStringLiteral("Reset"), TsumamiPanel1);
    resetLabel->setObjectName(QStringLiteral("ResetLabel"));
    resetLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    resetLabel->setGeometry(resetX - 4, 4, kTsumamiPanelWidth - resetX + 4, 15);
    SpeedButton4 = makeFlatButton(TsumamiPanel1, QStringLiteral("SpeedButton4"),
                                  ImageList1.value(controls::ImageHand), QStringLiteral("Reset"));
    SpeedButton4->setGeometry(resetX + (kTsumamiPanelWidth - resetX - kButtonSize) / 2, 21,
                              kButtonSize, kButtonSize);
    connect(SpeedButton4, &QToolButton::clicked, ActionReset1, &QAction::trigger);
    return TsumamiPanel1;
}

// Lime text on black, 5 pixels inside a lowered bevel.
QWidget* TVindaro1Form::buildStatusPanel()
{
    DigiPanel1 = makePanel(Panel2, "DigiPanel1");
    DigiPanel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    DigiPanel1->setLineWidth(2);
    setBackground(DigiPanel1, Qt::black);
    DigiLabel1 = new QLabel(DigiPanel1);
    DigiLabel1->setObjectName(QStringLiteral("DigiLabel1"));
    DigiLabel1->setTextFormat(Qt::PlainText);
    DigiLabel1->setWordWrap(false);
    DigiLabel1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    makeDigiLabelLime();
    DigiLabel1->setGeometry(kDigiLabelInset, kDigiLabelInset, 10, 10);
    new ResizeHook(DigiPanel1, [this] { runGuarded([this] { DigiPanel1Resize(); }); });
    return DigiPanel1;
}

}  // namespace vindaro::app
