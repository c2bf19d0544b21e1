#pragma once
// The pointer as the X server draws it, read through the XFixes extension,
// apart from what Qt believes its widgets' cursors to be.
namespace vindaro::test {

// True when the cursor image the X server shows now has any pixel that is
// not fully transparent; false for a blank cursor or when it cannot be read.
bool xPointerVisible();

}  // namespace vindaro::test
