#pragma once
// TMediaDetector: finds the streams of a file or URL by reading it apart from
// the playback graph (GstDiscoverer), and describes each as a media-type
// record. The reading runs on a worker thread with a bound on its time, so
// it never holds up the picture or the window.
#include "func/mediatype.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <stdexcept>

namespace vindaro::engine {

// The detector's component cannot be created (GStreamer's discoverer or its
// decoding elements are missing). The text begins "Media Detector not available".
class MediaDetectorUnavailable : public std::runtime_error {
public:
    explicit MediaDetectorUnavailable(const QString& why);
};

class TMediaDetector : public QObject {
    Q_OBJECT
public:
    using Streams = QList<func::MediaType>;

    explicit TMediaDetector(QObject* parent = nullptr);
    ~TMediaDetector() override;   // waits for a reading still under way

    // Starts reading `name` (a file name as bytes, or a URL). `done` runs later
    // on this object's thread with the streams in the order the detector
    // numbers them, or none when the name is refused or the bound passes.
    // A later detect() or cancel() drops a result that has not arrived yet.
    // Throws MediaDetectorUnavailable when no detector can be created.
    void detect(const QByteArray& name, std::function<void(const Streams&)> done);
    void cancel();

    // The same reading on the calling thread, for tools and tests.
    static Streams detectNow(const QByteArray& name, int timeoutMs);

    void setTimeoutMs(int ms);
    int timeoutMs() const;

private:
    QThreadPool pool_;
    quint64 generation_ = 0;
    int timeoutMs_ = 5000;
};

}  // namespace vindaro::engine
