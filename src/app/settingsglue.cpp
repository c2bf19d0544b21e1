#include "vindaro1form.h"

namespace vindaro::app {

void TVindaro1Form::LoadSettings() {}
void TVindaro1Form::SaveSettings() {}

}  // namespace vindaro::app
