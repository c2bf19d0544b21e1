// RealMedia through the main window: routing by the extension list, the
// RealMedia window over the picture, its knob in place of the main one, the
// seek bar in seconds, the extension dialog, and the full-screen reopen.
#include "transportfixture.h"

#include "controls/tsumami.h"
#include "engine/videowindow.h"
#include "realmedia/trealaudio.h"
#include "realmedia/trealform.h"
#include "settings/inifile.h"

#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace vindaro::test {
namespace {

using realmedia::TRealAudio;

class RealMedia : public PlayerWindow {
protected:
    TRealAudio* component() { return ui(form).RealForm ? ui(form).RealForm->RealAudio1 : nullptr; }
    bool waitForRealState(qint32 state, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return component() && component()->playState() == state; }, ms);
    }
    void openReal(const QString& clip)
    {
        form->OpenFile(QFile::encodeName(clip));
        ASSERT_TRUE(realState().RealActive);
        ASSERT_TRUE(waitForRealState(TRealAudio::psPlaying));
    }

    // Answers the next input dialog: records its texts, then types `text`
    // and accepts, or cancels when `text` is null.
    void answerDialog(const QString& text)
    {
        QTimer::singleShot(0, [this, text] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialogCaption = dialog->windowTitle();
            dialogPrompt = dialog->labelText();
            dialogText = dialog->textValue();
            if (text.isNull()) {
                dialog->reject();
            } else {
                dialog->setTextValue(text);
                dialog->accept();
            }
        });
    }
    QString dialogCaption, dialogPrompt, dialogText;
};

TEST_F(RealMedia, FileOpensInTheRealMediaWindowWithItsOwnKnob)
{
    ASSERT_TRUE(realState().RealAvailable);
    realState().RealVolume = 40;
    const QString clip = realMediaClip("rv20", 3.0);
    openReal(clip);

    EXPECT_EQ(ui(form).RealAudio1, component());
    EXPECT_FALSE(state().Connecting);
    EXPECT_EQ(ui(form).RealForm->parentWidget(), static_cast<QWidget*>(ui(form).VideoWindow));
    EXPECT_TRUE(ui(form).RealForm->isVisible());
    // The length is known once the clip is open; the timer brings it, in whole seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seekBar().maximum() == 3; }, 3000)) << seekBar().maximum();
    EXPECT_TRUE(seekBar().isEnabled());
    EXPECT_TRUE(state().HistoryList.contains(QFile::encodeName(clip)));

    // The window's knob stands where the main one stood, at RealVolume.
    controls::TTsumami* knob = ui(form).RealForm->TsumamiVol1;
    EXPECT_TRUE(ui(form).TsumamiVol1->isHidden());
    EXPECT_TRUE(knob->isVisible());
    EXPECT_EQ(knob->parentWidget(), ui(form).TsumamiVol1->parentWidget());
    EXPECT_EQ(knob->geometry(), ui(form).TsumamiVol1->geometry());
    EXPECT_EQ(knob->Position(), 40);
    EXPECT_EQ(component()->volume(), 40);
    EXPECT_EQ(form->activeVolumeKnob(), knob);   // the knob keys turn it

    // Dragging it sets the component's volume; closing keeps its position.
    QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(14, 14));
    QTest::mouseMove(knob, QPoint(24, 14));
    QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(24, 14));
    const int turned = knob->Position();
    EXPECT_NE(turned, 40);
    EXPECT_EQ(component()->volume(), turned);

    form->CloseMedia();
    EXPECT_FALSE(realState().RealActive);
    EXPECT_EQ(ui(form).RealForm, nullptr);
    EXPECT_EQ(ui(form).RealAudio1, nullptr);
    EXPECT_EQ(realState().RealVolume, turned);
    EXPECT_TRUE(ui(form).TsumamiVol1->isVisible());
    EXPECT_FALSE(ui(form).RealTimer1->isActive());

    openReal(clip);
    EXPECT_EQ(ui(form).RealForm->TsumamiVol1->Position(), turned);
    form->SaveSettings();
    settings::IniFile ini;
    ini.load(qEnvironmentVariable("VINDARO_SETTINGS_FILE"));
    EXPECT_EQ(ini.readInteger("REAL", "VOL", -1), turned);
}

TEST_F(RealMedia, RoutingFollowsTheExtensionList)
{
    const QString bare = scratchDir() + "/clip-without-extension";
    ASSERT_TRUE(QFile::copy(realMediaClip("rv10", 2.0), bare));
    openReal(bare);   // a lone "." occurs in any list that holds an entry

    form->CloseMedia();
    realState().RealExtensions = "";
    form->OpenFile(QFile::encodeName(realMediaClip("rv20", 3.0)));
    EXPECT_FALSE(realState().RealActive);   // the graph path
    EXPECT_TRUE(graph().active());
    // It plays there too: the status text leaves 0:00:00.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui(form).DigiLabel1->text().startsWith("0:00:01 / 0:00:03"); }, 8000))
        << ui(form).DigiLabel1->text().toStdString();
}

TEST_F(RealMedia, TransportAndSeekBarDriveTheComponent)
{
    openReal(realMediaClip("rv20", 3.0));
    ui(form).ActionStop1->trigger();
    EXPECT_EQ(component()->playState(), TRealAudio::psPaused);   // it can pause
    ui(form).ActionPlay1->trigger();
    EXPECT_EQ(component()->playState(), TRealAudio::psPlaying);
    ui(form).ActionLoop1->trigger();
    EXPECT_TRUE(component()->loop());

    // A position report of 1999 ms with no length: the next tick puts the
    // seek bar at 0 maximum, and its writes never seek (the clip plays on).
    form->RealPositionChange(1999, 0);
    EXPECT_EQ(realState().RealPosition, 1);
    EXPECT_EQ(realState().RealLength, 0);
    form->RealTimer1Timer();
    EXPECT_EQ(seekBar().maximum(), 0);
    EXPECT_EQ(component()->playState(), TRealAudio::psPlaying);
    EXPECT_EQ(state().VideoWidth, 176);
    EXPECT_EQ(state().VideoHeight, 144);

    // A move by the user pauses and seeks, in seconds.
    form->RealPositionChange(1000, 3000);
    form->RealTimer1Timer();
    ASSERT_EQ(seekBar().maximum(), 3);
    seekBar().setValue(2);
    EXPECT_EQ(component()->playState(), TRealAudio::psPaused);
}

TEST_F(RealMedia, ExtensionDialogNormalisesAndSaves)
{
    answerDialog("RM.RA");
    ui(form).ActionOption1->trigger();
    EXPECT_EQ(dialogCaption, QString("RealOne ファイルタイプの設定"));
    EXPECT_EQ(dialogPrompt, QString("以下の拡張子の時ActiveXを使用します。\n"
                                    "ピリオド\".\"で区切ってください。\n"
                                    "初期値 \".ram.ra.rm.swf.smi.smil.\""));
    EXPECT_EQ(dialogText, QString(".ram.ra.rm.swf.smi.smil."));
    EXPECT_EQ(realState().RealExtensions, QByteArray(".rm.ra."));
    settings::IniFile ini;
    ini.load(qEnvironmentVariable("VINDARO_SETTINGS_FILE"));
    EXPECT_EQ(ini.readString("REAL", "EXT"), QByteArray(".rm.ra."));

    // Cancel changes nothing and saves nothing.
    QFile::remove(qEnvironmentVariable("VINDARO_SETTINGS_FILE"));
    answerDialog(QString());
    ui(form).ActionOption1->trigger();
    EXPECT_EQ(dialogText, QString(".rm.ra."));
    EXPECT_EQ(realState().RealExtensions, QByteArray(".rm.ra."));
    EXPECT_FALSE(QFile::exists(qEnvironmentVariable("VINDARO_SETTINGS_FILE")));

    answerDialog("");
    ui(form).ActionOption1->trigger();
    EXPECT_EQ(realState().RealExtensions, QByteArray());
    EXPECT_FALSE(form->IsRealExtension("/m/clip.rm"));
}

TEST_F(RealMedia, FullScreenClosesAndReopensTheClip)
{
    const QString clip = realMediaClip("rv20", 3.0);
    openReal(clip);
    const QPointer<realmedia::TRealForm> first = ui(form).RealForm;
    ASSERT_TRUE(QTest::qWaitFor([&] { return component()->GetPosition() > 500; }, 5000));

    // A double click on the pointer panel is the full-screen command.
    QTest::mouseDClick(first->CapPanel1, Qt::LeftButton, {}, QPoint(0, 0));
    EXPECT_TRUE(ui(form).ActionFullScreeen1->isChecked());
    ASSERT_TRUE(realState().RealActive);
    EXPECT_NE(ui(form).RealForm, first);
    EXPECT_EQ(state().CurrentFile, QFile::encodeName(clip));
    EXPECT_TRUE(ui(form).HidePanel1->isHidden());
    ASSERT_TRUE(waitForRealState(TRealAudio::psPlaying));
    EXPECT_LT(component()->GetPosition(), 500);   // from the start again
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); })) << "the old window is gone";

    // The pointer at the bottom of the picture finds the control bar there,
    // above the clip.
    engine::TVideoWindow* video = ui(form).VideoWindow;
    const QPoint bottom(video->width() / 2, video->height() - 5);
    QTest::mouseMove(video, bottom);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui(form).RealForm->isVisible(); }, 5000));
    QWidget* bar = ui(form).PanelAll1;
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->parentWidget(), static_cast<QWidget*>(video));
    EXPECT_EQ(bar->geometry().bottom(), video->height() - 1);
    QWidget* top = video->childAt(bottom);
    EXPECT_TRUE(top == bar || bar->isAncestorOf(top)) << (top ? top->objectName().toStdString() : "nothing");
}

TEST_F(RealMedia, FlashIsRefusedAndTheMarkCleared)
{
    const QString swf = scratchDir() + "/movie.swf";
    QFile f(swf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("FWS");
    f.close();
    EXPECT_THROW(form->OpenFile(QFile::encodeName(swf)), realmedia::RealAudioError);
    EXPECT_FALSE(state().Connecting);
    EXPECT_TRUE(ui(form).DigiLabel1->text().indexOf(QString("接続中")) < 0);
    form->CloseMedia();
    EXPECT_FALSE(realState().RealActive);
}

// A clip that fails after SetSource returned (here one the engine cannot
// play) reaches the window's error display with its Japanese reason.
TEST_F(RealMedia, ClipFailingAfterTheOpenTellsTheUserWhy)
{
    const QString broken = scratchDir() + "/broken.rm";
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\x5a'));
    f.close();

    QStringList boxes;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->close();
        }
    });
    answer.start(20);
    qunsetenv("VINDARO_NO_ERROR_DIALOG");   // the real error display
    form->OpenFile(QFile::encodeName(broken));
    EXPECT_TRUE(realState().RealActive);   // SetSource returned
    const bool shown = QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 15000);
    qputenv("VINDARO_NO_ERROR_DIALOG", "1");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("クリップを再生できません"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(broken)) << boxes[0].toStdString();
}

}  // namespace
}  // namespace vindaro::test
