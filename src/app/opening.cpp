// Opening one name: choosing its path, building the graph, and the set-up
// that follows every open.
#include "app/application.h"
#include "controls/dstrackbar.h"
#include "engine/filtergraph.h"
#include "func/func.h"
#include "realmedia/realnames.h"
#include "app/logging.h"
#include "controls/tsumami.h"
#include "app/vindaro1form.h"

#include <QFile>
#include <QFileDialog>
#include <QScopeGuard>

namespace vindaro::app {

namespace {

QByteArray asciiUpper(QByteArray text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

}  // namespace

// The volume the knob stands for on the 0..10000 scale; 5000 and below is silence.
int volumeForKnob(int position)
{
    const int fromTop = 100 - position;
    return 10000 - fromTop * fromTop / 2;
}

bool TVindaro1Form::IsRealExtension(const Name& name) const
{
    return S.RealAvailable && realmedia::isRealExtension(name, S.RealExtensions);
}

void TVindaro1Form::OpenFile(const Name& name)
{
    if (FilterGraph1->active() || S.RealActive)
        CloseMedia();
    ApplyPriority();
    S.CurrentFile = func::FullPath(name);
    qCInfo(lcOpen) << "open file:" << S.CurrentFile;
    if (IsRealExtension(name)) {
        OpenReal(name);
        AddHistory(S.CurrentFile);
        SaveSettings();
        return;
    }
    if (asciiUpper(func::ExtractFileExt(name)) == ".IFO") {
        OpenDVD(name);
        return;
    }
    openThroughGraph(S.CurrentFile, &TVindaro1Form::FinishOpenFile);
}

void TVindaro1Form::OpenURL(const Name& name)
{
    if (FilterGraph1->active() || S.RealActive)
        CloseMedia();
    ApplyPriority();
    S.CurrentFile = name;
    qCInfo(lcOpen) << "open URL:" << name;
    if (IsRealExtension(name)) {
        OpenReal(name);
        return;
    }
    openThroughGraph(name, &TVindaro1Form::FinishOpenURL);
}

// Starts building the graph; the open goes on when the graph reports on the
// render (FilterGraph1RenderFinished). Meanwhile the event loop runs: the
// status text paints "接続中...", and ticks, commands and hand-offs go on.
void TVindaro1Form::openThroughGraph(Name name, void (TVindaro1Form::*finish)())
{
    FilterGraph1->setActive(true);
    S.Connecting = true;
    UpdateDigiLabel();
    AttachSampleGrabber(ActionSM1 && ActionSM1->isChecked());
    pendingFinish_ = finish;
    FilterGraph1->renderFile(name);
}

// The render's outcome is not examined: a name the engine cannot render
// still counts as open. A render that a close or another open cancelled
// reports nothing, so whatever arrives here belongs to the open in progress.
void TVindaro1Form::FilterGraph1RenderFinished()
{
    const auto finish = std::exchange(pendingFinish_, nullptr);
    if (!finish)
        return;
    // Whatever happens below, the connecting mark goes away with the open.
    const auto connected = qScopeGuard([this] {
        S.Connecting = false;
        UpdateDigiLabel();
    });
    qCInfo(lcOpen) << (FilterGraph1->rendered() ? "rendered:" : "render failed (still counts as open):")
                   << S.CurrentFile;
    FilterGraph1->stop();
    (this->*finish)();
}

void TVindaro1Form::FinishOpenFile()
{
    finishOpen(true);
}

void TVindaro1Form::FinishOpenURL()
{
    finishOpen(false);
}

void TVindaro1Form::finishOpen(bool enterHistory)
{
    RestoreColorDefaults();
    FilterGraph1->setRate(1.0);
    const int volume = volumeForKnob(TsumamiVol1 ? TsumamiVol1->Position() : 100);
    FilterGraph1->setVolume(volume > 5000 ? volume : 0);
    SyncKnobs();
    if (DSTrackBar1) {
        DSTrackBar1->setValue(0);
        DSTrackBar1->setEnabled(true);
    }
    if (enterHistory)
        AddHistory(S.CurrentFile);
    SaveSettings();
    S.Connecting = false;
    StreamInfo();
    ContentInfo();
    if (S.SkipAutoPlay) {
        S.SkipAutoPlay = false;
        qCInfo(lcOpen) << "opened without starting playback:" << S.CurrentFile;
        return;
    }
    bringToFront();
    ActionPlay1->trigger();
}

void TVindaro1Form::bringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TVindaro1Form::SpeedButtonOpen1Click()
{
    FileOpen1->trigger();
}

void TVindaro1Form::FileOpen1Execute()
{
    const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("開く"), QString(),
                                                        toQtFileDialogFilter(OpenDialogFilter));
    if (!chosen.isEmpty())
        FileOpen1Accept(QFile::encodeName(chosen));
}

void TVindaro1Form::FileOpen1Accept(const Name& fileName)
{
    if (func::FileReady(fileName)) {
        S.PendingFiles.append(fileName);
        qCInfo(lcOpen) << "queued: open dialog" << fileName;
    } else {
        qCInfo(lcOpen) << "dropped (not a ready file): open dialog" << fileName;
    }
}

}  // namespace vindaro::app
