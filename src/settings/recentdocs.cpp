/*
 * Records a local file in the freedesktop recently-used list, an XBEL bookmark document.
 * addToRecentlyUsed reads the list under a size cap and parses it into a Node tree that keeps the
 * nodes it reads, except layout text outside the root. Through addUse it finds or adds the
 * bookmark for the file's absolute path, then serializes the tree and replaces the file. It gives
 * up on a list that is too large, malformed or not rooted in xbel, and when it runs past its
 * deadline. addToRecentlyUsedLater hands the same work to RecentlyUsedWriter, which queues jobs
 * for a single thread it starts on first use; waitForRecentlyUsed blocks until queued and running
 * writes are done or a timeout passes.
 */
#include "settings/recentdocs.h"

#include "settings/atomicfile.h"
#include "settings/settingslog.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <QCoreApplication>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vindaro::settings {

namespace {

// Checked against the file size before reading; a larger list is left untouched and nothing is
// recorded.
constexpr qint64 MaxListSize = 64 * 1024 * 1024;

const QString BookmarkNamespace = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString MimeNamespace = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString MetadataOwner = QStringLiteral("http://freedesktop.org");
const QString ApplicationName = QStringLiteral("Vindaro");
// Stored shell-quoted, as the GLib bookmark code writes and expects it.
const QString ApplicationExec = QStringLiteral("'vindaro %u'");

// The document is held as a small tree of its own so that every node we do
// not touch is written back as it was read. Names are kept as written
// (prefix included); the bookmark file's prefixes are fixed by its format.
struct Node {
    enum class Kind { Element, Text, CData, Comment, ProcessingInstruction, Dtd, EntityReference };
    Kind kind = Kind::Element;
    QString name;                                // element name, PI target, entity name
    QString text;                                // text, comment, PI data, DTD
    QList<QPair<QString, QString>> attributes;   // in document order
    std::vector<std::unique_ptr<Node>> children;

    // Returns the first match, or an empty string both when the attribute is absent and when it is
    // empty; hasAttribute tells the two apart.
    QString attribute(const QString& attributeName) const
    {
        for (const auto& [key, value] : attributes) {
            if (key == attributeName)
                return value;
        }
        return {};
    }
    bool hasAttribute(const QString& attributeName) const
    {
        for (const auto& attr : attributes) {
            if (attr.first == attributeName)
                return true;
        }
        return false;
    }
    // An existing attribute keeps its place in document order; a new one goes last.
    void setAttribute(const QString& attributeName, const QString& value)
    {
        for (auto& attr : attributes) {
            if (attr.first == attributeName) {
                attr.second = value;
                return;
            }
        }
        attributes.append({attributeName, value});
    }
    // With no attributeName, any element of that name matches. With one, an element lacking the
    // attribute reads it as empty, so an empty attributeValue also matches elements that do not
    // have it.
    Node* child(const QString& elementName, const QString& attributeName = {},
                const QString& attributeValue = {}) const
    {
        for (const auto& node : children) {
            if (node->kind == Kind::Element && node->name == elementName
                && (attributeName.isEmpty() || node->attribute(attributeName) == attributeValue))
                return node.get();
        }
        return nullptr;
    }
};

std::unique_ptr<Node> element(const QString& name, QList<QPair<QString, QString>> attributes = {})
{
    auto node = std::make_unique<Node>();
    node->name = name;
    node->attributes = std::move(attributes);
    return node;
}

std::unique_ptr<Node> textNode(const QString& text)
{
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::Text;
    node->text = text;
    return node;
}

bool isWhitespaceText(const Node& node)
{
    return node.kind == Node::Kind::Text && node.text.trimmed().isEmpty();
}

// Appends an element as the last child of `parent` (at nesting `depth`),
// indented like the rest of the file, with the parent's closing tag kept on
// a line of its own.
Node* appendIndented(Node& parent, std::unique_ptr<Node> child, int depth)
{
    // For depth 2 the child goes after "\n    ". In a parent with no trailing blank text, the
    // child is followed by "\n  ", so the parent's closing tag sits two spaces in.
    const QString indent = QStringLiteral("\n") + QString(depth * 2, QLatin1Char(' '));
    Node* added = child.get();
    auto& list = parent.children;
    // Trailing blank text is taken as the indent before the closing tag and stays last: [...,
    // blank] becomes [..., indent, child, blank]. The iterator returned by the first insert is
    // reused because that insert may move the vector's storage.
    if (!list.empty() && isWhitespaceText(*list.back())) {
        auto at = list.end() - 1;
        at = list.insert(at, std::move(child));
        list.insert(at, textNode(indent));
    } else {
        list.push_back(textNode(indent));
        list.push_back(std::move(child));
        list.push_back(textNode(QStringLiteral("\n") + QString((depth - 1) * 2, QLatin1Char(' '))));
    }
    return added;
}

Node* childOrNew(Node& parent, const QString& name, int depth,
                 const QList<QPair<QString, QString>>& attributes = {})
{
    // Only the first attribute takes part in the lookup; any others are set only on a newly made
    // element.
    const QString key = attributes.isEmpty() ? QString() : attributes.first().first;
    const QString value = attributes.isEmpty() ? QString() : attributes.first().second;
    if (Node* found = parent.child(name, key, value))
        return found;
    return appendIndented(parent, element(name, attributes), depth);
}

bool parseDocument(const QByteArray& data, Node& document, const QDeadlineTimer& deadline, QString* error)
{
    QXmlStreamReader reader(data);
    // With namespace processing off, names keep their prefixes, such as "bookmark:application",
    // which is how addUse finds elements.
    reader.setNamespaceProcessing(false);
    // The stack of open elements, with the document at the bottom. A pushed pointer stays valid
    // after its unique_ptr moves into the parent, because ownership moves but the Node does not.
    std::vector<Node*> open{&document};
    for (quint64 tokens = 1; !reader.atEnd(); ++tokens) {
        // Counting starts at 1, so the deadline is first checked at the 4096th token and then
        // every 4096 tokens, which keeps the cost small on large lists.
        if (tokens % 4096 == 0 && deadline.hasExpired()) {
            *error = QStringLiteral("not read within the time one update may take");
            return false;
        }
        const auto token = reader.readNext();
        Node& parent = *open.back();
        auto node = std::make_unique<Node>();
        switch (token) {
        case QXmlStreamReader::StartElement:
            node->name = reader.qualifiedName().toString();
            for (const QXmlStreamAttribute& attr : reader.attributes())
                node->attributes.append({attr.qualifiedName().toString(), attr.value().toString()});
            open.push_back(node.get());
            break;
        case QXmlStreamReader::EndElement:
            // An end tag needs no node of its own; writeNode closes each element after its
            // children.
            open.pop_back();
            continue;
        case QXmlStreamReader::Characters:
            node->kind = reader.isCDATA() ? Node::Kind::CData : Node::Kind::Text;
            node->text = reader.text().toString();
            break;
        case QXmlStreamReader::Comment:
            node->kind = Node::Kind::Comment;
            node->text = reader.text().toString();
            break;
        case QXmlStreamReader::ProcessingInstruction:
            node->kind = Node::Kind::ProcessingInstruction;
            node->name = reader.processingInstructionTarget().toString();
            node->text = reader.processingInstructionData().toString();
            break;
        case QXmlStreamReader::DTD:
            node->kind = Node::Kind::Dtd;
            node->text = reader.text().toString();
            break;
        case QXmlStreamReader::EntityReference:
            node->kind = Node::Kind::EntityReference;
            node->name = reader.name().toString();
            break;
        // These tokens give no node, and the node made for them is discarded.
        default:  // start and end of document, invalid
            continue;
        }
        // Text outside the root element is only layout; the writer makes its own.
        if (open.size() == 1 && (node->kind == Node::Kind::Text || node->kind == Node::Kind::CData))
            continue;
        parent.children.push_back(std::move(node));
    }
    // The reader stops at its first error; the caller then returns false and leaves the file as it
    // was.
    if (reader.hasError()) {
        *error = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
        return false;
    }
    return true;
}

void writeNode(QXmlStreamWriter& writer, const Node& node)
{
    switch (node.kind) {
    case Node::Kind::Element:
        writer.writeStartElement(node.name);
        for (const auto& [name, value] : node.attributes)
            writer.writeAttribute(name, value);
        for (const auto& child : node.children)
            writeNode(writer, *child);
        writer.writeEndElement();
        break;
    case Node::Kind::Text:
        writer.writeCharacters(node.text);
        break;
    case Node::Kind::CData:
        writer.writeCDATA(node.text);
        break;
    case Node::Kind::Comment:
        writer.writeComment(node.text);
        break;
    case Node::Kind::ProcessingInstruction:
        writer.writeProcessingInstruction(node.name, node.text);
        break;
    case Node::Kind::Dtd:
        writer.writeDTD(node.text);
        break;
    case Node::Kind::EntityReference:
        writer.writeEntityReference(node.name);
        break;
    }
}

QByteArray serializeDocument(const Node& document)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    // Auto-formatting is not enabled, so all layout comes from the whitespace text nodes that were
    // kept or added.
    writer.writeStartDocument(QStringLiteral("1.0"));
    for (const auto& child : document.children) {
        // A newline goes before each top-level node because the parser dropped the layout text
        // outside the root.
        writer.writeCharacters(QStringLiteral("\n"));
        writeNode(writer, *child);
    }
    writer.writeEndDocument();
    return out;
}

QString fileUri(const QByteArray& absolutePath)
{
    return QStringLiteral("file://")
           + QString::fromLatin1(absolutePath.toPercentEncoding("/!$&'()*+,;=:@~"));
}

// The local path a bookmark's href names, or empty for other schemes.
QByteArray pathOfUri(const QString& href)
{
    QString rest;
    if (href.startsWith(QLatin1String("file://localhost/")))
        rest = href.mid(16);
    else if (href.startsWith(QLatin1String("file:///")))
        rest = href.mid(7);
    else
        return {};
    return QByteArray::fromPercentEncoding(rest.toUtf8());
}

QByteArray absoluteName(const QByteArray& path)
{
    // Relative names are joined to the current directory without resolving "." or ".." parts.
    if (path.startsWith('/'))
        return path;
    return QFile::encodeName(QDir::currentPath()) + '/' + path;
}

Node* findBookmark(const Node& root, const QByteArray& path)
{
    // Only bookmarks directly under the root are searched, and the decoded href must equal the
    // path byte for byte.
    for (const auto& node : root.children) {
        if (node->kind == Node::Kind::Element && node->name == QLatin1String("bookmark")
            && pathOfUri(node->attribute(QStringLiteral("href"))) == path)
            return node.get();
    }
    return nullptr;
}

Node& ensureRoot(Node& document)
{
    // The first top-level element is taken as the root whatever its name, and the caller rejects
    // it unless it is "xbel". A document with no element gets a new xbel root.
    for (const auto& node : document.children) {
        if (node->kind == Node::Kind::Element)
            return *node;
    }
    document.children.push_back(element(QStringLiteral("xbel"), {{QStringLiteral("version"), QStringLiteral("1.0")}}));
    return *document.children.back();
}

void addUse(Node& root, const QByteArray& path, const QString& stamp)
{
    Node* bookmark = findBookmark(root, path);
    // The added attribute is set only when the bookmark is created; modified and visited are
    // renewed on every use.
    if (!bookmark) {
        bookmark = appendIndented(root, element(QStringLiteral("bookmark"), {
            {QStringLiteral("href"), fileUri(path)},
            {QStringLiteral("added"), stamp},
        }), 1);
    }
    bookmark->setAttribute(QStringLiteral("modified"), stamp);
    bookmark->setAttribute(QStringLiteral("visited"), stamp);

    Node* info = childOrNew(*bookmark, QStringLiteral("info"), 2);
    Node* metadata = childOrNew(*info, QStringLiteral("metadata"), 3,
                                {{QStringLiteral("owner"), MetadataOwner}});
    // A MIME type already present is kept; the lookup runs only for a bookmark that lacks one.
    if (!metadata->child(QStringLiteral("mime:mime-type"))) {
        const QString type = QMimeDatabase().mimeTypeForFile(QFile::decodeName(path)).name();
        appendIndented(*metadata, element(QStringLiteral("mime:mime-type"), {{QStringLiteral("type"), type}}), 4);
    }
    Node* applications = childOrNew(*metadata, QStringLiteral("bookmark:applications"), 4);
    Node* application = applications->child(QStringLiteral("bookmark:application"),
                                            QStringLiteral("name"), ApplicationName);
    int count = 0;
    if (application) {
        // toInt gives 0 for an absent or non-numeric count, and the qMax below turns a negative
        // count into 0. So "3" becomes "4", and "-2" becomes "1".
        count = application->attribute(QStringLiteral("count")).toInt();
    } else {
        application = appendIndented(*applications, element(QStringLiteral("bookmark:application"), {
            {QStringLiteral("name"), ApplicationName},
        }), 5);
    }
    // exec is rewritten on every use, so it always carries ApplicationExec.
    application->setAttribute(QStringLiteral("exec"), ApplicationExec);
    application->setAttribute(QStringLiteral("modified"), stamp);
    application->setAttribute(QStringLiteral("count"), QString::number(qMax(count, 0) + 1));
}

bool readList(const QString& listPath, QByteArray* data)
{
    QFile file(listPath);
    // A missing list counts as success with empty data, which the caller turns into a new
    // document.
    if (!file.exists())
        return true;
    if (file.size() > MaxListSize) {
        qCWarning(lcSettings) << "recently used list too large, left alone:" << listPath;
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSettings) << "recently used list unreadable:" << listPath << file.errorString();
        return false;
    }
    *data = file.readAll();
    return file.error() == QFileDevice::NoError;
}

}  // namespace

QString recentlyUsedPath()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // Following the XDG base directory rules, an unset or relative XDG_DATA_HOME falls back to
    // ~/.local/share.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/recently-used.xbel");
}

bool addToRecentlyUsed(const QByteArray& localPath, const QString& listPath, const QDateTime& now,
                       QDeadlineTimer deadline)
{
    if (localPath.isEmpty())
        return false;
    QByteArray data;
    if (!readList(listPath, &data))
        return false;

    Node document;
    QString error;
    // A file holding only blanks is treated like a missing one rather than as a parse error.
    if (!data.trimmed().isEmpty() && !parseDocument(data, document, deadline, &error)) {
        qCWarning(lcSettings) << "recently used list does not parse, left alone:" << listPath << error;
        return false;
    }
    Node& root = ensureRoot(document);
    if (root.name != QLatin1String("xbel")) {
        qCWarning(lcSettings) << "recently used list is not a bookmark file, left alone:" << listPath;
        return false;
    }
    // The namespace is declared only when absent, so the prefixed names addUse writes are bound
    // without touching existing declarations.
    if (!root.hasAttribute(QStringLiteral("xmlns:bookmark")))
        root.setAttribute(QStringLiteral("xmlns:bookmark"), BookmarkNamespace);
    if (!root.hasAttribute(QStringLiteral("xmlns:mime")))
        root.setAttribute(QStringLiteral("xmlns:mime"), MimeNamespace);

    // One UTC ISO stamp with milliseconds is shared by every attribute addUse sets in this call.
    addUse(root, absoluteName(localPath), now.toUTC().toString(Qt::ISODateWithMs));

    const QByteArray text = serializeDocument(document);
    // Checked after the tree is built and serialized but before any write, so an overrun leaves
    // the old file as it was.
    if (deadline.hasExpired()) {
        qCWarning(lcSettings) << "recently used list not written within the time one update may take:" << listPath;
        return false;
    }
    // Creates the data directory when the list is the first file in it; a failure here shows up in
    // the replace that follows.
    QDir().mkpath(QFileInfo(listPath).absolutePath());
    QString cause;
    if (!replaceFileContents(listPath, text, &cause)) {
        qCWarning(lcSettings) << "recently used list not written:" << listPath << cause;
        return false;
    }
    return true;
}

namespace {

// The one thread that writes the list. Additions are taken in the order
// given; each is written, or given up when it would take longer than
// RecentlyUsedBudgetMs. The player's window never waits for the list.
class RecentlyUsedWriter {
public:
    static RecentlyUsedWriter& instance()
    {
        // Never destroyed: the thread may still run while the process's
        // statics go; the list is replaced in one step, so ending midway
        // leaves it whole. A Qt application drains the queue as it ends.
        static RecentlyUsedWriter* writer = new RecentlyUsedWriter;
        return *writer;
    }

    void add(QByteArray localPath, QString listPath, QDateTime now)
    {
        std::lock_guard lock(mutex_);
        // The thread starts lazily, under the lock, on the first add, and the post routine runs
        // finish() as the application ends. Once stopped_ is set, additions are dropped and no new
        // thread is started.
        if (!thread_.joinable() && !stopped_) {
            thread_ = std::thread([this] { run(); });
            if (QCoreApplication::instance())
                qAddPostRoutine(+[] { RecentlyUsedWriter::instance().finish(); });
        }
        if (stopped_)
            return;
        jobs_.push_back({std::move(localPath), std::move(listPath), std::move(now)});
        // pending_ counts queued and running jobs; it falls only after a write has ended.
        ++pending_;
        wake_.notify_all();
    }

    bool waitUntilIdle(int timeoutMs)
    {
        std::unique_lock lock(mutex_);
        // Returns true at once when nothing is pending, and false when the timeout passes first.
        return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return pending_ == 0; });
    }

    // Writes what is queued, then ends the thread.
    void finish()
    {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            wake_.notify_all();
        }
        // The join happens outside the lock, since run() needs the lock to take the remaining jobs
        // and return.
        if (thread_.joinable())
            thread_.join();
    }

private:
    struct Job {
        QByteArray localPath;
        QString listPath;
        QDateTime now;
    };

    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            // Wakes for a new job or a stop. After a stop it keeps taking jobs until the queue is
            // empty, so finish() drains what was queued.
            wake_.wait(lock, [this] { return stopped_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            const Job job = std::move(jobs_.front());
            jobs_.pop_front();
            // The lock is released during the write so that add() and waitUntilIdle() do not wait
            // on file I/O.
            lock.unlock();
            // Each job's deadline starts when the job is taken from the queue, so time spent
            // waiting does not count against its budget.
            addToRecentlyUsed(job.localPath, job.listPath, job.now, QDeadlineTimer(RecentlyUsedBudgetMs));
            lock.lock();
            if (--pending_ == 0)
                idle_.notify_all();
        }
    }

    // mutex_ guards jobs_, pending_, stopped_ and thread_; wake_ signals new work or a stop, and
    // idle_ signals that pending_ reached zero.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    int pending_ = 0;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace

bool addToRecentlyUsed(const QByteArray& localPath)
{
    // Runs on the caller's thread and skips the queue, with the same budget a queued write gets.
    return addToRecentlyUsed(localPath, recentlyUsedPath(), QDateTime::currentDateTimeUtc(),
                             QDeadlineTimer(RecentlyUsedBudgetMs));
}

void addToRecentlyUsedLater(const QByteArray& localPath)
{
    if (localPath.isEmpty())
        return;
    // The name is made absolute and the time taken here, so a later change of the current
    // directory or a wait in the queue does not alter what is recorded.
    RecentlyUsedWriter::instance().add(absoluteName(localPath), recentlyUsedPath(), QDateTime::currentDateTimeUtc());
}

bool waitForRecentlyUsed(int timeoutMs)
{
    return RecentlyUsedWriter::instance().waitUntilIdle(timeoutMs);
}

}  // namespace vindaro::settings
