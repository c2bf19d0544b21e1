// Operations that opening, transport and the timers call at fixed points but
// whose subsystems are not part of the player yet. Each does nothing for now.
#include "app/vindaro1form.h"

namespace vindaro::app {

void TVindaro1Form::OpenReal(const Name&) {}

// Without a DVD navigator no menu button and no scan exists.
void TVindaro1Form::DvdSelectAtPosition(const QPoint&) {}
void TVindaro1Form::DvdActivateAtPosition(const QPoint&) {}
void TVindaro1Form::DvdPlayForwards() {}
void TVindaro1Form::DvdPlayBackwards() {}

// Without a DVD navigator an .IFO name, and play with nothing open, find no
// volume: nothing opens.
void TVindaro1Form::OpenDVD(const Name&) {}

}  // namespace vindaro::app
