// The status panel of a real main window: the texts for each playback path,
// the time format at its edges, names shown as they are, the label's place in
// its panel, and the font dialog's Apply and Cancel, which the subtitles'
// font follows.
#include "engine/subtitles.h"
#include "settings/inifile.h"
#include "transportfixture.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace vindaro;

namespace {

// Every expected text below joins the label's lines with this pair, and a line that ends the text
// still carries it.
const QString CRLF = QStringLiteral("\r\n");

// Each test sets the window's state by hand and then rebuilds the label with UpdateDigiLabel.
// text() and hint() read the label's text and its tool tip afterwards.
class Status : public test::PlayerWindow {
protected:
    QString text() { return ui(form).DigiLabel1->text(); }
    QString hint() { return ui(form).DigiLabel1->toolTip(); }

    // The order matters: position, length and name must all be in place before UpdateDigiLabel,
    // because the label is built only from what it finds at that moment.
    void showReal(qint32 positionMs, qint32 lengthMs, const QByteArray& name)
    {
        real.position = positionMs;
        real.length = lengthMs;
        ui(form).real().adopt(&real);
        state().CurrentFile = name;
        form->UpdateDigiLabel();
    }

    void TearDown() override
    {
        // Null is handed back before the base teardown, so the window is no longer given `real`, a
        // member that ends with this fixture.
        ui(form).real().adopt(nullptr);
        test::PlayerWindow::TearDown();
    }

    test::RecordingRealAudio real;
};

TEST_F(Status, NothingOpenShowsNothing)
{
    form->UpdateDigiLabel();
    EXPECT_EQ(text(), QString());
    EXPECT_EQ(hint(), QString());
}

// Whole seconds by truncation; hours take as many digits as they need.
TEST_F(Status, TimesAreTruncatedToWholeSeconds)
{
    // Times are truncated, never rounded. 59990 ms is 59 s, so it shows 0:00:59. 3600999 ms is
    // 3600 s, so it shows 1:00:00 and not 1:00:01. 45296000 ms is 12 h 34 min 56 s.
    const struct {
        qint32 ms;
        const char* shown;
    } table[] = {{0, "0:00:00"},           {59990, "0:00:59"},      {307000, "0:05:07"},
                 {3599000, "0:59:59"},     {3600000, "1:00:00"},    {3600999, "1:00:00"},
                 {36000000, "10:00:00"},   {45296000, "12:34:56"}};
    for (const auto& row : table) {
        // The length is the same in every row: 3725000 ms is 1 h 2 min 5 s, so it shows 1:02:05.
        // Only the file name is shown, not "/media".
        showReal(row.ms, 3725000, "/media/clip.rm");
        EXPECT_EQ(text(), QString::fromLatin1(row.shown) + QStringLiteral(" / 1:02:05") + CRLF
                              + QStringLiteral("clip.rm") + CRLF)
            << row.ms;
    }
}

TEST_F(Status, RealMediaShowsNameHintAndMarks)
{
    // The third line appears only because Connecting is set and both sides of the size are known.
    // 75900 ms truncates to 0:01:15. The full path goes into the tool tip.
    state().Connecting = true;
    state().VideoWidth = 320;
    state().VideoHeight = 240;
    showReal(75900, 3725000, "/media/日本語 & more.rm");
    EXPECT_EQ(text(), QStringLiteral("0:01:15 / 1:02:05") + CRLF + QStringLiteral("日本語 & more.rm")
                          + CRLF + QStringLiteral("接続中...320x240"));
    EXPECT_EQ(hint(), QStringLiteral("/media/日本語 & more.rm"));
}

TEST_F(Status, AnOpeningGraphShowsTheConnectingMark)
{
    // An active graph with nothing loaded gives position and length zero, so both show 0:00:00.
    graph().setActive(true);   // an empty graph, as while a name is being opened
    state().CurrentFile = "/videos/clip.avi";
    state().Connecting = true;
    form->UpdateDigiLabel();
    EXPECT_EQ(text(), QStringLiteral("0:00:00 / 0:00:00") + CRLF + QStringLiteral("clip.avi") + CRLF
                          + QStringLiteral("接続中..."));
    EXPECT_EQ(hint(), QStringLiteral("/videos/clip.avi"));

    state().VideoWidth = 640;
    state().VideoHeight = 480;
    form->UpdateDigiLabel();
    EXPECT_TRUE(text().endsWith(CRLF + QStringLiteral("接続中...640x480")));
    // With a height of zero the size is dropped. With Connecting off the mark goes too, so the
    // text ends with the name's CR LF.
    state().VideoHeight = 0;   // a size shows only when both sides are known
    state().Connecting = false;
    form->UpdateDigiLabel();
    EXPECT_TRUE(text().endsWith(QStringLiteral("clip.avi") + CRLF));
}

TEST_F(Status, AUrlShowsEverythingAfterTheSchemeColon)
{
    graph().setActive(true);
    state().CurrentFile = "http://example.com/dir/a&b.mp4";
    form->UpdateDigiLabel();
    // Section 1 is the second line. Only "http:" is removed, so the slashes before the host
    // remain.
    EXPECT_EQ(text().section(CRLF, 1, 1), QStringLiteral("//example.com/dir/a&b.mp4"));
}

TEST_F(Status, DvdShowsChapterAndKeepsTheHint)
{
    // In DVD mode the position and title length are in seconds. 600 shows 0:10:00 and 6330 shows
    // 1:45:30, followed by a space. The second line is chapter/count. The size line has no
    // connecting mark.
    graph().setMode(engine::GraphMode::gmDVD);
    graph().setActive(true);
    ui(form).DigiLabel1->setToolTip(QStringLiteral("earlier hint"));
    dvdState().DvdPosition = 600;
    dvdState().DvdTitleLength = 6330;
    dvdState().DvdChapter = 3;
    dvdState().DvdChapterCount = 12;
    state().VideoWidth = 720;
    state().VideoHeight = 480;
    form->UpdateDigiLabel();
    EXPECT_EQ(text(), QStringLiteral("0:10:00 / 1:45:30 ") + CRLF + QStringLiteral("3/12") + CRLF
                          + QStringLiteral("720x480"));
    // The DVD path leaves the tool tip as it was.
    EXPECT_EQ(hint(), QStringLiteral("earlier hint"));
}

TEST_F(Status, APlayingClipShowsItsPositionLengthNameAndSize)
{
    const QString clip = test::avClip(160, 120, 3.0);
    ASSERT_NO_FATAL_FAILURE(openPlaying(clip));
    // The text is checked only after one second has played, and it is then polled, because the
    // seek bar's timer refreshes it rather than the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return positionMs() >= 1000; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text().startsWith(QStringLiteral("0:00:01 / 0:00:03")); },
                                2000))
        << "the seek bar's timer did not refresh the text: " << text().toStdString();
    // section(CRLF, 1) takes everything from the second line to the end: the name, a CR LF, and
    // the size.
    EXPECT_EQ(text().section(CRLF, 1), QFileInfo(clip).fileName() + CRLF + QStringLiteral("160x120"));
    EXPECT_EQ(hint(), clip);
}

// The label shows names as they are: "&" is no mnemonic, markup is text, and
// each CR LF is one line break.
TEST_F(Status, NamesAreShownAsPlainText)
{
    graph().setActive(true);
    // Both markup and "&" sit in the name, so both kinds of misreading would show up in one text.
    state().CurrentFile = "/v/<b>Tom & Jerry<b>.mp4";
    form->UpdateDigiLabel();
    QLabel* label = ui(form).DigiLabel1;
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->buddy(), nullptr);
    EXPECT_TRUE(text().contains(QStringLiteral("\r\n<b>Tom & Jerry<b>.mp4\r\n")));

    // Two throwaway labels in the same font compare a CR LF text with an LF text. Equal heights
    // mean each CR LF counts as a single break, not two.
    QLabel crlf(QStringLiteral("a\r\nb\r\nc")), lf(QStringLiteral("a\nb\nc"));
    crlf.setFont(label->font());
    lf.setFont(label->font());
    EXPECT_EQ(crlf.sizeHint().height(), lf.sizeHint().height());
}

TEST_F(Status, TheLabelStaysFivePixelsInsideItsPanel)
{
    for (const QSize size : {QSize(640, 480), QSize(900, 300), QSize(420, 600)}) {
        form->resize(size);
        const auto inside = [&] { return ui(form).DigiPanel1->rect().adjusted(5, 5, -5, -5); };
        // The wait's result is not checked, so the EXPECTs below report a timeout with the size.
        // For a panel w pixels wide, the label sits at x = 5 and is w - 10 wide.
        QTest::qWaitFor([&] { return form->size() == size && ui(form).DigiLabel1->geometry() == inside(); });
        EXPECT_EQ(form->size(), size);
        EXPECT_EQ(ui(form).DigiLabel1->geometry(), inside()) << size.width() << "x" << size.height();
    }
}

// The font dialog is driven from within its own event loop: `act` runs on it.
class FontChoice : public Status {
protected:
    void withDialog(const std::function<void(QFontDialog*)>& act)
    {
        // The call is posted before menuFont1Click opens the modal dialog, so it runs inside the
        // dialog's own event loop, when the active modal widget is the dialog.
        QTimer::singleShot(0, form.get(), [&] {
            auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no font dialog";
                return;
            }
            act(dialog);
        });
        form->menuFont1Click();
    }

    QPushButton* applyButton(QFontDialog* dialog)
    {
        // Apply is looked up through the dialog's button box. The result is null when there is no
        // box or no Apply button.
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        return buttons ? qobject_cast<QPushButton*>(buttons->button(QDialogButtonBox::Apply))
                       : nullptr;
    }

    // An installed font the dialog can select that differs from the window's.
    QFont otherFont()
    {
        // DejaVu Serif is used if installed, otherwise the first family. The size is raised by 7
        // points, so the font differs even when the family happens to match.
        const QStringList families = QFontDatabase::families();
        const QString wanted = QStringLiteral("DejaVu Serif");
        QFont font(families.contains(wanted) ? wanted : families.value(0));
        font.setPointSize(form->font().pointSize() + 7);
        return font;
    }

    bool isLime(QLabel* label)
    {
        // The label's lime text must survive every font change.
        return label->palette().color(QPalette::WindowText) == QColor(0, 255, 0);
    }
};

TEST_F(FontChoice, CancelAfterApplyPutsTheOldFontBack)
{
    const QFont before = form->font();
    const QFont chosen = otherFont();
    const QString settingsFile = QFile::decodeName(qgetenv("VINDARO_SETTINGS_FILE"));
    // Removing the file first means its existence afterwards proves that the cancel wrote the
    // settings.
    QFile::remove(settingsFile);
    QFont previewed;
    QString previewedSubtitleFamily;
    const auto subtitleFamily = [&] { return ui(form).FilterGraph1->subtitles().fontFamily(); };
    // The subtitles follow the face actually resolved by QFontInfo, not the family name requested.
    EXPECT_EQ(subtitleFamily(), QFontInfo(before).family()) << "the face the window really draws with";
    withDialog([&](QFontDialog* dialog) {
        dialog->setCurrentFont(chosen);
        QPushButton* apply = applyButton(dialog);
        if (!apply) {
            ADD_FAILURE() << "the dialog has no Apply button";
            dialog->reject();
            return;
        }
        // The font is read while the dialog is still open, just after Apply, before reject undoes
        // it.
        apply->click();
        previewed = form->font();
        previewedSubtitleFamily = subtitleFamily();
        EXPECT_EQ(ui(form).DigiLabel1->font().pointSize(), chosen.pointSize());
        dialog->reject();
    });
    EXPECT_EQ(previewed.pointSize(), chosen.pointSize());
    EXPECT_EQ(previewed.family(), chosen.family());
    EXPECT_EQ(previewedSubtitleFamily, chosen.family());
    // After the cancel, the family, size and bold flag all return to their values from before the
    // dialog.
    EXPECT_EQ(form->font().family(), before.family());
    EXPECT_EQ(form->font().pointSize(), before.pointSize());
    EXPECT_EQ(form->font().bold(), before.bold());
    EXPECT_EQ(subtitleFamily(), QFontInfo(before).family());
    EXPECT_TRUE(isLime(ui(form).DigiLabel1));
    EXPECT_TRUE(QFile::exists(settingsFile)) << "a cancel saves the settings too";
}

TEST_F(FontChoice, AcceptTakesTheFontWithoutEffects)
{
    QFont chosen = otherFont();
    // The underline is set so that accepting shows the window takes family and size but drops
    // effects.
    chosen.setUnderline(true);
    withDialog([&](QFontDialog* dialog) {
        dialog->setCurrentFont(chosen);
        dialog->accept();
    });
    EXPECT_EQ(form->font().pointSize(), chosen.pointSize());
    EXPECT_EQ(form->font().family(), chosen.family());
    EXPECT_FALSE(form->font().underline());
    EXPECT_EQ(ui(form).DigiLabel1->font().pointSize(), chosen.pointSize());
    EXPECT_TRUE(isLime(ui(form).DigiLabel1));
}

// The window's font names a family that only a substitute stands for: the
// dialog starts from the face shown, and OK without a change keeps the font
// and stores its own name.
TEST_F(FontChoice, OkWithoutAChangeChangesNothing)
{
    const QFont before = form->font();
    // The test relies on the fixture's window font naming a family that only a substitute
    // provides. It stops at once otherwise.
    ASSERT_EQ(before.family(), QStringLiteral("ＭＳ Ｐゴシック"));
    const QString settingsFile = QFile::decodeName(qgetenv("VINDARO_SETTINGS_FILE"));
    QFont offered;
    withDialog([&](QFontDialog* dialog) {
        offered = dialog->currentFont();
        dialog->accept();
    });
    // The dialog offers the resolved face, yet the window's font stays equal and the file keeps
    // the original family name.
    EXPECT_EQ(offered.family(), QFontInfo(before).family());
    EXPECT_EQ(offered.pointSize(), before.pointSize());
    EXPECT_EQ(form->font(), before);
    settings::IniFile saved;
    saved.load(settingsFile);
    EXPECT_EQ(QString::fromUtf8(saved.readString("FONT", "NAME")), QStringLiteral("ＭＳ Ｐゴシック"));
}

}  // namespace
