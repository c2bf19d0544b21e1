#include "vindaro1form.h"

namespace vindaro::app {

void TVindaro1Form::ReloadHistory() {}
void TVindaro1Form::AddHistory(const Name&) {}
void TVindaro1Form::Hist1Click() {}
void TVindaro1Form::H1to10Click(int) {}

}  // namespace vindaro::app
