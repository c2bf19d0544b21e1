// The screen saver is held off while a graph is active (a file or a DVD)
// and released when it closes. The test runs on a private session bus; the
// screen-saver service on it is a fake (fake_screensaver.cpp), because no
// desktop runs here.
#include "transportfixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>

namespace {

using namespace vindaro;

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");

class ScreenSaver : public test::PlayerWindow {
protected:
    void TearDown() override
    {
        test::PlayerWindow::TearDown();
        if (fake.state() != QProcess::NotRunning) {
            fake.kill();
            fake.waitForFinished();
        }
    }

    void startFake()
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no private session bus";
        fake.setProcessChannelMode(QProcess::ForwardedChannels);
        fake.start(QStringLiteral(FAKE_SCREENSAVER), {});
        ASSERT_TRUE(QTest::qWaitFor([] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value();
        }, 5000));
    }

    QStringList holders()
    {
        QDBusInterface service(kService, QStringLiteral("/org/freedesktop/ScreenSaver"), kService);
        const QDBusReply<QStringList> reply = service.call(QStringLiteral("Holders"));
        return reply.isValid() ? reply.value() : QStringList{QStringLiteral("(no answer)")};
    }

    // How many Inhibit calls the service has had.
    uint inhibits()
    {
        QDBusInterface service(kService, QStringLiteral("/org/freedesktop/ScreenSaver"), kService);
        const QDBusReply<uint> reply = service.call(QStringLiteral("Inhibits"));
        return reply.isValid() ? reply.value() : 0;
    }

    bool waitHolders(const QStringList& wanted)
    {
        return QTest::qWaitFor([&] { return holders() == wanted; }, 5000);
    }

    QProcess fake;
};

TEST_F(ScreenSaver, HeldOffWhileAFileOrADvdPlaysAndReleasedAfterClose)
{
    // Without the service playing goes on as usual.
    ASSERT_NO_FATAL_FAILURE(openPlaying(test::avClip(160, 120, 3.0)));
    form->CloseMedia();

    ASSERT_NO_FATAL_FAILURE(startFake());
    EXPECT_EQ(holders(), QStringList{}) << "nothing open";
    ASSERT_NO_FATAL_FAILURE(openPlaying(test::avClip(160, 120, 3.0)));
    EXPECT_TRUE(waitHolders({QStringLiteral("Vindaro")})) << holders().join(u',').toStdString();
    form->CloseMedia();
    EXPECT_TRUE(waitHolders({})) << holders().join(u',').toStdString();

    form->OpenDVD(QFile::encodeName(test::dvdVolume()));
    EXPECT_TRUE(waitHolders({QStringLiteral("Vindaro")})) << "while a DVD plays";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui(form).DvdControl() != nullptr; }, 15000));
    form->CloseMedia();
    EXPECT_TRUE(waitHolders({}));

    // Closed before the service could answer: the late cookie is given back.
    // Once the service has had the request, the holders it reports can only
    // empty again by the player giving the cookie back.
    const uint before = inhibits();
    for (int round = 0; round < 5; ++round) {
        form->OpenFile(QFile::encodeName(test::avClip(160, 120, 3.0)));
        form->CloseMedia();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return inhibits() > before; }, 5000)) << "the player asked";
    EXPECT_TRUE(waitHolders({})) << holders().join(u',').toStdString();
}

}  // namespace
