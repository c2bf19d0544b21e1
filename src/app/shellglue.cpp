// The window's shell commands: process priority, the parent folder of what
// is open, and the file-type association.
#include "app/vindaro1form.h"

#include "app/paths/realmediapath.h"

#include "shell/association.h"
#include "shell/folder.h"
#include "shell/priority.h"

namespace vindaro::app {

void TVindaro1Form::ApplyPriority()
{
    shell::SetProcessPriority(ActionPriority1 && ActionPriority1->isChecked());
}

void TVindaro1Form::RestoreNormalPriority()
{
    shell::SetProcessPriority(false);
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
