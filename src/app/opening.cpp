// Opening one name: choosing its path, and the end that every open shares.
#include "app/application.h"
#include "app/knobmapping.h"
#include "app/paths/graphpath.h"
#include "app/paths/realmediapath.h"
#include "engine/filtergraph.h"
#include "func/func.h"
#include "app/logging.h"
#include "controls/tsumami.h"
#include "app/vindaro1form.h"

#include <QFile>
#include <QFileDialog>

namespace vindaro::app {

bool TVindaro1Form::IsRealExtension(const Name& name) const
{
    return real_->IsRealExtension(name);
}

// A local file: the RealMedia window, a DVD volume, or the graph.
void TVindaro1Form::OpenFile(const Name& name)
{
    if (mediaOpen())
        CloseMedia();
    ApplyPriority();
    S.CurrentFile = func::FullPath(name);
    qCInfo(lcOpen) << "open file:" << S.CurrentFile;
    if (IsRealExtension(name)) {
        real_->OpenReal(name, true);
        return;
    }
    if (func::IsDvdName(name)) {
        OpenDVD(name);
        return;
    }
    graph_->open(S.CurrentFile, ActionSM1 && ActionSM1->isChecked(), true);
}

// A URL never enters the history, and knows no DVD.
void TVindaro1Form::OpenURL(const Name& name)
{
    if (mediaOpen())
        CloseMedia();
    ApplyPriority();
    S.CurrentFile = name;
    qCInfo(lcOpen) << "open URL:" << name;
    if (IsRealExtension(name)) {
        real_->OpenReal(name, false);
        return;
    }
    graph_->open(name, ActionSM1 && ActionSM1->isChecked(), false);
}

// The end of every open, on every path, once what it opened stands at its
// start: knobs and colours back, history and settings, then playback unless
// the start-up asked for a quiet first open.
void TVindaro1Form::finishOpen(const OpenEnd& end)
{
    RestoreColorDefaults();
    if (end.engineDefaults) {
        FilterGraph1->setRate(1.0);
        FilterGraph1->setVolume(audibleVolumeForKnob(TsumamiVol1->Position()));
    }
    SyncKnobs();
    if (end.enterHistory)
        AddHistory(S.CurrentFile);
    if (end.saveSettings)
        SaveSettings();
    S.Connecting = false;
    ResumeWhereLeft();
    if (end.mediaInfo) {
        StreamInfo();
        ContentInfo();
    }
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
