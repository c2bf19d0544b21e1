/*
 * Hosts a GStreamer-based RealMedia player as a widget implementing IRealAudio. A source goes
 * through SourceResolver to a media name, and a local file may first be indexed on the thread pool
 * before the filter graph prerolls it. graphRendered then holds the clip at its start, and starts
 * play if Play was asked for while contacting. OpenSerial and State let the results of
 * asynchronous steps drop once a newer source has been set. Settings live in a map keyed by slot,
 * and position reports come from a timer only while tracking is on and a clip is open.
 */
#include "realmedia/trealaudio.h"

#include "engine/elements.h"
#include "engine/filtergraph.h"
#include "engine/rmindex.h"
#include "engine/videowindow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QPointer>
#include <QThreadPool>
#include <QFile>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <cmath>

Q_LOGGING_CATEGORY(lcRealAudio, "vindaro.realmedia", QtWarningMsg)

namespace vindaro::realmedia {

namespace {

// While tracking, the position is reported four times a second.
constexpr int kPositionIntervalMs = 250;

// The mouse flags of a pointer event, as the component reports them:
// 1 left button, 2 right, 4 Shift, 8 Ctrl, 16 middle.
qint16 mouseFlags(const QMouseEvent* event)
{
    // For example, left button with Ctrl held gives 0x01 | 0x08 = 9.
    qint16 flags = 0;
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons & Qt::LeftButton)
        flags |= 0x01;
    if (buttons & Qt::RightButton)
        flags |= 0x02;
    if (event->modifiers() & Qt::ShiftModifier)
        flags |= 0x04;
    if (event->modifiers() & Qt::ControlModifier)
        flags |= 0x08;
    if (buttons & Qt::MiddleButton)
        flags |= 0x10;
    return flags;
}

}  // namespace

bool TRealAudio::elementsAvailable()
{
    // The constructor throws when any of these is missing, so this is checked before a player is
    // made.
    return engine::elementsExist({"rmdemux", "avdec_rv10", "avdec_rv20", "avdec_ac3"});
}

TRealAudio::TRealAudio(QWidget* parent) : QWidget(parent)
{
    if (!elementsAvailable())
        throw RealAudioError("The RealMedia player cannot be created: its GStreamer elements "
                             "(rmdemux and the libav decoders) are missing");
    // Every known slot is entered here, so setBooleanSetting can reject any other slot by its
    // contains test.
    Settings = {{WantMouseEvents, false}, {AutoRewind, false}, {OwnContextMenu, false},
                {AutoStart, false},       {WantKeyboard, false}, {Mute, false},
                {KeepLastFrame, false},   {ErrorDialogs, false}, {TrackPosition, false}};
    setFocusPolicy(Qt::NoFocus);
    Video = new engine::TVideoWindow(this);
    Video->setGeometry(rect());
    // The filter lets mouse moves over the video surface be reported in this widget's coordinates.
    Video->installEventFilter(this);
    Graph = new engine::TFilterGraph(this);
    Graph->setVideoWindow(Video);
    PositionTimer = new QTimer(this);
    PositionTimer->setInterval(kPositionIntervalMs);
    connect(PositionTimer, &QTimer::timeout, this, &TRealAudio::reportPosition);
    connect(Graph, &engine::TFilterGraph::renderFinished, this, &TRealAudio::graphRendered);
    connect(Graph, &engine::TFilterGraph::OnGraphComplete, this, &TRealAudio::graphComplete);
    // SetSource resets these to 0, so the getters give 0 until the engine reports a size.
    connect(Graph, &engine::TFilterGraph::OnGraphVideoSizeChanged, this, [this](quint16 w, quint16 h) {
        ClipWidth = w;
        ClipHeight = h;
    });
    connect(Graph, &engine::TFilterGraph::OnErrorAbort, this, [this](const QString& reason) {
        // Abort errors count only once a clip is open; before that they are ignored here.
        if (Open)
            openFailed(QStringLiteral("クリップの再生が止まりました: %1（%2）").arg(Resolver.media(), reason));
    });
    // These arrive only when start returned Pending; otherwise SetSource handles the outcome
    // itself.
    connect(&Resolver, &SourceResolver::resolved, this, &TRealAudio::openMedia);
    connect(&Resolver, &SourceResolver::failed, this, &TRealAudio::openFailed);
}

TRealAudio::~TRealAudio()
{
    Resolver.cancel();
    Graph->setVideoWindow(nullptr);
}

void TRealAudio::setOpenTimeoutMs(int ms)
{
    Graph->setRenderTimeoutMs(ms);
}

void TRealAudio::setBooleanSetting(int slot, bool on)
{
    // Unknown slots throw rather than being added, which keeps the map to the slots entered in the
    // constructor.
    if (!Settings.contains(slot))
        throw RealAudioError(QStringLiteral("no setting at place %1").arg(slot).toStdString());
    Settings[slot] = on;
    switch (slot) {
    case WantMouseEvents:
        Video->setMouseTracking(on);
        setMouseTracking(on);
        break;
    case WantKeyboard:
        applyFocusPolicy();
        break;
    case Mute:
        applyVolume();
        break;
    case TrackPosition:
        // Turning tracking on starts the timer only for an open clip; otherwise graphRendered
        // starts it once the clip opens.
        if (!on)
            PositionTimer->stop();
        else if (Open)
            PositionTimer->start();
        break;
    default:
        break;
    }
}

bool TRealAudio::booleanSetting(Setting setting) const
{
    return Settings.value(setting, false);
}

void TRealAudio::applyFocusPolicy()
{
    // The video surface takes the same policy, so a click on the picture can also give keyboard
    // focus.
    const Qt::FocusPolicy policy = booleanSetting(WantKeyboard) ? Qt::ClickFocus : Qt::NoFocus;
    setFocusPolicy(policy);
    Video->setFocusPolicy(policy);
}

void TRealAudio::SetConsole(const QString& console)
{
    Console = console;
}

void TRealAudio::SetSource(const QString& source)
{
    qCInfo(lcRealAudio) << "source:" << source;
    // Bumping the serial makes a pending index scan of an earlier source drop its result.
    ++OpenSerial;
    PlayWanted = false;
    Open = false;
    PositionTimer->stop();
    ClipWidth = ClipHeight = 0;
    Graph->setActive(false);
    Video->clearVideo();
    // Flash is refused by its name before any resolving, leaving the player stopped.
    if (sourceKindByName(source) == SourceKind::Flash) {
        setState(psStopped);
        throw RealAudioError(SourceResolver::flashRefusal().toStdString());
    }
    setState(psContacting);
    // A local source resolves or fails at once; a failure throws the resolver's message for the
    // user.
    switch (Resolver.start(source)) {
    case SourceResolver::Outcome::Resolved:
        openMedia(Resolver.media());
        break;
    case SourceResolver::Outcome::Failed:
        setState(psStopped);
        throw RealAudioError(Resolver.error().toStdString());
    case SourceResolver::Outcome::Pending:
        break;   // a list is fetched; openMedia or openFailed follows
    }
}

// Starts the engine on the resolved media and returns; the outcome arrives
// as the graph's renderFinished (graphRendered). A newer source, or the
// component going away, cancels the render under way.
void TRealAudio::openMedia(const QString& media)
{
    qCInfo(lcRealAudio) << "opening" << media;
    Graph->setActive(true);
    applyVolume();
    const QByteArray name = Resolver.mediaName();
    // A URL goes to the engine as its text; only a local path starts with '/'.
    if (!name.startsWith('/')) {
        Graph->renderFile(name);
        return;
    }
    // A file without an index gets one, scanned on a worker thread, so that
    // the seek bar can move in it; the engine opens the file as it is when
    // it has an index or is no RealMedia at all.
    const quint64 open = ++OpenSerial;
    QPointer<TRealAudio> self(this);
    QThreadPool::globalInstance()->start([self, name, open] {
        std::shared_ptr<const engine::RmIndexedFile> indexed = engine::buildRmIndex(name);
        // The result is handed to the GUI thread through a queued call on the application object;
        // the QPointer is only read there.
        QMetaObject::invokeMethod(qApp, [self, name, open, indexed] {
            if (!self || self->OpenSerial != open || self->State != psContacting)
                return;   // a newer source, or the component gone
            // Without an index URI the file is opened as it is.
            const QByteArray uri = indexed ? engine::rmIndexedUri(indexed) : QByteArray();
            self->Graph->renderFile(uri.isEmpty() ? name : uri);
        }, Qt::QueuedConnection);
    });
}

void TRealAudio::graphRendered(engine::RenderOutcome outcome, const QString& reason)
{
    // A render result that arrives after the player left contacting is stale, for example after
    // openFailed set it stopped.
    if (State != psContacting)
        return;
    if (outcome != engine::RenderOutcome::Prerolled) {
        openFailed(outcome == engine::RenderOutcome::TimedOut
                       ? QStringLiteral("クリップが応答しません（開くのを待ちきれませんでした）: %1").arg(Resolver.media())
                       : QStringLiteral("クリップを再生できません: %1（%2）")
                             .arg(Resolver.media(), reason.isEmpty() ? QStringLiteral("理由は分かりません") : reason));
        Q_EMIT openFinished(outcome, reason);
        return;
    }
    // Held at the start. The engine also learns here whether the clip can
    // seek at all (RealMedia without an index cannot).
    Graph->stop();
    Open = true;
    if (booleanSetting(TrackPosition))
        PositionTimer->start();
    setState(psStopped);
    // One report at opening gives a tracker the clip's length before play.
    reportPosition();
    Q_EMIT openFinished(outcome, QString());
    // A Play that came while contacting set PlayWanted and is carried out now.
    if (PlayWanted || booleanSetting(AutoStart))
        Play();
}

void TRealAudio::openFailed(const QString& why)
{
    // Reached from a resolver failure, an engine abort or a failed render; it returns to the empty
    // state SetSource starts from and tells the host.
    qCWarning(lcRealAudio) << "cannot open:" << why;
    Open = false;
    PlayWanted = false;
    Graph->setActive(false);
    Video->clearVideo();
    setState(psStopped);
    Q_EMIT failed(why);
    if (booleanSetting(ErrorDialogs))
        QMessageBox::warning(this, QStringLiteral("RealMedia"), why);
}

void TRealAudio::setState(qint32 state)
{
    // Events fire only on a real change, so stopping twice raises one event.
    if (state == State)
        return;
    State = state;
    qCDebug(lcRealAudio) << "play state" << state;
    firePlayStateChange(state);
}

void TRealAudio::Play()
{
    // Play while contacting is remembered, not run; graphRendered honours it.
    if (State == psContacting) {
        PlayWanted = true;
        return;
    }
    if (!Open)
        return;
    Graph->run();
    setState(psPlaying);
}

void TRealAudio::Pause()
{
    PlayWanted = false;
    // A stopped clip stays stopped rather than becoming paused.
    if (!Open || State == psStopped)
        return;
    Graph->pause();
    setState(psPaused);
    reportPosition();
}

void TRealAudio::Stop()
{
    PlayWanted = false;
    if (!Open)
        return;
    // Paused first, then rewind(false) holds the clip at its start; the picture stays only with
    // KeepLastFrame.
    Graph->pause();
    setState(psStopped);
    rewind(false);
    if (!booleanSetting(KeepLastFrame))
        Video->clearVideo();
}

void TRealAudio::graphComplete()
{
    // At the end of the stream, Loop plays again from the start; otherwise the clip stops at its
    // end unless AutoRewind takes it back.
    if (Loop) {
        rewind(true);
        return;
    }
    Graph->pause();
    setState(psStopped);
    if (booleanSetting(AutoRewind))
        rewind(false);
    else
        reportPosition();
}

// Back to the start of the clip, playing on or held there. The engine
// starts a clip that cannot seek over from its beginning.
void TRealAudio::rewind(bool play)
{
    if (!Open)
        return;
    if (play) {
        Graph->seekToStart();
        Graph->run();
        setState(psPlaying);
    } else {
        Graph->stop();
    }
    reportPosition();
}

void TRealAudio::SetLoop(bool loop)
{
    Loop = loop;
}

void TRealAudio::SetVolume(quint16 level)
{
    // The level is unsigned, so only values above 100 can be out of range.
    if (level > 100)
        throw RealAudioError(QStringLiteral("volume %1 is outside 0..100").arg(level).toStdString());
    Volume = level;
    applyVolume();
}

// The level is a share of full loudness: 50 is half the amplitude.
void TRealAudio::applyVolume()
{
    // While the graph is inactive nothing is applied; openMedia calls this after activating it, so
    // the stored level takes effect then.
    if (!Graph->active())
        return;
    const bool silent = booleanSetting(Mute) || Volume == 0;
    // Mute or 0 gives silence; level 50 asks for an amplitude of 0.5.
    Graph->setVolume(silent ? 0 : engine::volumeForAmplitude(Volume / 100.0));
}

qint32 TRealAudio::GetPosition()
{
    // 0 with no clip open, or while the engine knows no position.
    return Open ? qint32(Graph->currentPositionMs().value_or(0)) : 0;
}

qint32 TRealAudio::GetLength()
{
    return Open ? qint32(Graph->durationMs()) : 0;
}

qint32 TRealAudio::GetClipWidth()
{
    return ClipWidth;
}

qint32 TRealAudio::GetClipHeight()
{
    return ClipHeight;
}

bool TRealAudio::CanPause()
{
    // A length of 0 is taken as a live stream, which can only stop.
    return Open && Graph->durationMs() > 0;   // a live stream can only stop
}

void TRealAudio::SetPosition(qint32 positionMs)
{
    if (positionMs < 0)
        throw RealAudioError(QStringLiteral("position %1 ms is before the start").arg(positionMs).toStdString());
    if (!Open)
        return;
    const qint64 length = Graph->durationMs();
    // With a 60000 ms clip, a request for 90000 seeks to 60000; with an unknown length the request
    // passes unchanged.
    Graph->seekMs(length > 0 ? std::min<qint64>(positionMs, length) : positionMs);
    reportPosition();
}

void TRealAudio::reportPosition()
{
    if (booleanSetting(TrackPosition) && Open)
        firePositionChange(GetPosition(), GetLength());
}

bool TRealAudio::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Video && event->type() == QEvent::MouseMove && booleanSetting(WantMouseEvents)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The point is mapped from the video surface to this widget, so the host gets coordinates
        // relative to the component.
        const QPoint at = Video->mapTo(this, mouse->position().toPoint());
        fireMouseMove(mouseFlags(mouse), qint16(at.x()), qint16(at.y()));
    }
    return QWidget::eventFilter(watched, event);   // the event goes on to the host
}

void TRealAudio::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Video->setGeometry(rect());
}

void TRealAudio::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepting stops the event here; ignoring lets it go on to the parent widget.
    if (booleanSetting(OwnContextMenu))
        event->accept();   // no menu of its own: the click ends here
    else
        event->ignore();
}

}  // namespace vindaro::realmedia
