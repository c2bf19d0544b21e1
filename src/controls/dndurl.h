#pragma once
// TDnDurl: makes a window accept drags of files and of text. A drag that
// carries file URLs naming local files is a file drop (file managers offer
// the same names as text too); any other text is taken as a URL.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QMimeData;
class QDropEvent;

namespace vindaro::controls {

class TDnDurl : public QObject {
    Q_OBJECT
public:
    // What the target shows while a drag is over it.
    enum TDropEffect { deNone = 0, deCopy = 1, deLink = 4 };
    enum TDropFormat { dfText, dfFiles };

    explicit TDnDurl(QObject* owner = nullptr);

    // Starts taking drops on `window`. A second registration before the
    // revocation throws std::runtime_error.
    void RegisterDropTarget(QWidget* window);
    // Stops taking drops on the registered window; throws when none is
    // registered. `TargetForm` stays set.
    void RevokeDropTarget();

    bool registered() const { return registered_; }
    QWidget* TargetForm() const { return target_; }
    TDropEffect DropEffect() const { return effect_; }
    TDropFormat DropFormat() const { return format_; }

    // The local file names a drag carries, in its order, as names in the
    // locale's encoding.
    static QList<QByteArray> LocalFileNames(const QMimeData* data);
    // The text a drag carries, up to its first NUL, in the locale's encoding;
    // a list of non-local URLs gives them one per line.
    static QByteArray DroppedText(const QMimeData* data);

Q_SIGNALS:
    void OnDropURL(const QByteArray& strURL);
    void OnDropFile(const QList<QByteArray>& sl);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DragEnter(QDropEvent* event);
    void DTDragOver(QDropEvent* event);
    void Drop(QDropEvent* event);
    void showEffect(QDropEvent* event) const;

    QPointer<QWidget> target_;
    bool registered_ = false;
    TDropEffect effect_ = deNone;
    TDropFormat format_ = dfText;
};

}  // namespace vindaro::controls
