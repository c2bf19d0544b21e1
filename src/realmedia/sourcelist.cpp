#include "realmedia/sourcelist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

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

bool hasUtf16Bom(const QByteArray& raw)
{
    return raw.startsWith("\xFF\xFE") || raw.startsWith("\xFE\xFF");
}

// A list's bytes as text: a UTF-16 list (known by its byte-order mark) is
// turned into UTF-8; any other is kept as its bytes, which name files in
// whatever 8-bit encoding they were written. nullopt: no text at all (a NUL
// byte: binary, UTF-32, or UTF-16 without its mark).
std::optional<QByteArray> listText(const QByteArray& raw)
{
    if (raw.startsWith(QByteArray("\xFF\xFE\0\0", 4)))
        return std::nullopt;
    if (hasUtf16Bom(raw)) {
        QStringDecoder decode(raw.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        const qsizetype whole = (raw.size() - 2) & ~qsizetype(1);   // a cut list may end in half a unit
        const QString text = decode(raw.mid(2, whole));
        if (decode.hasError() || text.contains(QChar(0)))
            return std::nullopt;
        return text.toUtf8();
    }
    if (raw.contains('\0'))
        return std::nullopt;
    return raw;
}

// Whether `path` (bytes as the file system takes them) is a regular file
// this user may read: no folder, device or pipe.
bool isReadableRegularFile(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.constData(), R_OK) == 0;
}

// Reads at most `limit` bytes of a regular file; empty on any failure.
QByteArray readHead(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return file.read(limit);
}

}  // namespace

SourceKind sourceKindByName(const QString& source)
{
    const QString path = hasScheme(source) ? QUrl(source).path() : source;
    return kindOfExtension(extensionOf(path));
}

SourceKind sourceKindByContent(const QByteArray& head)
{
    const std::optional<QByteArray> decoded = listText(head);
    if (!decoded)
        return SourceKind::Media;
    QByteArray text = *decoded;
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
    for (const QByteArray& line : parseRamLines(text))
        entries.append(QString::fromUtf8(line));
    return entries;
}

QList<QByteArray> parseRamLines(const QByteArray& raw)
{
    QList<QByteArray> entries;
    const std::optional<QByteArray> text = listText(raw);
    if (!text)
        return entries;
    // Editors put a byte-order mark before the first line, and lists joined
    // with cat carry it before later lines too.
    const QByteArray utf8Bom = "\xEF\xBB\xBF";
    for (QByteArray line : text->split('\n')) {
        line = line.trimmed();   // also drops the CR of CR LF
        while (line.startsWith(utf8Bom))
            line = line.mid(utf8Bom.size()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line == "--stop--")
            break;
        if (line.size() > kMaxEntryBytes || hasControlBytes(line))
            continue;
        entries.append(line);
    }
    return entries;
}

QStringList parseSmilEntries(const QByteArray& text)
{
    static const QStringList mediaElements{"audio", "video", "ref", "animation"};
    QStringList entries;
    if (!listText(text))
        return entries;
    QXmlStreamReader xml(text);   // it reads the byte-order mark of UTF-16 itself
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
    QList<QByteArray> written;   // a local list's names as its bytes, beside `entries`
    qsizetype next = 0;
    bool remote = false;   // fetched from the network: names no local file
    QByteArray folder;     // a local list's folder, as the file system spells it
    int depth = 0;
};

namespace {

QString listNamed(const QString& list)
{
    return QStringLiteral("リスト %1").arg(list);
}

}  // namespace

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

// The first real reason a walk that finds nothing has for it, kept for the
// error: a list too deep, unreadable or not fetched says more than "nothing".
void SourceResolver::noteCause(const QString& cause)
{
    qCInfo(lcRealList) << cause;
    if (Cause.isEmpty())
        Cause = cause;
}

SourceResolver::Outcome SourceResolver::start(const QString& source)
{
    cancel();
    Visited.clear();
    EntriesSeen = 0;
    Media.clear();
    MediaName.clear();
    Error.clear();
    Cause.clear();

    SourceKind kind = sourceKindByName(source);
    if (kind == SourceKind::Flash)
        return fail(flashRefusal());
    if (hasScheme(source) && !source.startsWith(u"file:", Qt::CaseInsensitive)) {
        if (!isList(kind)) {
            Media = source;
            return Outcome::Resolved;
        }
        const QUrl url(source);
        if (!isFetchScheme(url.scheme()))
            return fail(QStringLiteral("%1 は取り寄せられません（ネットワークのリストは http と https のものだけを読みます）")
                            .arg(listNamed(source)));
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
    if (!info.isFile() || !info.isReadable())
        return fail(QStringLiteral("%1 を読めません（ファイルがないか、読めるファイルではありません）").arg(listNamed(path)));
    const Outcome entered = enterLocalList(info.canonicalFilePath(), kind);
    return entered == Outcome::Pending ? run() : entered;
}

QByteArray SourceResolver::mediaName() const
{
    if (!MediaName.isEmpty())
        return MediaName;
    return Media.startsWith(u'/') ? QFile::encodeName(Media) : Media.toUtf8();
}

QString SourceResolver::flashRefusal()
{
    return QStringLiteral("Flash (.swf) のファイルは再生できません");
}

SourceResolver::Outcome SourceResolver::enterLocalList(const QString& canonicalPath, SourceKind kind)
{
    Visited.insert(canonicalPath);
    const QByteArray text = readHead(canonicalPath, Limits.maxListBytes);
    const QString folder = QFileInfo(canonicalPath).absolutePath();
    pushList(text, kind, QUrl::fromLocalFile(folder + u'/'), false, folder, canonicalPath);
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
    // without error: what arrived is read, up to its last whole line (the
    // line being sent when the cut came is no entry yet). An error page is
    // no list.
    const bool ok = reply->error() == QNetworkReply::NoError;
    const bool cut = !reply->isFinished();
    QByteArray text = ok ? reply->read(Limits.maxListBytes) : QByteArray();
    if (cut)
        text.truncate(text.lastIndexOf('\n') + 1);
    const QUrl url = reply->url();
    const QString list = listNamed(url.toDisplayString());
    if (!ok)
        noteCause(QStringLiteral("%1 を取り寄せられません（%2）").arg(list, reply->errorString()));
    else if (cut && text.isEmpty())
        noteCause(QStringLiteral("%1 が時間内に届きません").arg(list));
    reply->abort();
    reply->deleteLater();
    pushList(text, PendingKind, url, true, {}, url.toDisplayString());

    const Outcome outcome = run();
    if (outcome == Outcome::Resolved)
        Q_EMIT resolved(Media);
    else if (outcome == Outcome::Failed)
        Q_EMIT failed(Error);
}

void SourceResolver::pushList(const QByteArray& text, SourceKind kind, const QUrl& base, bool remote,
                              const QString& folder, const QString& list)
{
    if (!text.isEmpty() && !listText(text))
        noteCause(QStringLiteral("%1 は文字として読めません（UTF-8、印の付いた UTF-16、または 8 ビットの文字コードで書かれたリストだけを読みます）")
                      .arg(listNamed(list)));
    QList<QByteArray> written;
    if (kind == SourceKind::SmilList) {
        for (const QString& entry : parseSmilEntries(text))
            written.append(entry.toUtf8());
    } else {
        written = parseRamLines(text);
    }
    Frame frame;
    frame.remote = remote;
    frame.folder = QFile::encodeName(folder);
    frame.depth = Stack.empty() ? 1 : Stack.back().depth + 1;
    for (const QByteArray& bytes : written) {
        const QString entry = QString::fromUtf8(bytes);
        if (hasScheme(entry)) {
            frame.entries.append(QUrl(entry));
            frame.written.append(QByteArray());
        } else if (remote) {
            frame.entries.append(base.resolved(QUrl(entry)));
            frame.written.append(QByteArray());
        } else {
            frame.entries.append(QUrl::fromLocalFile(
                QDir::cleanPath(entry.startsWith(u'/') ? entry : folder + u'/' + entry)));
            frame.written.append(bytes.startsWith('/') ? bytes : frame.folder + '/' + bytes);
        }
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
        const qsizetype at = frame.next++;
        const QUrl entry = frame.entries[at];
        const QByteArray written = frame.written[at];
        if (++EntriesSeen > Limits.maxEntries)
            return fail(QStringLiteral("リストの項目が多すぎます（すべてのリストで %1 個まで読みます）").arg(Limits.maxEntries));
        const Frame from = {{}, {}, 0, frame.remote, frame.folder, frame.depth};
        const Outcome outcome = examine(entry, written, &from);   // may push a list onto the stack
        if (outcome == Outcome::Resolved || (outcome == Outcome::Pending && Reply))
            return outcome;
    }
    return fail(Cause.isEmpty() ? QStringLiteral("リストに再生できるものがありません") : Cause);
}

// Resolved: the entry is the media. Pending: a list was entered (walked on by
// run(), or being fetched). Failed: the entry is passed over.
SourceResolver::Outcome SourceResolver::examine(const QUrl& entry, const QByteArray& written, const Frame* from)
{
    const bool local = entry.isLocalFile();
    SourceKind kind = kindOfExtension(extensionOf(entry.path()));
    if (kind == SourceKind::Flash)
        return Outcome::Failed;
    const bool tooDeep = from->depth >= Limits.maxDepth;
    const auto depthCut = [&] {
        noteCause(QStringLiteral("リストの入れ子が深すぎます（リストの中のリストは %1 段までたどります）").arg(Limits.maxDepth));
        return Outcome::Failed;
    };

    if (!local) {
        if (!isStreamScheme(entry.scheme()))
            return Outcome::Failed;
        if (!isList(kind)) {
            Media = entry.toString(QUrl::FullyEncoded);
            return Outcome::Resolved;
        }
        const QString key = entry.adjusted(QUrl::RemoveFragment).toString();
        if (Visited.contains(key) || !isFetchScheme(entry.scheme()))
            return Outcome::Failed;
        if (tooDeep)
            return depthCut();
        return enterRemoteList(entry, kind);
    }

    if (from->remote) {
        qCInfo(lcRealList) << "a list on the network may not name a local file:" << entry;
        return Outcome::Failed;
    }
    // A name in an 8-bit encoding other than UTF-8 names its file by those
    // very bytes: they are tried before the name as text.
    if (!written.isEmpty() && kindOfExtension(extensionOf(QString::fromUtf8(written))) == SourceKind::Media
        && isReadableRegularFile(written) && QFile::encodeName(QFile::decodeName(written)) != written) {
        Media = QFile::decodeName(written);
        MediaName = written;
        return Outcome::Resolved;
    }
    const QFileInfo info(entry.toLocalFile());
    const QString canonical = info.canonicalFilePath();   // empty when missing
    if (canonical.isEmpty()) {
        qCInfo(lcRealList) << "passed over (missing):" << entry;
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
    if (Visited.contains(canonical))
        return Outcome::Failed;
    if (tooDeep)
        return depthCut();
    return enterLocalList(canonical, kind);
}

}  // namespace vindaro::realmedia
