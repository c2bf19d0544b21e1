/*
 * Opens its own display connection, fetches the cursor image the X server shows now through
 * XFixes, and reports whether any pixel is not fully transparent.
 */
#include "xpointer.h"

// Xlib's macros (None, Bool, Status) stay inside this file.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace vindaro::test {

bool xPointerVisible()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    bool visible = false;
    if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
        const unsigned long count = static_cast<unsigned long>(image->width) * image->height;
        // Each pixel holds ARGB with alpha in its top byte; the loop stops at the first pixel
        // whose alpha is not zero.
        for (unsigned long i = 0; i < count && !visible; ++i)
            visible = (image->pixels[i] >> 24) != 0;
        XFree(image);
    }
    XCloseDisplay(display);
    return visible;
}

}  // namespace vindaro::test
