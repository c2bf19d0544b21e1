#pragma once
// The desktop's player controls and media keys: the player offers itself on
// the session bus as an MPRIS media player (org.mpris.MediaPlayer2.vindaro),
// with the root and the Player interfaces. This library knows no window: the
// player behind it is an MprisPlayerControl, which the window's glue
// implements. Whatever arrives over the bus is outside input and is checked
// here before the player sees it: volumes and rates are brought within their
// ranges, a position for another track is ignored, and only addresses of the
// offered schemes are passed on to be opened.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace vindaro::platform {

enum class MprisStatus { Stopped, Playing, Paused };

// The medium's own tags, as far as it has them (empty or 0: not given).
struct MprisTags {
    QStringList artists;
    QString album;
    QStringList albumArtists;
    QStringList genres;
    QStringList composers;
    QString comment;
    int trackNumber = 0;   // on its album
    int discNumber = 0;
    QString date;          // ISO 8601, a year at least

    bool operator==(const MprisTags&) const = default;
};

// What is open and how it plays, as the desktop's controls see it.
struct MprisNowPlaying {
    MprisStatus status = MprisStatus::Stopped;
    // Changes with every medium opened; 0 while nothing is open.
    int trackNumber = 0;
    qint64 lengthUs = 0;   // 0 while unknown (or endless)
    QString title;
    QString url;
    MprisTags tags;
    bool repeat = false;   // the medium starts over at its end
    double volume = 0;     // 0..1
    double rate = 1;
    bool canPlay = false;
    bool canPause = false;
    bool canSeek = false;
    bool canGoNext = false;
    bool canGoPrevious = false;

    bool operator==(const MprisNowPlaying&) const = default;
};

// The player as the bus drives it. Each command acts as the same command from
// the window; none throws. The arguments are already checked.
class MprisPlayerControl {
public:
    virtual ~MprisPlayerControl() = default;
    virtual MprisNowPlaying nowPlaying() const = 0;
    virtual qint64 positionUs() const = 0;

    virtual void raise() = 0;
    virtual void quit() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    virtual void seekTo(qint64 positionUs) = 0;   // within 0..length
    virtual void setVolume(double volume) = 0;    // within 0..1
    virtual void setRate(double rate) = 0;        // within the offered range
    virtual void setRepeat(bool on) { (void)on; }
    virtual void openFile(const QByteArray& localName) = 0;
    virtual void openUrl(const QByteArray& url) = 0;
};

// What the player says of itself on the bus. The lists are asked for when
// first wanted (finding them may wait for the media engine's start).
struct MprisIdentity {
    QString identity;        // the name shown to the user
    QString desktopEntry;    // the desktop entry's base name
    std::function<QStringList()> uriSchemes;  // "file" and the stream schemes that can be opened
    std::function<QStringList()> mimeTypes;   // unset: the desktop entry's types
    double minimumRate = 1;
    double maximumRate = 1;
};

class MprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kBusName = "org.mpris.MediaPlayer2.vindaro";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    MprisService(MprisPlayerControl& player, MprisIdentity identity, QObject* parent = nullptr);
    ~MprisService() override;

    // Offers the player on the session bus. Without a bus, or when not even a
    // name of its own can be had, nothing is offered and the reason is logged.
    // A second player that runs at the same time takes the name with an
    // ".instance<pid>" tail, as the desktop's controls expect.
    bool publish();
    bool published() const { return !busName_.isEmpty(); }
    QString busName() const { return busName_; }

    // Tells the bus what changed since the last call (PropertiesChanged).
    // Cheap when nothing did.
    void refresh();
    // The position jumped (a seek, a clip starting over): Seeked.
    void announceSeek(qint64 positionUs);

    const MprisIdentity& identity() const { return identity_; }
    QStringList uriSchemes() const;
    QStringList mimeTypes() const;
    MprisPlayerControl& player() const { return player_; }
    // The object path that names a track on the bus.
    static QString trackIdPath(int trackNumber);

    // The bus's commands, checked before the player sees them.
    void raise();
    void quit();
    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    void seekBy(qint64 offsetUs);
    void setPosition(const QString& trackId, qint64 positionUs);
    void openUri(const QString& uri);
    void setVolume(double volume);
    void setRate(double rate);
    // "None" or "Track"; "Playlist" and anything else are ignored.
    void setLoopStatus(const QString& status);

Q_SIGNALS:
    void seeked(qlonglong positionUs);

private:
    void emitPropertiesChanged(const QVariantMap& changed);

    MprisPlayerControl& player_;
    MprisIdentity identity_;
    QString busName_;
    QObject* busObject_ = nullptr;   // carries the two interfaces
    MprisNowPlaying last_;
    mutable std::optional<QStringList> uriSchemes_;
    mutable std::optional<QStringList> mimeTypes_;
};

// The bus's Metadata map for what plays now (empty while nothing is open).
QVariantMap mprisMetadata(const MprisNowPlaying& now);
QString mprisStatusText(MprisStatus status);
QString mprisLoopStatusText(bool repeat);

}  // namespace vindaro::platform
