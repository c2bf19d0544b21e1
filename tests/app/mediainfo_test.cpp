// What the window tells about the open medium: the status label's hint with
// the name, the content lines and the stream lines; and the codec
// information dialog with its property pages, on a real playing pipeline.
#include "transportfixture.h"

#include "mediainfo/dsdecform.h"
#include "mediainfo/propertypage.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QToolTip>
#include <functional>

using namespace vindaro;

namespace {

const QString CRLF = QStringLiteral("\r\n");

QString taggedClip()
{
    return test::clipMadeWith(
        QStringLiteral("tagged_av.mp4"),
        {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=3", "-ac", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
         "-c:a", "aac", "-metadata", "title=Night Train", "-metadata", "artist=Kaori", "-metadata",
         "copyright=(c) 2026 Kaori", "-metadata", "comment=A test", "-shortest"});
}

// The first window of type T that shows up, once the event loop runs.
template <typename T>
void whenShown(std::function<void(T*)> act)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* wanted = qobject_cast<T*>(w); wanted && wanted->isVisible()) {
                poll->stop();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(wanted));
                poll->deleteLater();
                act(wanted);
                return;
            }
        }
    });
    poll->start(20);
}

int rowOfFactory(const mediainfo::TDSDecForm& dialog, const QString& factory)
{
    for (int i = 0; i < dialog.graphFilters().size(); ++i)
        if (dialog.graphFilters().at(i).factoryName() == factory)
            return i;
    return -1;
}

void doubleClickRow(mediainfo::TDSDecForm* dialog, int row)
{
    QListWidgetItem* item = dialog->ListBox1->item(row);
    dialog->ListBox1->scrollToItem(item);
    // The first click selects, the second makes it a double click.
    const QPoint at = dialog->ListBox1->visualItemRect(item).center();
    QTest::mouseClick(dialog->ListBox1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(dialog->ListBox1->viewport(), Qt::LeftButton, {}, at);
}

// Sets one property through its editor on the page, as typing and Enter would.
void typeInto(mediainfo::TPropertyPage* page, const QString& property, const QString& text)
{
    auto* line = qobject_cast<QLineEdit*>(page->editorOf(property));
    ASSERT_NE(line, nullptr) << qPrintable(property);
    line->setText(text);
    line->setModified(true);
    Q_EMIT line->editingFinished();
}

class MediaInfo : public test::PlayerWindow {
protected:
    // The hint that the pointer resting on the status label brings up.
    QString hintShown()
    {
        QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), ui(form).DigiLabel1->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(ui(form).DigiLabel1, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
};

}  // namespace

TEST_F(MediaInfo, HintShowsTheNameTheContentAndTheStreams)
{
    const QString clip = taggedClip();
    openPlaying(clip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().StreamText.isEmpty(); }, 10000));
    EXPECT_EQ(state().StreamText, QStringLiteral("Video:UnKnown : H264 320X240, 24 bits") + CRLF
                                      + QStringLiteral("Audio:UnKnown :Unknown, 44100 Hz, 0 Bits, 2 Ch"));
    EXPECT_EQ(state().ContentText, QStringLiteral("作者:Kaori") + CRLF + QStringLiteral("タイトル:Night Train") + CRLF
                                       + QStringLiteral("著作権:(c) 2026 Kaori") + CRLF + QStringLiteral("内容:A test") + CRLF);

    const QString hint = hintShown();
    EXPECT_TRUE(hint.contains(QStringLiteral("タイトル:Night Train"))) << qPrintable(hint);
    EXPECT_TRUE(hint.contains(QStringLiteral("H264 320X240, 24 bits"))) << qPrintable(hint);
    EXPECT_TRUE(hint.contains(clip.toHtmlEscaped())) << qPrintable(hint);

    form->CloseMedia();
    EXPECT_TRUE(state().StreamText.isEmpty());
    EXPECT_FALSE(state().ContentText.isEmpty());   // kept until the next open
    hintShown();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
}

// What the hint draws: each line as built, none wrapped (not at '/' either),
// two blanks kept as two.
TEST_F(MediaInfo, HintDrawsEachLineWholeAsBuilt)
{
    const QString folder = test::scratchDir() + QStringLiteral("/two  blanks/and/a/folder/deep/enough/to/be/long");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString clip = folder + QStringLiteral("/a clip named  with two blanks.wav");
    QFile::remove(clip);
    ASSERT_TRUE(QFile::copy(test::audioOnlyClip(3.0, QStringLiteral("wav")), clip));
    openPlaying(clip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().StreamText.isEmpty(); }, 10000));
    ASSERT_FALSE(hintShown().isEmpty());

    QLabel* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tip = qobject_cast<QLabel*>(w);
    ASSERT_NE(tip, nullptr);
    const QStringList lines = (clip + CRLF + state().ContentText + state().StreamText).split(CRLF, Qt::SkipEmptyParts);
    const QFontMetrics metrics(tip->font());
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    EXPECT_GE(tip->contentsRect().width(), widest) << "a line was cut or its blanks merged";
    EXPECT_LT(tip->contentsRect().height(), (lines.size() + 1) * metrics.lineSpacing())
        << "a line was wrapped: " << lines.size() << " lines in " << tip->contentsRect().height() << " pixels";
}

TEST_F(MediaInfo, NamesAndTagsInTheHintAreNeverMarkup)
{
    const QString clip = test::scratchDir() + QStringLiteral("/<b>bold<b> & more.mp4");
    ASSERT_TRUE(QFile::copy(taggedClip(), clip));
    openPlaying(clip);
    const QString hint = hintShown();
    EXPECT_TRUE(hint.contains(QStringLiteral("&lt;b&gt;bold&lt;b&gt; &amp; more.mp4"))) << qPrintable(hint);
}

TEST_F(MediaInfo, CodecDialogListsThePipelineAndItsPagesChangeItLive)
{
    EXPECT_FALSE(ui(form).ActionInfo1->isEnabled());
    openPlaying(taggedClip());
    EXPECT_TRUE(ui(form).ActionInfo1->isEnabled());

    bool checked = false;
    whenShown<mediainfo::TDSDecForm>([&](mediainfo::TDSDecForm* dialog) {
        const auto done = qScopeGuard([&] { dialog->close(); });
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("コーデックの情報"));
        EXPECT_EQ(dialog->size(), QSize(245, 177));
        EXPECT_TRUE(dialog->parentWidget() == nullptr);   // a window of its own, on the taskbar
        ASSERT_EQ(dialog->ListBox1->count(), dialog->graphFilters().size());
        const int volumeRow = rowOfFactory(*dialog, QStringLiteral("volume"));
        ASSERT_GE(volumeRow, 0);
        EXPECT_GE(rowOfFactory(*dialog, QStringLiteral("qtdemux")), 0);
        EXPECT_EQ(dialog->ListBox1->item(volumeRow)->text(), dialog->graphFilters().at(volumeRow).name());

        // A double click with nothing selected opens nothing and says nothing.
        // A page is modal: one opened by mistake runs its own event loop, in
        // which the check below runs, notes it and closes it; else the check
        // runs once the double click has returned.
        dialog->ListBox1->clearSelection();
        bool pageOpened = false, lookedForAPage = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* page = qobject_cast<mediainfo::TPropertyPage*>(w); page && page->isVisible()) {
                    pageOpened = true;
                    page->reject();
                }
            lookedForAPage = true;
        });
        dialog->ListBox1DblClick();
        EXPECT_TRUE(QTest::qWaitFor([&] { return lookedForAPage; }));
        EXPECT_FALSE(pageOpened);

        // The volume element's page: a change applies to the playing graph at once.
        whenShown<mediainfo::TPropertyPage>([&](mediainfo::TPropertyPage* page) {
            EXPECT_EQ(page->windowTitle(), dialog->graphFilters().at(volumeRow).name());
            typeInto(page, QStringLiteral("volume"), QStringLiteral("0.5"));
            EXPECT_NEAR(graph().volume(), 10000 - 602, 2);
            // A value the element refuses is dropped and the editor shows the value in force.
            typeInto(page, QStringLiteral("volume"), QStringLiteral("-3"));
            EXPECT_EQ(qobject_cast<QLineEdit*>(page->editorOf(QStringLiteral("volume")))->text(), QStringLiteral("0.5"));
            page->reject();
        });
        doubleClickRow(dialog, volumeRow);

        // The media closes under the open dialog: its elements stay usable.
        form->CloseMedia();
        EXPECT_FALSE(ui(form).ActionInfo1->isEnabled());
        whenShown<mediainfo::TPropertyPage>([&](mediainfo::TPropertyPage* page) {
            typeInto(page, QStringLiteral("volume"), QStringLiteral("0.25"));
            EXPECT_EQ(qobject_cast<QLineEdit*>(page->editorOf(QStringLiteral("volume")))->text(), QStringLiteral("0.25"));
            page->reject();
            checked = true;
        });
        doubleClickRow(dialog, volumeRow);
    });
    ui(form).ActionInfo1->trigger();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(QTest::qWaitFor([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<mediainfo::TDSDecForm*>(w))
                return true;
        return false;
    }, 200));   // the closed dialog freed itself
}
