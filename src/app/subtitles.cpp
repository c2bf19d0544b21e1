// The window's glue for subtitles: they are drawn in the window's font
// family, and follow each change of it (the font dialog, its preview, the
// settings).
#include "app/vindaro1form.h"

#include "engine/filtergraph.h"
#include "engine/subtitles.h"

#include <QFontInfo>

namespace vindaro::app {

// The family the window really draws with: the one asked for may be a name
// that only the toolkit's substitution knows ("ＭＳ Ｐゴシック").
void TVindaro1Form::ApplySubtitleFont()
{
    if (FilterGraph1)
        FilterGraph1->subtitles().setFontFamily(QFontInfo(font()).family());
}

}  // namespace vindaro::app
