#include "controls/menustyle.h"

#include <QApplication>
#include <QProxyStyle>

namespace vindaro::controls {

namespace {

// Draws the accelerator underline of every menu item at all times, also on
// desktops that show keyboard cues only while Alt is held.
class UnderlineShortcutStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_UnderlineShortcut)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

void installMenuUnderlineStyle(QApplication& app)
{
    if (dynamic_cast<UnderlineShortcutStyle*>(app.style()))
        return;
    // The proxy makes its own instance of the present style, so the
    // application may delete the old one when it takes the new.
    app.setStyle(new UnderlineShortcutStyle(app.style()->name()));
}

}  // namespace vindaro::controls
