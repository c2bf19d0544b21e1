#pragma once
// TSnapForm1: one snapshot, a window of its own showing a frame at the clip's
// own size, whose one menu item saves it as a BMP file. The window sizes
// itself so that the area below its menu bar is exactly the frame, has its
// own taskbar entry, and frees itself when closed.
#include <QImage>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QMenuBar;

namespace vindaro::snapshot {

class TSnapForm1 : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "スナップショット";

    // Runs a handler so that an error it throws reaches the player's error
    // display instead of the toolkit.
    using Guard = std::function<void(const std::function<void()>&)>;

    // A window with no owner among the player's windows, so that the desktop
    // gives it a taskbar entry of its own.
    explicit TSnapForm1(Guard guard);
    ~TSnapForm1() override;

    // Puts the frame into `Image1`; false when there is no frame.
    bool CopyFrame(const QImage& frame);
    // Shows the window grown to the frame, then the picture.
    void ShowSnapshot();

    QImage picture() const { return picture_; }

    // Saves the picture under `fileName` (the save dialog's choice).
    void FileSaveAs1Accept(const QString& fileName);

    QLabel* Image1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QAction* FileSaveAs1 = nullptr;

private:
    void chooseFileAndSave();
    Guard guard_;
    QImage picture_;
};

}  // namespace vindaro::snapshot
