#pragma once
// TSubtitles: the graph's subtitles, as the graph hands them out
// (TFilterGraph::subtitles()).
//
// Whether subtitles are shown and the font family they are drawn in are graph
// settings, so they hold across renders; a set applies them to the pipeline
// at hand at once. At each render of a local file the subtitle file beside it
// (subtitles/sidefile.h) joins the medium's own text tracks, read in the
// encoding found from its first bytes and given to GStreamer as UTF-8 (a
// private copy where the file is not UTF-8 as it stands, or is too short or
// unfinished for GStreamer to read); SSA and ASS files are drawn with their
// styles (assparse.h). A file too large for subtitles is refused with a log
// line. The choice among text tracks is TTracks' (tracks.h).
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

    // The subtitle file shown beside the medium of the last render and the
    // encoding it is read in; empty when there was none or it was refused.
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
    QByteArray sideFileUri();
    struct TextWatch;

    GraphSettings& settings_;
    std::shared_ptr<TextWatch> watch_;
    GstElement* playbin_ = nullptr;
    QByteArray sideFile_;
    QByteArray sideFileEncoding_;
    // The private UTF-8 copy of the side file, when it needs one; removed
    // with the next render.
    std::unique_ptr<QTemporaryFile> privateCopy_;
};

// The font description the overlay is given for a family: the family alone
// (commas, which would start a list of families, become blanks) and a size
// that the overlay scales with the picture.
QByteArray subtitleFontDescription(const QString& family);

}  // namespace vindaro::engine
