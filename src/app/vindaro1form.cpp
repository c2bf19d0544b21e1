#include "app/vindaro1form.h"

#include "app/application.h"
#include "app/fullscreen.h"
#include "app/paths/dvdpath.h"
#include "app/paths/graphpath.h"
#include "app/paths/realmediapath.h"
#include "controls/dstrackbar.h"
#include "engine/filtergraph.h"
#include "app/logging.h"
#include "controls/tsumami.h"
#include "engine/videowindow.h"
#include "platform/windowregistry.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QTimer>
#include <QUrl>

namespace vindaro::app {

namespace {

// The extensions offered by the open dialog's first filter, in their order
// (some stand twice, as they always have).
const char* const kMediaExtensions[] = {
    ".cda", ".ivf", ".aif", ".aifc", ".aiff", ".asf", ".asx", ".avi", ".wav", ".wax",
    ".wma", ".wmv", ".wvx", ".wmp", ".wmx", ".asx", ".wax", ".wvx", ".wmx", ".m3u",
    ".mpeg", ".mpg", ".m1v", ".mp2", ".mp3", ".mpa", ".mpe", ".mpv2", ".m3u", ".mid",
    ".midi", ".rmi", ".au", ".snd", ".mp4", ".ogg", ".ogm", ".mkv"};

}  // namespace

QString buildOpenDialogFilter(const QList<QByteArray>& extensions)
{
    QString filter = QStringLiteral("再生できそうなファイル|");
    for (const QByteArray& e : extensions)
        filter += QLatin1Char('*') + QString::fromLatin1(e) + QLatin1Char(';');
    filter += QStringLiteral("VIDEO_TS.IFO;");
    filter += QStringLiteral("|すべてのファイル|*.*");
    return filter;
}

QString toQtFileDialogFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // "*.*" means every file where it comes from; here it would leave out
        // the names without a dot.
        for (QString& p : patterns)
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        filters << parts.at(i) + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
                       + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

TVindaro1Form::TVindaro1Form(NameList arguments, platform::WindowRegistry* registry,
                             QWidget* parent)
    : QWidget(parent), registry_(registry)
{
    FormCreate(arguments);
}

TVindaro1Form::~TVindaro1Form()
{
    mpris_.reset();   // off the bus before anything it reads goes
    CloseSnapshots();
    // The picture goes back into this window first, so that it goes with it.
    if (FullScreen1) {
        FullScreen1->stop();
        delete FullScreen1;
    }
    if (registry_)
        registry_->unregisterWindow();
}

void TVindaro1Form::FormCreate(const NameList& arguments)
{
    if (registry_)
        registry_->registerWindow();
    setWindowTitle(QString::fromUtf8(kCaption));
    FilterGraph1 = new engine::TFilterGraph(this);
    buildActions();
    buildLayout();
    setUpPaths();
    buildPopupMenu();
    FilterGraph1->setVideoWindow(VideoWindow);
    createDropTarget();
    createNoiseScreen();

    OpenTimer1 = new QTimer(this);
    OpenTimer1->setInterval(500);

    // The lists start empty; the extension list serves the open dialog only.
    S.HistoryList.clear();
    S.PendingFiles.clear();
    S.PendingURLs.clear();
    S.MediaExtensions.clear();
    for (const char* e : kMediaExtensions)
        S.MediaExtensions.append(QByteArray(e));
    OpenDialogFilter = buildOpenDialogFilter(S.MediaExtensions);

    S.VideoWidth = 0;
    S.VideoHeight = 0;
    UpdateDigiLabel();
    S.Connecting = false;
    S.AltLatch = false;
    connectComponents();
    setUpMediaInfo();
    setUpWindowModes();
    setUpInput();
    setUpDvd();

    LoadSettings();
    CommandLineStep(arguments);
    real_->TestRealMedia();
    qCInfo(lcWindow) << "main window created;" << S.PendingFiles.size() << "file(s) queued";
}

// Engine events, the seek bar, the knobs and the timers reach their handlers
// here (the commands in actions.cpp, the buttons in layout.cpp); every handler
// runs guarded so that an error ends only that handler.
void TVindaro1Form::connectComponents()
{
    using engine::TFilterGraph;
    connectHandler(FilterGraph1, &TFilterGraph::OnGraphComplete, &TVindaro1Form::FilterGraph1GraphComplete);
    connectHandler(FilterGraph1, &TFilterGraph::OnGraphPaused, &TVindaro1Form::FilterGraph1GraphPaused);
    connectHandler(FilterGraph1, &TFilterGraph::OnActivate, &TVindaro1Form::FilterGraph1Activate);
    connectHandler(FilterGraph1, &TFilterGraph::renderFinished, &TVindaro1Form::FilterGraph1RenderFinished);
    connect(FilterGraph1, &TFilterGraph::OnGraphVideoSizeChanged, this,
            [this](quint16 w, quint16 h) {
                runGuarded([this, w, h] { FilterGraph1GraphVideoSizeChanged(w, h); });
            });
    if (DSTrackBar1) {
        using controls::TDSTrackBar;
        connectHandler(DSTrackBar1, &TDSTrackBar::OnChange, &TVindaro1Form::DSTrackBar1Change);
        connect(DSTrackBar1, &TDSTrackBar::OnTimer, this, [this](qint64 pos, qint64 dur) {
            runGuarded([this, pos, dur] { DSTrackBar1Timer(pos, dur); });
        });
        // After every seek made with the mouse the volume is sent again. While
        // paused or stopped nothing else refreshes the status text, which would
        // otherwise keep the time from before the seek.
        connect(DSTrackBar1, &TDSTrackBar::OnSetPos, this, [this] {
            runGuarded([this] {
                ApplyVolume();
                if (FilterGraph1->state() != engine::GraphState::gsPlaying)
                    UpdateDigiLabel();
            });
        });
    }
    using controls::TTsumami;
    connectHandler(TsumamiVol1, &TTsumami::OnChange, &TVindaro1Form::TsumamiVol1Change);
    connectHandler(TsumamiRate1, &TTsumami::OnChange, &TVindaro1Form::TsumamiRate1Change);
    connectHandler(TsumamiBright1, &TTsumami::OnChange, &TVindaro1Form::TsumamiBright1Change);
    connectHandler(TsumamiContrast1, &TTsumami::OnChange, &TVindaro1Form::TsumamiContrast1Change);
    connectHandler(TsumamiHue1, &TTsumami::OnChange, &TVindaro1Form::TsumamiHue1Change);
    connectHandler(TsumamiSaturation1, &TTsumami::OnChange, &TVindaro1Form::TsumamiSaturation1Change);
    connectHandler(OpenTimer1, &QTimer::timeout, &TVindaro1Form::OpenTimer1Timer);
}

void TVindaro1Form::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        runGuarded([this] { FormShow(); });
}

void TVindaro1Form::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        runGuarded([this] { FormHide(); });
}

void TVindaro1Form::closeEvent(QCloseEvent* event)
{
    bool allow = true;
    runGuarded([&] { allow = FormCloseQuery(); });
    if (allow) {
        // A knob change still waiting for its save is not lost at exit.
        if (SaveTimer1 && SaveTimer1->isActive())
            runGuarded([this] { SaveSettings(); });
        CloseSnapshots();
        event->accept();
    }
    else
        event->ignore();
}

void TVindaro1Form::FormShow()
{
    RegisterDropTarget(true);
    const bool firstShow = !OpenTimer1->isActive();
    OpenTimer1->start();
    // Names from the command line would otherwise wait a whole tick before
    // the first open; the queues are drained once as soon as the window can
    // paint, then every 500 ms.
    if (firstShow)
        QTimer::singleShot(0, this, [this] { runGuarded([this] { OpenTimer1Timer(); }); });
    qCDebug(lcWindow) << "shown";
}

void TVindaro1Form::FormHide()
{
    RegisterDropTarget(false);
    qCDebug(lcWindow) << "hidden";
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    // Hidden for full screen: the place from before it, which a maximise
    // that asked for full screen may have changed meanwhile.
    const bool forFullScreen = fullScreen() && windowed_.isValid();
    const QRect client = forFullScreen ? windowed_ : geometry();
    const QPoint frame = forFullScreen ? windowedFrame_ : frameGeometry().topLeft();
    S.SavedLeft = frame.x();
    S.SavedTop = frame.y();
    S.SavedWidth = client.width();
    S.SavedHeight = client.height();
    SaveSettings();
}

// Closing with media open only closes the media; the window stays.
bool TVindaro1Form::FormCloseQuery()
{
    if (mediaOpen()) {
        qCInfo(lcWindow) << "close request: closing the media, keeping the window";
        CloseMedia();
        return false;
    }
    qCInfo(lcWindow) << "close request: closing the window";
    return true;
}

void TVindaro1Form::FileExit1Execute()
{
    close();
}

// The address is a setting: only a web address is handed to the browser,
// never a local file or another program's scheme.
void TVindaro1Form::BrowseURL1Execute()
{
    const QUrl url(HomePageUrl);
    if (url.isValid()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        QDesktopServices::openUrl(url);
    else
        qCWarning(lcWindow) << "home page address is no web address:" << HomePageUrl;
}

}  // namespace vindaro::app
