// Files of the history opened again where the user left them (after a close,
// an open of another file in their place, a hand-off from a second process
// and the exit), the margins at both ends, and a name that leaves the
// history. On long clips made at test time.
#include "playerprocess.h"
#include "settings/inifile.h"
#include "settings/resume.h"
#include "testwait.h"
#include "transportfixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>

namespace {

using namespace vindaro;
using engine::GraphState;
using test::playerctl;
using test::waitUntil;

// Long enough for a position more than 30 s from both ends.
constexpr double kLongSeconds = 100.0;

QString longClip(const QString& container = QStringLiteral("mkv"))
{
    return test::chapterClip(container, kLongSeconds);
}

std::optional<qint64> storedPoint(const QString& iniPath, const QString& clip)
{
    settings::IniFile file;
    file.load(iniPath);
    return settings::resumePosition(file, QFile::encodeName(clip));
}

double playerctlPosition()
{
    return playerctl({QStringLiteral("position")}).toDouble();
}

void quitOverTheBus()
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("resume-client"));
    bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.vindaro"),
                                            QStringLiteral("/org/mpris/MediaPlayer2"),
                                            QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit")));
}

class ResumeWindow : public test::PlayerWindow {
protected:
    QString iniPath() const { return QFile::decodeName(qgetenv("VINDARO_SETTINGS_FILE")); }
    QString label() const { return ui(form).DigiLabel1->text(); }

    // The user moves to `ms` (as the desktop's controls do) and playback gets there.
    void seekTo(qint64 ms)
    {
        seekBar().seekGraphTo(ms);
        ASSERT_TRUE(waitUntil([&] { return positionMs() >= ms; }, 10000)) << positionMs();
    }

    // Closes with the window's close request: with media open it closes only the media.
    void closeMedia()
    {
        form->close();
        ASSERT_TRUE(waitUntil([&] { return !graph().active(); }));
        ASSERT_TRUE(form->isVisible());
    }

    // Opens `clip` and returns where playback started, once it plays;
    // `toldResumed` whether the status panel said that it resumed.
    qint64 startOf(const QString& clip, bool* toldResumed = nullptr)
    {
        bool told = false;
        const auto watch = [&] {
            told = told || label().startsWith(QStringLiteral("続きから再生"));
            return told;
        };
        form->OpenFile(QFile::encodeName(clip));
        EXPECT_TRUE(waitUntil([&] {
            watch();
            return graph().state() == GraphState::gsPlaying && graph().currentPositionMs().has_value();
        }, 15000));
        const qint64 start = positionMs();
        if (toldResumed)
            *toldResumed = watch();
        return start;
    }
};

// The user leaves a film in its middle, closes it and opens it again: it
// plays on from there, the status panel tells so once and then shows the
// position as always. A stop that rewinds, then a close, starts it over.
TEST_F(ResumeWindow, AFileClosedInItsMiddlePlaysOnFromThere)
{
    const QString clip = longClip();
    openPlaying(clip);
    ASSERT_NO_FATAL_FAILURE(seekTo(45000));
    ASSERT_NO_FATAL_FAILURE(closeMedia());
    const std::optional<qint64> stored = storedPoint(iniPath(), clip);
    ASSERT_TRUE(stored);
    EXPECT_GE(*stored, 45000);

    bool told = false;
    EXPECT_GE(startOf(clip, &told), 44000);
    EXPECT_TRUE(told) << qPrintable(label());
    EXPECT_TRUE(waitUntil([&] { return label().startsWith(QStringLiteral("0:00:4")); }, 10000)) << qPrintable(label());
    EXPECT_TRUE(label().contains(QFileInfo(clip).fileName())) << qPrintable(label());
    EXPECT_EQ(graph().state(), GraphState::gsPlaying);

    ui(form).ActionStop1->trigger();   // pauses
    ui(form).ActionStop1->trigger();   // rewinds and stops
    ASSERT_TRUE(waitForState(GraphState::gsStopped));
    ASSERT_NO_FATAL_FAILURE(closeMedia());
    EXPECT_FALSE(storedPoint(iniPath(), clip));
    EXPECT_LT(startOf(clip, &told), 5000);
    EXPECT_FALSE(told) << qPrintable(label());
}

// Where the file was left decides where it opens next: more than 30 s in and
// more than 30 s before its end, else from its start; a clip that played to
// its end starts over.
TEST_F(ResumeWindow, OnlyAPositionAwayFromBothEndsIsResumed)
{
    struct Case {
        qint64 leftAtMs;
        bool resumes;
    };
    const Case cases[] = {{20000, false}, {45000, true}, {75000, false}, {99000, false}};
    const QString clip = longClip(QStringLiteral("mp4"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leftAtMs);
        openPlaying(clip);
        ASSERT_NO_FATAL_FAILURE(seekTo(c.leftAtMs));
        if (c.leftAtMs == 99000) {
            // Plays to its end: without repeat the clip rewinds and stops.
            ASSERT_TRUE(waitForState(GraphState::gsStopped, 15000));
        }
        ASSERT_NO_FATAL_FAILURE(closeMedia());
        EXPECT_EQ(storedPoint(iniPath(), clip).has_value(), c.resumes);
        const qint64 start = startOf(clip);
        if (c.resumes)
            EXPECT_GE(start, c.leftAtMs - 1000);
        else
            EXPECT_LT(start, 5000);
        ASSERT_NO_FATAL_FAILURE(closeMedia());
    }
}

// Ten other files opened push the film out of the history: its position
// goes with it, and opening it again starts it over.
TEST_F(ResumeWindow, AFileThatLeavesTheHistoryLosesItsPosition)
{
    const QString film = longClip();
    openPlaying(film);
    ASSERT_NO_FATAL_FAILURE(seekTo(45000));
    ASSERT_NO_FATAL_FAILURE(closeMedia());
    ASSERT_TRUE(storedPoint(iniPath(), film));

    QFile source(test::avClip(160, 120, 1.0));
    const QString folder = test::scratchDir();
    for (int i = 1; i <= 10; ++i) {
        const QString other = folder + QStringLiteral("/other%1.mp4").arg(i);
        ASSERT_TRUE(source.copy(other));
        form->OpenFile(QFile::encodeName(other));
        ASSERT_TRUE(waitUntil([&] { return state().HistoryList.value(state().HistoryList.size() - 1) == QFile::encodeName(other); }, 15000));
        if (i == 9) {
            EXPECT_TRUE(storedPoint(iniPath(), film)) << "still in the history after nine others";
        }
    }
    EXPECT_FALSE(state().HistoryList.contains(QFile::encodeName(film)));
    EXPECT_FALSE(storedPoint(iniPath(), film));
    EXPECT_LT(startOf(film), 5000);
}

// The whole player: the film is left when a second process hands another
// file over, comes back where it was when handed over again, and is left at
// the exit; the next start of the player opens it there.
TEST(ResumePlayerProcess, HandOffAndExitKeepThePositionForTheNextStart)
{
    const test::PlayerEnvironment env = test::PlayerEnvironment::makeFresh();
    const QString iniPath = env.homeDir + QStringLiteral("/vindaro.ini");
    const QString film = longClip();
    const QString other = longClip(QStringLiteral("mp4"));
    const auto handOver = [&](const QString& clip) {
        test::PlayerProcess sender(env, {QFile::encodeName(clip)}, test::scratchDir());
        EXPECT_TRUE(sender.waitForExit());
    };
    const auto movesTo = [](double seconds) {
        playerctl({QStringLiteral("position"), QString::number(seconds)});
        return waitUntil([&] { return playerctlPosition() >= seconds; }, 10000);
    };

    {
        test::PlayerProcess player(env, {QFile::encodeName(film)}, test::scratchDir());
        ASSERT_TRUE(player.waitForLine("offered on the session bus as")) << player.output().toStdString();
        ASSERT_TRUE(player.waitForLine("play on the graph path: run")) << player.output().toStdString();
        ASSERT_TRUE(movesTo(45));

        handOver(other);
        ASSERT_TRUE(player.waitForLine("open file: \"" + QFile::encodeName(other)));
        const std::optional<qint64> left = storedPoint(iniPath, film);
        ASSERT_TRUE(left) << player.output().toStdString();
        EXPECT_GE(*left, 45000);

        handOver(film);
        ASSERT_TRUE(player.waitForLine("resumed at")) << player.output().toStdString();
        EXPECT_TRUE(waitUntil([&] { return playerctlPosition() >= 44.0; }, 10000));
        ASSERT_TRUE(movesTo(60));
        quitOverTheBus();
        ASSERT_TRUE(player.waitForExit(15000)) << "still running after Quit";
    }
    const std::optional<qint64> atExit = storedPoint(iniPath, film);
    ASSERT_TRUE(atExit);
    EXPECT_GE(*atExit, 60000);

    test::PlayerProcess next(env, {QFile::encodeName(film)}, test::scratchDir());
    ASSERT_TRUE(next.waitForLine("resumed at")) << next.output().toStdString();
    EXPECT_TRUE(waitUntil([&] { return playerctlPosition() >= 59.0; }, 15000));
    quitOverTheBus();
    EXPECT_TRUE(next.waitForExit(15000));
}

}  // namespace
