// The window's shell commands: process priority, the parent folder of what
// is open, and the file-type association.
#include "app/vindaro1form.h"

#include "app/paths/realmediapath.h"

#include "shell/association.h"
#include "shell/folder.h"
#include "engine/threadnice.h"
#include "shell/priority.h"

namespace vindaro::app {

namespace {

// Every thread of the process, also those a pipeline starts later.
void setPriority(bool high)
{
    engine::setStreamingThreadNice(high ? shell::kHighPriorityNice : shell::kNormalPriorityNice);
    shell::SetProcessPriority(high);
}

}  // namespace

void TVindaro1Form::ApplyPriority()
{
    setPriority(ActionPriority1 && ActionPriority1->isChecked());
}

void TVindaro1Form::RestoreNormalPriority()
{
    setPriority(false);
}

void TVindaro1Form::ActionPriority1Execute()
{
    ApplyPriority();
    SaveSettings();
}

void TVindaro1Form::ActionParent1Execute()
{
    if (S.CurrentFile.isEmpty())
        return;
    shell::OpenFolder(shell::ParentFolder(S.CurrentFile));
}

void TVindaro1Form::ActionRelate1Execute()
{
    shell::MessageBoxPrompts prompts(this);
    shell::RelateFileTypes(prompts, real_->state().RealAvailable, shell::AssociationTarget::ForThisUser());
}

}  // namespace vindaro::app
