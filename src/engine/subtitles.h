#pragma once
// TSubtitles: the graph's subtitles, as the graph hands them out
// (TFilterGraph::subtitles()).
//
// Whether subtitles are shown and the font family they are drawn in are graph
// settings, so they hold across renders; a set applies them to the pipeline
// at hand at once. At each render of a local file the subtitle file beside it
// (subtitles/sidefile.h) joins the medium's own text tracks, read in the
// encoding found from its first bytes. The choice among text tracks is
// TTracks' (tracks.h).
#include "engine/graphsettings.h"

#include <QByteArray>
#include <QString>

#include <memory>

typedef struct _GstElement GstElement;
class QTemporaryFile;

namespace vindaro::engine {

class TSubtitles {
public:
    explicit TSubtitles(GraphSettings& settings);
    ~TSubtitles();
    TSubtitles(const TSubtitles&) = delete;
    TSubtitles& operator=(const TSubtitles&) = delete;

    bool shown() const { return settings_.subtitles.shown; }
    void setShown(bool on);

    QString fontFamily() const { return QString::fromStdString(settings_.subtitles.fontFamily); }
    void setFontFamily(const QString& family);

    // The subtitle file found beside the medium of the last render and the
    // encoding it is read in; empty when there was none.
    QByteArray sideFile() const { return sideFile_; }
    QByteArray sideFileEncoding() const { return sideFileEncoding_; }

    // The last subtitle text that reached the overlay, decoded (empty before
    // any). Any thread. Each text is also logged at debug level, which shows
    // at once whether a file's encoding was read right.
    QString lastText() const;

    // --- for TFilterGraph ---
    // A new pipeline (or none): the settings apply to it.
    void attach(GstElement* playbin);
    // Before a render sets its URI: `localFile` is the medium's file name, or
    // empty for a stream or a DVD volume (no side file then).
    void prepareRender(const QByteArray& localFile);

private:
    void applyShown();
    void applyFont();
    QByteArray sideFileUri(const std::string& missingMark);
    struct TextWatch;

    GraphSettings& settings_;
    std::shared_ptr<TextWatch> watch_;
    GstElement* playbin_ = nullptr;
    QByteArray sideFile_;
    QByteArray sideFileEncoding_;
    // A private copy of a UTF-16 side file without a byte-order mark, with
    // one; removed with the next render.
    std::unique_ptr<QTemporaryFile> markedCopy_;
};

// The font description the overlay is given for a family: the family alone
// (commas, which would start a list of families, become blanks) and a size
// that the overlay scales with the picture.
QByteArray subtitleFontDescription(const QString& family);

}  // namespace vindaro::engine
