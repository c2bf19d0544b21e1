#pragma once
// The player's 24 small pictures (16 x 16, transparent background), shown by
// the actions, menu items and control-bar buttons by index. All of them are
// drawn here, pixel by pixel, at start-up.
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>

namespace vindaro::controls {

// Indexes into the image list.
enum ImageIndex : int {
    ImagePlay = 0,         // black triangle pointing right
    ImagePause = 1,        // two black upright bars
    ImageStop = 2,         // black square
    ImageControl = 3,      // sheet of paper with a yellow gear
    ImageFullScreen = 4,   // window with a red arrow toward its upper right corner
    ImageGlobe = 5,        // globe
    ImageTopMost = 6,      // blue padlock
    ImageLoop = 7,         // two red arrows chasing each other in a circle
    ImageFloppy = 8,       // floppy disk
    ImageOpen = 9,         // yellow folder opening
    ImageCross = 10,       // black X
    ImageExit = 11,        // doorway with a figure
    ImageHand = 12,        // white hand
    ImagePicture = 13,     // framed landscape
    ImageDish = 14,        // grey dish
    ImageParent = 15,      // yellow folder with an arrow pointing up
    ImageFloppyFrame = 16, // floppy disk in a dotted frame
    ImageFilm = 17,        // film strip
    ImageSkipForward = 18, // two triangles and a bar
    ImageSkipBack = 19,    // the same, facing left
    ImageEject = 20,       // eject
    ImageDiscDrive = 21,   // disc in a drive
    ImageList = 22,        // bulleted list
    ImageCamera = 23,      // camera
};

inline constexpr int ImageListCount = 24;
inline constexpr int ImageListSize = 16;

// One picture as a 16 x 16 ARGB image; a null image for an index outside
// 0..23.
QImage imageListImage(int index);
// The same as a pixmap (needs a running QGuiApplication).
QPixmap imageListPixmap(int index);
// All 24 pictures as icons, by index; at a device pixel ratio of 2 or 3
// their pixels are enlarged as whole blocks.
QList<QIcon> makeImageList();

}  // namespace vindaro::controls
