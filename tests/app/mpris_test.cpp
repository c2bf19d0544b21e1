// The desktop's player controls (MPRIS) driving the real window on a
// private session bus: playerctl, a real client, and raw calls from a
// connection of the test's own for what playerctl cannot send (values out of
// range, a foreign track, addresses of other schemes). The window is checked
// to follow: graph state, knobs, seek bar, status panel, queues.
#include "engine/dvdnavigator.h"
#include "engine/videowindow.h"
#include "platform/desktopentry.h"
#include "platform/mpris.h"
#include "playerprocess.h"
#include "settings/inifile.h"
#include "testwait.h"
#include "transportfixture.h"

#include <algorithm>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFileInfo>
#include <QProcess>
#include <QToolButton>
#include <QUrl>

namespace {

using namespace vindaro;
using engine::GraphState;
using test::playerctl;
using test::waitUntil;

const QString kName = QStringLiteral("org.mpris.MediaPlayer2.vindaro");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

QVariantMap asMap(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

// A client of its own on the session bus; calls wait with the event loop
// running, since the player answers on this thread.
class BusClient : public QObject {
    Q_OBJECT
public:
    BusClient() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("mpris-client")))
    {
        bus_.connect(kName, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                     SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        bus_.connect(kName, kPath, kPlayer, QStringLiteral("Seeked"), this, SLOT(seeked(qlonglong)));
    }
    ~BusClient() override { QDBusConnection::disconnectFromBus(QStringLiteral("mpris-client")); }

    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kName, kPath, interface, method);
        message.setArguments(args);
        QDBusPendingCall pending = bus_.asyncCall(message);
        waitUntil([&] { return pending.isFinished(); }, 10000);
        return pending.reply();
    }
    QVariant get(const QString& interface, const QString& name)
    {
        const QDBusMessage reply = call(kProperties, QStringLiteral("Get"), {interface, name});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    QVariant player(const QString& name) { return get(kPlayer, name); }
    void setPlayer(const QString& name, const QVariant& value)
    {
        call(kProperties, QStringLiteral("Set"), {kPlayer, name, QVariant::fromValue(QDBusVariant(value))});
    }
    QVariantMap metadata() { return asMap(player(QStringLiteral("Metadata"))); }

    // Whether some PropertiesChanged since the last clear carried `name`
    // (with `value`, when given).
    bool changed(const QString& name, const QVariant& value = {}) const
    {
        for (const QVariantMap& c : changes)
            if (c.contains(name) && (!value.isValid() || c.value(name) == value))
                return true;
        return false;
    }

    QList<QVariantMap> changes;
    QList<qlonglong> seeks;

public Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        if (interface == kPlayer)
            changes << changed;
    }
    void seeked(qlonglong positionUs) { seeks << positionUs; }

private:
    QDBusConnection bus_;
};

class Mpris : public test::PlayerWindow {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(test::PlayerWindow::SetUp());
        form->PublishMpris();
        ASSERT_TRUE(form->mprisService() && form->mprisService()->published()) << "no private session bus";
        ASSERT_EQ(form->mprisService()->busName(), kName);
        client = std::make_unique<BusClient>();
    }
    void TearDown() override
    {
        client.reset();
        test::PlayerWindow::TearDown();
    }

    bool waitStatus(const QString& wanted)
    {
        return waitUntil([&] { return playerctl({QStringLiteral("status")}) == wanted; }, 10000);
    }
    QString trackId() { return client->metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(); }
    void setPosition(const QString& track, qint64 us)
    {
        client->call(kPlayer, QStringLiteral("SetPosition"),
                     {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(us)});
    }
    void openUri(const QString& uri) { client->call(kPlayer, QStringLiteral("OpenUri"), {uri}); }
    // The player has answered a later call, and what its handlers handed to
    // the event loop has run: the calls before it have had their effect.
    bool answeredLater()
    {
        return client->player(QStringLiteral("PlaybackStatus")).isValid() && test::deliverPosted();
    }

    std::unique_ptr<BusClient> client;
};

TEST_F(Mpris, WhoThePlayerIsAndNothingOpen)
{
    EXPECT_EQ(client->get(kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("Vindaro"));
    EXPECT_EQ(client->get(kRoot, QStringLiteral("DesktopEntry")).toString(), QStringLiteral("vindaro"));
    EXPECT_FALSE(client->get(kRoot, QStringLiteral("HasTrackList")).toBool());
    EXPECT_TRUE(client->get(kRoot, QStringLiteral("CanQuit")).toBool());
    EXPECT_TRUE(client->get(kRoot, QStringLiteral("CanRaise")).toBool());
    const QStringList schemes = client->get(kRoot, QStringLiteral("SupportedUriSchemes")).toStringList();
    EXPECT_TRUE(schemes.contains(QStringLiteral("file")) && schemes.contains(QStringLiteral("http")))
        << schemes.join(u' ').toStdString();
    EXPECT_FALSE(schemes.contains(QStringLiteral("dvd")));
    // The types the desktop entry claims, the same list the desktop knows.
    const QStringList types = client->get(kRoot, QStringLiteral("SupportedMimeTypes")).toStringList();
    EXPECT_TRUE(types.contains(QStringLiteral("video/mp4")));
    EXPECT_EQ(types, platform::DesktopEntryMimeTypes());
    EXPECT_DOUBLE_EQ(client->player(QStringLiteral("MinimumRate")).toDouble(), 0.0004);
    EXPECT_DOUBLE_EQ(client->player(QStringLiteral("MaximumRate")).toDouble(), 4.0);

    // Nothing open: nothing to play, and play does not go looking for a disc.
    EXPECT_EQ(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
    EXPECT_FALSE(client->player(QStringLiteral("CanPlay")).toBool());
    EXPECT_TRUE(client->player(QStringLiteral("CanControl")).toBool());
    EXPECT_TRUE(client->metadata().isEmpty());
    playerctl({QStringLiteral("play")});
    ASSERT_TRUE(answeredLater());
    EXPECT_FALSE(graph().active());
}

TEST_F(Mpris, PlayPauseStopFollowTheWindow)
{
    const QString clip = test::avClip(160, 120, 6.0);
    ASSERT_NO_FATAL_FAILURE(openPlaying(clip));
    EXPECT_TRUE(waitStatus(QStringLiteral("Playing")));
    EXPECT_TRUE(client->player(QStringLiteral("CanPause")).toBool());
    EXPECT_FALSE(client->player(QStringLiteral("CanGoNext")).toBool());
    EXPECT_FALSE(client->player(QStringLiteral("CanGoPrevious")).toBool());

    client->changes.clear();
    playerctl({QStringLiteral("pause")});
    EXPECT_TRUE(waitForState(GraphState::gsPaused));
    EXPECT_TRUE(waitUntil([&] { return client->changed(QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")); }));
    playerctl({QStringLiteral("pause")});   // paused stays paused
    ASSERT_TRUE(answeredLater());
    EXPECT_EQ(graph().state(), GraphState::gsPaused);

    playerctl({QStringLiteral("play")});
    EXPECT_TRUE(waitForState(GraphState::gsPlaying));
    playerctl({QStringLiteral("play")});    // playing stays playing
    ASSERT_TRUE(answeredLater());
    EXPECT_EQ(graph().state(), GraphState::gsPlaying);
    playerctl({QStringLiteral("play-pause")});
    EXPECT_TRUE(waitForState(GraphState::gsPaused));
    playerctl({QStringLiteral("play-pause")});
    EXPECT_TRUE(waitForState(GraphState::gsPlaying));
    ASSERT_TRUE(waitUntil([&] { return positionMs() >= 1000; }));

    // Stop ends at the start, as the stop button pressed twice does.
    playerctl({QStringLiteral("stop")});
    EXPECT_TRUE(waitForState(GraphState::gsStopped));
    EXPECT_EQ(seekBar().position(), 0);
    EXPECT_LT(positionMs(), 200);
    EXPECT_TRUE(waitStatus(QStringLiteral("Stopped")));
    EXPECT_TRUE(ui(form).DigiLabel1->text().startsWith(QStringLiteral("0:00:00 /"))) << ui(form).DigiLabel1->text().toStdString();
    playerctl({QStringLiteral("next")});   // no chapters outside a DVD: nothing
    ASSERT_TRUE(answeredLater());
    EXPECT_EQ(graph().state(), GraphState::gsStopped);
}

TEST_F(Mpris, MetadataFromTheTagsOrTheFileName)
{
    const QString plain = test::avClip(160, 120, 6.0);
    ASSERT_NO_FATAL_FAILURE(openPlaying(plain));
    EXPECT_TRUE(waitUntil([&] { return playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}).toLongLong() > 0; }));
    const qint64 lengthUs = playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}).toLongLong();
    EXPECT_NEAR(double(lengthUs), 6.0e6, 0.2e6);
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}), QFileInfo(plain).fileName());
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:url")}),
              QString::fromLatin1(QUrl::fromLocalFile(plain).toEncoded()));
    const QString firstTrack = trackId();
    EXPECT_TRUE(firstTrack.startsWith(QStringLiteral("/org/mpris/MediaPlayer2/vindaro/track/"))) << firstTrack.toStdString();

    const QString tagged = test::clipMadeWith(
        QStringLiteral("mpris_tagged.mp4"),
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=3", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=3", "-c:v", "libx264", "-pix_fmt", "yuv420p",
         "-c:a", "aac", "-metadata", "title=夜行列車", "-metadata", "artist=星野 & 月野",
         "-metadata", "album=終着駅", "-shortest"});
    client->changes.clear();
    ASSERT_NO_FATAL_FAILURE(openPlaying(tagged));
    // The medium's tags may come in more than one message while it starts.
    const auto tag = [&](const char* key) { return playerctl({QStringLiteral("metadata"), QLatin1String(key)}); };
    EXPECT_TRUE(waitUntil([&] {
        return tag("xesam:title") == QStringLiteral("夜行列車") && tag("xesam:artist") == QStringLiteral("星野 & 月野")
               && tag("xesam:album") == QStringLiteral("終着駅");
    }, 15000)) << tag("xesam:title").toStdString() << " / " << tag("xesam:artist").toStdString() << " / "
               << tag("xesam:album").toStdString();
    EXPECT_NE(trackId(), firstTrack);
    EXPECT_TRUE(client->changed(QStringLiteral("Metadata")));

    form->CloseMedia();
    EXPECT_TRUE(waitUntil([&] { return client->metadata().isEmpty(); }));
    EXPECT_TRUE(waitStatus(QStringLiteral("Stopped")));
}

// LoopStatus is the window's repeat command: set over the bus it switches
// the button and the menu item, and the button's click reaches the bus.
TEST_F(Mpris, LoopStatusIsTheRepeatCommand)
{
    ASSERT_NO_FATAL_FAILURE(openPlaying(test::avClip(160, 120, 6.0)));
    ASSERT_FALSE(ui(form).ActionLoop1->isChecked());
    EXPECT_EQ(playerctl({QStringLiteral("loop")}), QStringLiteral("None"));

    playerctl({QStringLiteral("loop"), QStringLiteral("Track")});
    EXPECT_TRUE(waitUntil([&] { return ui(form).ActionLoop1->isChecked(); }));
    EXPECT_TRUE(ui(form).SpeedButtonLoop1->isChecked());
    EXPECT_TRUE(ui(form).MenuLoop1->isChecked());
    EXPECT_EQ(playerctl({QStringLiteral("loop")}), QStringLiteral("Track"));
    playerctl({QStringLiteral("loop"), QStringLiteral("Track")});   // on stays on
    EXPECT_EQ(playerctl({QStringLiteral("loop")}), QStringLiteral("Track"));
    EXPECT_TRUE(ui(form).ActionLoop1->isChecked());

    playerctl({QStringLiteral("loop"), QStringLiteral("None")});
    EXPECT_TRUE(waitUntil([&] { return !ui(form).ActionLoop1->isChecked(); }));
    EXPECT_FALSE(ui(form).SpeedButtonLoop1->isChecked());

    client->changes.clear();
    QTest::mouseClick(ui(form).SpeedButtonLoop1, Qt::LeftButton);
    ASSERT_TRUE(ui(form).ActionLoop1->isChecked());
    EXPECT_TRUE(waitUntil([&] { return client->changed(QStringLiteral("LoopStatus"), QStringLiteral("Track")); }));
}

TEST_F(Mpris, SeeksMoveTheSeekBarAndTheStatusPanel)
{
    // The bus tells a seek after the position has moved: a count of the
    // seeks told starts only once the earlier one has arrived.
    const auto toldSeekNear = [&](qlonglong us) {
        return waitUntil([&] {
            return std::any_of(client->seeks.begin(), client->seeks.end(),
                               [us](qlonglong told) { return qAbs(told - us) < 150000; });
        });
    };
    ASSERT_NO_FATAL_FAILURE(openPlaying(test::avClip(160, 120, 6.0)));
    form->ActionStop1Execute();   // paused: the position only moves by seeking
    ASSERT_TRUE(waitForState(GraphState::gsPaused));
    ASSERT_TRUE(waitUntil([&] { return client->player(QStringLiteral("CanSeek")).toBool(); }));

    playerctl({QStringLiteral("position"), QStringLiteral("3")});   // SetPosition of this track
    EXPECT_TRUE(waitUntil([&] { return qAbs(positionMs() - 3000) < 150; })) << positionMs();
    EXPECT_EQ(seekBar().position(), 6);   // 500 ms steps
    EXPECT_TRUE(waitUntil([&] { return ui(form).DigiLabel1->text().startsWith(QStringLiteral("0:00:03 /")); }))
        << ui(form).DigiLabel1->text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return client->seeks.contains(3000000); }));
    EXPECT_NEAR(playerctl({QStringLiteral("position")}).toDouble(), 3.0, 0.15);

    playerctl({QStringLiteral("position"), QStringLiteral("1-")});   // Seek back by a second
    EXPECT_TRUE(waitUntil([&] { return qAbs(positionMs() - 2000) < 150; })) << positionMs();
    EXPECT_TRUE(toldSeekNear(2000000));   // told before the count below starts

    // A position for another track, before the start or past the end is
    // ignored: a second on from there lands at 3 s, and only that seek is told.
    client->seeks.clear();
    setPosition(QStringLiteral("/org/mpris/MediaPlayer2/vindaro/track/999999"), 500000);
    setPosition(trackId(), -1);
    setPosition(trackId(), 60000000);
    EXPECT_NEAR(double(positionMs()), 2000, 150);
    playerctl({QStringLiteral("position"), QStringLiteral("1+")});
    EXPECT_TRUE(waitUntil([&] { return !client->seeks.isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return qAbs(positionMs() - 3000) < 150; })) << positionMs();
    ASSERT_EQ(client->seeks.size(), 1);
    EXPECT_NEAR(double(client->seeks.first()), 3000000, 150000);

    // Seeking back past the start lands on it; past the end does nothing
    // (there is no next track).
    client->call(kPlayer, QStringLiteral("Seek"), {qlonglong(std::numeric_limits<qint64>::min())});
    EXPECT_TRUE(waitUntil([&] { return positionMs() < 150; })) << positionMs();
    EXPECT_TRUE(toldSeekNear(0));
    client->seeks.clear();
    client->call(kPlayer, QStringLiteral("Seek"), {qlonglong(std::numeric_limits<qint64>::max())});
    EXPECT_LT(positionMs(), 150);
    // A second on from there lands at 1 s, and only that seek is told.
    playerctl({QStringLiteral("position"), QStringLiteral("1+")});
    EXPECT_TRUE(waitUntil([&] { return !client->seeks.isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return qAbs(positionMs() - 1000) < 150; })) << positionMs();
    ASSERT_EQ(client->seeks.size(), 1);
    EXPECT_NEAR(double(client->seeks.first()), 1000000, 150000);
    EXPECT_EQ(graph().state(), GraphState::gsPaused);

    // A seek with the window's own bar is told too.
    client->seeks.clear();
    QTest::mouseClick(&seekBar(), Qt::LeftButton, Qt::NoModifier, seekBar().rect().center());
    EXPECT_TRUE(waitUntil([&] { return !client->seeks.isEmpty(); }));
}

TEST_F(Mpris, VolumeAndRateTurnTheKnobsWithinTheirRanges)
{
    ASSERT_NO_FATAL_FAILURE(openPlaying(test::avClip(160, 120, 6.0)));
    client->changes.clear();
    playerctl({QStringLiteral("volume"), QStringLiteral("0.5")});
    EXPECT_TRUE(waitUntil([&] { return ui(form).TsumamiVol1->Position() == 50; }));
    EXPECT_EQ(graph().volume(), 8750);
    EXPECT_EQ(playerctl({QStringLiteral("volume")}).toDouble(), 0.5);
    EXPECT_TRUE(waitUntil([&] { return client->changed(QStringLiteral("Volume"), 0.5); }));

    const struct {
        double asked;
        int knob;
        int volume;
    } volumes[] = {{7.0, 100, 10000}, {-3.0, 0, 0}, {0.01, 1, 5100}, {std::nan(""), 1, 5100}};
    for (const auto& v : volumes) {
        client->setPlayer(QStringLiteral("Volume"), v.asked);
        EXPECT_TRUE(waitUntil([&] { return ui(form).TsumamiVol1->Position() == v.knob; })) << v.asked;
        EXPECT_EQ(graph().volume(), v.volume) << v.asked;
    }

    const struct {
        double asked;
        int knob;
        double rate;
    } rates[] = {{2.0, 71, 71.0 * 71 / 2500}, {100.0, 100, 4.0}, {0.00001, 1, 0.0004}, {-5.0, 1, 0.0004}, {1.0, 50, 1.0}};
    for (const auto& r : rates) {
        client->setPlayer(QStringLiteral("Rate"), r.asked);
        EXPECT_TRUE(waitUntil([&] { return ui(form).TsumamiRate1->Position() == r.knob; })) << r.asked;
        EXPECT_DOUBLE_EQ(graph().rate(), r.rate) << r.asked;
        EXPECT_DOUBLE_EQ(client->player(QStringLiteral("Rate")).toDouble(), r.rate) << r.asked;
    }
    EXPECT_TRUE(client->changed(QStringLiteral("Rate"), 4.0));

    client->setPlayer(QStringLiteral("Rate"), 0.0);   // a rate of 0 pauses
    EXPECT_TRUE(waitForState(GraphState::gsPaused));
    EXPECT_EQ(ui(form).TsumamiRate1->Position(), 50);

    // A knob turned in the window is told too.
    client->changes.clear();
    dragKnob(ui(form).TsumamiVol1, 40);
    EXPECT_TRUE(waitUntil([&] { return client->changed(QStringLiteral("Volume")); }));
}

TEST_F(Mpris, OpenUriGoesThroughTheQueues)
{
    ASSERT_NO_FATAL_FAILURE(openPlaying(test::avClip(160, 120, 6.0)));
    const QString second = test::avClip(176, 144, 3.0);
    const QString before = trackId();
    playerctl({QStringLiteral("open"), QString::fromLatin1(QUrl::fromLocalFile(second).toEncoded())});
    EXPECT_TRUE(waitUntil([&] { return state().CurrentFile == QFile::encodeName(second); }, 5000));
    EXPECT_TRUE(waitForState(GraphState::gsPlaying));
    EXPECT_TRUE(waitUntil([&] { return trackId() != before; }));

    // Addresses that are no ready file, or of a scheme not offered, or that
    // carry a line break, are not queued; the open clip plays on.
    for (const QString& uri : {QUrl::fromLocalFile(test::scratchDir() + QStringLiteral("/gone.mp4")).toString(),
                               QUrl::fromLocalFile(test::scratchDir()).toString(),
                               QStringLiteral("file://elsewhere/tmp/clip.mp4"),
                               QStringLiteral("dvd://"), QStringLiteral("javascript:alert(1)"),
                               QStringLiteral("/tmp/not-an-address.mp4"),
                               QStringLiteral("http://127.0.0.1:9/a.mp4\nhttp://127.0.0.1:9/b.mp4"),
                               QString()}) {
        openUri(uri);
        EXPECT_TRUE(state().PendingFiles.isEmpty()) << uri.toStdString();
        EXPECT_TRUE(state().PendingURLs.isEmpty()) << uri.toStdString();
    }
    // The queues' next round has come and gone without opening anything.
    ASSERT_TRUE(test::waitNextTimeout(ui(form).OpenTimer1));
    EXPECT_EQ(state().CurrentFile, QFile::encodeName(second));

    // A web address goes to the address queue and opens as a dropped address.
    const QString web = QStringLiteral("http://127.0.0.1:9/clip.mp4");
    openUri(web);
    EXPECT_TRUE(waitUntil([&] { return state().CurrentFile == web.toUtf8(); }, 5000));
}

// On a DVD, next and previous are its chapters.
TEST_F(Mpris, ChaptersOfADvdAreNextAndPrevious)
{
    form->OpenDVD(QFile::encodeName(test::dvdVolume()));
    ASSERT_TRUE(waitUntil([&] {
        engine::TDvdNavigator* nav = ui(form).DvdControl();
        return nav && nav->inMenu() && dvdState().DvdTitle == 0 && ui(form).VideoWindow->hasVideo()
               && !nav->frameSize().isEmpty() && nav->menuButtonsAnswer();
    }, 15000));
    EXPECT_TRUE(waitUntil([&] { return client->player(QStringLiteral("CanGoNext")).toBool(); }));
    EXPECT_TRUE(client->player(QStringLiteral("CanGoPrevious")).toBool());
    // The first button (200,140 of the stored frame) plays title 1; the
    // navigator is pointed at in the picture as delivered to the window.
    const QSize stored = ui(form).DvdControl()->frameSize();
    const QSize shown = ui(form).VideoWindow->shownFrameSize();
    const QPoint firstButton(200 * shown.width() / stored.width(), 140 * shown.height() / stored.height());
    // Both reach the disc's source in turn, before these calls return.
    ui(form).DvdControl()->selectAtPosition(firstButton);
    ui(form).DvdControl()->activateAtPosition(firstButton);
    ASSERT_TRUE(waitUntil([&] { return dvdState().DvdTitle == 1 && dvdState().DvdChapter == 1; }, 10000));
    EXPECT_TRUE(waitUntil([&] {
        return playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}) == QStringLiteral("12000000");
    }));

    playerctl({QStringLiteral("next")});
    EXPECT_TRUE(waitUntil([&] { return dvdState().DvdChapter == 2; }, 10000));
    playerctl({QStringLiteral("previous")});
    EXPECT_TRUE(waitUntil([&] { return dvdState().DvdChapter == 1; }, 10000));

    form->CloseMedia();
    EXPECT_TRUE(waitUntil([&] { return !client->player(QStringLiteral("CanGoNext")).toBool(); }));
}

// The whole player: started on a clip, driven by playerctl, quit over the bus.
// A second process that only hands its name over leaves the bus name alone.
TEST(MprisPlayerProcess, PlayerctlDrivesTheWholePlayer)
{
    const test::PlayerEnvironment env = test::PlayerEnvironment::makeFresh();
    const QString clip = test::avClip(160, 120, 6.0);
    test::PlayerProcess player(env, {QFile::encodeName(clip)}, test::scratchDir());
    ASSERT_TRUE(player.waitForLine("offered on the session bus as")) << player.output().toStdString();
    EXPECT_TRUE(waitUntil([] { return playerctl({QStringLiteral("status")}) == QStringLiteral("Playing"); }, 15000));
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}), QFileInfo(clip).fileName());
    EXPECT_NEAR(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}).toDouble(), 6.0e6, 0.2e6);

    playerctl({QStringLiteral("volume"), QStringLiteral("0.3")});
    EXPECT_TRUE(player.waitForLine("volume knob 30 -> volume 7550"));
    playerctl({QStringLiteral("pause")});
    EXPECT_TRUE(waitUntil([] { return playerctl({QStringLiteral("status")}) == QStringLiteral("Paused"); }));
    playerctl({QStringLiteral("position"), QStringLiteral("2")});
    EXPECT_TRUE(waitUntil([] { return qAbs(playerctl({QStringLiteral("position")}).toDouble() - 2.0) < 0.2; }));

    test::PlayerProcess sender(env, {QFile::encodeName(test::avClip(176, 144, 3.0))}, test::scratchDir());
    ASSERT_TRUE(sender.waitForExit());
    EXPECT_EQ(sender.exitCode(), 0);
    EXPECT_TRUE(player.waitForLine("queued: hand-off"));
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    EXPECT_EQ(qint64(bus->servicePid(kName).value()), player.pid());
    for (const QString& name : bus->registeredServiceNames().value())
        EXPECT_FALSE(name.startsWith(kName + QLatin1Char('.'))) << name.toStdString();

    BusClient client;   // playerctl has no quit command
    client.call(kRoot, QStringLiteral("Quit"));
    EXPECT_TRUE(player.waitForExit(10000)) << "still running after Quit";
}

// A burst of volume changes from the bus: every call is answered, and the
// settings file is written once the burst has settled, with the last value,
// not once a call (each save writes and syncs the file). A change made just
// before Quit reaches the file too.
TEST(MprisPlayerProcess, ABurstOfVolumeChangesIsSavedOnceItSettles)
{
    const test::PlayerEnvironment env = test::PlayerEnvironment::makeFresh();
    test::PlayerProcess player(env, {QFile::encodeName(test::avClip(160, 120, 6.0))}, test::scratchDir());
    ASSERT_TRUE(player.waitForLine("offered on the session bus as")) << player.output().toStdString();
    ASSERT_TRUE(waitUntil([] { return playerctl({QStringLiteral("status")}) == QStringLiteral("Playing"); }, 15000));
    const QString ini = env.homeDir + QStringLiteral("/vindaro.ini");
    const auto savedVolume = [&] {
        settings::IniFile file;
        file.load(ini);
        return file.readInteger("KNOB", "VOL", -1);
    };
    const int savesBefore = player.countLines("vindaro.settings: saved:");
    BusClient client;
    for (int i = 0; i < 200; ++i)
        client.setPlayer(QStringLiteral("Volume"), 0.30 + 0.001 * i);   // knob 30 .. 50
    EXPECT_TRUE(waitUntil([&] { return savedVolume() == 50; }, 10000)) << savedVolume();
    const auto saves = [&] { return player.countLines("vindaro.settings: saved:") - savesBefore; };
    EXPECT_TRUE(waitUntil([&] { return saves() >= 1; }, 5000));
    EXPECT_EQ(saves(), 1) << "one save for the whole burst";

    client.setPlayer(QStringLiteral("Volume"), 0.7);
    client.call(kRoot, QStringLiteral("Quit"));
    ASSERT_TRUE(player.waitForExit(10000));
    EXPECT_EQ(savedVolume(), 70);
}

// An error box is open (the settings cannot be saved): Quit from the bus
// still ends the player, instead of leaving the box alone on the screen.
TEST(MprisPlayerProcess, QuitEndsThePlayerWhileAnErrorBoxIsOpen)
{
    test::PlayerEnvironment env = test::PlayerEnvironment::makeFresh();
    QFile blocker(env.homeDir + QStringLiteral("/blocker"));   // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    env.settingsFile = env.homeDir + QStringLiteral("/blocker/vindaro.ini");
    env.errorBoxes = true;
    test::PlayerProcess player(env, {QFile::encodeName(test::avClip(160, 120, 6.0))}, test::scratchDir());
    ASSERT_TRUE(player.waitForLine("offered on the session bus as")) << player.output().toStdString();
    ASSERT_TRUE(player.waitForLine("vindaro.error")) << player.output().toStdString();
    const auto boxShown = [] {
        QProcess tree;
        tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        tree.waitForFinished(10000);
        return tree.readAllStandardOutput().contains("\"Vindaro\": (");
    };
    ASSERT_TRUE(waitUntil(boxShown, 10000)) << "no error box on the screen";

    BusClient client;
    client.call(kRoot, QStringLiteral("Quit"));
    EXPECT_TRUE(player.waitForExit(10000)) << "still running with the error box after Quit";
}

// With no session bus, or one that is gone, the player plays as before.
TEST(MprisPlayerProcess, PlaysWithoutASessionBus)
{
    const QByteArray privateBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const test::PlayerEnvironment env = test::PlayerEnvironment::makeFresh();
    const QString clip = test::avClip(160, 120, 6.0);
    for (const QByteArray& address : {QByteArray(), QByteArray("unix:path=/nonexistent/vindaro-bus")}) {
        if (address.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        test::PlayerProcess player(env, {QFile::encodeName(clip)}, test::scratchDir());
        qputenv("DBUS_SESSION_BUS_ADDRESS", privateBus);
        EXPECT_TRUE(player.waitForLine("play on the graph path: run")) << address.toStdString();
        if (!address.isEmpty()) {
            EXPECT_TRUE(player.waitForLine("no session bus")) << player.output().toStdString();
        }
        EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kName).value());
        player.terminate();
    }
}

}  // namespace

#include "mpris_test.moc"
