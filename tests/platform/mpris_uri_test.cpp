// What an OpenUri call from the session bus hands to the player: the player
// behind the bus is a recorder here, the call comes from dbus-send, as from
// any desktop control.
#include "platform/mpris.h"
#include "testwait.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace vindaro::platform;
using vindaro::test::waitUntil;

namespace {

// Records what the bus asked to open; every other command is ignored.
struct OpenRecorder : MprisPlayerControl {
    QList<QByteArray> files;
    QList<QByteArray> urls;
    MprisNowPlaying nowPlaying() const override { return {}; }
    qint64 positionUs() const override { return 0; }
    void raise() override {}
    void quit() override {}
    void play() override {}
    void pause() override {}
    void stop() override {}
    void next() override {}
    void previous() override {}
    void seekTo(qint64) override {}
    void setVolume(double) override {}
    void setRate(double) override {}
    void openFile(const QByteArray& name) override { files << name; }
    void openUrl(const QByteArray& url) override { urls << url; }
};

class MprisOpenUri : public ::testing::Test {
protected:
    void SetUp() override
    {
        MprisIdentity identity;
        identity.identity = QStringLiteral("Vindaro");
        identity.uriSchemes = [] { return QStringList{QStringLiteral("file"), QStringLiteral("http")}; };
        service = std::make_unique<MprisService>(player, identity);
        ASSERT_TRUE(service->publish());
    }

    // Sends OpenUri from another process and waits for its answer.
    void openUri(const QString& uri)
    {
        QProcess send;
        send.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=") + service->busName(), QString::fromLatin1(MprisService::kObjectPath),
                    QStringLiteral("org.mpris.MediaPlayer2.Player.OpenUri"), QStringLiteral("string:") + uri});
        ASSERT_TRUE(waitUntil([&] { return send.state() == QProcess::NotRunning; }, 10000));
        ASSERT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
    }

    OpenRecorder player;
    std::unique_ptr<MprisService> service;
};

// File addresses are decoded to the bytes of the name, whatever their encoding.
TEST_F(MprisOpenUri, AFileAddressIsDecodedToTheBytesOfTheName)
{
    const struct {
        const char* uri;
        QByteArray name;
    } cases[] = {
        {"file:///tmp/bad%FF%FEutf8.mp4", QByteArray("/tmp/bad\xFF\xFEutf8.mp4")},
        {"file:///tmp/%83%65%83%58%83%67.mp4", QByteArray("/tmp/\x83\x65\x83\x58\x83\x67.mp4")},   // Shift-JIS
        {"file:///tmp/%E6%97%A5%20a.mp4", QByteArray("/tmp/\xE6\x97\xA5 a.mp4")},
        {"file://localhost/tmp/a.mp4", QByteArray("/tmp/a.mp4")},
    };
    for (const auto& c : cases) {
        player.files.clear();
        ASSERT_NO_FATAL_FAILURE(openUri(QString::fromLatin1(c.uri)));
        ASSERT_EQ(player.files.size(), 1) << c.uri;
        EXPECT_EQ(player.files.first(), c.name) << c.uri;
    }
}

// An escaped control character or NUL would end or split the name: not opened.
TEST_F(MprisOpenUri, EscapedControlCharactersAreNotOpened)
{
    for (const char* uri : {"file:///tmp/a%0Ab.mp4", "file:///tmp/a%00b.mp4", "file:///tmp/a%7Fb.mp4",
                            "file://elsewhere/tmp/a.mp4"}) {
        ASSERT_NO_FATAL_FAILURE(openUri(QString::fromLatin1(uri)));
        EXPECT_TRUE(player.files.isEmpty()) << uri;
    }
    ASSERT_NO_FATAL_FAILURE(openUri(QStringLiteral("http://127.0.0.1:9/a%20b.mp4")));
    EXPECT_EQ(player.urls, QList<QByteArray>{"http://127.0.0.1:9/a%20b.mp4"});
}

}  // namespace
