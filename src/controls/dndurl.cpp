/*
 * Turns drag-and-drop on one registered widget into two signals, one for a list of local file
 * names and one for a block of text. RegisterDropTarget installs this object as an event filter,
 * and eventFilter routes the drag events to the private handlers. DragEnter picks the effect and
 * format once per drag. DTDragOver and Drop reuse them through showEffect, and Drop emits
 * OnDropFile or OnDropURL according to the format picked at enter.
 */
#include "controls/dndurl.h"

#include <QDropEvent>
#include <QFile>
#include <QLoggingCategory>
#include <QMimeData>
#include <QUrl>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcDrop, "vindaro.drop", QtWarningMsg)

namespace vindaro::controls {

TDnDurl::TDnDurl(QObject* owner) : QObject(owner) {}

void TDnDurl::RegisterDropTarget(QWidget* window)
{
    // Throws before changing anything, so the window already registered stays the only one
    // watched.
    if (registered_)
        throw std::runtime_error("The drop target is already registered on a window.");
    target_ = window;
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    registered_ = true;
    qCDebug(lcDrop) << "registered on" << window;
}

void TDnDurl::RevokeDropTarget()
{
    // target_ is a QPointer, so it is null both when no window was ever set and after the window
    // is destroyed; in either case there is nothing to undo. It stays set after a revocation, so a
    // second call throws.
    if (!target_)
        return;
    if (!registered_)
        throw std::runtime_error("The drop target is not registered on its window.");
    target_->removeEventFilter(this);
    target_->setAcceptDrops(false);
    registered_ = false;
    qCDebug(lcDrop) << "revoked on" << target_.data();
}

QList<QByteArray> TDnDurl::LocalFileNames(const QMimeData* data)
{
    QList<QByteArray> names;
    if (!data || !data->hasUrls())
        return names;
    // URLs that are not local, or whose local path is empty, are skipped; encodeName gives the
    // bytes in the file system's encoding.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            names << QFile::encodeName(url.toLocalFile());
    return names;
}

QByteArray TDnDurl::DroppedText(const QMimeData* data)
{
    if (!data)
        return {};
    QByteArray text;
    // Plain text wins over URLs when the drag carries both.
    if (data->hasText()) {
        text = data->text().toLocal8Bit();
    } else if (data->hasUrls()) {
        QList<QByteArray> lines;
        for (const QUrl& url : data->urls())
            lines << url.toEncoded();
        text = lines.join("\r\n");
    }
    // Cuts at the first NUL, so "abc\0def" gives "abc"; text without a NUL is returned whole.
    const qsizetype nul = text.indexOf('\0');
    return nul < 0 ? text : text.left(nul);
}

void TDnDurl::showEffect(QDropEvent* event) const
{
    if (effect_ == deNone) {
        event->ignore();
        return;
    }
    // A source that does not offer the wanted action gets its own proposal.
    event->setDropAction(effect_ == deCopy ? Qt::CopyAction : Qt::LinkAction);
    event->accept();
}

void TDnDurl::DragEnter(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    // The order of the tests makes files win over text. format_ is left unchanged when the effect
    // is deNone.
    if (!LocalFileNames(data).isEmpty()) {
        effect_ = deCopy;
        format_ = dfFiles;
    } else if (data && (data->hasText() || data->hasUrls())) {
        effect_ = deLink;
        format_ = dfText;
    } else {
        effect_ = deNone;
    }
    qCDebug(lcDrop) << "drag enters: effect" << effect_ << "format" << format_;
    showEffect(event);
}

void TDnDurl::DTDragOver(QDropEvent* event)
{
    showEffect(event);
}

void TDnDurl::Drop(QDropEvent* event)
{
    showEffect(event);
    if (effect_ == deNone)
        return;
    const QMimeData* data = event->mimeData();
    // The format chosen at DragEnter decides the branch, but the data is read again at drop time.
    if (format_ == dfFiles) {
        const QList<QByteArray> names = LocalFileNames(data);
        qCInfo(lcDrop) << "dropped files:" << names;
        if (!names.isEmpty())
            Q_EMIT OnDropFile(names);
        return;
    }
    // The dropped data is checked again because it need not match what DragEnter saw.
    if (!data || !(data->hasText() || data->hasUrls())) {
        qCInfo(lcDrop) << "dropped data no longer holds text";
        return;
    }
    const QByteArray text = DroppedText(data);
    qCInfo(lcDrop) << "dropped text:" << text;
    Q_EMIT OnDropURL(text);
}

bool TDnDurl::eventFilter(QObject* watched, QEvent* event)
{
    // Events of any other object pass through untouched.
    if (watched != target_)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
        DragEnter(static_cast<QDropEvent*>(event));
        return true;
    case QEvent::DragMove:
        DTDragOver(static_cast<QDropEvent*>(event));
        return true;
    case QEvent::DragLeave:
        // DragLeave is consumed; effect_ and format_ keep their values until the next DragEnter.
        return true;
    case QEvent::Drop:
        Drop(static_cast<QDropEvent*>(event));
        return true;
    default:
        return false;
    }
}

}  // namespace vindaro::controls
