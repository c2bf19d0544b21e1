// The window's modes: the control bar shown or hidden, always on top, full
// screen, and the check marks of the context menu that follow them.
#include "app/vindaro1form.h"

#include <QFrame>
#include <QToolButton>

namespace vindaro::app {

void TVindaro1Form::ActionControl1Execute()
{
    PanelAll1->setVisible(PanelAll1->isHidden());
    ActionControl1->setChecked(!PanelAll1->isHidden());
    HidePanel1->hide();
    SaveSettings();
}

// The action has toggled its check mark already; its button and menu item
// follow it. Placing the window itself on top is still to come.
void TVindaro1Form::ActionTopMost1Execute()
{
    const bool on = ActionTopMost1->isChecked();
    SpeedButtonTopMost1->setChecked(on);
    MenuTopMost1->setChecked(on);
}

void TVindaro1Form::MenuTopMost1Click()
{
    ActionTopMost1->trigger();
}

// The button shows the command's state, whatever its own click did. The full
// screen itself is still to come.
void TVindaro1Form::ActionFullScreeen1Execute()
{
    SpeedButtonFullScreen1->setChecked(ActionFullScreeen1->isChecked());
}

// The two items with check marks of their own follow their commands.
void TVindaro1Form::PopupMenu1Popup()
{
    MenuTopMost1->setChecked(ActionTopMost1->isChecked());
    MenuLoop1->setChecked(ActionLoop1->isChecked());
}

}  // namespace vindaro::app
