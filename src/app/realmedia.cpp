// The main window's RealMedia glue: the start-up test, opening a name in the
// RealMedia window, following its position, the extension list dialog, and
// the RealMedia part of closing.
#include "app/application.h"
#include "app/logging.h"
#include "app/vindaro1form.h"
#include "controls/dstrackbar.h"
#include "controls/tsumami.h"
#include "engine/videowindow.h"
#include "func/func.h"
#include "realmedia/realnames.h"
#include "realmedia/trealaudio.h"
#include "realmedia/trealform.h"

#include <QLabel>
#include <QCursor>
#include <QInputDialog>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTimer>

namespace vindaro::app {

using realmedia::TRealForm;

const char* const kRealOptionCaption = "RealOne ファイルタイプの設定";
const char* const kRealOptionPrompt = "以下の拡張子の時ActiveXを使用します。\n"
                                      "ピリオド\".\"で区切ってください。\n"
                                      "初期値 \".ram.ra.rm.swf.smi.smil.\"";

bool TVindaro1Form::CreateRealForm()
{
    try {
        auto* form = new TRealForm(VideoWindow);
        RealForm = form;
        RealAudio1 = form->RealAudio1;
        connect(form->RealAudio1, &realmedia::TRealAudio::openFinished, form,
                [name = S.CurrentFile](engine::RenderOutcome outcome, const QString& reason) {
                    if (outcome == engine::RenderOutcome::Prerolled)
                        qCInfo(lcOpen) << "RealMedia opened:" << name;
                    else
                        qCWarning(lcOpen) << "RealMedia cannot open" << name << ":" << reason;
                });
        return true;
    } catch (const std::exception& error) {
        qCInfo(lcOpen) << "no RealMedia window:" << error.what();
        return false;
    }
}

// The start-up test: RealMedia is available when its window can be made.
void TVindaro1Form::TestRealMedia()
{
    S.RealAvailable = CreateRealForm();
    if (S.RealAvailable)
        delete RealForm.data();
    RealForm = nullptr;
    RealAudio1 = nullptr;
}

// The component opens the name without waiting: SetSource returns while the
// engine builds its graph, and StartReal readies the window at once; the
// seek bar's length and the picture size follow from the timer once known.
void TVindaro1Form::OpenReal(const Name& name)
{
    S.RealActive = true;
    CreateRealForm();
    S.Connecting = true;
    UpdateDigiLabel();
    if (DigiLabel1)
        DigiLabel1->repaint();   // the connecting mark shows before anything else happens

    const auto connected = qScopeGuard([this] {
        S.Connecting = false;
        UpdateDigiLabel();
    });
    if (!RealForm) {
        // The window could not be made although the start-up test made one:
        // nothing can play the name, and nothing is left open.
        S.RealActive = false;
        RealAudio1 = nullptr;
        throw realmedia::RealAudioError("The RealMedia window cannot be created");
    }
    RealForm->RealAudio1->SetSource(func::AnsiToWide(name));
    StartReal();
}

void TVindaro1Form::StartReal()
{
    RestoreColorDefaults();
    SyncKnobs();
    {
        const QSignalBlocker noSeek(DSTrackBar1);
        DSTrackBar1->setMaximum(RealAudio1->GetLength() / 1000);
        DSTrackBar1->setPosition(0);
        DSTrackBar1->setEnabled(true);
    }
    RealAudio1->OnPositionChange = [this](qint32 position, qint32 length) {
        runGuarded([&] { RealPositionChange(position, length); });
    };
    RealForm->CapPanel1DblClick = [this] { runGuarded([this] { ActionFullScreeen1->trigger(); }); };
    RealForm->CapPanel1MouseMove = [this](QMouseEvent* event) {
        const QPoint at = event->position().toPoint();
        runGuarded([this, at] { VideoWindowMouseMove(at.x(), at.y()); });
    };

    // The window's knob stands in for the main volume knob.
    controls::TTsumami* knob = RealForm->TsumamiVol1;
    knob->setPosition(S.RealVolume);
    RealAudio1->SetVolume(quint16(knob->Position()));
    knob->setParent(TsumamiVol1->parentWidget());
    knob->setGeometry(TsumamiVol1->geometry());
    knob->setPopupmenu(TsumamiVol1->Popupmenu());
    connect(knob, &controls::TTsumami::OnChange, RealForm, [this] {
        runGuarded([this] {
            if (RealForm)
                RealForm->TsumamiVol1Change();
        });
    });
    knob->show();
    TsumamiVol1->hide();

    RealForm->show();
    RealForm->hide();   // from now on it shows itself while the clip plays
    RealForm->PopupMenu = PopupMenu1;
    RealAudio1->SetLoop(ActionLoop1->isChecked());
    RealForm->RealAudio1->setBooleanSetting(realmedia::TRealAudio::AutoRewind, true);
    RealTimer1->start();

    if (S.SkipAutoPlay) {
        S.SkipAutoPlay = false;
    } else {
        bringToFront();
        ActionPlay1->trigger();
    }
    S.Connecting = false;
}

void TVindaro1Form::RealPositionChange(qint32 positionMs, qint32 lengthMs)
{
    S.RealLength = lengthMs / 1000;
    S.RealPosition = positionMs / 1000;
    if (RealForm)
        RealForm->placeCapPanelAt(QCursor::pos());
}

void TVindaro1Form::RealTimer1Timer()
{
    {
        const QSignalBlocker noSeek(DSTrackBar1);   // these writes never seek
        DSTrackBar1->setMaximum(S.RealLength);
        DSTrackBar1->setPosition(S.RealPosition);
    }
    if (RealAudio1) {
        S.VideoWidth = RealAudio1->GetClipWidth();
        S.VideoHeight = RealAudio1->GetClipHeight();
    }
    UpdateDigiLabel();
}

void TVindaro1Form::ActionOption1Execute()
{
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("RealOptionDialog"));
    dialog.setWindowTitle(QString::fromUtf8(kRealOptionCaption));
    dialog.setLabelText(QString::fromUtf8(kRealOptionPrompt));
    dialog.setTextValue(QString::fromLocal8Bit(S.RealExtensions));
    if (dialog.exec() != QDialog::Accepted)
        return;
    S.RealExtensions = realmedia::normaliseRealExtensions(dialog.textValue().toLocal8Bit());
    SaveSettings();
}

// CloseMedia's RealMedia part: the knob's position is kept, the window goes.
void TVindaro1Form::CloseRealMedia()
{
    if (RealForm) {
        S.RealVolume = RealForm->TsumamiVol1->Position();
        RealForm->TsumamiVol1->hide();
        RealForm->hide();
        RealForm->RealAudio1->Stop();   // silent at once, not when the window goes
        RealForm->deleteLater();
        RealForm = nullptr;
    }
    RealAudio1 = nullptr;
    S.RealActive = false;
}

}  // namespace vindaro::app
