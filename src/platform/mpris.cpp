/*
 * Publishes the player on the D-Bus session bus under the MPRIS interfaces. MprisService owns a
 * bare QObject carrying two adaptors, one for the root interface and one for Player, whose
 * properties read the player's nowPlaying() snapshot and whose methods call back into the service.
 * Each control method checks the snapshot's capabilities before telling the MprisPlayerControl,
 * then calls refresh(), which compares a new snapshot with the last one sent and emits one
 * PropertiesChanged holding only what differs. refresh does nothing until publish() has succeeded;
 * seeks are announced apart from it, through the seeked signal.
 */
#include "platform/mpris.h"

#include "platform/desktopentry.h"
#include "platform/platformlogging.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vindaro::platform {

namespace {

// The interface named in every PropertiesChanged signal; every property refresh reports belongs to
// Player.
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// C0 controls and DEL; for a QString each UTF-16 unit is tested on its own.
bool isControlCharacter(uint c)
{
    return c < 0x20 || c == 0x7f;
}

bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return isControlCharacter(c.unicode()); });
}

bool hasControlCharacter(const QByteArray& bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return isControlCharacter(uchar(c)); });
}

// a + b without running past either end of the 64-bit range.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // On overflow the sign of b gives the direction: e.g. a near the maximum plus a positive
    // offset yields the maximum instead of wrapping to a negative number.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// The fields that make up Metadata; refresh resends Metadata only when one of them differs, so a
// change of status, volume or a capability alone does not resend it.
bool sameTrack(const MprisNowPlaying& a, const MprisNowPlaying& b)
{
    return a.trackNumber == b.trackNumber && a.lengthUs == b.lengthUs && a.title == b.title
           && a.url == b.url && a.tags == b.tags;
}

// The root interface: who the player is, raising its window, ending it.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    MprisRootAdaptor(QObject* carrier, MprisService& service)
        : QDBusAbstractAdaptor(carrier), service_(service)
    {
    }
    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return service_.identity().identity; }
    QString desktopEntry() const { return service_.identity().desktopEntry; }
    QStringList supportedUriSchemes() const { return service_.uriSchemes(); }
    QStringList supportedMimeTypes() const { return service_.mimeTypes(); }

public Q_SLOTS:
    void Raise() { service_.raise(); }
    void Quit() { service_.quit(); }

private:
    MprisService& service_;
};

// The Player interface: transport, position, volume, rate and what plays.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    MprisPlayerAdaptor(QObject* carrier, MprisService& service)
        : QDBusAbstractAdaptor(carrier), service_(service)
    {
        // Relays the service's seeked signal as the Player interface's Seeked signal, carrying the
        // new position in microseconds.
        connect(&service, &MprisService::seeked, this, &MprisPlayerAdaptor::Seeked);
    }
    QString playbackStatus() const { return mprisStatusText(now().status); }
    double rate() const { return now().rate; }
    void setRate(double rate) { service_.setRate(rate); }
    QString loopStatus() const { return mprisLoopStatusText(now().repeat); }
    void setLoopStatus(const QString& status) { service_.setLoopStatus(status); }
    QVariantMap metadata() const { return mprisMetadata(now()); }
    double volume() const { return now().volume; }
    void setVolume(double volume) { service_.setVolume(volume); }
    // Read live from the player rather than from the snapshot, and never sent in
    // PropertiesChanged; clients follow it through Seeked.
    qlonglong position() const { return service_.player().positionUs(); }
    double minimumRate() const { return service_.identity().minimumRate; }
    double maximumRate() const { return service_.identity().maximumRate; }
    bool canGoNext() const { return now().canGoNext; }
    bool canGoPrevious() const { return now().canGoPrevious; }
    bool canPlay() const { return now().canPlay; }
    bool canPause() const { return now().canPause; }
    bool canSeek() const { return now().canSeek; }
    bool canControl() const { return true; }

public Q_SLOTS:
    void Next() { service_.next(); }
    void Previous() { service_.previous(); }
    void Pause() { service_.pause(); }
    void PlayPause() { service_.playPause(); }
    void Stop() { service_.stop(); }
    void Play() { service_.play(); }
    void Seek(qlonglong Offset) { service_.seekBy(Offset); }
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position)
    {
        service_.setPosition(TrackId.path(), Position);
    }
    void OpenUri(const QString& Uri) { service_.openUri(Uri); }

Q_SIGNALS:
    void Seeked(qlonglong Position);

private:
    // A fresh snapshot for each property read; nothing is cached in the adaptor.
    MprisNowPlaying now() const { return service_.player().nowPlaying(); }
    MprisService& service_;
};

}  // namespace

QString mprisStatusText(MprisStatus status)
{
    switch (status) {
    case MprisStatus::Playing: return QStringLiteral("Playing");
    case MprisStatus::Paused: return QStringLiteral("Paused");
    case MprisStatus::Stopped: break;
    }
    return QStringLiteral("Stopped");
}

QVariantMap mprisMetadata(const MprisNowPlaying& now)
{
    QVariantMap map;
    // Track number 0 means nothing is loaded: an empty map, without even a trackid.
    if (now.trackNumber == 0)
        return map;
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(MprisService::trackIdPath(now.trackNumber))));
    // A length of 0 or less is left out rather than reported.
    if (now.lengthUs > 0)
        map.insert(QStringLiteral("mpris:length"), qlonglong(now.lengthUs));
    map.insert(QStringLiteral("xesam:title"), now.title);
    map.insert(QStringLiteral("xesam:url"), now.url);
    const MprisTags& tags = now.tags;
    const auto text = [&map](const char* key, const QString& value) {
        if (!value.isEmpty())
            map.insert(QString::fromLatin1(key), value);
    };
    const auto list = [&map](const char* key, const QStringList& value) {
        if (!value.isEmpty())
            map.insert(QString::fromLatin1(key), value);
    };
    const auto number = [&map](const char* key, int value) {
        if (value > 0)
            map.insert(QString::fromLatin1(key), value);
    };
    list("xesam:artist", tags.artists);
    text("xesam:album", tags.album);
    list("xesam:albumArtist", tags.albumArtists);
    list("xesam:genre", tags.genres);
    list("xesam:composer", tags.composers);
    // xesam:comment is a list of strings, so the single comment is wrapped in a one-item list.
    if (!tags.comment.isEmpty())
        list("xesam:comment", {tags.comment});
    number("xesam:trackNumber", tags.trackNumber);
    number("xesam:discNumber", tags.discNumber);
    text("xesam:contentCreated", tags.date);
    return map;
}

QString mprisLoopStatusText(bool repeat)
{
    return repeat ? QStringLiteral("Track") : QStringLiteral("None");
}

QString MprisService::trackIdPath(int trackNumber)
{
    // 0 gives kNoTrack; any other number, e.g. 3, gives a path ending in /track/3, the id
    // setPosition compares a request against.
    if (trackNumber == 0)
        return kNoTrack;
    return QStringLiteral("/org/mpris/MediaPlayer2/vindaro/track/%1").arg(trackNumber);
}

MprisService::MprisService(MprisPlayerControl& player, MprisIdentity identity, QObject* parent)
    : QObject(parent), player_(player), identity_(std::move(identity)), busObject_(new QObject(this))
{
    new MprisRootAdaptor(busObject_, *this);
    new MprisPlayerAdaptor(busObject_, *this);
}

QStringList MprisService::uriSchemes() const
{
    // Computed on the first call and then cached; an identity without a uriSchemes callback offers
    // none, so openUri refuses every address.
    if (!uriSchemes_)
        uriSchemes_ = identity_.uriSchemes ? identity_.uriSchemes() : QStringList();
    return *uriSchemes_;
}

QStringList MprisService::mimeTypes() const
{
    // Without a callback the MIME types come from DesktopEntryMimeTypes().
    if (!mimeTypes_)
        mimeTypes_ = identity_.mimeTypes ? identity_.mimeTypes() : DesktopEntryMimeTypes();
    return *mimeTypes_;
}

MprisService::~MprisService()
{
    // Nothing was registered unless publish() succeeded; otherwise the object and the bus name it
    // won are given back.
    if (!published())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    bus.unregisterService(busName_);
}

bool MprisService::publish()
{
    if (published())
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcMpris) << "no session bus, the desktop's player controls are not offered:"
                        << bus.lastError().message();
        return false;
    }
    // The object is registered before any name is requested, so a client that sees the name finds
    // the interfaces already there; it is unregistered again when no name is won.
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), busObject_,
                            QDBusConnection::ExportAdaptors)) {
        qCInfo(lcMpris) << "the player object cannot be offered on the session bus:"
                        << bus.lastError().message();
        return false;
    }
    const QString name = QString::fromLatin1(kBusName);
    // The plain name first, then one with '.instance' and this process id, so a second player
    // still appears under a name of its own.
    const QStringList names{name, name + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())};
    for (const QString& candidate : names) {
        // With DontQueueService and DontAllowReplacement a taken name fails at once, and a name
        // won here cannot be taken away later.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            bus.interface()->registerService(candidate, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            busName_ = candidate;
            // The snapshot at publishing is the base for the first refresh, which reports only
            // what changed after it.
            last_ = player_.nowPlaying();
            qCInfo(lcMpris) << "offered on the session bus as" << busName_;
            return true;
        }
        qCInfo(lcMpris) << "bus name not had:" << candidate
                        << (reply.isValid() ? QStringLiteral("taken") : reply.error().message());
    }
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    return false;
}

void MprisService::refresh()
{
    if (!published())
        return;
    const MprisNowPlaying now = player_.nowPlaying();
    if (now == last_)
        return;
    QVariantMap changed;
    if (now.status != last_.status)
        changed.insert(QStringLiteral("PlaybackStatus"), mprisStatusText(now.status));
    if (!sameTrack(now, last_))
        changed.insert(QStringLiteral("Metadata"), mprisMetadata(now));
    if (now.volume != last_.volume)
        changed.insert(QStringLiteral("Volume"), now.volume);
    if (now.rate != last_.rate)
        changed.insert(QStringLiteral("Rate"), now.rate);
    if (now.repeat != last_.repeat)
        changed.insert(QStringLiteral("LoopStatus"), mprisLoopStatusText(now.repeat));
    // Each capability flag goes in only when it flipped; e.g. canGoNext going from true to false
    // adds CanGoNext=false and nothing for the unchanged flags.
    const auto flag = [&](const char* name, bool nowValue, bool before) {
        if (nowValue != before)
            changed.insert(QString::fromLatin1(name), nowValue);
    };
    flag("CanPlay", now.canPlay, last_.canPlay);
    flag("CanPause", now.canPause, last_.canPause);
    flag("CanSeek", now.canSeek, last_.canSeek);
    flag("CanGoNext", now.canGoNext, last_.canGoNext);
    flag("CanGoPrevious", now.canGoPrevious, last_.canGoPrevious);
    // last_ is updated before sending, so the send's outcome does not affect what the next refresh
    // compares against.
    last_ = now;
    emitPropertiesChanged(changed);
}

void MprisService::emitPropertiesChanged(const QVariantMap& changed)
{
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments of PropertiesChanged: the interface, the changed values and an empty list of
    // invalidated names.
    signal << kPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
    qCDebug(lcMpris) << "changed:" << changed.keys();
}

void MprisService::announceSeek(qint64 positionUs)
{
    qCDebug(lcMpris) << "seeked to" << positionUs << "us";
    Q_EMIT seeked(positionUs);
}

void MprisService::raise()
{
    player_.raise();
}

void MprisService::quit()
{
    qCInfo(lcMpris) << "quit asked over the bus";
    player_.quit();
}

void MprisService::play()
{
    const MprisNowPlaying now = player_.nowPlaying();
    // Plays only when allowed and not already playing; refresh runs either way, so changes the
    // player made since the last refresh are sent too.
    if (now.canPlay && now.status != MprisStatus::Playing)
        player_.play();
    refresh();
}

void MprisService::pause()
{
    const MprisNowPlaying now = player_.nowPlaying();
    if (now.canPause && now.status == MprisStatus::Playing)
        player_.pause();
    refresh();
}

void MprisService::playPause()
{
    // Decides by the current status, then goes through pause() or play(), which check canPause or
    // canPlay again.
    if (player_.nowPlaying().status == MprisStatus::Playing)
        pause();
    else
        play();
}

void MprisService::stop()
{
    // Stop is passed on only while a track is loaded (track number not 0).
    if (player_.nowPlaying().trackNumber != 0)
        player_.stop();
    refresh();
}

void MprisService::next()
{
    if (player_.nowPlaying().canGoNext)
        player_.next();
    refresh();
}

void MprisService::previous()
{
    if (player_.nowPlaying().canGoPrevious)
        player_.previous();
    refresh();
}

// Before the start is the start; beyond the end is the next track.
void MprisService::seekBy(qint64 offsetUs)
{
    const MprisNowPlaying now = player_.nowPlaying();
    if (!now.canSeek)
        return;
    // Negative targets clamp to 0: position 5000000 us with offset -8000000 gives 0. Offset
    // +4000000 on a 7000000 us track gives 9000000, past the end, so next() is called instead.
    const qint64 target = std::max<qint64>(0, saturatingAdd(player_.positionUs(), offsetUs));
    if (target > now.lengthUs) {
        next();
        return;
    }
    player_.seekTo(target);
    refresh();
}

void MprisService::setPosition(const QString& trackId, qint64 positionUs)
{
    const MprisNowPlaying now = player_.nowPlaying();
    // A request for a track id other than the current one, or for a position outside 0 to the
    // length, is ignored, as is any request while seeking is not possible.
    if (!now.canSeek || trackId != trackIdPath(now.trackNumber) || positionUs < 0
        || positionUs > now.lengthUs) {
        qCDebug(lcMpris) << "position ignored:" << trackId << positionUs;
        return;
    }
    player_.seekTo(positionUs);
    refresh();
}

// Local files go the way of a dropped file (they must be ready files), other
// addresses that of a dropped address; only the offered schemes are taken.
void MprisService::openUri(const QString& uri)
{
    // StrictMode rejects addresses with invalid characters or escapes; the scheme is compared
    // lowercased against uriSchemes().
    const QUrl url(uri, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (uri.isEmpty() || hasControlCharacter(uri) || !url.isValid()
        || !uriSchemes().contains(scheme)) {
        qCInfo(lcMpris) << "address not opened (not one of the offered schemes):" << uri;
        return;
    }
    if (scheme == QLatin1String("file")) {
        // A file name is bytes: its escapes are decoded to bytes, so a name
        // that is not valid UTF-8 reaches the player as it stands on disk.
        const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        // Only a local host (none or localhost) and an absolute path are taken; control characters
        // are tested again after decoding, since an escape such as %0a only becomes one here.
        const bool thisMachine = url.host().isEmpty() || url.host() == QLatin1String("localhost");
        if (!thisMachine || !path.startsWith('/') || hasControlCharacter(path)) {
            qCInfo(lcMpris) << "file address not opened:" << uri;
            return;
        }
        player_.openFile(path);
        return;
    }
    // Other schemes go to the player as the UTF-8 bytes of the address as received, not of the
    // parsed QUrl.
    player_.openUrl(uri.toUtf8());
}

void MprisService::setVolume(double volume)
{
    if (std::isnan(volume))
        return;
    // NaN is ignored and other values clamped, e.g. 1.7 becomes 1.0 and -0.2 becomes 0.0.
    player_.setVolume(std::clamp(volume, 0.0, 1.0));
    refresh();
}

// The player repeats one medium or none: it has no playlist to repeat.
void MprisService::setLoopStatus(const QString& status)
{
    // Any value other than None or Track is logged and ignored; setRepeat is then called only when
    // the flag actually changes.
    if (status != QLatin1String("None") && status != QLatin1String("Track")) {
        qCInfo(lcMpris) << "loop status ignored:" << status;
        return;
    }
    const bool repeat = status == QLatin1String("Track");
    if (player_.nowPlaying().repeat != repeat)
        player_.setRepeat(repeat);
    refresh();
}

// A rate of 0 means a pause; any other goes within the offered range.
void MprisService::setRate(double rate)
{
    if (std::isnan(rate))
        return;
    // Zero becomes a pause and leaves the rate as it was; other rates are clamped, e.g. 4.0 with a
    // maximumRate of 2.0 becomes 2.0.
    if (rate == 0) {
        pause();
        return;
    }
    player_.setRate(std::clamp(rate, identity_.minimumRate, identity_.maximumRate));
    refresh();
}

}  // namespace vindaro::platform

#include "mpris.moc"
