// The widgets of the main window: the video area with its cover panel, and
// the control bar below it (seek bar; buttons, knobs and the status panel).
#include "app/vindaro1form.h"

#include "app/application.h"
#include "controls/dstrackbar.h"
#include "app/imagelist.h"
#include "controls/tsumami.h"
#include "engine/videowindow.h"

#include <QBoxLayout>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QMenu>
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

}  // namespace

void TVindaro1Form::buildLayout()
{
    registerFontSubstitutes();
    QFont windowFont(QStringLiteral("ＭＳ Ｐゴシック"));
    windowFont.setPointSize(9);
    setFont(windowFont);
    resize(588, 491);

    // Right clicks on the picture and on the bar open the context menu at
    // the pointer; buttons and knobs keep their clicks to themselves.
    const auto openPopup = [this](QWidget* from) {
        from->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(from, &QWidget::customContextMenuRequested, this, [this, from](const QPoint& pos) {
            if (PopupMenu1)
                PopupMenu1->popup(from->mapToGlobal(pos));
        });
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // --- Video area and its cover panel ---
    VideoWindow = new engine::TVideoWindow(this);
    VideoWindow->setObjectName(QStringLiteral("VideoWindow"));
    setBackground(VideoWindow, Qt::black);
    openPopup(VideoWindow);
    column->addWidget(VideoWindow, 1);

    HidePanel1 = makePanel(VideoWindow, "HidePanel1");
    HidePanel1->setGeometry(0, 0, 185, 41);
    setBackground(HidePanel1, Qt::black);
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(HidePanel1);
        button->setCheckable(true);
        button->setGeometry(4 + i * 28, 8, 24, 24);
        button->hide();
    }
    HidePanel1->hide();

    // --- Control bar ---
    PanelAll1 = makePanel(this, "PanelAll1");
    openPopup(PanelAll1);
    auto* bar = new QVBoxLayout(PanelAll1);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);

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
    bar->addWidget(Panel1);

    Panel2 = makePanel(PanelAll1, "Panel2");
    Panel2->setFixedHeight(kBarRowHeight);
    auto* row = new QHBoxLayout(Panel2);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    bar->addWidget(Panel2);

    // Buttons: play, stop, repeat, snapshot above; open, parent folder, full
    // screen, always on top below.
    ButtonsPanel1 = makePanel(Panel2, "ButtonsPanel1");
    ButtonsPanel1->setFixedSize(kButtonsPanelWidth, kBarRowHeight);
    const auto button = [this](const char* name, int col, int line, int image, const QString& hint,
                               bool toggle) {
        auto* b = new QToolButton(ButtonsPanel1);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(ImageListSize, ImageListSize));
        if (image < ImageList1.size())
            b->setIcon(ImageList1.at(image));
        b->setToolTip(hint);
        b->setCheckable(toggle);
        b->setContextMenuPolicy(Qt::PreventContextMenu);
        b->setGeometry(col * kButtonSize, line * kButtonSize, kButtonSize, kButtonSize);
        return b;
    };
    SpeedButtonPlay1 = button("SpeedButtonPlay1", 0, 0, ImagePlay, QStringLiteral("再生"), false);
    SpeedButtonStop1 = button("SpeedButtonStop1", 1, 0, ImageStop, QStringLiteral("停止"), false);
    SpeedButtonLoop1 = button("SpeedButtonLoop1", 2, 0, ImageLoop, QStringLiteral("リピート"), true);
    SpeedButtonSnap2 = button("SpeedButtonSnap2", 3, 0, ImageCamera,
                              QStringLiteral("スナップショット"), false);
    SpeedButtonOpen1 = button("SpeedButtonOpen1", 0, 1, ImageOpen, QStringLiteral("開く"), false);
    SpeedButtonParent1 = button("SpeedButtonParent1", 1, 1, ImageParent,
                                QStringLiteral("親フォルダを開く"), false);
    SpeedButtonFullScreen1 = button("SpeedButtonFullScreen1", 2, 1, ImageFullScreen,
                                    QStringLiteral("フルスクリーン"), true);
    SpeedButtonTopMost1 = button("SpeedButtonTopMost1", 3, 1, ImageTopMost,
                                 QStringLiteral("常に最前面"), true);
    row->addWidget(ButtonsPanel1);

    // Knobs V R C B H S with their letters below, then the reset button.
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
    SpeedButton4 = new QToolButton(TsumamiPanel1);
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
    SpeedButton4->setAutoRaise(true);
    SpeedButton4->setFocusPolicy(Qt::NoFocus);
    SpeedButton4->setIconSize(QSize(ImageListSize, ImageListSize));
    if (ImageHand < ImageList1.size())
        SpeedButton4->setIcon(ImageList1.at(ImageHand));
    SpeedButton4->setToolTip(QStringLiteral("Reset"));
    SpeedButton4->setContextMenuPolicy(Qt::PreventContextMenu);
    SpeedButton4->setGeometry(resetX + (kTsumamiPanelWidth - resetX - kButtonSize) / 2, 21,
                              kButtonSize, kButtonSize);
    row->addWidget(TsumamiPanel1);

    // Status panel: lime text on black, 5 pixels inside a lowered bevel.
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
    row->addWidget(DigiPanel1, 1);

    PanelAll1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(PanelAll1);

    // --- What the buttons and knobs run ---
    const auto runs = [](QToolButton* b, QAction* action) {
        connect(b, &QToolButton::clicked, action, &QAction::trigger);
    };
    const auto calls = [this](QToolButton* b, void (TVindaro1Form::*handler)()) {
        connectHandler(b, &QToolButton::clicked, handler);
    };
    runs(SpeedButtonPlay1, ActionPlay1);
    runs(SpeedButtonStop1, ActionStop1);
    calls(SpeedButtonLoop1, &TVindaro1Form::SpeedButtonLoop1Click);
    runs(SpeedButtonSnap2, ActionSnap1);
    calls(SpeedButtonOpen1, &TVindaro1Form::SpeedButtonOpen1Click);
    runs(SpeedButtonParent1, ActionParent1);
    runs(SpeedButtonFullScreen1, ActionFullScreeen1);
    runs(SpeedButtonTopMost1, ActionTopMost1);
    runs(SpeedButton4, ActionReset1);
    // A toggle button shows its command's state, whatever the click did.
    for (auto [b, action] : {std::pair{SpeedButtonFullScreen1, ActionFullScreeen1},
                             std::pair{SpeedButtonTopMost1, ActionTopMost1}})
        connect(b, &QToolButton::clicked, this, [b, action] { b->setChecked(action->isChecked()); });

    using controls::TTsumami;
    connectHandler(TsumamiVol1, &TTsumami::OnChange, &TVindaro1Form::TsumamiVol1Change);
    connectHandler(TsumamiRate1, &TTsumami::OnChange, &TVindaro1Form::TsumamiRate1Change);
}

}  // namespace vindaro::app
