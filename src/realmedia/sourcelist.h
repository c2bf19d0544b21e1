#pragma once
// RealMedia sources: telling media from lists, reading .ram and SMIL lists,
// and following them to the first entry that can be played.
//
// Lists come from anywhere (a web page, a mail), so they are read as hostile
// text: only their first bytes, no binary, a bounded depth and number of
// entries, no list visited twice, no device, pipe or folder opened, and, in a
// list fetched from the network, no entry that names a local file at all.
// A list on this machine may name any regular file on it, as a user's own
// play list does. A list on the network is fetched with a time
// limit, so a server that does not answer ends the resolution as a failure.
#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace vindaro::realmedia {

enum class SourceKind {
    Media,      // played by the engine as it is
    RamList,    // lines of names (.ram, .rpm)
    SmilList,   // a SMIL presentation (.smi, .smil)
    Flash,      // .swf: refused, the component has no Flash player
};

// The kind a name's extension gives (for a URL the extension of its path, so
// queries do not count). Case does not matter.
SourceKind sourceKindByName(const QString& source);

// For a local name without an extension: the kind its first bytes show
// (a SMIL document, or text whose first entry is a name); Media otherwise.
SourceKind sourceKindByContent(const QByteArray& head);

// The entries of a .ram list in their order, as written: one per line,
// blank lines and "#" comments skipped, "--stop--" ends the list. A list with
// the byte-order mark of UTF-16 is read as UTF-16; other text with a NUL byte
// is no list; lines with other control characters are skipped.
QStringList parseRamEntries(const QByteArray& text);
// The same entries as their bytes (UTF-8 for a UTF-16 list), so that a name
// written in a legacy 8-bit encoding still names its file.
QList<QByteArray> parseRamLines(const QByteArray& text);

// The src of every media element (audio, video, ref, animation) of a SMIL
// document in document order. A malformed document gives the entries read
// before the fault.
QStringList parseSmilEntries(const QByteArray& text);

struct ListLimits {
    qint64 maxListBytes = 256 * 1024;   // only this much of a list is read
    int maxDepth = 8;                    // lists inside lists
    int maxEntries = 2000;               // entries looked at, over all lists
    int fetchTimeoutMs = 10000;          // whole fetch of one list on the network
    int maxRedirects = 5;
};

// Follows a source to the media the engine should play. A source that is
// media is its own answer, untested (the user chose it). An entry of a list is
// an answer when it is a regular local file (named by a local list) or a URL
// the engine can stream (http, https, rtsp, pnm, mms); lists in lists are
// followed depth first in their order; .swf entries are passed over. The
// errors are the user's to read, in Japanese, with the real cause: a list too
// deep, unreadable or not fetched before "nothing to play".
class SourceResolver : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Resolved, Failed, Pending };

    explicit SourceResolver(QObject* parent = nullptr);
    ~SourceResolver() override;

    void setLimits(const ListLimits& limits) { Limits = limits; }
    const ListLimits& limits() const { return Limits; }

    // Starts a new resolution, dropping one under way. Lists on this machine
    // are read at once: Resolved or Failed comes back directly (media() or
    // error() tell the rest). Pending means a list is being fetched; the
    // outcome then arrives as resolved() or failed(), never from inside start().
    Outcome start(const QString& source);
    void cancel();

    QString media() const { return Media; }   // a local path or a URL
    // What the engine is given for media(): a local path as the bytes the
    // file system knows it by, a URL as its text.
    QByteArray mediaName() const;
    QString error() const { return Error; }
    static QString flashRefusal();

Q_SIGNALS:
    void resolved(const QString& media);
    void failed(const QString& error);

private:
    struct Frame;
    Outcome run();
    Outcome examine(const QUrl& entry, const QByteArray& written, const Frame* from);
    Outcome enterLocalList(const QString& path, SourceKind kind);
    Outcome enterRemoteList(const QUrl& url, SourceKind kind);
    void pushList(const QByteArray& text, SourceKind kind, const QUrl& base, bool remote,
                  const QString& folder, const QString& list);
    void noteCause(const QString& cause);
    void fetchFinished();
    Outcome fail(const QString& why);

    ListLimits Limits;
    std::vector<Frame> Stack;
    QSet<QString> Visited;
    int EntriesSeen = 0;
    QString Media;
    QByteArray MediaName;
    QString Error;
    QString Cause;
    SourceKind PendingKind = SourceKind::Media;
    QNetworkAccessManager* Network = nullptr;
    QNetworkReply* Reply = nullptr;
    QTimer* FetchDeadline = nullptr;
};

}  // namespace vindaro::realmedia
