#include "realmedia/sourcelist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QXmlStreamReader>

Q_LOGGING_CATEGORY(lcRealList, "vindaro.realmedia.list", QtWarningMsg)

namespace vindaro::realmedia {

namespace {

constexpr qsizetype kMaxEntryBytes = 4096;
constexpr qint64 kSniffBytes = 4096;

bool hasScheme(const QString& name)
{
    const qsizetype colon = name.indexOf(u':');
    if (colon < 2)   // a one-letter "scheme" would be a drive letter, not a URL
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = name[i];
        const bool ok = c.isLetter() || (i > 0 && (c.isDigit() || c == u'+' || c == u'-' || c == u'.'));
        if (!ok || c.unicode() > 0x7f)
            return false;
    }
    return true;
}

QString extensionOf(const QString& path)
{
    const QString file = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = file.lastIndexOf(u'.');
    return dot < 0 ? QString() : file.mid(dot).toLower();
}

SourceKind kindOfExtension(const QString& extension)
{
    if (extension == u".ram" || extension == u".rpm")
        return SourceKind::RamList;
    if (extension == u".smi" || extension == u".smil")
        return SourceKind::SmilList;
    if (extension == u".swf")
        return SourceKind::Flash;
    return SourceKind::Media;
}

bool isList(SourceKind kind)
{
    return kind == SourceKind::RamList || kind == SourceKind::SmilList;
}

bool isStreamScheme(const QString& scheme)
{
    static const QStringList schemes{"http", "https", "rtsp", "rtsps", "pnm", "mms", "mmsh"};
    return schemes.contains(scheme.toLower());
}

bool isFetchScheme(const QString& scheme)
{
    return scheme.compare(u"http", Qt::CaseInsensitive) == 0
        || scheme.compare(u"https", Qt::CaseInsensitive) == 0;
}

bool hasControlBytes(const QByteArray& line)
{
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Reads at most `limit` bytes of a regular file; empty on any failure.
QByteArray readHead(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return file.read(limit);
}

// Whether `path` (canonical) lies in `folder` (canonical) or below it.
bool isInside(const QString& path, const QString& folder)
{
    if (folder == u"/")
        return true;
    return path.startsWith(folder + u'/');
}

}  // namespace

SourceKind sourceKindByName(const QString& source)
{
    const QString path = hasScheme(source) ? QUrl(source).path() : source;
    return kindOfExtension(extensionOf(path));
}

SourceKind sourceKindByContent(const QByteArray& head)
{
    if (head.contains('\0'))
        return SourceKind::Media;
    QByteArray text = head;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    text = text.trimmed();
    if (text.startsWith('<'))
        return text.toLower().contains("<smil") ? SourceKind::SmilList : SourceKind::Media;
    const QStringList entries = parseRamEntries(text);
    return !entries.isEmpty() && hasScheme(entries.first()) ? SourceKind::RamList : SourceKind::Media;
}

QStringList parseRamEntries(const QByteArray& text)
{
    QStringList entries;
    if (text.contains('\0'))
        return entries;
    // Editors put a byte-order mark before the first line, and lists joined
    // with cat carry it before later lines too.
    const QByteArray utf8Bom = "\xEF\xBB\xBF";
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();   // also drops the CR of CR LF
        while (line.startsWith(utf8Bom))
            line = line.mid(utf8Bom.size()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line == "--stop--")
            break;
        if (line.size() > kMaxEntryBytes || hasControlBytes(line))
            continue;
        entries.append(QString::fromUtf8(line));
    }
    return entries;
}

QStringList parseSmilEntries(const QByteArray& text)
{
    static const QStringList mediaElements{"audio", "video", "ref", "animation"};
    QStringList entries;
    if (text.contains('\0'))
        return entries;
    QXmlStreamReader xml(text);
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (!mediaElements.contains(xml.name().toString().toLower()))
            continue;
        const QString src = xml.attributes().value(QStringLiteral("src")).toString().trimmed();
        // Entries with control characters are skipped, as in .ram lists.
        if (!src.isEmpty() && src.size() <= kMaxEntryBytes && !hasControlBytes(src.toUtf8()))
            entries.append(src);
    }
    return entries;
}

// One list being walked: its entries made absolute, and what they may name.
struct SourceResolver::Frame {
    QList<QUrl> entries;
    qsizetype next = 0;
    bool remote = false;   // fetched from the network: names no local file
    QString folder;        // a local list's canonical folder, which its entries may not leave
    int depth = 0;
};

SourceResolver::SourceResolver(QObject* parent) : QObject(parent) {}

SourceResolver::~SourceResolver()
{
    cancel();
}

void SourceResolver::cancel()
{
    if (FetchDeadline)
        FetchDeadline->stop();
    if (Reply) {
        QNetworkReply* reply = Reply;
        Reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    Stack.clear();
}

SourceResolver::Outcome SourceResolver::fail(const QString& why)
{
    Error = why;
    Stack.clear();
    qCInfo(lcRealList) << "no media:" << why;
    return Outcome::Failed;
}

SourceResolver::Outcome SourceResolver::start(const QString& source)
{
    cancel();
    Visited.clear();
    EntriesSeen = 0;
    Media.clear();
    Error.clear();

    SourceKind kind = sourceKindByName(source);
    if (kind == SourceKind::Flash)
        return fail(QStringLiteral("Flash (.swf) cannot be played"));
    if (hasScheme(source) && !source.startsWith(u"file:", Qt::CaseInsensitive)) {
        if (!isList(kind)) {
            Media = source;
            return Outcome::Resolved;
        }
        const QUrl url(source);
        if (!isFetchScheme(url.scheme()))
            return fail(QStringLiteral("cannot fetch the list %1").arg(source));
        return enterRemoteList(url, kind);
    }

    const QString path = source.startsWith(u"file:", Qt::CaseInsensitive)
                             ? QUrl(source).toLocalFile()
                             : QFileInfo(source).absoluteFilePath();
    const QFileInfo info(path);
    if (kind == SourceKind::Media && info.suffix().isEmpty() && info.isFile())
        kind = sourceKindByContent(readHead(path, kSniffBytes));
    if (!isList(kind)) {
        Media = path;
        return Outcome::Resolved;
    }
    if (!info.isFile())
        return fail(QStringLiteral("the list %1 is not a readable file").arg(path));
    const Outcome entered = enterLocalList(info.canonicalFilePath(), kind);
    return entered == Outcome::Pending ? run() : entered;
}

SourceResolver::Outcome SourceResolver::enterLocalList(const QString& canonicalPath, SourceKind kind)
{
    Visited.insert(canonicalPath);
    const QByteArray text = readHead(canonicalPath, Limits.maxListBytes);
    const QString folder = QFileInfo(canonicalPath).absolutePath();
    pushList(text, kind, QUrl::fromLocalFile(folder + u'/'), false, folder);
    return Outcome::Pending;   // walk on: the caller runs the stack
}

SourceResolver::Outcome SourceResolver::enterRemoteList(const QUrl& url, SourceKind kind)
{
    Visited.insert(url.adjusted(QUrl::RemoveFragment).toString());
    if (!Network)
        Network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(Limits.maxRedirects);
    request.setTransferTimeout(Limits.fetchTimeoutMs);
    PendingKind = kind;
    Reply = Network->get(request);
    connect(Reply, &QNetworkReply::readyRead, this, [this] {
        if (Reply && Reply->bytesAvailable() >= Limits.maxListBytes)
            fetchFinished();   // enough of it: the rest is never read
    });
    connect(Reply, &QNetworkReply::finished, this, &SourceResolver::fetchFinished);
    if (!FetchDeadline) {
        FetchDeadline = new QTimer(this);
        FetchDeadline->setSingleShot(true);
        connect(FetchDeadline, &QTimer::timeout, this, &SourceResolver::fetchFinished);
    }
    // A server that trickles bytes never trips the transfer timeout; the
    // whole fetch has a deadline of its own.
    FetchDeadline->start(Limits.fetchTimeoutMs);
    qCInfo(lcRealList) << "fetching list" << url;
    return Outcome::Pending;
}

void SourceResolver::fetchFinished()
{
    if (!Reply)
        return;
    FetchDeadline->stop();
    QNetworkReply* reply = Reply;
    Reply = nullptr;
    reply->disconnect(this);
    // Cut short by the size bound or the deadline, the reply is still
    // without error: what arrived is read. An error page is no list.
    const bool ok = reply->error() == QNetworkReply::NoError;
    const QByteArray text = ok ? reply->read(Limits.maxListBytes) : QByteArray();
    const QUrl url = reply->url();
    if (!ok)
        qCInfo(lcRealList) << "list not fetched:" << url << reply->errorString();
    reply->abort();
    reply->deleteLater();
    pushList(text, PendingKind, url, true, QString());

    const Outcome outcome = run();
    if (outcome == Outcome::Resolved)
        Q_EMIT resolved(Media);
    else if (outcome == Outcome::Failed)
        Q_EMIT failed(Error);
}

void SourceResolver::pushList(const QByteArray& text, SourceKind kind, const QUrl& base, bool remote,
                              const QString& folder)
{
    const QStringList written = kind == SourceKind::SmilList ? parseSmilEntries(text) : parseRamEntries(text);
    Frame frame;
    frame.remote = remote;
    frame.folder = folder;
    frame.depth = Stack.empty() ? 1 : Stack.back().depth + 1;
    for (const QString& entry : written) {
        if (hasScheme(entry))
            frame.entries.append(QUrl(entry));
        else if (remote)
            frame.entries.append(base.resolved(QUrl(entry)));
        else
            frame.entries.append(QUrl::fromLocalFile(
                QDir::cleanPath(entry.startsWith(u'/') ? entry : folder + u'/' + entry)));
    }
    Stack.push_back(std::move(frame));
}

SourceResolver::Outcome SourceResolver::run()
{
    while (!Stack.empty()) {
        Frame& frame = Stack.back();
        if (frame.next >= frame.entries.size()) {
            Stack.pop_back();
            continue;
        }
        const QUrl entry = frame.entries[frame.next++];
        if (++EntriesSeen > Limits.maxEntries)
            return fail(QStringLiteral("the list holds too many entries"));
        const Frame from = {{}, 0, frame.remote, frame.folder, frame.depth};
        const Outcome outcome = examine(entry, &from);   // may push a list onto the stack
        if (outcome == Outcome::Resolved || (outcome == Outcome::Pending && Reply))
            return outcome;
    }
    return fail(QStringLiteral("the list names nothing that can be played"));
}

// Resolved: the entry is the media. Pending: a list was entered (walked on by
// run(), or being fetched). Failed: the entry is passed over.
SourceResolver::Outcome SourceResolver::examine(const QUrl& entry, const Frame* from)
{
    const bool local = entry.isLocalFile();
    SourceKind kind = kindOfExtension(extensionOf(entry.path()));
    if (kind == SourceKind::Flash)
        return Outcome::Failed;
    const bool tooDeep = from->depth >= Limits.maxDepth;

    if (!local) {
        if (!isStreamScheme(entry.scheme()))
            return Outcome::Failed;
        if (!isList(kind)) {
            Media = entry.toString(QUrl::FullyEncoded);
            return Outcome::Resolved;
        }
        const QString key = entry.adjusted(QUrl::RemoveFragment).toString();
        if (tooDeep || Visited.contains(key) || !isFetchScheme(entry.scheme()))
            return Outcome::Failed;
        return enterRemoteList(entry, kind);
    }

    if (from->remote) {
        qCInfo(lcRealList) << "a list on the network may not name a local file:" << entry;
        return Outcome::Failed;
    }
    const QFileInfo info(entry.toLocalFile());
    const QString canonical = info.canonicalFilePath();   // empty when missing
    if (canonical.isEmpty() || !isInside(canonical, from->folder)) {
        qCInfo(lcRealList) << "passed over (missing or outside the list's folder):" << entry;
        return Outcome::Failed;
    }
    if (!info.isFile() || !info.isReadable())   // no folders, devices or pipes
        return Outcome::Failed;
    if (kind == SourceKind::Media && info.suffix().isEmpty())
        kind = sourceKindByContent(readHead(canonical, kSniffBytes));
    if (!isList(kind)) {
        Media = info.absoluteFilePath();
        return Outcome::Resolved;
    }
    if (tooDeep || Visited.contains(canonical))
        return Outcome::Failed;
    return enterLocalList(canonical, kind);
}

}  // namespace vindaro::realmedia
