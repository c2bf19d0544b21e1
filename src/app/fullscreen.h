#pragma once
// The frameless window that carries the picture in full screen. Starting full
// screen moves a widget (the video area) out of its place into this window,
// which covers the whole monitor that held the widget (not only its work
// area); returning puts the widget back where it was, at the same place of
// the same layout, and hides this window.
#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QScreen;

namespace vindaro::app {

class FullScreenWindow : public QWidget {
    Q_OBJECT
public:
    FullScreenWindow();
    ~FullScreenWindow() override;

    bool active() const { return content_ != nullptr; }

    // Nothing happens when full screen has already started.
    void start(QWidget* content);
    // Nothing happens when not in full screen.
    void stop();

    // The monitor that holds most of `area`, else the one nearest to it.
    static QScreen* screenHolding(const QRect& area);

Q_SIGNALS:
    // The window system asked to close the window (e.g. Alt+F4): the owner
    // decides how full screen ends; the window itself stays.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QWidget> content_;
    QPointer<QWidget> homeParent_;      // where the content came from
    QPointer<QBoxLayout> homeLayout_;   // and its place there, if in a layout
    int homeIndex_ = -1;
    int homeStretch_ = 0;
};

}  // namespace vindaro::app
