// Which names take the RealMedia path, how the extension list is stored, and
// how .ram and SMIL lists are followed to their first playable entry, also
// when the list is hostile.
#include "realmedia/realnames.h"
#include "realmedia/sourcelist.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vindaro::realmedia;

namespace {

const QByteArray kDefaults = kDefaultRealExtensions;

TEST(RealNames, RoutingByTheExtensionList)
{
    struct Case { QByteArray name; QByteArray list; bool real; };
    const Case cases[] = {
        {"/m/clip.rm", kDefaults, true},
        {"/m/CLIP.RM", kDefaults, true},            // the extension is lower-cased
        {"/m/clip.r", kDefaults, false},             // .r. is no entry of the list
        {"/m/clip.ra", kDefaults, true},
        {"/m/clip.smil", kDefaults, true},
        {"/m/clip.mp4", kDefaults, false},
        {"/m/noextension", kDefaults, true},         // "." occurs in any list with an entry
        {"/m.d/noextension", kDefaults, true},       // a dot in a folder is no extension
        {"/m/noextension", "", false},               // an empty list routes nothing
        {"/m/clip.rm", "", false},
        {"/m/clip.rm", ".rm.ra.", true},
        {"/m/clip.ram", ".rm.ra.", false},
        {"http://host.example.com", kDefaults, false},    // extension ".com" from the host
        {"http://host/clip.rm", kDefaults, true},
        {"http://host.example/dir/clip", kDefaults, false},   // ".example/dir/clip."
        {"rtsp://localhost", kDefaults, true},       // no dot after the scheme: empty extension
        {"http://host/clip.rm?x=1", kDefaults, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isRealExtension(c.name, c.list), c.real) << c.name.constData() << " in " << c.list.constData();
}

TEST(RealNames, EnteredListIsNormalised)
{
    struct Case { QByteArray entered; QByteArray stored; };
    const Case cases[] = {
        {"RM.RA", ".rm.ra."},
        {"ram", ".ram."},
        {".ram.ra", ".ram.ra."},
        {"rm.", ".rm."},
        {"", ""},
        {".", "."},
        {".RAM.Smil.", ".ram.smil."},
        {"ＲＭ", ".ｒｍ."},   // lower-cased beyond ASCII, as the locale does it
    };
    for (const Case& c : cases)
        EXPECT_EQ(normaliseRealExtensions(c.entered), c.stored) << c.entered.constData();
}

TEST(SourceKinds, ByNameAndByContent)
{
    EXPECT_EQ(sourceKindByName("/a/b.RAM"), SourceKind::RamList);
    EXPECT_EQ(sourceKindByName("/a/b.rpm"), SourceKind::RamList);
    EXPECT_EQ(sourceKindByName("/a/b.smi"), SourceKind::SmilList);
    EXPECT_EQ(sourceKindByName("http://h/b.smil?x=.rm"), SourceKind::SmilList);
    EXPECT_EQ(sourceKindByName("/a/b.swf"), SourceKind::Flash);
    EXPECT_EQ(sourceKindByName("/a.ram/b"), SourceKind::Media);
    EXPECT_EQ(sourceKindByName("/a/b.rm"), SourceKind::Media);

    EXPECT_EQ(sourceKindByContent("\xEF\xBB\xBF  <?xml version=\"1.0\"?>\n<SMIL><body/></SMIL>"),
              SourceKind::SmilList);
    EXPECT_EQ(sourceKindByContent("# a list\nrtsp://host/a.rm\n"), SourceKind::RamList);
    EXPECT_EQ(sourceKindByContent(QByteArray(".RMF\0\0\0\x12", 8)), SourceKind::Media);
    EXPECT_EQ(sourceKindByContent("just some words\n"), SourceKind::Media);
}

TEST(ListParsing, RamLines)
{
    const QByteArray text = "# comment\r\n\r\n  rtsp://h/a.rm  \r\nb.ra\n"
                            "bad\x01line.rm\n" + QByteArray(5000, 'x') + ".rm\n"
                            "--stop--\nafter.rm\n";
    EXPECT_EQ(parseRamEntries(text), (QStringList{"rtsp://h/a.rm", "b.ra"}));
    EXPECT_TRUE(parseRamEntries(QByteArray("a.rm\n\0b.rm\n", 11)).isEmpty());   // binary
    // Editors that save UTF-8 put a byte-order mark before the first line;
    // lists joined with cat have it before later lines.
    EXPECT_EQ(parseRamEntries("\xEF\xBB\xBFrtsp://h/a.rm\n"), QStringList{"rtsp://h/a.rm"});
    EXPECT_TRUE(parseRamEntries("\xEF\xBB\xBF\n\n").isEmpty());
    EXPECT_EQ(parseRamEntries("\xEF\xBB\xBF" "a.rm\n\xEF\xBB\xBF\n\xEF\xBB\xBF b.rm\n"), (QStringList{"a.rm", "b.rm"}));
    EXPECT_EQ(sourceKindByContent("\xEF\xBB\xBFrtsp://host/a.rm\n"), SourceKind::RamList);
}

TEST(ListParsing, SmilMediaElementsInOrder)
{
    const QByteArray text =
        "<smil xmlns=\"http://www.w3.org/2001/SMIL20/Language\"><head><layout/></head><body><par>"
        "<img src=\"logo.png\"/><video src=\"one.rm\"/><audio src=\" two.ra \"/>"
        "<ref src=\"http://h/three.rm\"/><animation src=\"\"/></par></body></smil>";
    EXPECT_EQ(parseSmilEntries(text), (QStringList{"one.rm", "two.ra", "http://h/three.rm"}));
    // A control character in a name (here a line feed written as a
    // character reference) skips that entry, as in .ram lists.
    EXPECT_EQ(parseSmilEntries("<smil><body><video src=\"bad&#10;name.rm\"/><audio src=\"ok.ra\"/></body></smil>"),
              QStringList{"ok.ra"});
    // A broken document keeps what came before the fault.
    EXPECT_EQ(parseSmilEntries("<smil><body><audio src=\"a.ra\"/><video src=\"b.rm\"><</body>"),
              (QStringList{"a.ra", "b.rm"}));
    // Entity expansion cannot blow up.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE smil [<!ENTITY a \"aaaaaaaaaa\">";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY " + QByteArray(1, char('a' + i)) + " \"" +
                  QByteArray(10, '&').replace("&", "&" + QByteArray(1, char('a' + i - 1)) + ";") + "\">";
    laughs += "]><smil><body><audio src=\"&j;.ra\"/><video src=\"ok.rm\"/></body></smil>";
    const QStringList entries = parseSmilEntries(laughs);
    for (const QString& e : entries)
        EXPECT_LT(e.size(), 10000);
}

// A folder of lists and clips for one test.
class Lists : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QString write(const QString& name, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path(name);
    }
    QString clip(const QString& name) { return write(name, QByteArray(".RMF\0\0\0\x12", 8)); }

    // Resolves a local source at once and returns the media, or "!" + the error.
    QString resolve(const QString& source)
    {
        const SourceResolver::Outcome outcome = resolver.start(source);
        EXPECT_NE(outcome, SourceResolver::Outcome::Pending) << source.toStdString();
        return outcome == SourceResolver::Outcome::Resolved ? resolver.media() : "!" + resolver.error();
    }

    QTemporaryDir dir;
    SourceResolver resolver;
};

TEST_F(Lists, FirstPlayableEntryOfLocalLists)
{
    const QString one = clip("one.rm");
    clip("sub/two.ra");
    write("a.ram", "# first missing, then a flash, then a clip\nmissing.rm\nmovie.swf\none.rm\n");
    EXPECT_EQ(resolve(path("a.ram")), one);

    write("b.smil", "<smil><body><video src=\"sub/two.ra\"/></body></smil>");
    EXPECT_EQ(resolve(path("b.smil")), path("sub/two.ra"));

    // A list in a list is followed in its place; file: URLs are local names.
    write("c.ram", "nothing.rm\n" + QUrl::fromLocalFile(path("b.smil")).toEncoded() + "\none.rm\n");
    EXPECT_EQ(resolve(path("c.ram")), path("sub/two.ra"));

    // URLs of streams are answers without being contacted; other schemes are not.
    write("d.ram", "javascript:alert(1)\nftp://h/x.rm\nrtsp://media.invalid/live.rm\n");
    EXPECT_EQ(resolve(path("d.ram")), QString("rtsp://media.invalid/live.rm"));

    // Media is its own answer, untested; a list without extension is known by its text.
    EXPECT_EQ(resolve(path("one.rm")), one);
    write("plainlist", "rtsp://media.invalid/x.rm\n");
    EXPECT_EQ(resolve(path("plainlist")), QString("rtsp://media.invalid/x.rm"));
    EXPECT_EQ(resolve(one.chopped(3)), one.chopped(3));   // media without extension
}

TEST_F(Lists, RefusalsAndEmptyLists)
{
    EXPECT_TRUE(resolve(path("x.swf")).startsWith("!"));
    EXPECT_TRUE(resolve("http://h/x.swf").startsWith("!"));
    write("empty.ram", "");
    EXPECT_TRUE(resolve(path("empty.ram")).startsWith("!"));
    EXPECT_TRUE(resolve(path("absent.ram")).startsWith("!"));
    QDir().mkpath(path("folder.ram"));
    EXPECT_TRUE(resolve(path("folder.ram")).startsWith("!"));
}

TEST_F(Lists, HostileLocalListsEndQuickly)
{
    QElapsedTimer clock;
    clock.start();

    // Binary.
    QByteArray noise(64 * 1024, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) & 0xff);
    write("noise.ram", noise);
    write("noise.smil", noise);
    EXPECT_TRUE(resolve(path("noise.ram")).startsWith("!"));
    EXPECT_TRUE(resolve(path("noise.smil")).startsWith("!"));

    // Pointing at itself, and lists pointing at each other.
    write("self.ram", "self.ram\n" + path("self.ram").toUtf8() + "\n");
    EXPECT_TRUE(resolve(path("self.ram")).startsWith("!"));
    write("ping.ram", "pong.smil\n");
    write("pong.smil", "<smil><body><ref src=\"ping.ram\"/></body></smil>");
    EXPECT_TRUE(resolve(path("ping.ram")).startsWith("!"));

    // A chain deeper than the bound stops there, even when it ends in a clip.
    for (int i = 0; i < 20; ++i)
        write(QString("deep%1.ram").arg(i), QString("deep%1.ram\n").arg(i + 1).toUtf8());
    clip("deep20.ram.rm");
    write("deep20.ram", "deep20.ram.rm\n");
    EXPECT_TRUE(resolve(path("deep0.ram")).startsWith("!"));
    EXPECT_EQ(resolve(path("deep15.ram")), path("deep20.ram.rm"));

    // Many lists that each name many others: the entry budget ends the walk.
    for (int i = 0; i < 8; ++i) {
        QByteArray text;
        for (int k = 0; k < 400; ++k)
            text += QString("missing%1.rm\n").arg(k).toUtf8();
        text += QString("fan%1.ram\n").arg(i + 1).toUtf8();
        write(QString("fan%1.ram").arg(i), text);
    }
    EXPECT_TRUE(resolve(path("fan0.ram")).startsWith("!"));

    // Huge: only the head is read; a clip named at the start still plays,
    // one named after the head does not.
    const QString one = clip("one.rm");
    QByteArray huge = "one.rm\n";
    huge += QByteArray(40 * 1024 * 1024, '#');
    write("huge-first.ram", huge);
    EXPECT_EQ(resolve(path("huge-first.ram")), one);
    huge = QByteArray(1024 * 1024, '\n') + "one.rm\n";
    write("huge-late.ram", huge);
    EXPECT_TRUE(resolve(path("huge-late.ram")).startsWith("!"));

    // Devices and pipes are never opened: a pipe would block the reader.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.rm")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.ram")).constData(), 0600), 0);
    write("pipes.ram", "pipe.ram\npipe.rm\n/dev/zero\n/dev/stdin\n");
    EXPECT_TRUE(resolve(path("pipes.ram")).startsWith("!"));
    EXPECT_TRUE(resolve(path("pipe.ram")).startsWith("!"));

    EXPECT_LT(clock.elapsed(), 20000);
}

// A list on this machine names any regular file on it, as written: up and
// out of its folder, by an absolute path, through a link, and in the bytes of
// a legacy 8-bit encoding; folders, devices and pipes stay refused.
TEST_F(Lists, LocalListsNameAnyRegularFile)
{
    QTemporaryDir outside;
    const QString elsewhere = outside.filePath("elsewhere.rm");
    QFile(elsewhere).open(QIODevice::WriteOnly);
    QDir().mkpath(path("lists"));
    ASSERT_TRUE(QFile::link(outside.path(), path("lists/link")));
    const QString top = clip("top.rm");

    struct Case { QByteArray list; QString media; };
    const Case cases[] = {
        {"../top.rm\n", top},
        {"missing.rm\n" + elsewhere.toUtf8() + "\n", elsewhere},
        {QUrl::fromLocalFile(elsewhere).toEncoded() + "\n", elsewhere},
        {"link/elsewhere.rm\n", path("lists/link/elsewhere.rm")},
        {"/dev/zero\n" + outside.path().toUtf8() + "\n../top.rm\n", top},
    };
    for (const Case& c : cases) {
        write("lists/l.ram", c.list);
        EXPECT_EQ(resolve(path("lists/l.ram")), c.media) << c.list.constData();
    }

    // Shift-JIS bytes naming a file that exists by those bytes.
    const QByteArray sjisName = QFile::encodeName(dir.path()) + "/\x83\x65\x83\x58\x83\x67.rm";   // テスト
    const int fd = ::open(sjisName.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    write("legacy.ram", "\x83\x65\x83\x58\x83\x67.rm\n");
    ASSERT_FALSE(resolve(path("legacy.ram")).startsWith("!")) << resolver.error().toStdString();
    EXPECT_EQ(resolver.mediaName(), sjisName);
}

// A list written in UTF-16 (with its byte-order mark) is read as text, in
// either byte order, .ram and SMIL alike.
TEST_F(Lists, Utf16ListsAreRead)
{
    const QString one = clip("one.rm");
    const QString ram = "# list\r\none.rm\r\n";
    QByteArray le = "\xFF\xFE", be = "\xFE\xFF";
    for (QChar c : ram) {
        le += char(c.unicode() & 0xff); le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8); be += char(c.unicode() & 0xff);
    }
    write("le.ram", le);
    write("be.ram", be);
    EXPECT_EQ(resolve(path("le.ram")), one);
    EXPECT_EQ(resolve(path("be.ram")), one);

    const QString smil = "<smil><body><video src=\"one.rm\"/></body></smil>";
    QByteArray smilLe = "\xFF\xFE";
    for (QChar c : smil) {
        smilLe += char(c.unicode() & 0xff); smilLe += char(c.unicode() >> 8);
    }
    write("le.smil", smilLe);
    EXPECT_EQ(resolve(path("le.smil")), one);
}

// Each failure names its real cause, in the user's language.
TEST_F(Lists, FailuresSayWhy)
{
    for (int i = 0; i < 20; ++i)
        write(QString("deep%1.ram").arg(i), QString("deep%1.ram\n").arg(i + 1).toUtf8());
    clip("deep20.rm");
    write("deep20.ram", "deep20.rm\n");
    QByteArray utf16NoMark;
    for (char c : QByteArray("one.rm\n")) {
        utf16NoMark += c; utf16NoMark += '\0';
    }
    write("nomark.ram", utf16NoMark);
    write("missing.ram", "absent.rm\n");
    write("outer.ram", "nomark.ram\n");

    struct Case { QString list; QString cause; };
    const Case cases[] = {
        {"deep0.ram", "入れ子が深すぎます"},
        {"nomark.ram", "文字として読めません"},
        {"outer.ram", "文字として読めません"},
        {"missing.ram", "再生できるものがありません"},
        {"movie.swf", "Flash"},
        {"absent.ram", "を読めません"},
    };
    for (const Case& c : cases) {
        const QString got = resolve(path(c.list));
        EXPECT_TRUE(got.startsWith("!") && got.contains(c.cause)) << c.list.toStdString() << ": " << got.toStdString();
        EXPECT_FALSE(got.contains(QRegularExpression("[a-z]{3,} [a-z]{3,}"))) << "English: " << got.toStdString();
    }
}

// A one-shot HTTP server on the loopback: answers each request with `body`
// or, when `answer` is false, accepts and never says a word.
class TinyServer : public QTcpServer {
public:
    TinyServer(QByteArray body, bool answer, bool finish = true)
        : Body(std::move(body)), Answer(answer), Finish(finish)
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                socket->setParent(this);
                if (!Answer)
                    continue;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    if (!Finish) {   // a server that has more to say and never says it
                        socket->write("HTTP/1.0 200 OK\r\nContent-Type: audio/x-pn-realaudio\r\n\r\n" + Body);
                        return;
                    }
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: audio/x-pn-realaudio\r\nContent-Length: " +
                                  QByteArray::number(Body.size()) + "\r\n\r\n" + Body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url(const QString& file) const { return QString("http://127.0.0.1:%1/%2").arg(serverPort()).arg(file); }

private:
    QByteArray Body;
    bool Answer;
    bool Finish;
};

TEST_F(Lists, ListsOnTheNetwork)
{
    TinyServer server("# remote\n" + QUrl::fromLocalFile(clip("local.rm")).toEncoded() + "\n"
                      "sub/clip.rm?start=1\n", true);
    QSignalSpy resolved(&resolver, &SourceResolver::resolved);
    ASSERT_EQ(resolver.start(server.url("list.ram")), SourceResolver::Outcome::Pending);
    ASSERT_TRUE(resolved.wait(5000));
    // Local names in a fetched list are passed over; relative ones stay on the server.
    EXPECT_EQ(resolved.first().first().toString(), server.url("sub/clip.rm?start=1"));

    // A local list that names a list on the network.
    write("net.ram", server.url("list.ram").toUtf8() + "\n");
    ASSERT_EQ(resolver.start(path("net.ram")), SourceResolver::Outcome::Pending);
    ASSERT_TRUE(resolved.wait(5000));
    EXPECT_EQ(resolved.last().first().toString(), server.url("sub/clip.rm?start=1"));
}

TEST_F(Lists, SilentServerEndsAsFailureWithoutBlocking)
{
    TinyServer silent({}, false);
    ListLimits limits;
    limits.fetchTimeoutMs = 400;
    resolver.setLimits(limits);
    QSignalSpy failed(&resolver, &SourceResolver::failed);
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(resolver.start(silent.url("list.smil")), SourceResolver::Outcome::Pending);
    EXPECT_LT(clock.elapsed(), 200);   // start() returns while the server stays silent
    ASSERT_TRUE(failed.wait(5000));
    EXPECT_LT(clock.elapsed(), 3000);

    // Cancelling a fetch reports nothing.
    QSignalSpy any(&resolver, &SourceResolver::failed);
    resolver.start(silent.url("again.ram"));
    resolver.cancel();
    EXPECT_FALSE(any.wait(800));
}

// A list cut by the deadline keeps its whole lines only: the line being
// sent when the cut came is no entry.
TEST_F(Lists, DeadlineDropsTheUnfinishedLine)
{
    TinyServer slow("# slow\nrtsp://media.invalid/partial", true, false);
    ListLimits limits;
    limits.fetchTimeoutMs = 500;
    resolver.setLimits(limits);
    QSignalSpy failed(&resolver, &SourceResolver::failed);
    QSignalSpy resolved(&resolver, &SourceResolver::resolved);
    ASSERT_EQ(resolver.start(slow.url("list.ram")), SourceResolver::Outcome::Pending);
    ASSERT_TRUE(failed.wait(5000)) << (resolved.isEmpty() ? "" : resolved.first().first().toString().toStdString());
    EXPECT_TRUE(failed.first().first().toString().contains("再生できるものがありません"));
}

}  // namespace
