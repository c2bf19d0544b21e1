#pragma once
// TFileChapters: the chapters of the rendered file, as the graph hands them
// out (TFilterGraph::fileChapters()): the table of contents that the demuxer
// declares (Matroska chapters), or else an MP4 file's chapter list
// (mp4chapters.h); the chapter that holds a position; and seeks to the next
// and the previous chapter.
//
// The table belongs to the medium at hand: each new pipeline starts without
// one. A DVD's chapters are its navigator's (dvdnavigator.h), not these.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

typedef struct _GstMessage GstMessage;

namespace vindaro::engine {

struct FileChapter {
    qint64 startMs = 0;
    QString title;   // empty when the file names none

    bool operator==(const FileChapter&) const = default;
};

class TFileChapters : public QObject {
    Q_OBJECT
public:
    using PositionFn = std::function<std::optional<qint64>()>;  // ms, nullopt when unknown
    using SeekFn = std::function<bool(qint64 ms)>;

    TFileChapters(PositionFn position, SeekFn seek, QObject* parent = nullptr);

    // The chapters by their start, earliest first; empty when the medium
    // declares none.
    QList<FileChapter> chapters() const { return chapters_; }
    int count() const { return int(chapters_.size()); }

    // The number (from 1) of the chapter that holds `positionMs`; 0 when the
    // medium has no chapters or the position lies before the first one.
    int chapterAt(qint64 positionMs) const;
    // The chapter of the present position (0 as above, also when the
    // position cannot be read).
    int current() const;

    // Seeks to the start of the chapter after the present one. False, and
    // nothing happens, in the last chapter or without chapters.
    bool playNextChapter();
    // Seeks to the start of the chapter before the present one; in the first
    // chapter, to its own start. False without chapters.
    bool playPrevChapter();

    // --- for TFilterGraph ---
    void onTocMessage(GstMessage* message);
    // Before a render: the medium's file name, or empty for a stream or a DVD.
    void prepareRender(const QByteArray& localFile);
    // The render prerolled: an MP4 file's own chapter list when no table came.
    void onRendered();
    void reset();

Q_SIGNALS:
    // The table changed (a new medium declared one, or it was dropped).
    void changed();

private:
    int chapterHere() const;
    void setChapters(QList<FileChapter> chapters);

    PositionFn position_;
    SeekFn seek_;
    QList<FileChapter> chapters_;
    QByteArray localFile_;
};

}  // namespace vindaro::engine
