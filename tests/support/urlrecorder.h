#pragma once
// Takes the place of the desktop for one URL scheme while it lives: every
// QDesktopServices::openUrl of that scheme is recorded instead of opened.
#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace vindaro::test {

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlRecorder(const QString& scheme = QStringLiteral("file")) : scheme_(scheme)
    {
        QDesktopServices::setUrlHandler(scheme_, this, "open");
    }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(scheme_); }

    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }

private:
    QString scheme_;
};

}  // namespace vindaro::test
