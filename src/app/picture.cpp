// The picture: the four colour knobs, the reset, and the knobs following
// the engine's present values.
#include "app/knobmapping.h"
#include "app/vindaro1form.h"

#include "controls/tsumami.h"
#include "engine/filtergraph.h"
#include "engine/picturecontrols.h"

namespace vindaro::app {

void TVindaro1Form::TsumamiBright1Change()
{
    FilterGraph1->pictureControls().setBrightness(brightnessForKnob(TsumamiBright1->Position()));
}

void TVindaro1Form::TsumamiContrast1Change()
{
    FilterGraph1->pictureControls().setContrast(contrastForKnob(TsumamiContrast1->Position()));
}

void TVindaro1Form::TsumamiHue1Change()
{
    FilterGraph1->pictureControls().setHue(hueForKnob(TsumamiHue1->Position()));
}

void TVindaro1Form::TsumamiSaturation1Change()
{
    FilterGraph1->pictureControls().setSaturation(saturationForKnob(TsumamiSaturation1->Position()));
}

void TVindaro1Form::RestoreColorDefaults()
{
    FilterGraph1->pictureControls().restoreDefaults();
}

// The rate goes back to 1.0 in every mode; the volume stays.
void TVindaro1Form::ActionReset1Execute()
{
    RestoreColorDefaults();
    FilterGraph1->setRate(1.0);
    FilterGraph1->pictureControls().setDigitalZoom(0);
    SyncKnobs();
}

// Moves the knobs to the engine's present values. Writing a knob's position
// raises no change event, so nothing here writes back to the engine.
void TVindaro1Form::SyncKnobs()
{
    engine::PictureControls& picture = FilterGraph1->pictureControls();
    TsumamiSaturation1->setPosition(knobForSaturation(picture.saturation()));
    TsumamiHue1->setPosition(knobForHue(picture.hue()));
    TsumamiContrast1->setPosition(knobForContrast(picture.contrast()));
    TsumamiBright1->setPosition(knobForBrightness(picture.brightness()));
    activePath().syncTransportKnobs();
}

}  // namespace vindaro::app
