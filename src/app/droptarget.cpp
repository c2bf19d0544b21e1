// The drop target of the main window: dropped files and URLs go to the
// pending-open queues. It takes drops while the window is shown.
#include "app/vindaro1form.h"

#include "controls/dndurl.h"

namespace vindaro::app {

void TVindaro1Form::createDropTarget()
{
    DnDurl1 = new controls::TDnDurl(this);
    connect(DnDurl1, &controls::TDnDurl::OnDropFile, this,
            [this](const QList<QByteArray>& names) { runGuarded([&] { DnDurl1DropFile(names); }); });
    connect(DnDurl1, &controls::TDnDurl::OnDropURL, this,
            [this](const QByteArray& text) { runGuarded([&] { DnDurl1DropURL(text); }); });
}

void TVindaro1Form::RegisterDropTarget(bool on)
{
    if (on)
        DnDurl1->RegisterDropTarget(this);
    else
        DnDurl1->RevokeDropTarget();
}

}  // namespace vindaro::app
