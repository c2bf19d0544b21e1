#include "engine/dvdnavigator.h"

#include "engine/dvdchapters.h"
#include "engine/enginelog.h"
#include "engine/gsthandles.h"

#include <gst/video/navigation.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vindaro::engine {

namespace {

constexpr int kPollIntervalMs = 500;
constexpr int kVolumeCheckMs = 250;
constexpr int kDiscWatchMs = 1000;
constexpr int kBackwardStepMs = 500;
constexpr gint64 kNsPerSecond = 1000000000;
// After a seek the position answers may still be those from before it (or 0
// straight after the flush): they count once they come near the target (a
// seek lands on the navigation unit before it, up to half a second early),
// or once this long has passed.
constexpr gint64 kSettledBeforeNs = 600000000;
constexpr gint64 kSettledAfterNs = 1500000000;
constexpr qint64 kSettleTimeoutMs = 3000;

GstFormat formatNamed(const char* nick)
{
    return gst_format_get_by_nick(nick);   // GST_FORMAT_UNDEFINED until the DVD source is loaded
}

bool isFolderVolume(const QByteArray& device)
{
    const QString path = QFile::decodeName(device);
    for (const char* ifo : {"VIDEO_TS/VIDEO_TS.IFO", "video_ts/video_ts.ifo", "VIDEO_TS.IFO", "video_ts.ifo"})
        if (QFileInfo(QDir(path).filePath(QString::fromLatin1(ifo))).isFile())
            return true;
    return false;
}

// A drive answers whether it holds a disc; anything else that is no drive
// (an image file) counts as present while it exists.
bool driveHoldsDisc(const QByteArray& device)
{
    const int fd = ::open(device.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    ::close(fd);
    if (status < 0)
        return QFileInfo(QFile::decodeName(device)).isFile();
    return status == CDS_DISC_OK;
}

// A field of /proc/self/mountinfo: spaces, tabs, newlines and backslashes
// are written as octal escapes.
QByteArray unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field.mid(i + 1, 3).toInt(nullptr, 8) > 0) {
            out += char(field.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool underUsualMountPoints(const QByteArray& mountPoint)
{
    for (const char* root : {"/media/", "/run/media/", "/mnt/"})
        if (mountPoint.startsWith(root))
            return true;
    return mountPoint == "/mnt";
}

constexpr const char* kDrive = "/dev/dvd";

}  // namespace

QList<QByteArray> mountedDvdVolumes()
{
    QList<QByteArray> volumes;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return volumes;
    // id parent major:minor root mount-point options ...
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        const QByteArray mountPoint = unescapeMountField(fields[4]);
        if (underUsualMountPoints(mountPoint) && isFolderVolume(mountPoint) && !volumes.contains(mountPoint))
            volumes.append(mountPoint);
    }
    return volumes;
}

QByteArray defaultDvdDevice()
{
    if (driveHoldsDisc(kDrive))
        return QByteArrayLiteral("/dev/dvd");
    const QList<QByteArray> mounted = mountedDvdVolumes();
    return mounted.isEmpty() ? QByteArrayLiteral("/dev/dvd") : mounted.last();
}

QByteArray dvdDeviceForName(const QByteArray& name)
{
    if (name.isEmpty())
        return defaultDvdDevice();
    const QFileInfo info(QFile::decodeName(name));
    if (info.isFile() && info.suffix().compare(QLatin1String("IFO"), Qt::CaseInsensitive) == 0)
        return QFile::encodeName(info.absolutePath());
    return name;
}

bool dvdVolumePresent(const QByteArray& device)
{
    const QFileInfo info(QFile::decodeName(device));
    if (info.isDir())
        return isFolderVolume(device);
    return driveHoldsDisc(device);
}

// ------------------------------------------------------------------ poller

// What one round of queries found. -1 where the source did not answer.
struct DvdAnswers {
    quint64 generation = 0;
    bool volumeGone = false;
    gint64 title = -1;
    gint64 chapter = -1;
    gint64 chapterCount = -1;
    gint64 positionNs = -1;
    gint64 durationNs = -1;
    QSize frame;
    bool buttonSelected = false;
    // The chapter starts of `title`, read once each time the title changes.
    std::optional<std::vector<qint64>> chapterStarts;
};

// The worker thread that asks the source. It holds its own reference on the
// pipeline, so the pipeline outlives every query made here.
class DvdPoller {
public:
    using Deliver = std::function<void(const DvdAnswers&)>;

    DvdPoller(GstElement* playbin, QByteArray device, quint64 generation, Deliver deliver)
        : playbin_(GST_ELEMENT(gst_object_ref(playbin))), device_(std::move(device)),
          generation_(generation), deliver_(std::move(deliver))
    {
        thread_ = std::thread([this] { run(); });
    }

    ~DvdPoller()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void askNow()
    {
        {
            std::lock_guard lock(mutex_);
            askNow_ = true;
        }
        wake_.notify_all();
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            wake_.wait_for(lock, std::chrono::milliseconds(kPollIntervalMs), [this] { return stop_ || askNow_; });
            if (stop_)
                break;
            askNow_ = false;
            lock.unlock();
            const DvdAnswers answers = ask();
            deliver_(answers);
            lock.lock();
            if (answers.volumeGone)
                break;
        }
    }

    DvdAnswers ask()
    {
        DvdAnswers a;
        a.generation = generation_;
        if (!dvdVolumePresent(device_)) {
            a.volumeGone = true;
            return a;
        }
        GstElement* p = playbin_.get();
        const GstFormat title = formatNamed("title");
        const GstFormat chapter = formatNamed("chapter");
        if (title != GST_FORMAT_UNDEFINED && chapter != GST_FORMAT_UNDEFINED) {
            gst_element_query_position(p, title, &a.title);
            gst_element_query_position(p, chapter, &a.chapter);
            gst_element_query_duration(p, chapter, &a.chapterCount);
        }
        gst_element_query_position(p, GST_FORMAT_TIME, &a.positionNs);
        gst_element_query_duration(p, GST_FORMAT_TIME, &a.durationNs);
        a.frame = frameSize(p);
        a.buttonSelected = buttonSelected(p);
        if (a.title > 0 && a.title != startsTitle_) {
            startsTitle_ = a.title;
            a.chapterStarts = dvdChapterStarts(device_, int(a.title));
        }
        return a;
    }

    // The source offers to activate a button only once the menu's button
    // table has come with its picture and one of them is selected; until
    // then the pointer finds no button on the menu.
    static bool buttonSelected(GstElement* playbin)
    {
        const std::unique_ptr<GstQuery, GstMiniObjectUnref> query(gst_navigation_query_new_commands());
        if (!gst_element_query(playbin, query.get()))
            return false;
        guint count = 0;
        gst_navigation_query_parse_commands_length(query.get(), &count);
        for (guint i = 0; i < count; ++i) {
            GstNavigationCommand command = GST_NAVIGATION_COMMAND_INVALID;
            if (gst_navigation_query_parse_commands_nth(query.get(), i, &command)
                && command == GST_NAVIGATION_COMMAND_ACTIVATE)
                return true;
        }
        return false;
    }

    static QSize frameSize(GstElement* playbin)
    {
        GstPad* raw = nullptr;
        g_signal_emit_by_name(playbin, "get-video-pad", 0, &raw);
        PadRef pad(raw);
        if (!pad)
            return {};
        CapsRef caps(gst_pad_get_current_caps(pad.get()));
        if (!caps || gst_caps_get_size(caps.get()) == 0)
            return {};
        const GstStructure* s = gst_caps_get_structure(caps.get(), 0);
        int w = 0, h = 0;
        gst_structure_get_int(s, "width", &w);
        gst_structure_get_int(s, "height", &h);
        return QSize(w, h);
    }

    ElementRef playbin_;
    const QByteArray device_;
    const quint64 generation_;
    const Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool askNow_ = false;
    gint64 startsTitle_ = -1;   // worker thread only
    std::thread thread_;
};

// --------------------------------------------------------------- navigator

struct TDvdNavigator::Impl {
    Impl(TDvdNavigator* owner, GraphSettings& s, std::function<bool()> wants)
        : q(owner), settings(s), wantsPlaying(std::move(wants)) {}

    TDvdNavigator* q;
    GraphSettings& settings;
    std::function<bool()> wantsPlaying;

    ElementRef playbin;
    QByteArray device;
    quint64 generation = 0;
    std::unique_ptr<DvdPoller> poller;
    bool volumeGone = false;
    bool heldByNavigator = false;   // pause(true) holds the picture
    double appliedRate = 1.0;        // the rate of the last seek we made

    // Last answers.
    int title = -1;
    int chapter = -1;
    int chapterCount = 0;
    gint64 positionNs = 0;
    gint64 lengthNs = 0;
    QSize frame;
    bool menuButtons = false;
    std::vector<qint64> chapterStarts;   // of the title answered last; empty when unknown
    std::optional<gint64> settlingTarget;   // a seek made, its picture not yet there
    QElapsedTimer settlingSince;
    bool inChapterEvent = false;

    QTimer volumeCheck;     // while attached: is the volume still there
    QTimer discWatch;       // while detached: did a disc arrive in the default drive
    bool discPresent = false;
    QList<QByteArray> knownMounts;   // DVD-Video volumes mounted at the last look
    void rememberDiscs();
    QTimer backwardScan;
    double backwardSpeed = 1.0;

    // The source may be spoken to: attached and its volume is still there.
    bool usable()
    {
        if (!playbin || volumeGone)
            return false;
        if (!dvdVolumePresent(device)) {
            volumeLost();
            return false;
        }
        return true;
    }
    bool inTitle() const { return title > 0; }
    // A title's picture flows once its length is known: the title answer
    // comes about a second ahead of the picture, and until then the menu
    // may still be showing.
    bool titleSettled() const { return inTitle() && lengthNs > 0; }
    bool titleCommandsAllowed() { return titleSettled() && usable(); }
    std::optional<double> pendingSpeed;   // asked for before the title settled

    void onAnswers(const DvdAnswers& a);
    void volumeLost();
    void checkDisc();
    bool seek(GstFormat format, gint64 target, double rate);
    bool seekInTitle(gint64 targetNs);
    void stepBackwards();
    void stopBackwardScan() { backwardScan.stop(); }
    void sendMouse(const char* event, int button, QPoint at);
    void sendStoredPoint(bool activate, QPoint at);
    gint64 settledPosition(gint64 answered);
    gint64 queryPosition();
    int chapterOnScreen(const DvdAnswers& a) const;
    void forgetAnswers()
    {
        pendingSpeed.reset();
        title = chapter = -1;
        chapterCount = 0;
        positionNs = lengthNs = 0;
        frame = QSize();
        menuButtons = false;
        chapterStarts.clear();
        settlingTarget.reset();
    }
};

void TDvdNavigator::Impl::onAnswers(const DvdAnswers& a)
{
    if (!playbin || a.generation != generation)
        return;
    if (a.volumeGone) {
        volumeLost();
        return;
    }
    const quint64 current = generation;
    const auto stillOurs = [&] { return playbin && generation == current && !volumeGone; };
    positionNs = settledPosition(std::max<gint64>(0, a.positionNs));
    if (!a.frame.isEmpty())
        frame = a.frame;
    if (a.chapterStarts)
        chapterStarts = *a.chapterStarts;
    const int newTitle = a.title >= 0 ? int(a.title) : title;
    const bool titleChanged = newTitle != title;
    title = newTitle;
    chapterCount = inTitle() && a.chapterCount > 0 ? int(a.chapterCount) : 0;
    // A menu's selection may outlast it for a moment into the title.
    menuButtons = !inTitle() && a.buttonSelected;
    // The length comes from the picture's side, which lags behind the title
    // answer: right after a title change it may still be the menu's.
    if (!inTitle() || a.durationNs <= 0)
        lengthNs = 0;
    else if (!titleChanged)
        lengthNs = a.durationNs;
    const int newChapter = chapterOnScreen(a);
    const bool chapterChanged = (newChapter != chapter || titleChanged) && (newChapter > 0 || !inTitle());
    if (chapterChanged || !inTitle())
        chapter = newChapter;
    if (titleChanged) {
        // A new title starts at normal speed, and a scan does not cross titles.
        appliedRate = 1.0;
        pendingSpeed.reset();
        stopBackwardScan();
        qCDebug(lcEngine) << "DVD title" << title;
        Q_EMIT q->OnDVDTitleChange(title);
        if (!stillOurs())
            return;
    }
    if (chapterChanged && inTitle()) {
        qCDebug(lcEngine) << "DVD chapter" << chapter << "of" << chapterCount << "at" << positionNs / 1000000 << "ms";
        inChapterEvent = true;
        Q_EMIT q->OnDVDChapterStart(chapter);
        inChapterEvent = false;
        if (!stillOurs())
            return;
    }
    if (pendingSpeed && titleSettled()) {
        q->playForwards(*std::exchange(pendingSpeed, std::nullopt));
        if (!stillOurs())
            return;
    }
    if (settings.dvd.timeCodeEvents)
        Q_EMIT q->OnDVDCurrentHMSFTime(timeCodeForSeconds(int(positionNs / kNsPerSecond)));
}

// The chapter of the picture on screen: where the title's chapter table is
// known and the title's picture flows, the chapter that holds the picture's
// time; otherwise the source's answer. Inside a title never 0: a missing
// answer (as straight after a seek) keeps the chapter shown.
int TDvdNavigator::Impl::chapterOnScreen(const DvdAnswers& a) const
{
    if (!inTitle())
        return 0;
    if (titleSettled() && !chapterStarts.empty())
        return dvdChapterAt(chapterStarts, positionNs);
    if (a.chapter > 0)
        return int(a.chapter);
    return std::max(chapter, 0);
}

gint64 TDvdNavigator::Impl::settledPosition(gint64 answered)
{
    if (!settlingTarget)
        return answered;
    const bool near = answered >= *settlingTarget - kSettledBeforeNs && answered <= *settlingTarget + kSettledAfterNs;
    if (near || settlingSince.elapsed() > kSettleTimeoutMs) {
        settlingTarget.reset();
        return answered;
    }
    return *settlingTarget;
}

// The picture's position now, as the pipeline answers it, or the target of
// a seek whose picture has not come yet.
gint64 TDvdNavigator::Impl::queryPosition()
{
    gint64 now = 0;
    if (!gst_element_query_position(playbin.get(), GST_FORMAT_TIME, &now) || now < 0)
        return settlingTarget.value_or(positionNs);
    return settledPosition(now);
}

void TDvdNavigator::Impl::volumeLost()
{
    if (volumeGone || !playbin)
        return;
    volumeGone = true;
    volumeCheck.stop();
    backwardScan.stop();
    qCInfo(lcEngine) << "DVD volume gone:" << device;
    Q_EMIT q->OnDVDDiscEjected();
}

// A disc in the drive, or a DVD-Video volume newly mounted under the usual
// mount points (a desktop mounts discs and images there by itself).
void TDvdNavigator::Impl::checkDisc()
{
    const bool present = driveHoldsDisc(kDrive);
    const QList<QByteArray> mounted = mountedDvdVolumes();
    bool arrived = present && !discPresent;
    for (const QByteArray& volume : mounted)
        arrived = arrived || !knownMounts.contains(volume);
    discPresent = present;
    knownMounts = mounted;
    if (arrived && !playbin) {
        qCInfo(lcEngine) << "DVD inserted:" << defaultDvdDevice();
        Q_EMIT q->OnDVDDiscInserted();
    }
}

void TDvdNavigator::Impl::rememberDiscs()
{
    discPresent = driveHoldsDisc(kDrive);
    knownMounts = mountedDvdVolumes();
}

bool TDvdNavigator::Impl::seek(GstFormat format, gint64 target, double rate)
{
    if (format == GST_FORMAT_UNDEFINED)
        return false;
    const bool ok = gst_element_seek(playbin.get(), rate, format, GST_SEEK_FLAG_FLUSH, GST_SEEK_TYPE_SET,
                                     target, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
    qCDebug(lcEngine) << "DVD seek" << gst_format_get_name(format) << target << "rate" << rate
                      << (ok ? "sent" : "refused");
    if (ok) {
        appliedRate = rate;
        // Where the picture will be: the time asked, or the chapter's start.
        settlingTarget.reset();
        if (format == GST_FORMAT_TIME)
            settlingTarget = target;
        else if (target >= 1 && target <= gint64(chapterStarts.size()))
            settlingTarget = chapterStarts[std::size_t(target - 1)];
        settlingSince.start();
    }
    return ok;
}

// A time in the current title, kept inside it: a seek beyond the title
// freezes playback for seconds.
bool TDvdNavigator::Impl::seekInTitle(gint64 targetNs)
{
    gint64 last = lengthNs - kNsPerSecond;
    if (last < 0)
        last = 0;
    return seek(GST_FORMAT_TIME, std::clamp<gint64>(targetNs, 0, last), appliedRate);
}

// Backward scan without a negative rate: every step jumps back far enough
// that, with the half step played forwards meanwhile, the picture moves back
// at the asked speed.
void TDvdNavigator::Impl::stepBackwards()
{
    if (!titleCommandsAllowed()) {
        stopBackwardScan();
        return;
    }
    const gint64 now = queryPosition();
    const gint64 step = gint64((backwardSpeed + 1.0) * kBackwardStepMs * 1000000.0);
    if (now - step <= 0) {
        stopBackwardScan();
        seek(GST_FORMAT_TIME, 0, 1.0);
        return;
    }
    seek(GST_FORMAT_TIME, now - step, 1.0);
}

void TDvdNavigator::Impl::sendMouse(const char* event, int button, QPoint at)
{
    if (!usable())
        return;
    // Through the navigation interface only: the same event sent to the
    // element arrives twice.
    qCDebug(lcEngine) << "DVD pointer" << event << at;
    gst_navigation_send_mouse_event(GST_NAVIGATION(playbin.get()), event, button, at.x(), at.y());
}

TDvdNavigator::TDvdNavigator(GraphSettings& settings, std::function<bool()> wantsPlaying, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(this, settings, std::move(wantsPlaying)))
{
    qRegisterMetaType<DvdTimeCode>();
    d->volumeCheck.setInterval(kVolumeCheckMs);
    connect(&d->volumeCheck, &QTimer::timeout, this, [this] { d->usable(); });
    d->discWatch.setInterval(kDiscWatchMs);
    connect(&d->discWatch, &QTimer::timeout, this, [this] { d->checkDisc(); });
    d->backwardScan.setInterval(kBackwardStepMs);
    connect(&d->backwardScan, &QTimer::timeout, this, [this] { d->stepBackwards(); });
}

TDvdNavigator::~TDvdNavigator()
{
    detach();
}

void TDvdNavigator::attach(GstElement* playbin, const QByteArray& device)
{
    detach();
    d->playbin = ElementRef(GST_ELEMENT(gst_object_ref(playbin)));
    d->device = device;
    d->volumeGone = false;
    d->heldByNavigator = false;
    d->appliedRate = 1.0;
    d->forgetAnswers();
    const quint64 generation = ++d->generation;
    QPointer<TDvdNavigator> self(this);
    d->poller = std::make_unique<DvdPoller>(playbin, device, generation, [self](const DvdAnswers& a) {
        QMetaObject::invokeMethod(self, [self, a] {
            if (self)
                self->d->onAnswers(a);
        }, Qt::QueuedConnection);
    });
    d->discWatch.stop();
    d->volumeCheck.start();
    qCDebug(lcEngine) << "DVD navigator on" << device;
}

void TDvdNavigator::detach()
{
    ++d->generation;
    d->poller.reset();
    d->volumeCheck.stop();
    d->backwardScan.stop();
    d->playbin.reset();
    d->device.clear();
    d->heldByNavigator = false;
    d->forgetAnswers();
    if (d->discWatch.isActive() || d->discPresent)
        d->rememberDiscs();
}

bool TDvdNavigator::attached() const
{
    return d->playbin != nullptr;
}

void TDvdNavigator::setWatchingForDiscs(bool on)
{
    if (!on) {
        d->discWatch.stop();
        return;
    }
    if (!d->discWatch.isActive()) {
        d->rememberDiscs();
        d->discWatch.start();
    }
}

void TDvdNavigator::cellChanged()
{
    if (d->poller)
        d->poller->askNow();
}

// An error from a rendered volume: gone, if it has gone; else unexpected.
void TDvdNavigator::pipelineError()
{
    if (!d->playbin || d->volumeGone)
        return;
    if (!d->usable())
        return;   // reported as ejected
    qCWarning(lcEngine) << "DVD playback error";
    Q_EMIT OnDVDErrorUnexpected();
}

void TDvdNavigator::showRootMenu()
{
    d->stopBackwardScan();
    if (!d->usable())
        return;
    gst_navigation_send_command(GST_NAVIGATION(d->playbin.get()), GST_NAVIGATION_COMMAND_DVD_ROOT_MENU);
    d->appliedRate = 1.0;
}

void TDvdNavigator::playNextChapter()
{
    d->stopBackwardScan();
    if (!d->titleCommandsAllowed() || d->chapter < 1 || d->chapter >= d->chapterCount)
        return;
    d->seek(formatNamed("chapter"), d->chapter + 1, d->appliedRate);
}

void TDvdNavigator::playPrevChapter()
{
    d->stopBackwardScan();
    if (!d->titleCommandsAllowed() || d->chapter <= 1 || d->chapter > d->chapterCount)
        return;
    d->seek(formatNamed("chapter"), d->chapter - 1, d->appliedRate);
}

void TDvdNavigator::playAtTimeInTitle(int title, DvdTimeCode time)
{
    d->stopBackwardScan();
    if (d->titleCommandsAllowed() && title == d->title)
        d->seekInTitle(gint64(secondsForTimeCode(time)) * kNsPerSecond);
    pause(false);   // a picture held for the jump goes on from its new place
}

void TDvdNavigator::playForwards(double speed)
{
    // The player re-applies its forward speed at every chapter start; a
    // backward scan passes chapter starts and goes on to the title's start.
    if (d->inChapterEvent && d->backwardScan.isActive())
        return;
    const bool wasScanning = d->backwardScan.isActive();
    d->stopBackwardScan();
    d->pendingSpeed.reset();
    if (!(speed > 0.0))
        return;
    if (d->inTitle() && !d->titleSettled()) {
        d->pendingSpeed = speed;   // applied once the title's picture flows
        return;
    }
    if (!d->titleCommandsAllowed())
        return;
    if (speed == d->appliedRate && !wasScanning)
        return;
    const gint64 now = d->queryPosition();
    d->seek(GST_FORMAT_TIME, std::clamp<gint64>(now, 0, std::max<gint64>(0, d->lengthNs - kNsPerSecond)), speed);
}

void TDvdNavigator::playBackwards(double speed)
{
    if (!(speed > 0.0) || !d->titleCommandsAllowed())
        return;
    d->backwardSpeed = speed;
    if (d->appliedRate != 1.0)
        playForwards(1.0);
    if (!d->backwardScan.isActive()) {
        d->backwardScan.start();
        d->stepBackwards();
    }
}

bool TDvdNavigator::scanningBackwards() const
{
    return d->backwardScan.isActive();
}

void TDvdNavigator::pause(bool on)
{
    if (on) {
        // A pause on a menu still never completes.
        if (!d->titleCommandsAllowed())
            return;
        d->stopBackwardScan();
        d->heldByNavigator = true;
        gst_element_set_state(d->playbin.get(), GST_STATE_PAUSED);
        return;
    }
    if (std::exchange(d->heldByNavigator, false) && d->usable() && d->wantsPlaying())
        gst_element_set_state(d->playbin.get(), GST_STATE_PLAYING);
}

// Straight to the DVD source, in the stored frame's pixels: no scaling on
// the way has to translate the point, so the point holds whatever size the
// picture was last delivered at.
void TDvdNavigator::Impl::sendStoredPoint(bool activate, QPoint at)
{
    if (!usable())
        return;
    ElementRef source(gst_bin_get_by_name(GST_BIN(playbin.get()), "dvdsrc"));
    PadRef pad(source ? gst_element_get_static_pad(source.get(), "src") : nullptr);
    if (!pad)
        return;
    qCDebug(lcEngine) << "DVD pointer" << (activate ? "click" : "move") << "at stored" << at;
    GstEvent* event = activate ? gst_navigation_event_new_mouse_button_release(1, at.x(), at.y(), GST_NAVIGATION_MODIFIER_NONE)
                               : gst_navigation_event_new_mouse_move(at.x(), at.y(), GST_NAVIGATION_MODIFIER_NONE);
    gst_pad_send_event(pad.get(), event);
}

void TDvdNavigator::selectAtStoredPoint(QPoint storedPoint)
{
    d->sendStoredPoint(false, storedPoint);
}

void TDvdNavigator::activateAtStoredPoint(QPoint storedPoint)
{
    d->stopBackwardScan();
    d->sendStoredPoint(true, storedPoint);
}

void TDvdNavigator::selectAtPosition(QPoint framePoint)
{
    d->sendMouse("mouse-move", 0, framePoint);
}

void TDvdNavigator::activateAtPosition(QPoint framePoint)
{
    d->stopBackwardScan();
    d->sendMouse("mouse-button-release", 1, framePoint);
}

void TDvdNavigator::setOption(Option option, bool value)
{
    switch (option) {
    case Option::NotifyParentalLevelChange: d->settings.dvd.notifyParentalLevelChange = value; break;
    case Option::HMSFTimeCodeEvents: d->settings.dvd.timeCodeEvents = value; break;
    case Option::AudioDuringFFwdRew: d->settings.dvd.audioDuringScan = value; break;
    }
}

int TDvdNavigator::currentTitle() const
{
    return std::max(d->title, 0);
}

int TDvdNavigator::currentChapter() const
{
    return std::max(d->chapter, 0);
}

int TDvdNavigator::numberOfChapters() const
{
    return d->chapterCount;
}

bool TDvdNavigator::inMenu() const
{
    return !d->inTitle();
}

bool TDvdNavigator::menuButtonsAnswer() const
{
    return d->menuButtons;
}

std::optional<DvdTimeCode> TDvdNavigator::totalTitleTime() const
{
    if (!d->inTitle() || d->lengthNs <= 0)
        return std::nullopt;
    return timeCodeForSeconds(int(d->lengthNs / kNsPerSecond));
}

QSize TDvdNavigator::frameSize() const
{
    return d->frame;
}

QByteArray TDvdNavigator::device() const
{
    return d->device;
}

DvdTimeCode TDvdNavigator::timeCodeForSeconds(int seconds)
{
    seconds = std::clamp(seconds, 0, 255 * 3600 + 3599);
    return DvdTimeCode{quint8(seconds / 3600), quint8(seconds % 3600 / 60), quint8(seconds % 3600 % 60), 0};
}

int TDvdNavigator::secondsForTimeCode(const DvdTimeCode& time)
{
    return time.hours * 3600 + time.minutes * 60 + time.seconds;
}

}  // namespace vindaro::engine
