// Track choice from the real window's context menu on a playing clip with two
// audio and two subtitle tracks: the submenus list the tracks by language
// and codec with the present one checked, and keys on the open menu switch
// tracks while the clip plays. Without a medium the submenus do not open.
#include "popupkeys.h"
#include "transportfixture.h"
#include "engine/subtitles.h"
#include "engine/tracks.h"

#include <QApplication>
#include <QMenu>

using namespace vindaro;
using engine::TrackKind;

namespace {

class TrackMenuTest : public test::PlayerWindow {
protected:
    void TearDown() override
    {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        test::PlayerWindow::TearDown();
    }

    // Opens the context menu, then the submenu of mnemonic `key`, as a user
    // with the keyboard would.
    QMenu* openSubmenu(Qt::Key key, const QString& text, QMenu* submenu)
    {
        ui(form).PopupMenu1->popup(form->mapToGlobal(QPoint(20, 20)));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(ui(form).PopupMenu1));
        test::pressOnPopup(key, text);
        return QTest::qWaitFor([&] { return submenu->isVisible(); }) ? submenu : nullptr;
    }

    // Picks item `number` of the open submenu by its mnemonic digit.
    void pick(int number)
    {
        test::pressOnPopup(Qt::Key(Qt::Key_0 + number), QString::number(number));
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    }

    static QStringList captions(const QMenu* menu)
    {
        QStringList out;
        for (const QAction* a : menu->actions())
            out << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
        return out;
    }

    bool shows(const char* text)
    {
        return QTest::qWaitFor([&] { return graph().subtitles().lastText().trimmed() == QString::fromUtf8(text); }, 10000);
    }
};

TEST_F(TrackMenuTest, WithoutAMediumTheSubmenusDoNotOpen)
{
    Q_EMIT ui(form).PopupMenu1->aboutToShow();
    EXPECT_FALSE(ui(form).AudioTrack1->isEnabled());
    EXPECT_FALSE(ui(form).SubtitleTrack1->isEnabled());
}

TEST_F(TrackMenuTest, TheMenusListTheTracksAndSwitchThemWhilePlaying)
{
    openPlaying(test::twoTrackClip());

    QMenu* audio = openSubmenu(Qt::Key_A, QStringLiteral("a"), ui(form).AudioTrack1);
    ASSERT_NE(audio, nullptr);
    const QStringList audioItems = captions(audio);
    ASSERT_EQ(audioItems.size(), 2) << audioItems.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(audioItems[0].startsWith(QStringLiteral("&1 日本語 / ")) && audioItems[0].endsWith(QLatin1String(" *")))
        << qPrintable(audioItems[0]);
    EXPECT_TRUE(audioItems[1].startsWith(QStringLiteral("&2 英語 / ")) && audioItems[1].contains(QLatin1String("Vorbis")))
        << qPrintable(audioItems[1]);
    pick(2);
    EXPECT_EQ(graph().tracks().current(TrackKind::Audio), 1);

    QMenu* text = openSubmenu(Qt::Key_B, QStringLiteral("b"), ui(form).SubtitleTrack1);
    ASSERT_NE(text, nullptr);
    const QStringList textItems = captions(text);
    ASSERT_EQ(textItems.size(), 3) << textItems.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(textItems[0], QStringLiteral("なし"));
    // Matroska's text tracks tag their language only, no codec.
    EXPECT_TRUE(textItems[1].startsWith(QStringLiteral("&1 日本語")) && textItems[1].endsWith(QLatin1String(" *")))
        << qPrintable(textItems[1]);
    EXPECT_TRUE(textItems[2].startsWith(QStringLiteral("&2 英語"))) << qPrintable(textItems[2]);
    pick(2);
    EXPECT_TRUE(shows(test::kSecondTrackText)) << qPrintable(graph().subtitles().lastText());

    // "なし" has no mnemonic: the user walks to it, the first item.
    ASSERT_NE(openSubmenu(Qt::Key_B, QStringLiteral("b"), ui(form).SubtitleTrack1), nullptr);
    EXPECT_EQ(captions(text).at(2), textItems[2] + QStringLiteral(" *"));
    test::pressOnPopup(Qt::Key_Home);
    test::pressOnPopup(Qt::Key_Return);
    EXPECT_FALSE(graph().subtitles().shown());
    ASSERT_NE(openSubmenu(Qt::Key_B, QStringLiteral("b"), ui(form).SubtitleTrack1), nullptr);
    EXPECT_EQ(captions(text).at(0), QStringLiteral("なし *"));

    EXPECT_EQ(graph().state(), engine::GraphState::gsPlaying);
    const qint64 then = positionMs();
    EXPECT_TRUE(QTest::qWaitFor([&] { return positionMs() > then + 300; })) << "the clip plays on";
}

}  // namespace
