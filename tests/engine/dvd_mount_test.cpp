// A DVD-Video volume mounted under /mnt while the player waits for a disc is
// noticed (the disc-inserted event) and is what an open without a name
// plays. Real mounts need root: the test makes them in a mount namespace of
// its own (the machine's mounts are never touched) and is skipped without
// root.
#include "engine/dvdnavigator.h"
#include "engine/filtergraph.h"
#include "renderwait.h"
#include "testmedia.h"
#include "testwait.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace vindaro::engine;

namespace {

TEST(DvdMount, AVolumeMountedUnderMntIsNoticedAndOpened)
{
    const QString disc = vindaro::test::dvdVolume();   // made before the namespace changes
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace of our own: " << strerror(errno);
    // A private, empty /mnt, then the disc mounted in it as a desktop would.
    ASSERT_EQ(::mount("tmpfs", "/mnt", "tmpfs", 0, "size=1m"), 0) << strerror(errno);
    ASSERT_TRUE(QDir().mkpath("/mnt/My DVD"));

    TFilterGraph graph;
    graph.setRenderTimeoutMs(20000);
    graph.setMode(GraphMode::gmDVD);
    graph.setActive(true);
    QSignalSpy inserted(&graph, &TFilterGraph::OnDVDDiscInserted);
    graph.setWatchingForDiscs(true);
    EXPECT_FALSE(inserted.wait(1500)) << "nothing mounted yet";

    ASSERT_EQ(::mount(QFile::encodeName(disc).constData(), "/mnt/My DVD", nullptr, MS_BIND | MS_RDONLY, nullptr), 0)
        << strerror(errno);
    ASSERT_TRUE(inserted.wait(5000)) << "the mounted disc was not noticed";
    EXPECT_EQ(mountedDvdVolumes(), QList<QByteArray>{"/mnt/My DVD"});

    // The open the player makes on that event, with an empty name.
    ASSERT_EQ(vindaro::test::renderAndWait(graph, QByteArray()), RenderOutcome::Prerolled)
        << qPrintable(graph.lastError());
    ASSERT_NE(graph.dvdNavigator(), nullptr);
    EXPECT_EQ(graph.dvdNavigator()->device(), QByteArray("/mnt/My DVD"));

    // Once noticed, the same mount is not an insertion again.
    graph.clear();
    graph.setActive(true);
    inserted.clear();
    EXPECT_FALSE(inserted.wait(2500));
    ::umount2("/mnt/My DVD", MNT_DETACH);
}

}  // namespace
