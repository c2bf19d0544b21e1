// Snapshots: the frame grabber put into the graph at each open made in
// snapshot mode, and the snapshot windows made from its frame.
#include "app/vindaro1form.h"

#include "app/application.h"
#include "app/logging.h"
#include "engine/filtergraph.h"
#include "engine/samplegrabber.h"
#include "snapshot/snapform.h"

namespace vindaro::app {

// Called by every open through the graph (before the render) and by
// CloseMedia: a change of the snapshot mode acts from the next open on.
void TVindaro1Form::AttachSampleGrabber(bool attach)
{
    FilterGraph1->sampleGrabber().setEnabled(attach);
}

// Without a grabber in the graph, or without a frame yet, no window stays
// and nothing is said.
void TVindaro1Form::ActionSnap1Execute()
{
    engine::TSampleGrabber& grabber = FilterGraph1->sampleGrabber();
    if (!grabber.attached())
        return;
    auto form = std::make_unique<snapshot::TSnapForm1>(&runGuarded);
    if (!form->CopyFrame(grabber.currentFrame())) {
        qCInfo(lcWindow) << "snapshot: no frame yet";
        return;
    }
    // Known as the player's before it shows, so that it shows on top when
    // the player's windows are.
    snapForms_.removeIf([](const QPointer<QWidget>& f) { return f.isNull(); });
    snapForms_.append(form.get());
    form.release()->ShowSnapshot();
    qCInfo(lcWindow) << "snapshot shown:" << snapForms_.constLast()->size();
}

// The snapshot windows have no owner among the player's windows (each has a
// taskbar entry of its own); they go with the main window.
void TVindaro1Form::CloseSnapshots()
{
    for (const QPointer<QWidget>& form : std::exchange(snapForms_, {}))
        if (form)
            delete form.data();
}

}  // namespace vindaro::app
