// Operations that opening, transport and the timers call at fixed points but
// whose subsystems are not part of the player yet. Each does nothing for now.
#include "app/vindaro1form.h"

namespace vindaro::app {

void TVindaro1Form::OpenReal(const Name&) {}

}  // namespace vindaro::app
